// The primitive data of BACnet as the codec decodes it from application-tagged
// data: one C++ type per application tag, and ApplicationValue holding any of them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace bacnet::codec {

constexpr uint32_t kMaxInstance = 0x3FFFFF;   // 22 bits
constexpr uint16_t kMaxObjectType = 0x3FF;    // 10 bits

struct ObjectId {
    uint16_t type = 0;      // 10 bits on the wire
    uint32_t instance = 0;  // 22 bits on the wire
    bool operator==(const ObjectId&) const = default;
};

// Date as on the wire; 255 in any field means "unspecified".
struct Date {
    uint8_t year_since_1900 = 255;
    uint8_t month = 255;
    uint8_t day = 255;
    uint8_t weekday = 255;  // 1 Monday .. 7 Sunday
    bool operator==(const Date&) const = default;
};

struct Time {
    uint8_t hour = 255;
    uint8_t minute = 255;
    uint8_t second = 255;
    uint8_t hundredths = 255;
    bool operator==(const Time&) const = default;
};

// Bit 0 is the most significant bit of the first octet.
struct BitString {
    uint8_t unused_bits = 0;        // of the last octet, 0..7
    std::vector<uint8_t> octets;
    size_t bit_count() const { return octets.empty() ? 0 : octets.size() * 8 - unused_bits; }
    bool bit(size_t i) const {
        return i / 8 < octets.size() && (octets[i / 8] & (0x80u >> (i % 8))) != 0;
    }
    bool operator==(const BitString&) const = default;
};

// Character sets of the standard.
enum class Charset : uint8_t { Utf8 = 0, DbcsIbm = 1, Jis = 2, Ucs4 = 3, Ucs2 = 4, Iso8859_1 = 5 };

// A character string from the network: `text` is always valid UTF-8, converted
// from the character set it came in (U+FFFD where it could not be decoded).
struct CharacterString {
    uint8_t charset = 0;
    std::string text;
    bool operator==(const CharacterString&) const = default;
};

struct Null {
    bool operator==(const Null&) const = default;
};
struct Boolean {
    bool value = false;
    bool operator==(const Boolean&) const = default;
};
struct Unsigned {
    uint64_t value = 0;
    bool operator==(const Unsigned&) const = default;
};
struct Signed {
    int64_t value = 0;
    bool operator==(const Signed&) const = default;
};
struct Real {
    float value = 0;
    bool operator==(const Real&) const = default;
};
struct Double {
    double value = 0;
    bool operator==(const Double&) const = default;
};
struct OctetString {
    std::vector<uint8_t> octets;
    bool operator==(const OctetString&) const = default;
};
struct Enumerated {
    uint32_t value = 0;
    bool operator==(const Enumerated&) const = default;
};
// Application tags 13 to 15, which the standard reserves.
struct UnknownTag {
    uint8_t tag = 0;
    std::vector<uint8_t> content;
    bool operator==(const UnknownTag&) const = default;
};

// Order follows the application tag numbers where they exist.
using ApplicationValue = std::variant<Null, Boolean, Unsigned, Signed, Real, Double, OctetString,
                                      CharacterString, BitString, Enumerated, Date, Time, ObjectId,
                                      UnknownTag>;

}  // namespace bacnet::codec
