// ReadProperty request and ReadProperty-ACK (ASHRAE 135 clause 15.5).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bacnet/codec/error.h"
#include "bacnet/codec/types.h"

namespace bacnet::codec {

struct ReadPropertyRequest {
    ObjectId object;                      // [0]
    uint32_t property = 0;                // [1]
    std::optional<uint32_t> array_index;  // [2]
    bool operator==(const ReadPropertyRequest&) const = default;
};

struct ReadPropertyAck {
    ObjectId object;                      // [0]
    uint32_t property = 0;                // [1]
    std::optional<uint32_t> array_index;  // [2]
    // [3]: the primitive application values read from the property value, in
    // order (constructed parts stepped into, context-tagged items left out) ...
    std::vector<ApplicationValue> values;
    // ... and the value's octets between the opening and closing tag 3, as sent.
    std::vector<uint8_t> raw;
    bool operator==(const ReadPropertyAck&) const = default;
};

CodecResult<void> encode_read_property(const ReadPropertyRequest& r, std::vector<uint8_t>& out);
CodecResult<ReadPropertyRequest> decode_read_property(std::span<const uint8_t> service_data);

// Writes `values` inside tag 3 (`raw` is not used). OutOfRange for an
// identifier that cannot be encoded, in the header or among the values.
CodecResult<void> encode_read_property_ack(const ReadPropertyAck& a, std::vector<uint8_t>& out);
CodecResult<ReadPropertyAck> decode_read_property_ack(std::span<const uint8_t> service_data);

}  // namespace bacnet::codec
