/*
 * Encodes a ReadRange request by position. It is built in a separate buffer and appended to `out`
 * only when the object identifier encodes, so `out` is untouched on failure. The property goes out
 * as context unsigned 1, and the index and count use fixed widths chosen by magnitude.
 */
#include "bacnet/codec/read_range.h"

#include <cstdlib>

#include "bacnet/codec/tags.h"

namespace bacnet::codec {

CodecResult<void> encode_read_range(const ReadRangeByPosition& r, std::vector<uint8_t>& out) {
    std::vector<uint8_t> body;
    if (auto id = encode_context_object_id(body, 0, r.object); !id) return id;
    encode_context_unsigned(body, 1, r.property);
    encode_opening_tag(body, 3);
    const uint32_t index = r.reference_index;
    // Example: index 300 is above 0xFF but not above 0xFFFF, so it takes two octets; 70000 takes
    // four.
    encode_fixed_width(body, uint8_t(ApplicationTag::Unsigned), false, index,
                       index <= 0xFF ? 1 : index <= 0xFFFF ? 2 : 4);
    // The count's width follows its magnitude, so -128 takes two octets.
    const int64_t magnitude = std::llabs(static_cast<int64_t>(r.count));
    encode_fixed_width(body, uint8_t(ApplicationTag::Signed), false, static_cast<uint32_t>(r.count),
                       magnitude <= 127 ? 1 : magnitude <= 32767 ? 2 : 4);
    encode_closing_tag(body, 3);
    out.insert(out.end(), body.begin(), body.end());
    return {};
}

}  // namespace bacnet::codec
