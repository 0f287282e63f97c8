/*
 * Encodes and decodes the optional instance range of a Who-Is request as two context-tagged
 * unsigneds, tag 0 then tag 1, and rejects limits that do not fit in 22 bits.
 */
#include "bacnet/codec/who_is.h"

#include "bacnet/codec/detail.h"
#include "bacnet/codec/tags.h"

namespace bacnet::codec {

CodecResult<void> encode_who_is(const WhoIs& w, std::vector<uint8_t>& out) {
    if (!w.range) return {};
    if (w.range->low > kMaxInstance || w.range->high > kMaxInstance) return codec_fail(CodecErrorKind::OutOfRange);
    encode_context_unsigned(out, 0, w.range->low);
    encode_context_unsigned(out, 1, w.range->high);
    return {};
}

CodecResult<WhoIs> decode_who_is(std::span<const uint8_t> d) {
    if (d.empty()) return WhoIs{};
    size_t pos = 0;
    auto low = decode_context_unsigned(d, pos, 0);
    if (!low) return detail::pass(low);
    // A low limit without a high one fails here, so a range is either whole or absent.
    auto high = decode_context_unsigned(d, pos, 1);
    if (!high) return detail::pass(high);
    if (pos != d.size()) return codec_fail(CodecErrorKind::InvalidFormat, "data after the Who-Is range");
    // The check comes before the narrowing to uint32_t, so 4194304 fails rather than being cut.
    if (*low > kMaxInstance || *high > kMaxInstance) return codec_fail(CodecErrorKind::OutOfRange);
    return WhoIs{InstanceRange{uint32_t(*low), uint32_t(*high)}};
}

}  // namespace bacnet::codec
