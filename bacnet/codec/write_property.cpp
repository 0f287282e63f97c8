/*
 * Converts a WriteProperty request to and from its service data. The data holds the
 * object-property reference, then the value's encoded octets between opening and closing tag 3,
 * then an optional priority under context tag 4. The value passes through as raw octets in both
 * directions.
 */
#include "bacnet/codec/write_property.h"

#include "bacnet/codec/object_property_ref.h"
#include "bacnet/codec/property_value.h"

namespace bacnet::codec {
namespace {


}  // namespace

CodecResult<void> encode_write_property(const WritePropertyRequest& w, std::vector<uint8_t>& out) {
    if (w.priority && (*w.priority < 1 || *w.priority > kLowestPriority))
        return codec_fail(CodecErrorKind::OutOfRange);
    if (auto ok = check_encoded_elements(w.value); !ok)
        return codec_fail(CodecErrorKind::InvalidFormat, "property value is not complete tagged data");
    // Building into a local buffer leaves `out` unchanged when the reference fails to encode.
    std::vector<uint8_t> body;
    auto head = detail::encode_object_property_ref(body, w.object, w.property, w.array_index);
    if (!head) return head;
    encode_opening_tag(body, 3);
    body.insert(body.end(), w.value.begin(), w.value.end());
    encode_closing_tag(body, 3);
    // The priority is written only when it is set, so a request without one decodes back equal.
    if (w.priority) encode_context_unsigned(body, 4, *w.priority);
    out.insert(out.end(), body.begin(), body.end());
    return {};
}

CodecResult<WritePropertyRequest> decode_write_property(std::span<const uint8_t> d) {
    size_t pos = 0;
    auto ref = detail::decode_object_property_ref(d, pos);
    if (!ref) return detail::pass(ref);
    WritePropertyRequest w;
    w.object = ref->object;
    w.property = ref->property;
    w.array_index = ref->array_index;
    auto raw = decode_property_value(d, pos, 3, nullptr);
    if (!raw) return detail::pass(raw);
    w.value.assign(raw->begin(), raw->end());
    // Any octets left after the value must be the priority; when none are left, the field stays
    // empty rather than becoming 16.
    if (pos < d.size()) {
        auto priority = decode_context_unsigned(d, pos, 4);
        if (!priority) return detail::pass(priority);
        if (*priority < 1 || *priority > kLowestPriority) return codec_fail(CodecErrorKind::OutOfRange);
        w.priority = uint8_t(*priority);
    }
    if (pos != d.size()) return codec_fail(CodecErrorKind::InvalidFormat, "data after the WriteProperty request");
    return w;
}

}  // namespace bacnet::codec
