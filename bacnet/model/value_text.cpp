/*
 * Renders one application-tagged primitive value as both a BacnetValue and a text, with every
 * per-decoder difference taken from a ValueSpelling. render_value dispatches on the tag number,
 * and the helpers read the spelling's fields for digits, prefixes and length rules. Tags the
 * spelling does not show go to unknown(). Lengths a tag cannot read go to wrong_length, which
 * gives either the Null text or the unknown text.
 */
#include "bacnet/model/value_text.h"

#include <algorithm>
#include <cstdio>

#include "bacnet/codec/charset.h"
#include "bacnet/codec/content_text.h"
#include "bacnet/codec/tag_scan.h"
#include "bacnet/model/names.h"

namespace bacnet {
namespace {

using Data = std::span<const uint8_t>;
using codec::tag_scan::be_unsigned;

// Two lower-case hex digits, used only for the tag number in the bracketed form: tag 13 gives
// "0d". The content octets still come out in upper case.
std::string hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x", v);
    return buf;
}

RenderedValue unknown(const ValueSpelling& s, uint8_t tag, Data c) {
    switch (s.unknown) {
        case ValueSpelling::Unknown::UnknownTag:
            return {bv::Null{}, "unknown_tag_" + std::to_string(tag)};
        case ValueSpelling::Unknown::Tag:
            return {bv::Null{}, "tag_" + std::to_string(tag)};
        case ValueSpelling::Unknown::Bracketed:
            break;
    }
    // At most the first eight content octets are shown, however long the content is.
    return {bv::Null{}, "[tag 0x" + hex2(tag) + ": " + octets_hex_text(c, 8) + "]"};
}

// A tag the spelling shows, with content of a length it cannot read.
RenderedValue wrong_length(const ValueSpelling& s, uint8_t tag, Data c) {
    if (s.wrong_length_null) return {bv::Null{}, std::string(s.null)};
    return unknown(s, tag, c);
}

std::string float_text(const ValueSpelling& s, double v, int digits) {
    return s.non_finite_words ? codec::number_text(v, digits) : codec::fixed_text(v, digits);
}

// Unsigned and Enumerated: the content big-endian.
uint32_t unsigned_of(const ValueSpelling& s, Data c) {
    if (s.long_integers_zero && c.size() > 4) return 0;
    return be_unsigned(c);
}

// Signed: the 32-bit two's-complement pattern, sign-extended from its octets.
uint32_t signed_of(const ValueSpelling& s, Data c) {
    if (s.long_integers_zero && c.size() > 4) return 0;
    const size_t n = std::min<size_t>(c.size(), 4);
    uint32_t v = be_unsigned(c);
    // Sign-extends short negatives: one octet 0xFF gives 0xFF | 0xFFFFFF00 = 0xFFFFFFFF, which is
    // -1. Four octets need no extension, and n below 4 keeps the shift under 32 bits.
    if (n > 0 && n < 4 && (c[0] & 0x80)) v |= ~uint32_t{0} << (8 * n);
    return v;
}

RenderedValue character_string(const ValueSpelling& s, Data c) {
    std::string text;
    if (s.charset_always_dropped) {
        if (c.size() < 2) return wrong_length(s, 7, c);
        // Skips the character-set octet whatever its value and repairs the remaining octets into
        // valid UTF-8.
        text = codec::make_valid_utf8(std::string_view(reinterpret_cast<const char*>(c.data()) + 1, c.size() - 1));
    } else {
        if (c.empty()) return wrong_length(s, 7, c);
        text = codec::character_text(c);
    }
    return {bv::String{text}, text};
}

RenderedValue date(const ValueSpelling& s, Data c) {
    std::string text;
    switch (s.date_times) {
        case ValueSpelling::DateTimes::Unknown:
            return unknown(s, 10, c);
        case ValueSpelling::DateTimes::DateAsHex:
            text = octets_hex_text(c);
            break;
        case ValueSpelling::DateTimes::Calendar:
            if (c.size() < 3) return wrong_length(s, 10, c);
            text = codec::date_text(c);
            break;
    }
    return {bv::String{text}, text};
}

RenderedValue time(const ValueSpelling& s, Data c) {
    if (s.date_times != ValueSpelling::DateTimes::Calendar) return unknown(s, 11, c);
    if (c.size() < 3) return wrong_length(s, 11, c);
    // A Time has text only; its value is Null.
    return {bv::Null{}, codec::time_text(c)};
}

RenderedValue object_identifier(const ValueSpelling& s, Data c) {
    if (s.object_prefix.empty()) return unknown(s, 12, c);
    // With object_first_four, trailing octets are accepted and ignored; otherwise exactly four
    // octets are required.
    if (s.object_first_four ? c.size() < 4 : c.size() != 4) return wrong_length(s, 12, c);
    const uint32_t oid = be_unsigned(c.first(4));
    // The type is the top ten bits, the instance the bits under kMaxInstance: 0x00400005 gives
    // type 1 and instance 5.
    return {bv::Null{}, std::string(s.object_prefix) + std::to_string(oid >> 22) + ":" +
                            std::to_string(oid & codec::kMaxInstance)};
}

}  // namespace

RenderedValue render_value(const ValueSpelling& s, uint8_t tag, uint8_t lvt, Data c) {
    switch (tag) {
        case 0:
            return {bv::Null{}, std::string(s.null)};
        case 1: {
            // A Boolean's value lives in the tag's length/value/type field, so the content is not
            // read.
            const bool v = lvt != 0;
            return {bv::Boolean{v}, v ? "true" : "false"};
        }
        case 2: {
            const uint32_t v = unsigned_of(s, c);
            return {bv::Unsigned{v}, std::to_string(v)};
        }
        case 3: {
            const uint32_t v = signed_of(s, c);
            // The value keeps the raw pattern while the text reads it as signed: 0xFFFFFFFF gives
            // "-1".
            return {bv::Unsigned{v}, std::to_string(static_cast<int32_t>(v))};
        }
        case 4: {
            if (c.size() != 4) return wrong_length(s, tag, c);
            const float f = codec::real_of(c);
            return {bv::Real{f}, float_text(s, f, s.real_digits)};
        }
        case 5: {
            if (c.size() != 8) return wrong_length(s, tag, c);
            const double d = codec::double_of(c);
            return {bv::Double{d}, float_text(s, d, s.double_digits)};
        }
        case 6:
            if (!s.octets_and_bits) return unknown(s, tag, c);
            // Empty content gives "0x".
            return {bv::Null{}, "0x" + octets_hex_text(c)};
        case 7:
            return character_string(s, c);
        case 8:
            if (!s.octets_and_bits) return unknown(s, tag, c);
            if (c.empty()) return wrong_length(s, tag, c);
            // The first octet's low three bits give the count of unused bits, and the remaining
            // octets print as bits: {0x03, 0xA8} gives "bits(3unused):10101000".
            return {bv::Null{}, "bits(" + std::to_string(c[0] & 0x07) + "unused):" + octets_bits_text(c.subspan(1))};
        case 9: {
            const uint32_t v = unsigned_of(s, c);
            return {bv::Enum{v}, std::to_string(v)};
        }
        case 10:
            return date(s, c);
        case 11:
            return time(s, c);
        case 12:
            return object_identifier(s, c);
        default:
            return unknown(s, tag, c);
    }
}

std::string value_text(const ValueSpelling& s, uint8_t tag, uint8_t lvt, Data c) {
    // Renders in full and discards the BacnetValue.
    return render_value(s, tag, lvt, c).text;
}

}  // namespace bacnet
