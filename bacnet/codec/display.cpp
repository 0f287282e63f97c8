/*
 * Renders decoded application values as the texts shown to the user. DisplayVisitor has one
 * overload for each ApplicationValue alternative, display_text applies it through std::visit, and
 * result_text joins several such texts. Date fields use date_field_text so that unspecified ones
 * read as "*", and both Real and Double go through fixed2_text.
 */
#include "bacnet/codec/display.h"

#include <cstdio>
#include <vector>

#include "bacnet/codec/content_text.h"
#include "bacnet/codec/object_types.h"

namespace bacnet::codec {
namespace {

// At least `width` digits, zero-padded.
std::string padded(unsigned value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*u", width, value);
    return buf;
}

std::string octets_list_text(const std::vector<uint8_t>& octets) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "OctetString([";
    for (size_t i = 0; i < octets.size(); ++i) {
        if (i) out += ", ";
        // Values below 0x10 get no leading zero: octets 0A and FF give "OctetString([A, FF])".
        if (octets[i] >= 0x10) out += kHex[octets[i] >> 4];
        out += kHex[octets[i] & 0xF];
    }
    return out + "])";
}

std::string bits_text(const BitString& bits) {
    std::string out = "Bits(";
    // The bits are written in index order, starting with bit(0).
    for (size_t i = 0, n = bits.bit_count(); i < n; ++i) out += bits.bit(i) ? '1' : '0';
    return out + ")";
}

std::string date_text(const Date& d) {
    // The year is printed with at least four digits and the weekday with one. A year octet of 124
    // gives 2024, and 255 in any field gives "*".
    return date_field_text(d.year_since_1900, 1900u + d.year_since_1900, 4) + "-" +
           date_field_text(d.month, d.month, 2) + "-" + date_field_text(d.day, d.day, 2) + " (DoW:" +
           date_field_text(d.weekday, d.weekday, 1) + ")";
}

std::string time_text(const Time& t) {
    // Each field is zero-padded to two digits: 14, 5, 9 and 0 give "14:05:09.00".
    return padded(t.hour, 2) + ":" + padded(t.minute, 2) + ":" + padded(t.second, 2) + "." +
           padded(t.hundredths, 2);
}

struct DisplayVisitor {
    std::string operator()(const Null&) const { return "Null"; }
    std::string operator()(const Boolean& v) const { return v.value ? "True" : "False"; }
    std::string operator()(const Unsigned& v) const { return std::to_string(v.value); }
    std::string operator()(const Signed& v) const { return std::to_string(v.value); }
    std::string operator()(const Real& v) const { return fixed2_text(v.value); }
    std::string operator()(const Double& v) const { return fixed2_text(v.value); }
    std::string operator()(const OctetString& v) const { return octets_list_text(v.octets); }
    // The string's text is returned as it is stored, without quotes.
    std::string operator()(const CharacterString& v) const { return v.text; }
    std::string operator()(const BitString& v) const { return bits_text(v); }
    std::string operator()(const Enumerated& v) const { return "Enum(" + std::to_string(v.value) + ")"; }
    std::string operator()(const Date& v) const { return date_text(v); }
    std::string operator()(const Time& v) const { return time_text(v); }
    std::string operator()(const ObjectId& v) const {
        return "Object(" + object_type_display_text(v.type) + ", " + std::to_string(v.instance) + ")";
    }
    std::string operator()(const UnknownTag&) const { return "Unknown"; }
};

}  // namespace

std::string fixed2_text(double value) { return number_text(value, 2); }

std::string display_text(const ApplicationValue& value) { return std::visit(DisplayVisitor{}, value); }

// No values give an empty text, and a single value gives its display text alone.
std::string result_text(std::span<const ApplicationValue> values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        out += display_text(values[i]);
    }
    return out;
}

// The numbers are written in decimal as given, without names.
std::string error_result_text(uint32_t error_class, uint32_t error_code) {
    return "Error(" + std::to_string(error_class) + ", " + std::to_string(error_code) + ")";
}

}  // namespace bacnet::codec
