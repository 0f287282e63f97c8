// The trend module's requests and hand decoders, byte for byte.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "bacnet/trend/trend_log.h"
#include "support/hex.h"

namespace bacnet {
// Records show as their three texts in failure messages.
void PrintTo(const TrendRecord& r, std::ostream* os) {
    *os << "{" << r.timestamp << " | " << r.value << " | " << r.status_flags.value_or("(none)") << "}";
}
}  // namespace bacnet

using bacnet::TrendLogData;
using bacnet::TrendRecord;
using testsupport::hex;
using testsupport::to_hex;

namespace {

// A ReadRange-ACK of Trend Log 1's log-buffer: the object identifier, the
// property, the result flags (first and last item), then `rest`.
std::vector<uint8_t> range_ack(const std::string& rest) { return hex("0C 05 00 00 01 19 83 3A 05 C0 " + rest); }

// The one record of an answer whose item data hold `record`.
TrendRecord only_record(const std::string& record) {
    auto data = bacnet::decode_trend_log(range_ack("49 01 5E " + record + " 5F"), 1);
    EXPECT_EQ(data.records.size(), 1u) << record;
    return data.records.empty() ? TrendRecord{} : data.records[0];
}

// The value of a record stamped 2024-03-05T07:08:09 whose log datum holds `item`.
std::string datum(const std::string& item) {
    return only_record("0E A4 7C 03 05 02 B4 07 08 09 00 0F 1E " + item + " 1F").value;
}

}  // namespace

TEST(TrendLogCount, AnswersGiveTheCount) {
    struct Case {
        const char* answer;
        uint32_t count;
    };
    const Case cases[] = {
        {"0C 05 00 00 01 19 8D 3E 22 01 F4 3F", 500},
        {"0C 05 00 00 01 19 8D 3E 21 07 3F", 7},
        {"0C 05 00 00 01 19 8D 3E 23 07 A1 20 3F", 500000},  // three octets are accepted
        {"0C 05 00 00 01 19 8D 3E 24 00 01 00 00 3F", 65536},
        {"0C 05 00 00 01 19 8D 3E 25 02 01 F4 3F", 500},     // length in the next octet
        {"0C 05 00 00 01 19 8D 3E 25 FE 00 02 01 F4 3F", 500},  // 254: a two-octet length
        {"0C 05 00 00 01 19 8D 29 00 3E 21 05 3F", 5},        // an array index is stepped over
        {"0C 05 00 00 01 19 8D 21 05", 5},                    // no opening tag 3
    };
    for (const auto& c : cases) {
        auto r = bacnet::decode_trend_log_count(hex(c.answer));
        ASSERT_TRUE(r.ok()) << c.answer << ": " << bacnet::bacnet_error_text(r.error());
        EXPECT_EQ(*r, c.count) << c.answer;
    }
}

TEST(TrendLogCount, FailureTexts) {
    struct Case {
        const char* answer;
        const char* text;
    };
    const std::string p = "Read failed: ReadProperty-Ack: ";
    const Case cases[] = {
        {"", "empty value for RecordCount"},
        {"0C 05 00 00 01 19 8D", "empty value for RecordCount"},
        {"0C 05 00 00 01 19 8D 3E", "empty value for RecordCount"},
        {"0C 05 00", "empty value for RecordCount"},      // object identifier cut short
        {"0D", "empty value for RecordCount"},            // its length octet missing
        {"0C 05 00 00 01 1D", "empty value for RecordCount"},
        {"0C 05 00 00 01 19 8D 3E 44 42 C8 00 00 3F", "expected unsigned tag (0x02), got 0x04"},
        {"0C 05 00 00 01 19 8D 3E 3F", "expected unsigned tag (0x02), got 0x03"},
        {"0C 05 00 00 01 19 8D 3E 91 05 3F", "expected unsigned tag (0x02), got 0x09"},
        {"0C 05 00 00 01 19 8D 3E 29 05 3F", "expected unsigned tag (0x02), got 0x02"},  // context 2
        {"0C 05 00 00 01 19 8D 3E 25", "truncated extended length"},
        {"0C 05 00 00 01 19 8D 3E 25 FE 00", "truncated extended length"},
        {"0C 05 00 00 01 19 8D 3E 25 FF 00 00 00", "truncated extended length"},
        {"0C 05 00 00 01 19 8D 3E 22 01", "truncated value"},
        {"0C 05 00 00 01 19 8D 3E 25 FF 7F FF FF FF 00", "truncated value"},
        {"0C 05 00 00 01 19 8D 3E 20 3F", "unexpected unsigned length 0"},
        {"0C 05 00 00 01 19 8D 3E 25 05 00 00 00 00 05 3F", "unexpected unsigned length 5"},
    };
    for (const auto& c : cases) {
        auto r = bacnet::decode_trend_log_count(hex(c.answer));
        ASSERT_FALSE(r.ok()) << c.answer;
        EXPECT_EQ(bacnet::bacnet_error_text(r.error()), p + c.text) << c.answer;
    }
}

TEST(TrendLogReadRange, RequestByPosition) {
    struct Case {
        uint32_t instance, index;
        int32_t count;
        const char* request;
    };
    const Case cases[] = {
        {1, 100, -60, "0C 05 00 00 01 19 83 3E 21 64 31 C4 3F"},
        {1, 300, -200, "0C 05 00 00 01 19 83 3E 22 01 2C 32 FF 38 3F"},
        {1, 0, 40000, "0C 05 00 00 01 19 83 3E 21 00 34 00 00 9C 40 3F"},
        {1, 255, 127, "0C 05 00 00 01 19 83 3E 21 FF 31 7F 3F"},
        {1, 256, -127, "0C 05 00 00 01 19 83 3E 22 01 00 31 81 3F"},
        {1, 65536, -128, "0C 05 00 00 01 19 83 3E 24 00 01 00 00 32 FF 80 3F"},
        {7, 1, 32767, "0C 05 00 00 07 19 83 3E 21 01 32 7F FF 3F"},
        {7, 1, -32768, "0C 05 00 00 07 19 83 3E 21 01 34 FF FF 80 00 3F"},
        {4194303, 4294967295u, INT32_MIN, "0C 05 3F FF FF 19 83 3E 24 FF FF FF FF 34 80 00 00 00 3F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_hex(bacnet::trend_log_read_range_request(c.instance, c.index, c.count)), c.request)
            << c.instance << " " << c.index << " " << c.count;
    }
}

TEST(TrendLogReadRange, RecordTimeStampValueAndFlags) {
    struct Case {
        const char* record;
        TrendRecord expected;
    };
    const Case cases[] = {
        {"0E A4 7C 03 05 02 B4 07 08 09 00 0F 1E 2C 42 91 00 00 1F 2A 04 80",
         {"2024-03-05T07:08:09", "72.50", "inAlarm"}},
        {"0E A4 7C 03 05 02 B4 07 08 09 00 0F 1E 2C 42 91 00 00 1F 2A 04 00",
         {"2024-03-05T07:08:09", "72.50", std::nullopt}},
        {"0E A4 7C 03 05 02 B4 07 08 09 00 0F 1E 2C 42 91 00 00 1F",  // no status flags
         {"2024-03-05T07:08:09", "72.50", std::nullopt}},
        {"0E A4 7C 03 05 02 B4 07 08 09 00 0F 1E 2C 42 91 00 00 1F 2A 04 F0",
         {"2024-03-05T07:08:09", "72.50", "inAlarm, fault, overridden, outOfService"}},
        {"0E A4 7C 03 05 02 B4 07 08 09 00 0F 1E 2C 42 91 00 00 1F 2A 04 50",
         {"2024-03-05T07:08:09", "72.50", "fault, outOfService"}},
        {"0E A4 7C 03 05 02 B4 07 08 09 00 0F 1E 2C 42 91 00 00 1F 29 04",  // bits beyond the data are 0
         {"2024-03-05T07:08:09", "72.50", std::nullopt}},
        {"0E A4 7C 03 05 02 0F 1E 21 05 1F", {"2024-03-05", "5", std::nullopt}},        // no time
        {"0E 0F 1E 21 05 1F", {"--", "5", std::nullopt}},                             // no date
        {"0E B4 07 08 09 00 0F 1E 21 05 1F", {"--", "5", std::nullopt}},              // a time alone
        {"0E A4 FF FF FF FF B4 FF FF FF FF 0F 1E 21 05 1F", {"*-*-*T255:255:255", "5", std::nullopt}},
        {"0E A4 FF 03 05 FF 0F 1E 21 05 1F", {"*-03-05", "5", std::nullopt}},
        {"0E A4 7C FF FF 02 0F 1E 21 05 1F", {"2024-*-*", "5", std::nullopt}},
        {"0E A4 7C 03 05 02 B4 07 08 09 00 0F 2A 04 40", {"2024-03-05T07:08:09", "", "fault"}},  // no datum
        {"0E A4 7C 03 05 02 B4 07 08 09 00 0F 1E 1F", {"2024-03-05T07:08:09", "", std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(only_record(c.record), c.expected) << c.record;
}

// A log-status and a time-change record are no reading of the property: the
// record says which it is, a reading says nothing.
TEST(TrendLogReadRange, RecordsThatAreNoReadingSayWhatTheyAre) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"0A 04 F0", "log-status"},       // log-status [0], a bit string
        {"9C 3F C0 00 00", "time-change"}, // time-change [9], a Real of seconds
        {"2C 42 91 00 00", std::nullopt},  // real-value [2]
        {"6A 00 C0", std::nullopt},        // bitstring-value [6]
        {"44 42 91 00 00", std::nullopt},  // an application Real
    };
    for (const auto& [item, kind] : cases) {
        EXPECT_EQ(only_record("0E A4 7C 03 05 02 B4 07 08 09 00 0F 1E " + std::string(item) + " 1F").kind, kind)
            << item;
    }
}

TEST(TrendLogReadRange, LogDatumRenderings) {
    struct Case {
        const char* item;
        const char* text;
    };
    const Case cases[] = {
        // The log-datum choices, context-tagged.
        {"0A 04 F0", "bits(4unused):11110000"},  // log-status
        {"08", "null"},
        {"19 01", "true"},
        {"19 00", "false"},
        {"2C 42 91 00 00", "72.50"},
        {"2C C1 A4 00 00", "-20.50"},
        {"2A 42 91", "null"},  // a real needs four octets
        {"39 03", "3"},
        {"49 07", "7"},
        {"4C 00 01 00 00", "65536"},
        {"4B 01 00 00", "65536"},  // three octets
        {"59 FF", "-1"},
        {"5A FF 38", "-200"},
        {"5C 80 00 00 00", "-2147483648"},
        {"6A 00 C0", "bits(0unused):11000000"},
        {"78", "null"},
        {"9C 3F C0 00 00", "1.50"},  // time-change
        {"8B 01 02 03", "[1, 2, 3]"},  // a tag the choice gives no type: by length
        {"89 2A", "42"},
        {"BA 01 02", "258"},
        {"88", "null"},
        // Constructed items: what they hold where it reads, else their octets.
        {"8E 91 02 91 2F 8F", "failure: property, datatype-not-supported"},
        {"8E 91 01 91 1F 8F", "failure: object, unknown-object"},
        {"8E 91 7F 92 01 F4 8F", "failure: 127, 500"},  // numbers the standard does not name
        {"8E 91 02 8F", "0x9102"},                       // a failure without its code
        {"8E 21 02 21 2F 8F", "0x2102212F"},             // not two Enumerated
        {"AE 21 05 AF", "5"},
        {"AE 44 42 91 00 00 AF", "72.50"},
        {"AE 75 04 00 48 C3 A9 AF", "H\xC3\xA9"},
        {"AE 21 05 91 02 11 AF", "5, 2, true"},
        {"AE AF", "0x"},
        {"AE 09 05 AF", "0x0905"},                               // a context item inside
        {"AE AE 21 05 AF 44 00 00 00 00 AF", "0xAE2105AF4400000000"},  // nested tags of its number
        {"AE 44 42 91 AF", "null"},  // an item inside runs past the closing tag
        {"CE 21 07 CF", "7"},                                    // a choice the standard does not have
        // Application-tagged items.
        {"00", "null"},
        {"11", "true"},
        {"10", "false"},
        {"21 05", "5"},
        {"24 FF FF FF FF", "4294967295"},
        {"25 05 00 00 00 00 05", "0"},
        {"31 FE", "-2"},
        {"33 FF FF FE", "-2"},
        {"34 7F FF FF FF", "2147483647"},
        {"44 42 91 00 00", "72.50"},
        {"44 3F 7F BE 77", "1.00"},  // 0.999 rounds
        {"55 08 40 52 20 00 00 00 00 00", "72.50"},
        {"62 0A FF", "0x0AFF"},
        {"60", "0x"},
        {"75 04 00 48 C3 A9", "H\xC3\xA9"},
        {"72 00 FF", "\xEF\xBF\xBD"},  // invalid UTF-8 becomes U+FFFD
        {"71 00", "null"},
        {"82 04 F0", "bits(4unused):11110000"},
        {"80", "null"},
        {"91 03", "3"},
        {"A4 7C 03 05 02", "2024-03-05"},
        {"A4 FF FF FF FF", "*-*-*"},
        {"A4 7C FF 05 02", "2024-*-05"},
        {"B4 07 08 09 00", "07:08:09"},
        {"C4 00 00 00 05", "obj:0:5"},
        {"C4 02 00 00 64", "obj:8:100"},
        {"D2 AB CD", "[tag 0x0d: ABCD]"},
        {"F5 09 01 02 03 04 05 06 07 08 09", "[tag 0x0f: 0102030405060708]"},
    };
    for (const auto& c : cases) EXPECT_EQ(datum(c.item), c.text) << c.item;
}

TEST(TrendLogReadRange, ItemsCutShortRenderNull) {
    struct Case {
        const char* tail;  // after the log datum's opening tag, to the end of the answer
        const char* text;
    };
    const Case cases[] = {
        {"44 42 91", "null"},
        {"2C 42", "null"},
        {"25", "null"},
        {"25 FE 00", "null"},
        {"D4 01", "[unknown tag 0x0d]"},
        {"E5 FF 00 00 01 00 01", "[unknown tag 0x0e]"},
        {"AE 21 05", "null"},
        {"8E 91 02 91 2F", "null"},
    };
    for (const auto& c : cases) {
        auto data = bacnet::decode_trend_log(range_ack(std::string("49 01 5E 0E A4 7C 03 05 02 0F 1E ") + c.tail), 1);
        ASSERT_EQ(data.records.size(), 1u) << c.tail;
        EXPECT_EQ(data.records[0].value, c.text) << c.tail;
    }
}

TEST(TrendLogReadRange, TotalCountAndListScan) {
    const std::string rec = "0E A4 7C 03 05 02 B4 07 08 09 00 0F 1E 21 05 1F ";
    struct Case {
        std::string rest;
        size_t records;
        uint32_t total;
    };
    const Case cases[] = {
        {"49 05 5E " + rec + rec + rec + "5F", 3, 5},
        {"5E " + rec + rec + rec + "5F", 3, 3},              // no item count
        {"49 00 5E " + rec + rec + "5F", 2, 2},              // a count of 0 does not count
        {"4A 01 00 5E " + rec + "5F", 1, 256},
        {"4B 01 00 00 5E " + rec + "5F", 1, 65536},
        {"49 03 5E " + rec + rec + "5F 69 09", 2, 3},        // first sequence number after the list
        {"49 03", 0, 3},                                     // no item data
        {"", 0, 0},
        {rec + rec, 0, 0},                                   // records outside the list are not read
        {"5E 21 05 " + rec + "44 00 00 00 00 " + rec + "5F", 2, 2},  // other items in the list stepped over
        {"5E " + rec + "5F " + rec + "5E " + rec + "5F", 2, 2},
        // A record cut short by the end of the item data leaves the count after it readable.
        {"5E 0E A4 7C 03 05 02 5F 49 04", 1, 4},
        {"5E 0E A4 7C 03 05 02 0F 1E 21 05 5F 49 04", 1, 4},
    };
    for (const auto& c : cases) {
        auto data = bacnet::decode_trend_log(range_ack(c.rest), 9);
        EXPECT_EQ(data.object_instance, 9u);
        EXPECT_EQ(data.records.size(), c.records) << c.rest;
        EXPECT_EQ(data.total_count, c.total) << c.rest;
    }
    // An array index after the property is stepped over as well.
    auto indexed = bacnet::decode_trend_log(hex("0C 05 00 00 01 19 83 29 00 3A 05 C0 49 01 5E " + rec + "5F"), 1);
    ASSERT_EQ(indexed.records.size(), 1u);
    EXPECT_EQ(indexed.records[0].value, "5");
}

TEST(TrendLogReadRange, NestedDatumDoesNotSwallowTheNextRecord) {
    auto data = bacnet::decode_trend_log(
        range_ack("5E 0E A4 7C 03 05 02 0F 1E AE AE 21 05 AF AF 1F 2A 04 80 "
                  "0E A4 7C 03 05 03 0F 1E 44 42 91 00 00 1F 5F"),
        1);
    ASSERT_EQ(data.records.size(), 2u);
    EXPECT_EQ(data.records[0], (TrendRecord{"2024-03-05", "0xAE2105AF", "inAlarm"}));
    EXPECT_EQ(data.records[1], (TrendRecord{"2024-03-05", "72.50", std::nullopt}));
}
