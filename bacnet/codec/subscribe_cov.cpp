/*
 * Encodes and decodes the SubscribeCOV request. The encoder builds in a separate buffer, so an
 * unencodable monitored object leaves `out` untouched, and it writes [2] and [3] only when set.
 * The decoder reads [2] and [3] only when their context tag comes next, so absent fields stay
 * empty and the request reads as a cancellation.
 */
#include "bacnet/codec/subscribe_cov.h"

#include "bacnet/codec/detail.h"
#include "bacnet/codec/tags.h"

namespace bacnet::codec {

CodecResult<void> encode_subscribe_cov(const SubscribeCovRequest& s, std::vector<uint8_t>& out) {
    std::vector<uint8_t> body;
    encode_context_unsigned(body, 0, s.subscriber_process_id);
    auto id = encode_context_object_id(body, 1, s.monitored_object);
    if (!id) return id;
    if (s.issue_confirmed) encode_context_boolean(body, 2, *s.issue_confirmed);
    if (s.lifetime) encode_context_unsigned(body, 3, *s.lifetime);
    out.insert(out.end(), body.begin(), body.end());
    return {};
}

CodecResult<SubscribeCovRequest> decode_subscribe_cov(std::span<const uint8_t> d) {
    size_t pos = 0;
    SubscribeCovRequest s;
    auto process = detail::narrow_u32(decode_context_unsigned(d, pos, 0));
    if (!process) return detail::pass(process);
    s.subscriber_process_id = *process;
    auto id = decode_context_object_id(d, pos, 1);
    if (!id) return detail::pass(id);
    s.monitored_object = *id;
    if (next_is_context(d, pos, 2)) {
        auto confirmed = decode_context_boolean(d, pos, 2);
        if (!confirmed) return detail::pass(confirmed);
        s.issue_confirmed = *confirmed;
    }
    if (next_is_context(d, pos, 3)) {
        auto lifetime = detail::narrow_u32(decode_context_unsigned(d, pos, 3));
        if (!lifetime) return detail::pass(lifetime);
        s.lifetime = *lifetime;
    }
    // Optional tags out of order, such as [3] before [2], end the optional reads early, and the
    // left-over [2] is refused here as trailing data.
    if (pos != d.size()) return codec_fail(CodecErrorKind::InvalidFormat, "data after the SubscribeCOV request");
    return s;
}

}  // namespace bacnet::codec
