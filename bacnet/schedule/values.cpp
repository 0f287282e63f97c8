// The schedule module's value texts: the value table, time-value entries and
// times.
#include <bit>
#include <charconv>
#include <cstdio>
#include <string>

#include "bacnet/client/names.h"
#include "bacnet/codec/charset.h"
#include "bacnet/schedule/schedule.h"
#include "bacnet/client/tag_scan.h"

namespace bacnet {

using namespace tag_scan;
using Data = std::span<const uint8_t>;

namespace {

// Fixed-point with `digits` after the point, whatever the process locale.
std::string fixed(double v, int digits) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    return std::string(buf, r.ptr);
}

std::string real_text(Data c) { return fixed(std::bit_cast<float>(big_endian_unsigned(c, 4)), 4); }

std::string double_text(Data c) {
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i) bits = bits << 8 | c[i];
    return fixed(std::bit_cast<double>(bits), 6);
}

std::string unsigned_text(Data c) { return std::to_string(big_endian_unsigned(c, c.size())); }

// Sign-extended from its first (at most four) octets.
std::string signed_text(Data c) {
    const size_t n = c.size() < 4 ? c.size() : 4;
    if (n == 0) return "0";
    int64_t v = (c[0] & 0x80) ? -1 : 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | c[i];
    return signed_decimal_text(static_cast<int32_t>(v));
}

std::string utf8_text(Data c) {
    return codec::make_valid_utf8(std::string_view(reinterpret_cast<const char*>(c.data()), c.size()));
}

// A character string's content; the character set octet is dropped only when
// it says UTF-8 and text follows it.
std::string character_text(Data c) { return c[0] == 0 && c.size() > 1 ? utf8_text(c.subspan(1)) : utf8_text(c); }

std::string two_digits(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u", v);
    return buf;
}

std::string application_text(uint8_t number, uint8_t lvt, Data c) {
    const std::string unknown = "unknown_tag_" + std::to_string(number);
    switch (number) {
        case 0: return "Null";
        case 1: return lvt != 0 ? "true" : "false";
        case 2:
        case 9: return unsigned_text(c);
        case 3: return signed_text(c);
        case 4: return c.size() == 4 ? real_text(c) : unknown;
        case 5: return c.size() == 8 ? double_text(c) : unknown;
        case 7: return c.empty() ? unknown : character_text(c);
        case 10: return octets_hex_text(c);
        case 12: {
            if (c.size() != 4) return unknown;
            const uint32_t oid = big_endian_unsigned(c, 4);
            return "object_" + std::to_string(oid >> 22) + ":" + std::to_string(oid & 0x3FFFFF);
        }
        default: return unknown;
    }
}

}  // namespace

uint32_t big_endian_unsigned(Data octets, size_t length) {
    size_t n = length < octets.size() ? length : octets.size();
    if (n > 4) n = 4;
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | octets[i];
    return v;
}

std::string signed_decimal_text(int32_t v) { return std::to_string(v); }

TextAt schedule_value_text(Data d, size_t pos) {
    if (pos >= d.size()) return {"", pos};
    const Tag t = read_tag(d, pos);
    if (!t.header_ok) return {"", pos + 1};
    if (t.context) return {"", step_over(d, pos)};
    if (!t.content_ok) return {"", d.size()};
    return {application_text(t.number, t.lvt, content(d, pos, t)), pos + t.header + t.length};
}

TextAt schedule_entry_value_text(Data d, size_t pos) {
    if (pos >= d.size()) return {"", pos};
    const Tag t = read_tag(d, pos);
    if (!t.context) return schedule_value_text(d, pos);
    const size_t next = step_over(d, pos);
    if (t.opening || t.closing || !t.content_ok || t.length == 0) return {"", next};
    // The content holds a tagged value of its own: its first octet is the tag.
    const Data c = content(d, pos, t);
    const uint8_t inner = c[0];
    if (inner & 0x08) return {"ctx_tag_" + std::to_string(t.number), next};
    const uint8_t number = inner >> 4, lvt = inner & 0x07;
    const Data rest = c.subspan(1);
    const std::string other = "tag_" + std::to_string(number);
    switch (number) {
        case 0: return {"Null", next};
        case 1: return {lvt != 0 ? "true" : "false", next};
        case 2:
        case 9: return {unsigned_text(rest), next};
        case 3: return {signed_text(rest), next};
        case 4: return {rest.size() == 4 ? real_text(rest) : other, next};
        case 5: return {rest.size() == 8 ? double_text(rest) : other, next};
        case 7: return {rest.empty() ? other : character_text(rest), next};
        default: return {other, next};
    }
}

TextAt schedule_time_text(Data d, size_t pos) {
    if (pos >= d.size()) return {"", pos};
    const Tag t = read_tag(d, pos);
    const size_t next = step_over(d, pos);
    if (t.opening || t.closing || !t.content_ok || t.length != 4) return {"", next};
    const Data c = content(d, pos, t);
    // An application time must be a time of day: "any time" (FF) is none.
    if (!t.context && (c[0] >= 24 || c[1] >= 60 || c[2] >= 60)) return {"", next};
    return {two_digits(c[0]) + ":" + two_digits(c[1]) + ":" + two_digits(c[2]), next};
}

}  // namespace bacnet
