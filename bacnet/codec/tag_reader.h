// The codec's own fast readers of tags: they report success as a bool and the
// reason of a failure in a `Why`, so that the decoders' inner loops build no
// result objects. The public decoders in tags.h wrap them. Not part of the
// codec's interface.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bacnet/codec/error.h"
#include "bacnet/codec/tags.h"
#include "bacnet/codec/types.h"

namespace bacnet::codec::detail {

struct Why {
    CodecErrorKind kind = CodecErrorKind::InvalidFormat;
    const char* detail = "";
};

inline Failure<CodecError> failure(const Why& why) { return codec_fail(why.kind, why.detail); }

inline bool refuse(Why& why, CodecErrorKind kind, const char* detail = "") {
    why = Why{kind, detail};
    return false;
}

bool read_tag_slow(std::span<const uint8_t> d, size_t pos, TagHeader& h, Why& why);

// The header at `pos`, its content inside `d`. Most headers are one octet
// with a short length: those are read here, inline.
inline bool read_tag(std::span<const uint8_t> d, size_t pos, TagHeader& h, Why& why) {
    if (pos < d.size()) {
        const uint8_t first = d[pos];
        const uint8_t number = first >> 4, lvt = first & 0x07;
        const bool context = (first & 0x08) != 0;
        if (number != 15 && (context || number != uint8_t(ApplicationTag::Boolean))) {
            if (lvt < 5 && lvt <= d.size() - pos - 1) {
                h = TagHeader{number, context, false, false, lvt, 1};
                return true;
            }
            if (context && lvt >= 6) {
                h = TagHeader{number, true, lvt == 6, lvt == 7, 0, 1};
                return true;
            }
        }
    }
    return read_tag_slow(d, pos, h, why);
}

inline std::span<const uint8_t> content_of(std::span<const uint8_t> d, size_t pos, const TagHeader& h) {
    return d.subspan(pos + h.header_length, h.content_length());
}

// Items of one kind at `pos`; on success `pos` moves past them.
bool read_context_unsigned(std::span<const uint8_t> d, size_t& pos, uint8_t tag, uint64_t& v, Why& why);
bool read_context_u32(std::span<const uint8_t> d, size_t& pos, uint8_t tag, uint32_t& v, Why& why);
bool read_context_object_id(std::span<const uint8_t> d, size_t& pos, uint8_t tag, ObjectId& v, Why& why);
bool read_application_enumerated(std::span<const uint8_t> d, size_t& pos, uint32_t& v, Why& why);
bool read_opening(std::span<const uint8_t> d, size_t& pos, uint8_t tag, Why& why);
bool read_closing(std::span<const uint8_t> d, size_t& pos, uint8_t tag, Why& why);

// Decodes the content of an application item of type `tag` straight into the
// end of `out`.
bool append_application_value(uint8_t tag, std::span<const uint8_t> content, uint32_t bool_value,
                              std::vector<ApplicationValue>& out, Why& why);

// decode_property_value without a result object.
bool read_property_value(std::span<const uint8_t> data, size_t& pos, uint8_t tag,
                         std::vector<ApplicationValue>* values, std::span<const uint8_t>& content, Why& why);

}  // namespace bacnet::codec::detail
