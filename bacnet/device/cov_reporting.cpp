#include "bacnet/device/cov_reporting.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bacnet/codec/apdu.h"
#include "bacnet/codec/identifiers.h"
#include "bacnet/codec/tags.h"
#include "bacnet/device/request_loop.h"

namespace bacnet {

namespace {

using namespace codec;
using std::chrono::milliseconds;

constexpr milliseconds kResendAfter{sim_device::kApduTimeoutMs};

// Whether a subscriber is to hear of the point's values `now`, having last
// been told `last`.
bool worth_notifying(const SimPoint& point, const SimCovValues& last, const SimCovValues& now) {
    if (now.status_flags != last.status_flags) return true;
    const double a = last.present_value;
    const double b = now.present_value;
    if (a == b || (std::isnan(a) && std::isnan(b))) return false;
    if (point.kind != SimPointKind::Analog) return true;
    // A change into or out of not-a-number is a change of any size.
    return !(std::fabs(b - a) < point.cov_increment);
}

// The seconds left of the subscription's lifetime, a second begun counted
// whole (so the initial notification tells the whole lifetime); 0 for one
// without end.
uint64_t time_remaining(const SimCovSubscription& sub, SimClockInstant now) {
    if (!sub.expiry) return 0;
    const auto left = std::chrono::ceil<std::chrono::seconds>(*sub.expiry - now).count();
    return std::clamp<int64_t>(left, 0, std::numeric_limits<uint32_t>::max());
}

// The service data of a COV notification: who subscribed, this device, the
// object, the time left, then present-value and status-flags as the device
// serves them.
bool encode_notification(const SimDeviceState& dev, const SimCovSubscription& sub, SimClockInstant now,
                         std::vector<uint8_t>& out) {
    encode_context_unsigned(out, 0, sub.subscriber_process_id);
    if (!encode_context_object_id(out, 1, ObjectId{kDeviceObjectType, dev.device_id})) return false;
    if (!encode_context_object_id(out, 2, sub.monitored_object)) return false;
    encode_context_unsigned(out, 3, time_remaining(sub, now));
    encode_opening_tag(out, 4);
    for (uint32_t property : {uint32_t(property::PresentValue), uint32_t(property::StatusFlags)}) {
        auto values = read_sim_property(dev.device_id, sub.monitored_object, property, std::nullopt, dev.vendor_id,
                                        dev.points);
        if (!values) return false;
        encode_context_enumerated(out, 0, property);
        encode_opening_tag(out, 2);
        for (const auto& v : *values)
            if (!encode_application_value(out, v)) return false;
        encode_closing_tag(out, 2);
    }
    encode_closing_tag(out, 4);
    return true;
}

// An invoke id no other confirmed notification to the same subscriber is
// waiting with, so that each answer settles the one it belongs to; none
// while all 256 are taken.
std::optional<uint8_t> free_invoke_id(SimDeviceState& dev, const BipAddress& to) {
    for (int tries = 0; tries < 256; ++tries) {
        const uint8_t id = dev.next_invoke_id ? dev.next_invoke_id() : dev.own_invoke_id++;
        const bool taken = std::any_of(dev.subscriptions.begin(), dev.subscriptions.end(), [&](const auto& s) {
            return s.in_flight && s.in_flight->invoke_id == id && s.subscriber.address == to;
        });
        if (!taken) return id;
    }
    return std::nullopt;
}

// Sends the subscription its notification of the point's values now. A
// confirmed one waits for its answer, and no other is sent meanwhile.
void notify(SimDeviceState& dev, SimCovSubscription& sub, const SimPoint& point, SimClockInstant now) {
    std::vector<uint8_t> apdu;
    std::optional<uint8_t> invoke_id;
    if (sub.issue_confirmed) {
        invoke_id = free_invoke_id(dev, sub.subscriber.address);
        if (!invoke_id) return;  // still due: sent once an id is free
        // Segmented answers are not taken; the APDU the device takes is the
        // one it announces.
        (void)encode_confirmed_request(apdu, *invoke_id, service::kConfirmedCovNotification, false, 0,
                                       max_apdu_code(sim_device::kMaxApduLengthAccepted));
    } else {
        encode_unconfirmed_request(apdu, service::kUnconfirmedCovNotification);
    }
    if (!encode_notification(dev, sub, now, apdu)) return;
    SimOutgoing out{sub.subscriber.address, {}};
    build_sim_reply(apdu, sub.subscriber.network, out.datagram, sub.issue_confirmed);
    sub.notified = sim_cov_values(point);
    sub.due = false;
    if (invoke_id) sub.in_flight = SimNotificationInFlight{*invoke_id, out.datagram, now + kResendAfter, sim_device::kApduRetries};
    dev.outgoing.push_back(std::move(out));
}

void update_next_resend(SimDeviceState& dev) {
    dev.next_resend.reset();
    for (const auto& s : dev.subscriptions)
        if (s.in_flight && (!dev.next_resend || s.in_flight->resend_at < *dev.next_resend))
            dev.next_resend = s.in_flight->resend_at;
}

}  // namespace

Result<void, SimError> subscribe_sim_cov(SimDeviceState& dev, const SimPeer& subscriber, uint32_t process_id,
                                         const ObjectId& object, std::optional<bool> issue_confirmed,
                                         std::optional<uint64_t> lifetime_s, SimClockInstant now) {
    auto same = std::find_if(dev.subscriptions.begin(), dev.subscriptions.end(), [&](const SimCovSubscription& s) {
        return s.subscriber == subscriber && s.subscriber_process_id == process_id && s.monitored_object == object;
    });
    // Without both optional fields the request cancels.
    if (!issue_confirmed && !lifetime_s) {
        if (same != dev.subscriptions.end()) dev.subscriptions.erase(same);
        update_next_resend(dev);
        return {};
    }
    if (same == dev.subscriptions.end()) {
        if (dev.subscriptions.size() >= kMaxSimCovSubscriptions) return fail(sim_error::kNoSpaceForSubscription);
        same = dev.subscriptions.insert(dev.subscriptions.end(), SimCovSubscription{});
    }
    // A renewal starts afresh: the subscriber is there, so a notification
    // still unanswered is forgotten, and the initial one comes again.
    SimCovSubscription& sub = *same;
    sub.monitored_object = object;
    sub.subscriber = subscriber;
    sub.subscriber_process_id = process_id;
    sub.issue_confirmed = issue_confirmed.value_or(false);
    sub.expiry.reset();
    if (lifetime_s && *lifetime_s != 0) sub.expiry = sim_expiry_after(now, *lifetime_s);
    sub.notified.reset();
    sub.due = true;
    sub.in_flight.reset();
    dev.changes_to_report = true;
    update_next_resend(dev);
    return {};
}

void settle_sim_notification(SimDeviceState& dev, const BipAddress& from, uint8_t invoke_id) {
    for (auto& s : dev.subscriptions) {
        if (!s.in_flight || s.in_flight->invoke_id != invoke_id || !(s.subscriber.address == from)) continue;
        s.in_flight.reset();
        // A change seen meanwhile is told now.
        if (s.due) dev.changes_to_report = true;
        update_next_resend(dev);
        return;
    }
}

bool sim_report_due(const SimDeviceState& dev, SimClockInstant now) {
    return dev.changes_to_report || (dev.next_resend && *dev.next_resend <= now);
}

void report_sim_changes(SimDeviceState& dev, SimClockInstant now) {
    const bool look_at_points = dev.changes_to_report;
    dev.changes_to_report = false;
    for (auto it = dev.subscriptions.begin(); it != dev.subscriptions.end();) {
        SimCovSubscription& sub = *it;
        const SimPoint* point = find_sim_point(dev.points, sub.monitored_object);
        if (point == nullptr || (sub.expiry && *sub.expiry <= now)) {
            it = dev.subscriptions.erase(it);
            continue;
        }
        if (sub.in_flight && sub.in_flight->resend_at <= now) {
            // A subscriber that answered none of the tries is gone.
            if (sub.in_flight->retries_left == 0) {
                it = dev.subscriptions.erase(it);
                continue;
            }
            --sub.in_flight->retries_left;
            sub.in_flight->resend_at = now + kResendAfter;
            dev.outgoing.push_back(SimOutgoing{sub.subscriber.address, sub.in_flight->datagram});
        }
        if (look_at_points && !sub.due && (!sub.notified || worth_notifying(*point, *sub.notified, sim_cov_values(*point))))
            sub.due = true;
        if (sub.due && !sub.in_flight) notify(dev, sub, *point, now);
        ++it;
    }
    update_next_resend(dev);
}

void expire_sim_subscriptions(std::vector<SimCovSubscription>& subs, SimClockInstant now) {
    std::erase_if(subs, [&](const SimCovSubscription& s) { return s.expiry && *s.expiry <= now; });
}

SimClockInstant sim_expiry_after(SimClockInstant now, uint64_t lifetime_s) {
    const auto room = std::chrono::duration_cast<std::chrono::seconds>(SimClockInstant::max() - now).count();
    if (room <= 0 || lifetime_s >= static_cast<uint64_t>(room)) return SimClockInstant::max();
    return now + std::chrono::seconds(static_cast<int64_t>(lifetime_s));
}

}  // namespace bacnet
