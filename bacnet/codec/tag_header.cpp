// The tag header of clause 20.2.1 and stepping over whole elements.
#include <cassert>

#include "bacnet/codec/tags.h"
#include "bacnet/codec/detail.h"
#include "bacnet/codec/tag_reader.h"

namespace bacnet::codec {

// Handles what the inline read_tag passes on: extended tag numbers, application Booleans, extended
// lengths and content running past the data; `out` is written only on success, since every failing
// path returns before the copy.
bool detail::read_tag_slow(std::span<const uint8_t> data, size_t pos, TagHeader& out, Why& why) {
    if (pos >= data.size()) return refuse(why, CodecErrorKind::UnexpectedEnd);
    TagHeader h;
    size_t p = pos;
    uint8_t first = data[p++];
    h.number = first >> 4;
    h.context = (first & 0x08) != 0;
    uint8_t lvt = first & 0x07;
    // A high nibble of 15 means the number is in the next octet; 255 there is refused.
    if (h.number == 15) {
        if (p >= data.size()) return refuse(why, CodecErrorKind::UnexpectedEnd);
        h.number = data[p++];
        if (h.number == 255) return refuse(why, CodecErrorKind::InvalidTag);
    }
    if (!h.context && h.number == uint8_t(ApplicationTag::Boolean)) {
        // The value sits in the length/value/type field; there is no content.
        h.length_value_type = lvt;
        h.header_length = p - pos;
        out = h;
        return true;
    }
    // For application tags, 6 and 7 are no lengths, so they are refused; for context tags they
    // open or close and carry no content.
    if (lvt == 6 || lvt == 7) {
        if (!h.context) return refuse(why, CodecErrorKind::InvalidLength);
        h.opening = lvt == 6;
        h.closing = lvt == 7;
        h.header_length = p - pos;
        out = h;
        return true;
    }
    uint32_t length = lvt;
    // The next octet is the length if it is below 254; 254 is followed by a two-octet length and
    // 255 by a four-octet one, big-endian, e.g. 05 FE 01 2C reads as 300.
    if (lvt == 5) {
        if (p >= data.size()) return refuse(why, CodecErrorKind::UnexpectedEnd);
        uint8_t ext = data[p++];
        if (ext < 254) {
            length = ext;
        } else {
            size_t width = ext == 254 ? 2 : 4;
            if (data.size() - p < width) return refuse(why, CodecErrorKind::UnexpectedEnd);
            length = 0;
            for (size_t i = 0; i < width; ++i) length = length << 8 | data[p++];
        }
    }
    h.length_value_type = length;
    h.header_length = p - pos;
    // The header may be complete while its content is not; comparing against the remaining octets
    // avoids overflowing p + length.
    if (length > data.size() - p) return refuse(why, CodecErrorKind::UnexpectedEnd);
    out = h;
    return true;
}

CodecResult<TagHeader> decode_tag_header(std::span<const uint8_t> data, size_t pos) {
    TagHeader h;
    detail::Why why;
    if (!detail::read_tag(data, pos, h, why)) return detail::failure(why);
    return h;
}

// `pos` moves past the tag only when it is the expected opening tag, so a caller can try another
// reading on failure.
bool detail::read_opening(std::span<const uint8_t> d, size_t& pos, uint8_t tag, Why& why) {
    TagHeader h;
    if (!read_tag(d, pos, h, why)) return false;
    if (!h.is_opening(tag)) return refuse(why, CodecErrorKind::InvalidTag);
    pos += h.header_length;
    return true;
}

bool detail::read_closing(std::span<const uint8_t> d, size_t& pos, uint8_t tag, Why& why) {
    TagHeader h;
    if (!read_tag(d, pos, h, why)) return false;
    if (!h.is_closing(tag)) return refuse(why, CodecErrorKind::InvalidTag);
    pos += h.header_length;
    return true;
}

// Gives the position after the element at `pos`; a lone closing tag is refused, and a constructed
// element is walked with a stack of open tag numbers, e.g. open 3, open 1, close 1, close 3 ends
// right after the close 3.
CodecResult<size_t> skip_element(std::span<const uint8_t> data, size_t pos) {
    detail::Why why;
    TagHeader h;
    if (!detail::read_tag(data, pos, h, why)) return detail::failure(why);
    if (h.closing) return codec_fail(CodecErrorKind::InvalidTag);
    size_t p = pos + h.total_length();
    if (!h.opening) return p;
    // Constructed data: each closing tag must match the innermost open one.
    uint8_t open[detail::kMaxNesting];
    size_t depth = 0;
    open[depth++] = h.number;
    while (depth > 0) {
        // Inner primitive items are stepped over by their announced length, and any truncation
        // fails with read_tag's reason.
        if (!detail::read_tag(data, p, h, why)) return detail::failure(why);
        p += h.total_length();
        if (h.opening) {
            if (depth == detail::kMaxNesting)
                return codec_fail(CodecErrorKind::InvalidFormat, "constructed data nested too deeply");
            open[depth++] = h.number;
        } else if (h.closing) {
            // depth is at least 1 inside the loop, so the decrement cannot wrap; a closing number
            // that differs from the innermost open one is refused.
            if (open[--depth] != h.number) return codec_fail(CodecErrorKind::InvalidTag);
        }
    }
    return p;
}

// These peeks never move `pos` and turn a malformed or truncated header into false instead of an
// error.
bool next_is_context(std::span<const uint8_t> data, size_t pos, uint8_t tag) {
    TagHeader h;
    detail::Why why;
    return detail::read_tag(data, pos, h, why) && h.is_context(tag);
}

bool next_is_opening(std::span<const uint8_t> data, size_t pos, uint8_t tag) {
    TagHeader h;
    detail::Why why;
    return detail::read_tag(data, pos, h, why) && h.is_opening(tag);
}

bool next_is_closing(std::span<const uint8_t> data, size_t pos, uint8_t tag) {
    TagHeader h;
    detail::Why why;
    return detail::read_tag(data, pos, h, why) && h.is_closing(tag);
}

namespace {

// Puts the number in the high nibble, bit 3 for context and lvt in the low three bits, e.g.
// context 3 with lvt 2 gives 0x3A; numbers of 15 and above put 0xF in the nibble and the number in
// a second octet.
void encode_tag_octets(std::vector<uint8_t>& out, uint8_t number, bool context, uint8_t lvt) {
    assert(number <= kMaxTagNumber);
    uint8_t cls = context ? 0x08 : 0x00;
    if (number < 15) {
        out.push_back(uint8_t(number << 4 | cls | lvt));
    } else {
        out.push_back(uint8_t(0xF0 | cls | lvt));
        out.push_back(number);
    }
}

}  // namespace

// Lengths 0 to 4 go in lvt; 5 to 253 take one more octet; up to 65535 take 254 and two octets;
// larger take 255 and four, big-endian, e.g. 300 gives lvt 5, 254, 0x01, 0x2C.
void encode_tag_header(std::vector<uint8_t>& out, uint8_t number, bool context, uint32_t length) {
    if (length < 5) {
        encode_tag_octets(out, number, context, uint8_t(length));
        return;
    }
    encode_tag_octets(out, number, context, 5);
    if (length < 254) {
        out.push_back(uint8_t(length));
    } else if (length <= 0xFFFF) {
        out.push_back(254);
        out.push_back(uint8_t(length >> 8));
        out.push_back(uint8_t(length));
    } else {
        out.push_back(255);
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(length >> shift));
    }
}

// Opening and closing tags are always context tags with lvt 6 or 7 and no length octets.
void encode_opening_tag(std::vector<uint8_t>& out, uint8_t tag) { encode_tag_octets(out, tag, true, 6); }

void encode_closing_tag(std::vector<uint8_t>& out, uint8_t tag) { encode_tag_octets(out, tag, true, 7); }

// `pos` advances only when the expected opening tag is there; otherwise the reason comes back as a
// CodecResult failure.
CodecResult<void> decode_opening_tag(std::span<const uint8_t> data, size_t& pos, uint8_t tag) {
    detail::Why why;
    if (!detail::read_opening(data, pos, tag, why)) return detail::failure(why);
    return {};
}

CodecResult<void> decode_closing_tag(std::span<const uint8_t> data, size_t& pos, uint8_t tag) {
    detail::Why why;
    if (!detail::read_closing(data, pos, tag, why)) return detail::failure(why);
    return {};
}

}  // namespace bacnet::codec
