// The Who-Is service request (ASHRAE 135 clause 16.10).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bacnet/codec/error.h"

namespace bacnet::codec {

struct InstanceRange {
    uint32_t low = 0;
    uint32_t high = 0;
    bool operator==(const InstanceRange&) const = default;
};

struct WhoIs {
    std::optional<InstanceRange> range;  // absent: every device answers
    bool matches(uint32_t instance) const { return !range || (instance >= range->low && instance <= range->high); }
    bool operator==(const WhoIs&) const = default;
};

// No range gives no octets. OutOfRange for a limit above 4194303.
CodecResult<void> encode_who_is(const WhoIs& w, std::vector<uint8_t>& out);
// Empty data, or both limits (context tags 0 and 1), nothing else.
CodecResult<WhoIs> decode_who_is(std::span<const uint8_t> service_data);

}  // namespace bacnet::codec
