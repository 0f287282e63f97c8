// The object identifier [0], property identifier [1] and optional array index
// [2] that open ReadProperty, its ACK and WriteProperty. Shared by those
// services' files only.
#pragma once

#include <optional>

#include "bacnet/codec/detail.h"
#include "bacnet/codec/tags.h"

namespace bacnet::codec::detail {

// Groups the three header fields decode_object_property_ref returns. array_index is empty when no
// context tag 2 follows the property.
struct ObjectPropertyRef {
    ObjectId object;
    uint32_t property = 0;
    std::optional<uint32_t> array_index;
};

inline CodecResult<void> encode_object_property_ref(std::vector<uint8_t>& out, const ObjectId& object,
                                                    uint32_t property, const std::optional<uint32_t>& index) {
    // Only the object identifier can fail here. When it does, nothing after it is written. The
    // property always goes out as context enumerated 1, and the index goes out as context unsigned
    // 2 only when it is set.
    auto id = encode_context_object_id(out, 0, object);
    if (!id) return id;
    encode_context_enumerated(out, 1, property);
    if (index) encode_context_unsigned(out, 2, *index);
    return {};
}

// Fields are read in order from `pos`, and `pos` moves past each one read. On a failure it stays
// past the fields already read, so callers treat any failure as final.
inline CodecResult<ObjectPropertyRef> decode_object_property_ref(std::span<const uint8_t> d, size_t& pos) {
    ObjectPropertyRef r;
    auto id = decode_context_object_id(d, pos, 0);
    if (!id) return pass(id);
    r.object = *id;
    auto property = decode_context_enumerated(d, pos, 1);
    if (!property) return pass(property);
    r.property = *property;
    // The index is optional. It is read only when context tag 2 comes next, and anything else is
    // left for the caller.
    if (next_is_context(d, pos, 2)) {
        auto index = narrow_u32(decode_context_unsigned(d, pos, 2));
        if (!index) return pass(index);
        r.array_index = *index;
    }
    return r;
}

}  // namespace bacnet::codec::detail
