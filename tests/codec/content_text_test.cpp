// The tolerant tag scanner and the texts of content octets that the hand
// decoders share.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "bacnet/codec/content_text.h"
#include "bacnet/codec/tag_scan.h"
#include "support/hex.h"

using namespace bacnet::codec;
using testsupport::hex;

// be_unsigned reads the content as a big-endian number, so "01 F4" gives 0x01F4 = 500 and "07 A1
// 20" gives 0x07A120 = 500000; empty content gives 0.
TEST(ContentText, BigEndianAndSignedText) {
    EXPECT_EQ(tag_scan::be_unsigned(hex("")), 0u);
    EXPECT_EQ(tag_scan::be_unsigned(hex("05")), 5u);
    EXPECT_EQ(tag_scan::be_unsigned(hex("01 F4")), 500u);
    EXPECT_EQ(tag_scan::be_unsigned(hex("07 A1 20")), 500000u);
    // Only the first four octets are read, so the fifth octet 05 is ignored and the result stays
    // within 32 bits.
    EXPECT_EQ(tag_scan::be_unsigned(hex("01 02 03 04 05")), 0x01020304u);  // the first four only
    // Each row feeds the same octets to both texts: signed_text reads them as two's complement at
    // their own width, so "FE" is 254 unsigned but -2 signed, and "FF 38" is 65336 - 65536 = -200.
    struct Case { const char* content; const char* unsigned_text; const char* signed_text; };
    const Case cases[] = {
        {"", "0", "0"},
        {"00", "0", "0"},
        {"FE", "254", "-2"},
        {"01 F4", "500", "500"},
        {"FF 38", "65336", "-200"},
        {"80 00 00 00", "2147483648", "-2147483648"},
        {"7F FF FF FF", "2147483647", "2147483647"},
        {"FF FF FF FF 01", "4294967295", "-1"},  // the first four only
    };
    // Streaming the content into each expectation names the failing row.
    for (const auto& c : cases) {
        EXPECT_EQ(unsigned_text(hex(c.content)), c.unsigned_text) << c.content;
        EXPECT_EQ(signed_text(hex(c.content)), c.signed_text) << c.content;
    }
}

TEST(ContentText, NumbersDatesTimesAndStrings) {
    EXPECT_EQ(fixed_text(21.5, 2), "21.50");
    // Rounding to four places keeps the sign of a tiny negative number, so the text is "-0.0000"
    // rather than "0.0000".
    EXPECT_EQ(fixed_text(-0.00001, 4), "-0.0000");
    EXPECT_EQ(fixed_text(std::numeric_limits<double>::infinity(), 2), "inf");
    EXPECT_EQ(fixed_text(std::numeric_limits<double>::quiet_NaN(), 2), "nan");
    // number_text spells a NaN as "NaN", while fixed_text above gives "nan"; both give "inf" and
    // "-inf".
    EXPECT_EQ(number_text(std::numeric_limits<double>::quiet_NaN(), 4), "NaN");
    EXPECT_EQ(number_text(-std::numeric_limits<double>::infinity(), 4), "-inf");
    EXPECT_EQ(number_text(1.0 / 3, 6), "0.333333");
    // real_of reads four big-endian octets as an IEEE single, and 0x41AC0000 is 21.5; double_of
    // does the same with eight octets.
    EXPECT_EQ(fixed_text(real_of(hex("41 AC 00 00")), 2), "21.50");
    EXPECT_EQ(fixed_text(double_of(hex("40 35 80 00 00 00 00 00")), 1), "21.5");
    // The year octet counts from 1900, so 7C = 124 gives 2024; the fourth, weekday octet does not
    // appear in the text, and three octets are enough.
    EXPECT_EQ(date_text(hex("7C 03 05 02")), "2024-03-05");
    EXPECT_EQ(date_text(hex("FF 0C 1F")), "*-12-31");  // BACnet's "unspecified" year
    EXPECT_EQ(date_text(hex("FE 0C 1F")), "2154-12-31");
    EXPECT_EQ(date_text(hex("7C FF FF")), "2024-*-*");
    // Only hours, minutes and seconds are shown, so the fourth, hundredths octet is dropped.
    EXPECT_EQ(time_text(hex("08 00 09 00")), "08:00:09");
    // The first octet is the character set, and set 0 passes the following octets through as text.
    EXPECT_EQ(character_text(hex("00 41 42")), "AB");
    EXPECT_EQ(character_text(hex("00")), std::string(1, '\0'));  // no text follows: the octet stays
    EXPECT_EQ(character_text(hex("04 41")), "\x04" "A");        // another set: the octet stays
    // A lone C3 starts a two-octet UTF-8 sequence that never ends, so it becomes EF BF BD, the
    // UTF-8 form of U+FFFD.
    EXPECT_EQ(character_text(hex("00 C3")), "\xEF\xBF\xBD");     // repaired to U+FFFD
}

// Each row reads the tag at offset 0, then checks read_header and step_over against the same
// header.
TEST(TagScan, HeadersAndWhetherTheyLieInsideTheData) {
    struct Case {
        const char* data;
        tag_scan::Numbers numbers;
        uint8_t number;
        size_t header, length;
        bool header_inside, header_ok, content_ok;
        size_t step;  // step_over from 0: the end of the data when the content runs past it
    };
    using enum tag_scan::Numbers;
    // Application tags carry their length in the low three bits. 5 means a length octet follows,
    // and FE or FF in that octet mean a two- or four-octet length follows, so the headers grow to
    // 2, 4 and 6 octets.
    const Case cases[] = {
        {"21 05", FourBits, 2, 1, 1, true, true, true, 2},
        {"22 05", FourBits, 2, 1, 2, true, true, false, 2},     // content runs past the end
        {"25 03 01 02 03", FourBits, 2, 2, 3, true, true, true, 5},
        {"25", FourBits, 2, 1, 0, false, false, false, 1},      // length octet missing
        {"25 FE 00", FourBits, 2, 1, 0, false, false, false, 1},
        {"25 FE 00 01 07", FourBits, 2, 4, 1, true, true, true, 5},
        {"25 FF 00 00 00 01 07", FourBits, 2, 6, 1, true, true, true, 7},
        {"11", FourBits, 1, 1, 0, true, true, true, 1},         // application Boolean
        {"26 00", FourBits, 2, 1, 0, true, false, true, 1},     // 6 is no length of an application tag
        {"3E", FourBits, 3, 1, 0, true, true, true, 1},         // opening
        {"F9 20 07", FourBits, 15, 1, 1, true, true, true, 2},  // 15 as itself
        {"F9 20 07", Extended, 0x20, 2, 1, true, true, true, 3},
        {"F9", Extended, 15, 1, 0, false, false, false, 1},     // extended number missing
        {"FE 20", Extended, 0x20, 2, 0, true, true, true, 2},   // extended opening
        {"F6 20", Extended, 0x20, 2, 0, true, false, true, 2},
        {"", FourBits, 0, 1, 0, false, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        const auto d = hex(c.data);
        const auto t = tag_scan::read_tag(d, 0, c.numbers);
        EXPECT_EQ(t.number, c.number);
        EXPECT_EQ(t.header, c.header);
        EXPECT_EQ(t.length, c.length);
        EXPECT_EQ(t.header_inside, c.header_inside);
        EXPECT_EQ(t.header_ok, c.header_ok);
        EXPECT_EQ(t.content_ok, c.content_ok);
        // read_header yields a value exactly when the whole header fits in the data, whatever
        // header_ok and content_ok say.
        EXPECT_EQ(tag_scan::read_header(d, 0, c.numbers).has_value(), c.header_inside);
        // When the header does not fit, step_over moves on one octet, even from empty data;
        // otherwise it moves past the header and the content, stopping at the end of the data.
        EXPECT_EQ(tag_scan::step_over(d, 0, c.numbers), c.step);
    }
}
