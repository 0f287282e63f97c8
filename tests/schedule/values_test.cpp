// The schedule module's value texts, times and small helpers, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "bacnet/schedule/schedule.h"
#include "support/hex.h"

using bacnet::TextAt;
using testsupport::hex;
using testsupport::to_hex;

namespace bacnet {
void PrintTo(const TextAt& t, std::ostream* os) { *os << "{\"" << t.text << "\", " << t.next << "}"; }
}  // namespace bacnet

namespace {

struct Case {
    const char* data;
    std::string text;
    size_t next;
};

}  // namespace

TEST(ScheduleValueText, ApplicationTags) {
    const Case cases[] = {
        {"00", "Null", 1},
        {"11", "true", 1},
        {"10", "false", 1},
        {"21 05", "5", 2},
        {"20", "0", 1},
        {"24 FF FF FF FF", "4294967295", 5},
        {"25 05 01 02 03 04 05", "16909060", 7},  // more than four octets: the first four
        {"31 FE", "-2", 2},
        {"32 FF 38", "-200", 3},
        {"34 80 00 00 00", "-2147483648", 5},
        {"31 7F", "127", 2},
        {"44 41 AC 00 00", "21.5000", 5},
        {"43 41 AC 00", "unknown_tag_4", 4},
        {"55 08 40 35 80 00 00 00 00 00", "21.500000", 10},
        {"54 40 35 80 00", "unknown_tag_5", 5},
        {"72 00 41", "A", 3},
        {"75 04 00 48 C3 A9", "H\xC3\xA9", 6},
        {"71 00", std::string("\0", 1), 2},  // only the character set: all the octets
        {"72 04 41", "\x04" "A", 3},                  // another character set: all the octets
        {"73 00 41 FF", "A\xEF\xBF\xBD", 4},          // invalid UTF-8 becomes U+FFFD
        {"70", "unknown_tag_7", 1},
        {"91 01", "1", 2},
        {"A4 7C 01 1F 03", "7C011F03", 5},
        {"A4 FF FF FF FF", "FFFFFFFF", 5},  // the octets as sent, no year made of them
        {"C4 00 00 00 05", "object_0:5", 5},
        {"C4 04 40 00 05", "object_17:5", 5},
        {"C3 04 40 00", "unknown_tag_12", 4},
        {"62 0A FF", "unknown_tag_6", 3},
        {"82 04 F0", "unknown_tag_8", 3},
        {"B4 08 00 00 00", "unknown_tag_11", 5},
        {"D1 00", "unknown_tag_13", 2},
        {"F0", "unknown_tag_15", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bacnet::schedule_value_text(hex(c.data), 0), (TextAt{c.text, c.next})) << c.data;
    }
}

TEST(ScheduleValueText, ContextItemsAndTheEdgesOfTheData) {
    const Case cases[] = {
        {"09 05", "", 2},        // context-tagged: empty, stepped over
        {"0E", "", 1},           // an opening tag is one octet
        {"3F", "", 1},
        {"44 41 AC", "", 3},     // content past the end: to the end
        {"25", "", 1},           // its length octet missing: one octet
        {"25 FE 00", "", 1},     // a two-octet length cut short
        {"25 FF 00 00 00 10 00", "", 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bacnet::schedule_value_text(hex(c.data), 0), (TextAt{c.text, c.next})) << c.data;
    }
    EXPECT_EQ(bacnet::schedule_value_text(hex("21 05"), 2), (TextAt{"", 2}));
    EXPECT_EQ(bacnet::schedule_value_text(hex("3E 21 05 3F"), 1), (TextAt{"5", 3}));
}

TEST(ScheduleEntryValueText, ContextItemHoldingATaggedValue) {
    const Case cases[] = {
        {"91 01", "1", 2},              // application items as the value table
        {"44 41 AC 00 00", "21.5000", 5},
        {"09 00", "Null", 2},           // [0] holding a Null
        {"09 11", "true", 2},
        {"09 10", "false", 2},
        {"0A 21 05", "5", 3},
        {"0A 91 03", "3", 3},
        {"0A 31 FE", "-2", 3},
        {"0D 05 44 41 AC 00 00", "21.5000", 7},
        {"0C 44 41 AC 00", "tag_4", 5},
        {"0D 09 55 40 35 80 00 00 00 00 00", "21.500000", 11},
        {"0B 72 00 41", "A", 4},
        {"0A 62 0A", "tag_6", 3},
        {"1A 09 05", "ctx_tag_1", 3},   // a context tag inside: the outer number
        {"28", "", 1},                  // empty
        {"2E", "", 1},                  // not primitive
        {"2C 21 05", "", 3},            // content past the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bacnet::schedule_entry_value_text(hex(c.data), 0), (TextAt{c.text, c.next})) << c.data;
    }
}

TEST(ScheduleTimeText, TimesOfDayOnly) {
    const Case cases[] = {
        {"B4 08 00 00 00", "08:00:00", 5},
        {"B4 17 3B 3B 63", "23:59:59", 5},
        {"B4 FF FF FF FF", "", 5},      // any time: no time
        {"B4 18 00 00 00", "", 5},
        {"B4 00 3C 00 00", "", 5},
        {"B4 00 00 3C 00", "", 5},
        {"A4 08 00 00 00", "08:00:00", 5},  // the tag number is not examined
        {"0C FF FF FF FF", "255:255:255", 5},  // context-tagged: no range check
        {"B3 08 00 00", "", 4},
        {"91 01", "", 2},
        {"11", "", 1},
        {"0E", "", 1},
        {"B4 08 00", "", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bacnet::schedule_time_text(hex(c.data), 0), (TextAt{c.text, c.next})) << c.data;
    }
}

TEST(SchedulePropertyValueOctets, AfterObjectAndProperty) {
    struct PCase {
        const char* ack;
        const char* value;
    };
    const PCase cases[] = {
        {"0C 04 40 00 05 19 7B 3E 0E 0F 3F", "3E 0E 0F 3F"},
        {"0C 04 40 00 05 1A 01 5E 3E 21 01 3F", "3E 21 01 3F"},
        {"0C 04 40 00 05 3E 21 01 3F", "3E 21 01 3F"},           // no property identifier
        {"0C 04 40 00 05 19 7B 29 00 3E 21 01 3F", "29 00 3E 21 01 3F"},  // an array index is not looked for
        {"0C 04 40", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(to_hex(bacnet::property_value_octets(hex(c.ack))), c.value) << c.ack;
}
