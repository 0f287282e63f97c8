// The BACnet Virtual Link Control header of BACnet/IP (ASHRAE 135 Annex J):
// the four octets (type 0x81, function, length) in front of every datagram.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "bacnet/codec/error.h"

namespace bacnet::codec {

constexpr uint8_t kBvlcType = 0x81;
constexpr size_t kBvlcHeaderLength = 4;
constexpr uint16_t kBacnetIpPort = 47808;
// The longest NPDU BACnet/IP carries (what a 1500-octet Ethernet payload
// leaves beside the BVLC header), and the longest BVLC message: that NPDU
// in a Forwarded-NPDU, whose header holds the origin's six octets as well.
constexpr size_t kLargestBipNpdu = 1497;
constexpr size_t kForwardedNpduHeaderLength = kBvlcHeaderLength + 6;
constexpr size_t kLargestBipDatagram = kLargestBipNpdu + kForwardedNpduHeaderLength;
static_assert(kLargestBipDatagram == 1507);

enum class BvlcFunction : uint8_t {
    Result = 0x00,
    WriteBroadcastDistributionTable = 0x01,
    ReadBroadcastDistributionTable = 0x02,
    ReadBroadcastDistributionTableAck = 0x03,
    ForwardedNpdu = 0x04,
    RegisterForeignDevice = 0x05,
    ReadForeignDeviceTable = 0x06,
    ReadForeignDeviceTableAck = 0x07,
    DeleteForeignDeviceTableEntry = 0x08,
    DistributeBroadcastToNetwork = 0x09,
    OriginalUnicastNpdu = 0x0A,
    OriginalBroadcastNpdu = 0x0B,
    SecureBvll = 0x0C,
};

struct BipAddress {
    std::array<uint8_t, 4> ip{};
    uint16_t port = kBacnetIpPort;
    bool operator==(const BipAddress&) const = default;
};

struct Bvlc {
    BvlcFunction function{};
    uint16_t length = 0;          // the length field: the whole datagram
    uint16_t result_code = 0;     // BVLC-Result
    uint16_t time_to_live = 0;    // Register-Foreign-Device, seconds
    BipAddress original_source;   // Forwarded-NPDU
    // What follows the header: the NPDU for Original-Unicast, Original-Broadcast,
    // Forwarded and Distribute-Broadcast-To-Network; the function's data otherwise.
    std::span<const uint8_t> payload;
    bool carries_npdu() const;
};

// Decodes a whole datagram's BVLC. The length field must equal the datagram's
// size; Result and Register-Foreign-Device must be 6 octets, Forwarded-NPDU at
// least 10.
CodecResult<Bvlc> decode_bvlc(std::span<const uint8_t> datagram);

// Encoders append a whole BVLC message to `out`; BufferOverflow when it would
// exceed the 65535 octets the length field can express.
CodecResult<void> encode_bvlc_original_unicast(std::span<const uint8_t> npdu, std::vector<uint8_t>& out);
CodecResult<void> encode_bvlc_original_broadcast(std::span<const uint8_t> npdu, std::vector<uint8_t>& out);
CodecResult<void> encode_bvlc_forwarded_npdu(const BipAddress& original_source, std::span<const uint8_t> npdu,
                                             std::vector<uint8_t>& out);
void encode_bvlc_register_foreign_device(uint16_t time_to_live, std::vector<uint8_t>& out);
void encode_bvlc_result(uint16_t result_code, std::vector<uint8_t>& out);

}  // namespace bacnet::codec
