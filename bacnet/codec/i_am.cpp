/*
 * Encodes and decodes the four application-tagged fields of an I-Am in their fixed order. Decoding
 * advances one shared position through the data and refuses any octets left over.
 */
#include "bacnet/codec/i_am.h"

#include "bacnet/codec/detail.h"
#include "bacnet/codec/tags.h"

namespace bacnet::codec {

CodecResult<void> encode_i_am(const IAm& i, std::vector<uint8_t>& out) {
    auto id = encode_object_id(out, i.device);
    // Only the object identifier can fail to encode; the three numbers after it are written
    // without a check.
    if (!id) return id;
    encode_unsigned(out, i.max_apdu);
    encode_enumerated(out, i.segmentation);
    encode_unsigned(out, i.vendor_id);
    return {};
}

CodecResult<IAm> decode_i_am(std::span<const uint8_t> d) {
    size_t pos = 0;
    IAm i;
    auto id = decode_application_object_id(d, pos);
    if (!id) return detail::pass(id);
    i.device = *id;
    // A max APDU wider than 32 bits fails as OutOfRange instead of being truncated.
    auto max_apdu = detail::narrow_u32(decode_application_unsigned(d, pos));
    if (!max_apdu) return detail::pass(max_apdu);
    i.max_apdu = *max_apdu;
    auto seg = decode_application_enumerated(d, pos);
    if (!seg) return detail::pass(seg);
    if (*seg > segmentation::kNone) return codec_fail(CodecErrorKind::OutOfRange);
    i.segmentation = uint8_t(*seg);
    auto vendor = decode_application_unsigned(d, pos);
    if (!vendor) return detail::pass(vendor);
    if (*vendor > 0xFFFF) return codec_fail(CodecErrorKind::OutOfRange);
    i.vendor_id = uint16_t(*vendor);
    if (pos != d.size()) return codec_fail(CodecErrorKind::InvalidFormat, "data after the I-Am");
    return i;
}

}  // namespace bacnet::codec
