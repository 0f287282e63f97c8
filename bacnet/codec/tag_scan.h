// The tolerant reader of BACnet tags, beside the strict one (tag_reader.h):
// for the hand decoders of answers and notifications (trend log, schedule,
// alarms, COV), which step over what they cannot read instead of failing. It
// reports whether a tag's header and its content lie inside the data, so that
// a decoder never looks past the end of what it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace bacnet::codec::tag_scan {

// How tag number 15 in the tag octet reads: as the number 15 itself, or as
// the mark of an extended tag number in the next octet.
enum class Numbers { FourBits, Extended };

struct Tag {
    uint8_t number = 0;    // the high four bits of the tag octet, or the extended number
    bool context = false;  // bit 3
    bool opening = false;  // context, length/value/type 6
    bool closing = false;  // context, length/value/type 7
    uint8_t lvt = 0;       // the low three bits; an application Boolean's value
    size_t header = 1;     // the tag octet, an extended number and the length octets
    size_t length = 0;     // content octets (none for opening, closing and Boolean)
    bool header_inside = false;  // the header's octets lie inside the data
    bool header_ok = false;      // ... and announce a length (an application tag's 6 or 7 does not)
    bool content_ok = false;     // the header and the content it announces lie inside the data

    bool primitive_context(uint8_t n) const { return context && !opening && !closing && number == n; }
    bool application(uint8_t n) const { return !context && number == n; }
    bool opening_tag(uint8_t n) const { return context && opening && number == n; }
    bool closing_tag(uint8_t n) const { return context && closing && number == n; }
    size_t total() const { return header + length; }
};

// The tag at `pos`; nothing inside the data when `pos` is at or past its end.
inline Tag read_tag(std::span<const uint8_t> d, size_t pos, Numbers numbers = Numbers::FourBits) {
    Tag t;
    if (pos >= d.size()) return t;
    const uint8_t first = d[pos];
    t.number = first >> 4;
    t.context = (first & 0x08) != 0;
    t.lvt = first & 0x07;
    if (numbers == Numbers::Extended && t.number == 15) {
        if (d.size() - pos < 2) return t;
        t.number = d[pos + 1];
        t.header = 2;
    }
    const size_t left = d.size() - pos - t.header;  // octets after the tag octet(s)
    if (t.lvt >= 6 || (!t.context && t.number == 1)) {
        // A context tag opens or closes; an application Boolean carries its
        // value in the tag octet; an application tag's 6 or 7 is no length
        // and carries nothing.
        t.opening = t.context && t.lvt == 6;
        t.closing = t.context && t.lvt == 7;
        t.header_inside = t.content_ok = true;
        t.header_ok = t.context || t.lvt < 6;
        return t;
    }
    if (t.lvt < 5) {
        t.length = t.lvt;
    } else {
        if (left < 1) return t;
        const uint8_t n = d[pos + t.header];
        const size_t at = pos + t.header + 1;
        if (n < 254) {
            t.header += 1;
            t.length = n;
        } else if (n == 254) {
            if (left < 3) return t;
            t.header += 3;
            t.length = size_t(d[at]) << 8 | d[at + 1];
        } else {
            if (left < 5) return t;
            t.header += 5;
            t.length = size_t(d[at]) << 24 | size_t(d[at + 1]) << 16 | size_t(d[at + 2]) << 8 | d[at + 3];
        }
    }
    t.header_inside = t.header_ok = true;
    t.content_ok = t.length <= d.size() - pos - t.header;
    return t;
}

inline std::span<const uint8_t> content(std::span<const uint8_t> d, size_t pos, const Tag& t) {
    return d.subspan(pos + t.header, t.length);  // only when t.content_ok
}

// The tag at `pos` when its header lies whole inside the data, else none.
inline std::optional<Tag> read_header(std::span<const uint8_t> d, size_t pos, Numbers numbers = Numbers::FourBits) {
    Tag t = read_tag(d, pos, numbers);
    if (!t.header_inside) return std::nullopt;
    return t;
}

// The position after the item at `pos`: its header and content; one octet
// when its header is not whole; its header alone when that announces no
// length; the end of the data when its content runs past it.
inline size_t step_over(std::span<const uint8_t> d, size_t pos, Numbers numbers = Numbers::FourBits) {
    const Tag t = read_tag(d, pos, numbers);
    if (!t.header_inside) return pos + 1;
    if (!t.header_ok) return pos + t.header;
    if (!t.content_ok) return d.size();
    return pos + t.total();
}

// The unsigned big-endian number of the first (at most four) octets; 0 for none.
inline uint32_t be_unsigned(std::span<const uint8_t> c) {
    uint32_t v = 0;
    for (size_t i = 0; i < c.size() && i < 4; ++i) v = v << 8 | c[i];
    return v;
}

}  // namespace bacnet::codec::tag_scan
