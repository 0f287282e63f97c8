// The simulated device's answer to one received datagram: Who-Is, the
// confirmed services it serves, and its list of COV subscriptions. No
// sockets here: the device thread receives, calls answer_sim_datagram and
// sends what it gives.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bacnet/codec/bvlc.h"
#include "bacnet/codec/npdu.h"
#include "bacnet/codec/types.h"
#include "bacnet/device/device_object.h"
#include "bacnet/device/points.h"

namespace bacnet {

using SimClockInstant = std::chrono::steady_clock::time_point;

struct SimCovSubscription {
    codec::ObjectId monitored_object;
    std::optional<SimClockInstant> expiry;  // none: lives as long as the device
    uint32_t subscriber_process_id = 0;
    bool issue_confirmed = false;
    bool operator==(const SimCovSubscription&) const = default;
};

// What answering needs: the device's identity, its points (which a write
// changes) and its subscriptions. Owned by the device thread.
struct SimDeviceState {
    uint32_t device_id = 0;
    uint16_t vendor_id = 0;
    std::vector<SimPoint> points;
    std::vector<SimCovSubscription> subscriptions;
    // Called after a WriteProperty stored a value into a point.
    std::function<void(const std::string& key, double value)> on_written;
    // Reused between answers so that serving a request allocates little.
    std::vector<uint8_t> apdu_buffer;
};

// The largest datagram the device takes in; a longer one is not processed.
constexpr size_t kSimReceiveBuffer = 1500;

// Answers one whole datagram (BVLC first). True, with the whole answer
// datagram in `reply`, when the device answers; false when it stays silent.
// The answer goes to the datagram's sender, except for a request a BBMD
// forwarded: then `*forwarded_from` (when given) is set to the address of
// the device that sent it, and the answer goes there.
bool answer_sim_datagram(SimDeviceState& device, std::span<const uint8_t> datagram, SimClockInstant now,
                         std::vector<uint8_t>& reply,
                         std::optional<codec::BipAddress>* forwarded_from = nullptr);

// Frames an APDU as an Original-Unicast-NPDU datagram: 81 0A length, NPDU
// 01 00 (or 01 20 with the destination, when the request came through a
// router from another network), then the APDU.
void build_sim_reply(std::span<const uint8_t> apdu, const std::optional<codec::NpduAddress>& destination,
                     std::vector<uint8_t>& out);

// Removes every subscription of the monitored object.
void retain_sim_subscriptions(std::vector<SimCovSubscription>& subs, const codec::ObjectId& object);

// Drops every subscription whose expiry is at or before `now`.
void expire_sim_subscriptions(std::vector<SimCovSubscription>& subs, SimClockInstant now);

// `now` plus `seconds`, the latest instant the clock can hold when the sum
// would not fit.
SimClockInstant sim_expiry_after(SimClockInstant now, uint64_t seconds);

}  // namespace bacnet
