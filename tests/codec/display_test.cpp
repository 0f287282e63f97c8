// Display texts of decoded application values, from the wire octets of each
// application-tagged item (ASHRAE 135 clause 20.2).
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "bacnet/codec/display.h"
#include "bacnet/codec/tags.h"
#include "support/decimal_comma_locale.h"
#include "support/hex.h"

using namespace bacnet::codec;
using testsupport::hex;

namespace {

ApplicationValue decode(const char* wire) {
    auto octets = hex(wire);
    size_t pos = 0;
    auto v = decode_application_value(octets, pos);
    EXPECT_TRUE(v.ok()) << wire;
    EXPECT_EQ(pos, octets.size()) << wire;
    return v.ok() ? v.value() : ApplicationValue{UnknownTag{}};
}

}  // namespace

TEST(DisplayText, OneValueFromTheWire) {
    struct Case { const char* wire; const char* text; };
    const Case cases[] = {
        {"00", "Null"},
        {"11", "True"},
        {"10", "False"},
        {"21 2A", "42"},
        {"25 05 01 00 00 00 00", "4294967296"},
        {"31 FE", "-2"},
        {"31 00", "0"},
        {"44 41 AC 00 00", "21.50"},                   // 21.5
        {"44 00 00 00 00", "0.00"},
        {"44 BF 80 00 00", "-1.00"},
        {"44 40 49 0F DB", "3.14"},                    // pi as a float
        {"44 50 15 02 F9", "10000000000.00"},          // 1e10 as a float
        {"44 7F C0 00 00", "NaN"},
        {"44 7F 80 00 00", "inf"},
        {"44 FF 80 00 00", "-inf"},
        {"55 08 40 35 80 00 00 00 00 00", "21.50"},    // Double 21.5
        {"55 08 7F F0 00 00 00 00 00 00", "inf"},
        {"62 0A FF", "OctetString([A, FF])"},
        {"63 00 10 7F", "OctetString([0, 10, 7F])"},
        {"60", "OctetString([])"},
        {"75 06 00 48 65 6C 6C 6F", "Hello"},           // character set 0, "Hello"
        {"71 00", ""},
        {"82 04 40", "Bits(0100)"},                    // status flags: fault only
        {"82 04 00", "Bits(0000)"},
        {"83 06 A5 C0", "Bits(1010010111)"},
        {"81 00", "Bits()"},
        {"91 3E", "Enum(62)"},
        {"91 00", "Enum(0)"},
        {"A4 7C 03 0F 05", "2024-03-15 (DoW:5)"},
        {"A4 00 01 01 01", "1900-01-01 (DoW:1)"},
        // BACnet's "unspecified" (255) in any field reads as open.
        {"A4 FF FF FF FF", "*-*-* (DoW:*)"},
        {"A4 FF 03 0F 05", "*-03-15 (DoW:5)"},
        {"A4 7C FF 0F 05", "2024-*-15 (DoW:5)"},
        {"A4 7C 03 FF 05", "2024-03-* (DoW:5)"},
        {"A4 7C 03 0F FF", "2024-03-15 (DoW:*)"},
        {"A4 FE 0C 1F 07", "2154-12-31 (DoW:7)"},
        {"A4 7C 0D 20 05", "2024-13-32 (DoW:5)"},  // odd months, last day: numbers as sent
        {"B4 0E 05 09 00", "14:05:09.00"},
        {"B4 FF FF FF FF", "255:255:255.255"},
        {"C4 00 00 00 03", "Object(AnalogInput, 3)"},
        {"C4 02 00 00 64", "Object(Device, 100)"},
        {"C4 0B C0 00 01", "Object(OctetstringValue, 1)"},   // type 47
        {"C4 09 80 00 05", "Object(Reserved(38), 5)"},
        {"C4 4B 00 00 01", "Object(Custom(300), 1)"},
        {"C4 FF FF FF FF", "Object(Custom(1023), 4194303)"},
        {"D1 00", "Unknown"},                          // application tag 13
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wire);
        EXPECT_EQ(display_text(decode(c.wire)), c.text);
    }
}

TEST(DisplayText, ResultTexts) {
    std::vector<ApplicationValue> values{Real{21.5f}, Enumerated{62}, CharacterString{0, "x"}};
    EXPECT_EQ(result_text(values), "21.50, Enum(62), x");
    EXPECT_EQ(result_text({}), "");
    EXPECT_EQ(error_result_text(2, 32), "Error(2, 32)");
}

// A locale with a decimal comma must not change the texts: the desktop shell
// sets the process locale from the environment.
TEST(DisplayText, IndependentOfTheLocale) {
    std::string why;
    if (!testsupport::set_decimal_comma_numeric_locale(&why)) GTEST_SKIP() << "no decimal-comma locale: " << why;
    std::string text = display_text(Real{21.5f});
    std::string twice = display_text(Double{-0.25});
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(text, "21.50");
    EXPECT_EQ(twice, "-0.25");
}
