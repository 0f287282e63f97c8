/*
 * Turns the content octets of primitive items into text, and each function works on its own:
 * numbers are assembled big-endian, date fields go through date_field_text so that 255 reads as
 * "*", and character strings are repaired to valid UTF-8 by the charset functions.
 */
#include "bacnet/codec/content_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "bacnet/codec/charset.h"
#include "bacnet/codec/tag_scan.h"

namespace bacnet::codec {
namespace {

std::string two_digits(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u", v);
    return buf;
}

std::string utf8_text(std::span<const uint8_t> c) {
    return make_valid_utf8(std::string_view(reinterpret_cast<const char*>(c.data()), c.size()));
}

}  // namespace

std::string fixed_text(double value, int digits) {
    char buf[400];  // the largest double has 309 integer digits
    // With two fraction digits, the longest finite text is a sign, 309 digits, the point and two
    // digits, which is 313 characters. to_chars ignores the locale, so 21.5 gives "21.50".
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
    return std::string(buf, r.ptr);
}

std::string number_text(double value, int digits) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return fixed_text(value, digits);
}

float real_of(std::span<const uint8_t> c) { return std::bit_cast<float>(tag_scan::be_unsigned(c.first(4))); }

double double_of(std::span<const uint8_t> c) {
    uint64_t bits = 0;
    // The octets are read big-endian: 3F F0 followed by six zeros gives 0x3FF0000000000000, which
    // is 1.0.
    for (size_t i = 0; i < 8; ++i) bits = bits << 8 | c[i];
    return std::bit_cast<double>(bits);
}

std::string unsigned_text(std::span<const uint8_t> c) { return std::to_string(tag_scan::be_unsigned(c)); }

std::string signed_text(std::span<const uint8_t> c) {
    const size_t n = c.size() < 4 ? c.size() : 4;
    if (n == 0) return "0";
    // Starting from -1 when the top bit is set sign-extends the value: FF 85 gives -1, then -123.
    int64_t v = (c[0] & 0x80) ? -1 : 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | c[i];
    return std::to_string(static_cast<int32_t>(v));
}

std::string date_field_text(uint8_t octet, unsigned number, int digits) {
    if (octet == 255) return "*";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*u", digits, number);
    return buf;
}

std::string date_text(std::span<const uint8_t> c) {
    // The year is printed with at least one digit, so octets 124, 3 and 5 give "2024-03-05".
    return date_field_text(c[0], 1900u + c[0], 1) + "-" + date_field_text(c[1], c[1], 2) + "-" +
           date_field_text(c[2], c[2], 2);
}

std::string time_text(std::span<const uint8_t> c) {
    return two_digits(c[0]) + ":" + two_digits(c[1]) + ":" + two_digits(c[2]);
}

std::string character_text(std::span<const uint8_t> c) {
    return c[0] == 0 && c.size() > 1 ? utf8_text(c.subspan(1)) : utf8_text(c);
}

}  // namespace bacnet::codec
