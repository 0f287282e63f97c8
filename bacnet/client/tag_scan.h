// A reader of BACnet tags for the hand decoders of the readers (trend log,
// schedule): it reports whether a tag's length octets and its content lie
// inside the data instead of failing, so that a decoder can step over what it
// cannot read and never looks past the end of an answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace bacnet::tag_scan {

struct Tag {
    uint8_t number = 0;    // the high four bits of the tag octet
    bool context = false;  // bit 3
    bool opening = false;  // context, length/value/type 6
    bool closing = false;  // context, length/value/type 7
    uint8_t lvt = 0;       // the low three bits; an application Boolean's value
    size_t header = 1;     // the tag octet and its length octets
    size_t length = 0;     // content octets (none for opening, closing and Boolean)
    bool header_ok = false;   // the length octets lie inside the data
    bool content_ok = false;  // ... and so does the content

    bool primitive_context(uint8_t n) const { return context && !opening && !closing && number == n; }
    bool application(uint8_t n) const { return !context && number == n; }
};

// The tag at `pos`, which must lie inside `d`.
inline Tag read_tag(std::span<const uint8_t> d, size_t pos) {
    Tag t;
    const uint8_t first = d[pos];
    t.number = first >> 4;
    t.context = (first & 0x08) != 0;
    t.lvt = first & 0x07;
    const size_t left = d.size() - pos - 1;  // octets after the tag octet
    if (t.context && t.lvt >= 6) {
        t.opening = t.lvt == 6;
        t.closing = t.lvt == 7;
        t.header_ok = t.content_ok = true;
        return t;
    }
    if (!t.context && t.number == 1) {  // application Boolean: the value is in the tag octet
        t.header_ok = t.content_ok = true;
        return t;
    }
    if (t.lvt < 5) {
        t.length = t.lvt;
    } else if (t.lvt == 5) {
        if (left < 1) return t;
        const uint8_t n = d[pos + 1];
        if (n < 254) {
            t.header = 2;
            t.length = n;
        } else if (n == 254) {
            if (left < 3) return t;
            t.header = 4;
            t.length = size_t(d[pos + 2]) << 8 | d[pos + 3];
        } else {
            if (left < 5) return t;
            t.header = 6;
            t.length = size_t(d[pos + 2]) << 24 | size_t(d[pos + 3]) << 16 | size_t(d[pos + 4]) << 8 | d[pos + 5];
        }
    } else {
        return t;  // 6 or 7 on an application tag: not a length
    }
    t.header_ok = true;
    t.content_ok = t.length <= d.size() - pos - t.header;
    return t;
}

inline std::span<const uint8_t> content(std::span<const uint8_t> d, size_t pos, const Tag& t) {
    return d.subspan(pos + t.header, t.length);  // only when t.content_ok
}

// The position after the item at `pos`: its tag octet, length octets and
// content; one octet when its length octets are missing; the end of the data
// when its content runs past it.
inline size_t step_over(std::span<const uint8_t> d, size_t pos) {
    const Tag t = read_tag(d, pos);
    if (!t.header_ok) return pos + 1;
    if (!t.content_ok) return d.size();
    return pos + t.header + t.length;
}

// The unsigned big-endian number of 1 to 4 octets.
inline uint32_t be_unsigned(std::span<const uint8_t> c) {
    uint32_t v = 0;
    for (uint8_t b : c) v = v << 8 | b;
    return v;
}

}  // namespace bacnet::tag_scan
