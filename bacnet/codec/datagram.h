// Whole BACnet/IP datagrams: an APDU framed with its NPDU and BVLC, and a
// received datagram opened back to its APDU.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bacnet/codec/apdu.h"
#include "bacnet/codec/bvlc.h"
#include "bacnet/codec/error.h"
#include "bacnet/codec/npdu.h"

namespace bacnet::codec {

// BVLC `function` (Original-Unicast-NPDU, Original-Broadcast-NPDU or
// Distribute-Broadcast-To-Network), then `npdu`, then `apdu`. BufferOverflow
// beyond 65535 octets; InvalidFormat for another BVLC function.
CodecResult<std::vector<uint8_t>> frame_datagram(const Npdu& npdu, std::span<const uint8_t> apdu,
                                                 BvlcFunction function = BvlcFunction::OriginalUnicastNpdu);

// A confirmed request as this tool sends it: Original-Unicast-NPDU, an NPDU
// expecting a reply, segmented response accepted, the max-segments code
// given (0: unspecified), max APDU 1476 octets, then the service request
// unchanged.
CodecResult<std::vector<uint8_t>> confirmed_request_datagram(uint8_t invoke_id, uint8_t service_choice,
                                                             std::span<const uint8_t> service_request,
                                                             uint8_t max_segments = 0);

// An unconfirmed request: to every network (Original-Broadcast-NPDU, DNET
// 65535, hop count 255) when `global_broadcast`, else unicast on the local network.
CodecResult<std::vector<uint8_t>> unconfirmed_request_datagram(uint8_t service_choice,
                                                               std::span<const uint8_t> service_request,
                                                               bool global_broadcast);

// The NPDU of a global broadcast: destination network 65535, every station.
Npdu global_broadcast_npdu();

// A received datagram opened down to its APDU.
struct OpenedDatagram {
    BvlcFunction function{};          // Original-Unicast, Original-Broadcast or Forwarded-NPDU
    std::optional<BipAddress> origin;  // Forwarded-NPDU: the original sender, whom a BBMD passed on
    Npdu npdu;                         // with its source and destination when it has them
    std::span<const uint8_t> apdu_octets;  // the whole APDU, into the datagram
    Apdu apdu;                         // its header; the service data points into the datagram
};

// The one way a received datagram is read: BVLC, NPDU, APDU. Fails, and
// nothing of the datagram is taken, when it is not BACnet/IP (type 0x81 and a
// length field equal to its size), when its BVLC function carries no message
// of a device (only Original-Unicast-NPDU, Original-Broadcast-NPDU and
// Forwarded-NPDU do), when its NPDU does not decode or is a network-layer
// message, or when its APDU header does not decode. Every length is checked
// against the datagram.
CodecResult<OpenedDatagram> open_datagram(std::span<const uint8_t> datagram);

}  // namespace bacnet::codec
