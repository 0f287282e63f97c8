// The simulated device's COV subscriptions and the notifications it sends
// for them: the initial one when a subscription is made or renewed, then one
// for each change that matters, unconfirmed or confirmed as subscribed.
// Confirmed ones are sent again with the same invoke id after the device's
// APDU timeout, up to its number of retries; a subscriber that never answers
// loses its subscription. Nothing here waits: the device thread asks what is
// due and sends it, and hands over the answers it receives.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "bacnet/codec/bvlc.h"
#include "bacnet/codec/npdu.h"
#include "bacnet/codec/types.h"
#include "bacnet/device/device_object.h"
#include "bacnet/util/result.h"

namespace bacnet {

using SimClockInstant = std::chrono::steady_clock::time_point;

// Where a requester is, for what goes back to it: its B/IP address (the
// original sender's, for a request a BBMD forwarded) and, for one behind a
// router, its network address.
struct SimPeer {
    codec::BipAddress address;
    std::optional<codec::NpduAddress> network;
    bool operator==(const SimPeer&) const = default;
};

// A confirmed notification that awaits its answer.
struct SimNotificationInFlight {
    uint8_t invoke_id = 0;
    std::vector<uint8_t> datagram;  // sent again as it is
    SimClockInstant resend_at{};
    uint32_t retries_left = 0;
    bool operator==(const SimNotificationInFlight&) const = default;
};

// One subscription, known by its subscriber, process identifier and object.
struct SimCovSubscription {
    codec::ObjectId monitored_object;
    std::optional<SimClockInstant> expiry;  // none: lives as long as the device
    uint32_t subscriber_process_id = 0;
    bool issue_confirmed = false;
    SimPeer subscriber;
    // What the last notification said; none before the first.
    std::optional<SimCovValues> notified;
    // A notification is to be sent: the initial one, or a change seen while a
    // confirmed one was still in flight.
    bool due = true;
    std::optional<SimNotificationInFlight> in_flight;
    bool operator==(const SimCovSubscription&) const = default;
};

// A datagram the device sends of its own accord.
struct SimOutgoing {
    codec::BipAddress to;
    std::vector<uint8_t> datagram;
};

// The most subscriptions the device keeps; a new one beyond them is refused.
constexpr size_t kMaxSimCovSubscriptions = 256;

struct SimDeviceState;

// A SubscribeCOV the device has read, for one of its points: without both
// optional fields it cancels the subscription (if there is one); else it
// makes or renews it, with its initial notification due. Fails with
// no-space-to-add-list-element when the list is full.
Result<void, SimError> subscribe_sim_cov(SimDeviceState& device, const SimPeer& subscriber, uint32_t process_id,
                                         const codec::ObjectId& object, std::optional<bool> issue_confirmed,
                                         std::optional<uint64_t> lifetime_s, SimClockInstant now);

// An answer to a confirmed notification (Simple-ACK, Error, Reject or Abort)
// from `from` with `invoke_id`: that notification is settled.
void settle_sim_notification(SimDeviceState& device, const codec::BipAddress& from, uint8_t invoke_id);

// Whether report_sim_changes has anything to do at `now`.
bool sim_report_due(const SimDeviceState& device, SimClockInstant now);

// Drops the subscriptions whose lifetime has ended and those whose
// subscriber never answered, sends again the confirmed notifications whose
// answer is overdue, and notifies every subscription that is due or whose
// point changed: its present value by at least its COV increment (analog) or
// at all (binary, multi-state), or its status-flags. What is to be sent is
// appended to `device.outgoing`.
void report_sim_changes(SimDeviceState& device, SimClockInstant now);

// Drops every subscription whose expiry is at or before `now`.
void expire_sim_subscriptions(std::vector<SimCovSubscription>& subs, SimClockInstant now);

// `now` plus `seconds`, the latest instant the clock can hold when the sum
// would not fit.
SimClockInstant sim_expiry_after(SimClockInstant now, uint64_t seconds);

}  // namespace bacnet
