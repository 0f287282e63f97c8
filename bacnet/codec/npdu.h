// The network-layer header of BACnet (ASHRAE 135 clause 6.2), which follows
// the BVLC and precedes the APDU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bacnet/codec/error.h"

namespace bacnet::codec {

constexpr uint8_t kNpduVersion = 1;
constexpr uint16_t kGlobalBroadcastNetwork = 0xFFFF;

struct NpduAddress {
    uint16_t net = 0;
    std::vector<uint8_t> mac;  // empty = broadcast on that network (DLEN 0)
    bool operator==(const NpduAddress&) const = default;
};

struct Npdu {
    bool network_message = false;  // control bit 7
    bool expecting_reply = false;  // control bit 2
    uint8_t priority = 0;          // control bits 0-1
    std::optional<NpduAddress> destination;  // with hop_count
    std::optional<NpduAddress> source;
    uint8_t hop_count = 255;
    uint8_t message_type = 0;  // network-layer message type, when network_message
    uint16_t vendor_id = 0;    // for message types >= 0x80
    bool operator==(const Npdu&) const = default;
};

// Decodes the NPDU at the start of `data`; gives the NPDU's length in octets
// (the APDU follows). Every field the control octet announces must lie inside
// `data`; a source address of length 0 is refused.
CodecResult<size_t> decode_npdu(std::span<const uint8_t> data, Npdu* out = nullptr);

// Appends the NPDU header. Addresses longer than 255 octets cannot be carried
// and are cut to 255; a source needs a non-empty address to be valid.
void encode_npdu(const Npdu& n, std::vector<uint8_t>& out);

}  // namespace bacnet::codec
