/*
 * Encodes and decodes ReadProperty requests and ReadProperty-ACKs. The object, property and index
 * head comes from object_property_ref.h. Both decoders start at the first octet of the service
 * data and refuse octets left after their last field. The ACK value goes through
 * decode_property_value, which gives the parsed values and the raw octets together.
 */
#include "bacnet/codec/read_property.h"

#include "bacnet/codec/object_property_ref.h"
#include "bacnet/codec/property_value.h"

namespace bacnet::codec {

CodecResult<void> encode_read_property(const ReadPropertyRequest& r, std::vector<uint8_t>& out) {
    return detail::encode_object_property_ref(out, r.object, r.property, r.array_index);
}

CodecResult<ReadPropertyRequest> decode_read_property(std::span<const uint8_t> d) {
    size_t pos = 0;
    auto ref = detail::decode_object_property_ref(d, pos);
    if (!ref) return detail::pass(ref);
    // A request ends after its optional index, so any trailing octet makes the whole request
    // malformed.
    if (pos != d.size()) return codec_fail(CodecErrorKind::InvalidFormat, "data after the ReadProperty request");
    return ReadPropertyRequest{ref->object, ref->property, ref->array_index};
}

CodecResult<void> encode_read_property_ack(const ReadPropertyAck& a, std::vector<uint8_t>& out) {
    // Built aside so that a value that cannot be encoded leaves `out` untouched.
    std::vector<uint8_t> body;
    auto head = detail::encode_object_property_ref(body, a.object, a.property, a.array_index);
    if (!head) return head;
    encode_opening_tag(body, 3);
    for (const auto& v : a.values) {
        auto r = encode_application_value(body, v);
        if (!r) return r;
    }
    encode_closing_tag(body, 3);
    out.insert(out.end(), body.begin(), body.end());
    return {};
}

CodecResult<ReadPropertyAck> decode_read_property_ack(std::span<const uint8_t> d) {
    size_t pos = 0;
    auto ref = detail::decode_object_property_ref(d, pos);
    if (!ref) return detail::pass(ref);
    ReadPropertyAck a;
    a.object = ref->object;
    a.property = ref->property;
    a.array_index = ref->array_index;
    // Values are appended straight into a.values. `raw` is copied out of the returned span because
    // that span points into `d`.
    auto raw = decode_property_value(d, pos, 3, &a.values);
    if (!raw) return detail::pass(raw);
    a.raw.assign(raw->begin(), raw->end());
    // The closing tag 3 must be the last octets of the ACK.
    if (pos != d.size()) return codec_fail(CodecErrorKind::InvalidFormat, "data after the property value");
    return a;
}

}  // namespace bacnet::codec
