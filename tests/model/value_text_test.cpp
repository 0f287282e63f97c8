// The one renderer of application values, in the four spellings its decoders
// keep: each item as on the wire, and its text in each spelling side by side.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "bacnet/codec/tag_scan.h"
#include "bacnet/model/value_text.h"
#include "support/hex.h"

using namespace bacnet;
using testsupport::hex;

namespace {

// The item's tag number, length/value/type and content, as the decoders hand them over.
template <class Render>
auto render_item(const char* item, Render render) {
    const auto d = hex(item);
    const auto t = codec::tag_scan::read_tag(d, 0);
    EXPECT_TRUE(t.header_ok && t.content_ok && !t.context) << item;
    return render(t.number, t.lvt, std::span<const uint8_t>(d).subspan(t.header, t.length));
}

std::string text_of(const ValueSpelling& spelling, const char* item) {
    return render_item(item, [&](uint8_t tag, uint8_t lvt, std::span<const uint8_t> c) {
        return value_text(spelling, tag, lvt, c);
    });
}

const std::string kReplacement = "\xEF\xBF\xBD";

}  // namespace

TEST(ValueText, EachTagInEachSpelling) {
    struct Case {
        const char* item;
        std::string cov, schedule, schedule_entry, trend_log;
    };
    const Case cases[] = {
        // 0 Null: the trend log's is lower case.
        {"00", "Null", "Null", "Null", "null"},
        // 1 Boolean, from the length/value/type field.
        {"11", "true", "true", "true", "true"},
        {"10", "false", "false", "false", "false"},
        // 2 Unsigned: more than four octets give their first four, or 0 in a trend log.
        {"20", "0", "0", "0", "0"},
        {"21 05", "5", "5", "5", "5"},
        {"23 01 00 00", "65536", "65536", "65536", "65536"},
        {"24 FF FF FF FF", "4294967295", "4294967295", "4294967295", "4294967295"},
        {"25 05 01 02 03 04 05", "16909060", "16909060", "16909060", "0"},
        // 3 Signed, sign-extended from its octets.
        {"30", "0", "0", "0", "0"},
        {"31 FE", "-2", "-2", "-2", "-2"},
        {"31 7F", "127", "127", "127", "127"},
        {"32 80 00", "-32768", "-32768", "-32768", "-32768"},
        {"33 FF FF FE", "-2", "-2", "-2", "-2"},
        {"34 80 00 00 00", "-2147483648", "-2147483648", "-2147483648", "-2147483648"},
        {"35 05 FF FF FF FE 00", "-2", "-2", "-2", "0"},
        // 4 Real: four or two fraction digits; exactly four octets.
        {"44 42 91 00 00", "72.5000", "72.5000", "72.5000", "72.50"},
        {"44 C1 A4 00 00", "-20.5000", "-20.5000", "-20.5000", "-20.50"},
        {"44 7F C0 00 00", "NaN", "nan", "nan", "nan"},
        {"44 7F 80 00 00", "inf", "inf", "inf", "inf"},
        {"44 FF 80 00 00", "-inf", "-inf", "-inf", "-inf"},
        {"43 42 91 00", "unknown_tag_4", "unknown_tag_4", "tag_4", "null"},
        {"40", "unknown_tag_4", "unknown_tag_4", "tag_4", "null"},
        {"45 05 42 91 00 00 00", "unknown_tag_4", "unknown_tag_4", "tag_4", "null"},
        // 5 Double: six or two fraction digits; exactly eight octets.
        {"55 08 40 52 20 00 00 00 00 00", "72.500000", "72.500000", "72.500000", "72.50"},
        {"55 08 BF D0 00 00 00 00 00 00", "-0.250000", "-0.250000", "-0.250000", "-0.25"},
        {"54 40 52 20 00", "unknown_tag_5", "unknown_tag_5", "tag_5", "null"},
        // 6 Octet String: only a trend log shows one.
        {"62 0A FF", "unknown_tag_6", "unknown_tag_6", "tag_6", "0x0AFF"},
        {"60", "unknown_tag_6", "unknown_tag_6", "tag_6", "0x"},
        // 7 Character String: the character-set octet, and invalid UTF-8 repaired.
        {"73 00 41 42", "AB", "AB", "AB", "AB"},
        {"71 00", std::string(1, '\0'), std::string(1, '\0'), std::string(1, '\0'), "null"},
        {"72 04 41", "\x04" "A", "\x04" "A", "\x04" "A", "A"},
        {"73 00 FF 41", kReplacement + "A", kReplacement + "A", kReplacement + "A", kReplacement + "A"},
        {"75 04 00 48 C3 A9", "H\xC3\xA9", "H\xC3\xA9", "H\xC3\xA9", "H\xC3\xA9"},
        {"70", "unknown_tag_7", "unknown_tag_7", "tag_7", "null"},
        // 8 Bit String: only a trend log shows one.
        {"82 04 F0", "unknown_tag_8", "unknown_tag_8", "tag_8", "bits(4unused):11110000"},
        {"81 00", "unknown_tag_8", "unknown_tag_8", "tag_8", "bits(0unused):"},
        {"80", "unknown_tag_8", "unknown_tag_8", "tag_8", "null"},
        // 9 Enumerated, as Unsigned.
        {"91 03", "3", "3", "3", "3"},
        {"95 05 00 00 00 01 02", "1", "1", "1", "0"},
        // 10 Date: the octets as sent, or a calendar date in a trend log.
        {"A4 7C 03 05 02", "7C030502", "7C030502", "tag_10", "2024-03-05"},
        {"A4 FF FF FF FF", "FFFFFFFF", "FFFFFFFF", "tag_10", "*-*-*"},
        {"A2 7C 03", "7C03", "7C03", "tag_10", "null"},
        {"A0", "", "", "tag_10", "null"},
        // 11 Time: only a trend log shows one.
        {"B4 07 08 09 00", "unknown_tag_11", "unknown_tag_11", "tag_11", "07:08:09"},
        {"B2 07 08", "unknown_tag_11", "unknown_tag_11", "tag_11", "null"},
        // 12 Object Identifier: "object_" in a schedule, "obj:" in a trend log.
        {"C4 00 00 00 05", "unknown_tag_12", "object_0:5", "tag_12", "obj:0:5"},
        {"C4 04 40 00 05", "unknown_tag_12", "object_17:5", "tag_12", "obj:17:5"},
        {"C4 FF FF FF FF", "unknown_tag_12", "object_1023:4194303", "tag_12", "obj:1023:4194303"},
        {"C5 05 00 00 00 05 FF", "unknown_tag_12", "unknown_tag_12", "tag_12", "obj:0:5"},
        {"C3 04 40 00", "unknown_tag_12", "unknown_tag_12", "tag_12", "null"},
        // 13 to 15, which the standard reserves.
        {"D2 AB CD", "unknown_tag_13", "unknown_tag_13", "tag_13", "[tag 0x0d: ABCD]"},
        {"E0", "unknown_tag_14", "unknown_tag_14", "tag_14", "[tag 0x0e: ]"},
        {"F5 09 01 02 03 04 05 06 07 08 09", "unknown_tag_15", "unknown_tag_15", "tag_15",
         "[tag 0x0f: 0102030405060708]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(text_of(kCovValueSpelling, c.item), c.cov);
        EXPECT_EQ(text_of(kScheduleValueSpelling, c.item), c.schedule);
        EXPECT_EQ(text_of(kScheduleEntryValueSpelling, c.item), c.schedule_entry);
        EXPECT_EQ(text_of(kTrendLogValueSpelling, c.item), c.trend_log);
    }
}

// The value beside the text, as a COV notification carries it.
TEST(ValueText, ValuesBesideTheirTexts) {
    struct Case {
        const char* item;
        BacnetValue value;
        std::string text;
    };
    const Case cases[] = {
        {"00", bv::Null{}, "Null"},
        {"11", bv::Boolean{true}, "true"},
        {"21 05", bv::Unsigned{5}, "5"},
        {"25 05 01 02 03 04 05", bv::Unsigned{0x01020304}, "16909060"},
        {"31 FF", bv::Unsigned{0xFFFFFFFF}, "-1"},
        {"32 80 00", bv::Unsigned{0xFFFF8000}, "-32768"},
        {"44 42 91 00 00", bv::Real{72.5f}, "72.5000"},
        {"44 7F 80 00 00", bv::Real{std::numeric_limits<float>::infinity()}, "inf"},
        {"55 08 40 52 20 00 00 00 00 00", bv::Double{72.5}, "72.500000"},
        {"73 00 41 42", bv::String{"AB"}, "AB"},
        {"91 03", bv::Enum{3}, "3"},
        {"A4 7C 03 05 02", bv::String{"7C030502"}, "7C030502"},
        {"43 42 91 00", bv::Null{}, "unknown_tag_4"},
        {"62 0A FF", bv::Null{}, "unknown_tag_6"},
        {"70", bv::Null{}, "unknown_tag_7"},
        {"82 04 F0", bv::Null{}, "unknown_tag_8"},
        {"C4 00 00 00 05", bv::Null{}, "unknown_tag_12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const auto r = render_item(c.item, [](uint8_t tag, uint8_t lvt, std::span<const uint8_t> content) {
            return render_value(kCovValueSpelling, tag, lvt, content);
        });
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.text, c.text);
    }
}

// A not-a-number Real is a Real, though no two of them compare equal.
TEST(ValueText, NotANumberStaysAReal) {
    const auto r = render_item("44 7F C0 00 00", [](uint8_t tag, uint8_t lvt, std::span<const uint8_t> content) {
        return render_value(kCovValueSpelling, tag, lvt, content);
    });
    ASSERT_TRUE(std::holds_alternative<bv::Real>(r.value));
    EXPECT_TRUE(std::isnan(std::get<bv::Real>(r.value).value));
}
