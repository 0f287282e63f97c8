// The simulated device's answer to one received datagram: Who-Is, the
// confirmed services it serves, and the answers to the COV notifications it
// sent. No sockets here: the device thread receives, calls
// answer_sim_datagram and sends what it gives, then sends what
// report_sim_changes leaves in the device's outgoing list.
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
#include "bacnet/device/cov_reporting.h"
#include "bacnet/device/device_object.h"
#include "bacnet/device/points.h"

namespace bacnet {

// What answering needs: the device's identity, its points (which a write
// changes) and its subscriptions. Owned by the device thread.
struct SimDeviceState {
    uint32_t device_id = 0;
    uint16_t vendor_id = 0;
    std::vector<SimPoint> points;
    std::vector<SimCovSubscription> subscriptions;
    // Called after a WriteProperty of a point's present value, with the
    // present value it then has.
    std::function<void(const std::string& key, double value)> on_written;
    // Reused between answers so that serving a request allocates little.
    std::vector<uint8_t> apdu_buffer;

    // The invoke ids of confirmed notifications: the socket's own counter,
    // which the device thread sets; without it, `own_invoke_id` counts.
    std::function<uint8_t()> next_invoke_id;
    uint8_t own_invoke_id = 0;
    // Set when a value, a status or a subscription may have changed since
    // the last report, so that report_sim_changes looks at the points.
    bool changes_to_report = false;
    // The earliest instant a confirmed notification is to be sent again.
    std::optional<SimClockInstant> next_resend;
    // The notifications report_sim_changes made, for the device thread to send.
    std::vector<SimOutgoing> outgoing;
};

// The largest datagram the device takes in: every BACnet/IP message, the
// longest Forwarded-NPDU among them. A longer datagram is no BACnet/IP
// message; it is dropped unanswered (no BVLC-Result says "too long", and
// its cut-off APDU cannot be trusted to name a request to abort).
constexpr size_t kSimReceiveBuffer = codec::kLargestBipDatagram;

// Answers one whole datagram (BVLC first) that came from `from`. True, with
// the whole answer datagram in `reply`, when the device answers; false when
// it stays silent. The answer goes to the datagram's sender, except for a
// request a BBMD forwarded: then `*forwarded_from` (when given) is set to
// the address of the device that sent it, and the answer goes there.
bool answer_sim_datagram(SimDeviceState& device, std::span<const uint8_t> datagram, const codec::BipAddress& from,
                         SimClockInstant now, std::vector<uint8_t>& reply,
                         std::optional<codec::BipAddress>* forwarded_from = nullptr);

// Frames an APDU as an Original-Unicast-NPDU datagram: 81 0A length, NPDU
// 01 00 (01 04 when a reply is expected; with the destination, 01 20 or
// 01 24, when the peer is behind a router on another network), then the APDU.
void build_sim_reply(std::span<const uint8_t> apdu, const std::optional<codec::NpduAddress>& destination,
                     std::vector<uint8_t>& out, bool expecting_reply = false);

}  // namespace bacnet
