// ReadRange request by position (ASHRAE 135 clause 15.8): the form this
// system reads trend-log buffers with.
#pragma once

#include <cstdint>
#include <vector>

#include "bacnet/codec/error.h"
#include "bacnet/codec/types.h"

namespace bacnet::codec {

struct ReadRangeByPosition {
    ObjectId object;               // [0]
    uint32_t property = 0;         // [1]
    uint32_t reference_index = 0;  // [3] by position: reference index, Unsigned
    int32_t count = 0;             // [3] by position: count, Signed; negative reads before the index
};

// The index and the count go out in one, two or four octets, never three:
// the request keeps the form it has always had on the wire. OutOfRange for an
// object identifier that cannot be encoded.
CodecResult<void> encode_read_range(const ReadRangeByPosition& r, std::vector<uint8_t>& out);

}  // namespace bacnet::codec
