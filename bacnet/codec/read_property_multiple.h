// ReadPropertyMultiple request and ReadPropertyMultiple-ACK (ASHRAE 135
// clause 15.7).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "bacnet/codec/error.h"
#include "bacnet/codec/types.h"

namespace bacnet::codec {

struct PropertyReference {
    uint32_t property = 0;                // [0]
    std::optional<uint32_t> array_index;  // [1]
    bool operator==(const PropertyReference&) const = default;
};

struct ReadAccessSpec {
    ObjectId object;                            // [0]
    std::vector<PropertyReference> properties;  // [1] list
    bool operator==(const ReadAccessSpec&) const = default;
};

// One property of a ReadPropertyMultiple-ACK: its values ([4], read as in
// decode_property_value) or, for a property the device could not read, its
// access error ([5]: error class, error code).
struct PropertyResult {
    uint32_t property = 0;                // [2]
    std::optional<uint32_t> array_index;  // [3]
    std::vector<ApplicationValue> values;
    std::optional<std::pair<uint32_t, uint32_t>> error;
    bool operator==(const PropertyResult&) const = default;
};

struct ReadAccessResult {
    ObjectId object;                      // [0]
    std::vector<PropertyResult> results;  // [1] list
    bool operator==(const ReadAccessResult&) const = default;
};

// OutOfRange for an object identifier that cannot be encoded.
CodecResult<void> encode_read_property_multiple(std::span<const ReadAccessSpec> accesses,
                                                std::vector<uint8_t>& out);
CodecResult<std::vector<ReadAccessSpec>> decode_read_property_multiple(std::span<const uint8_t> data);

// A result with `error` set is written as an access error, else its values.
CodecResult<void> encode_read_property_multiple_ack(std::span<const ReadAccessResult> results,
                                                    std::vector<uint8_t>& out);
// Empty data gives an empty list.
CodecResult<std::vector<ReadAccessResult>> decode_read_property_multiple_ack(std::span<const uint8_t> data);

}  // namespace bacnet::codec
