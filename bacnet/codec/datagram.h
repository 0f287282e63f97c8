// Whole BACnet/IP datagrams: an APDU framed with its NPDU and BVLC, and a
// received datagram split back into its layers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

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

struct ReceivedDatagram {
    Bvlc bvlc;
    Npdu npdu;
    std::span<const uint8_t> apdu;  // after the NPDU; empty for most network messages
};

// Decodes the BVLC (which must carry an NPDU) and the NPDU of a datagram.
CodecResult<ReceivedDatagram> decode_datagram(std::span<const uint8_t> datagram);

}  // namespace bacnet::codec
