// The WriteProperty request (ASHRAE 135 clause 15.9).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bacnet/codec/error.h"
#include "bacnet/codec/types.h"

namespace bacnet::codec {

// The lowest of the sixteen command priorities, which a write without one
// takes.
constexpr uint8_t kLowestPriority = 16;

struct WritePropertyRequest {
    ObjectId object;                      // [0]
    uint32_t property = 0;                // [1]
    std::optional<uint32_t> array_index;  // [2]
    std::vector<uint8_t> value;           // [3]: the value's encoded octets, between the tags
    std::optional<uint8_t> priority;      // [4]: 1 (highest) to 16
    bool operator==(const WritePropertyRequest&) const = default;
};

// OutOfRange for an unencodable identifier or a priority outside 1..16;
// InvalidFormat when `value` is not a sequence of complete tagged elements.
CodecResult<void> encode_write_property(const WritePropertyRequest& w, std::vector<uint8_t>& out);
CodecResult<WritePropertyRequest> decode_write_property(std::span<const uint8_t> service_data);

}  // namespace bacnet::codec
