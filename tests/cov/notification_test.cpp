// COV notifications read by hand: which datagrams are notifications, the
// header, and each value with its text.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "bacnet/cov/cov.h"
#include "support/decimal_comma_locale.h"
#include "support/hex.h"

namespace {

using namespace bacnet;
using testsupport::hex;

// Subscriber 1, device 100, analogInput 1, 60 s remaining.
const std::string kHeader = "09 01 1C 02 00 00 64 2C 00 00 00 01 39 3C ";

// Frames service data as a whole datagram. "10 02" makes it an unconfirmed request with service
// choice 2, the unconfirmed COV notification. testsupport::bip then adds the framing with 0x00 and
// the BVLC function, 0x0A by default; the broadcast case below passes 0x0B.
std::vector<uint8_t> unconfirmed(const std::string& service_data, uint8_t bvlc_function = 0x0A) {
    auto apdu = hex("10 02 " + service_data);
    return testsupport::bip(apdu, 0x00, bvlc_function);
}

// Builds one expected CovValue from the property's name, its typed value and its text, so the case
// table reads in that order.
CovValue value(const char* name, BacnetValue v, std::string raw) { return CovValue{name, std::move(v), std::move(raw)}; }

// Every case shares kHeader, so each case tests only how the list of values decodes. The header is
// still checked on every pass, to show that no value list disturbs it.
TEST(CovNotification, ValuesAndTheirTexts) {
    struct Case {
        const char* name;
        std::string values;  // the list of values [4]
        std::vector<CovValue> expect;
    };
    // Each list opens with context tag 4 (4E) and closes with 4F; inside it, 09 xx gives the
    // property and 2E...2F encloses its value. A Signed value is kept as an Unsigned holding the
    // sign-extended bits, while its text is signed: 31 FF is a Signed of one octet, giving
    // 0xFFFFFFFF and "-1". Types the reader does not decode, and a Real or Double of the wrong
    // length, give Null with the text unknown_tag_ followed by the application tag number.
    const Case cases[] = {
        {"present value Real", "4E 09 55 2E 44 42 91 00 00 2F 4F", {value("presentValue", bv::Real{72.5f}, "72.5000")}},
        {"status flags", "4E 09 6F 2E 82 04 00 2F 4F", {value("statusFlags", bv::Null{}, "unknown_tag_8")}},
        {"Signed FF", "4E 09 55 2E 31 FF 2F 4F", {value("presentValue", bv::Unsigned{0xFFFFFFFF}, "-1")}},
        {"Signed FF FF FF FE", "4E 09 55 2E 34 FF FF FF FE 2F 4F",
         {value("presentValue", bv::Unsigned{0xFFFFFFFE}, "-2")}},
        {"Signed 80 00", "4E 09 55 2E 32 80 00 2F 4F", {value("presentValue", bv::Unsigned{0xFFFF8000}, "-32768")}},
        {"Signed 7F", "4E 09 55 2E 31 7F 2F 4F", {value("presentValue", bv::Unsigned{127}, "127")}},
        {"Unsigned", "4E 09 55 2E 21 05 2F 4F", {value("presentValue", bv::Unsigned{5}, "5")}},
        {"Unsigned of five octets keeps the first four", "4E 09 55 2E 25 05 01 02 03 04 05 2F 4F",
         {value("presentValue", bv::Unsigned{0x01020304}, "16909060")}},
        {"Unsigned without content", "4E 09 55 2E 20 2F 4F", {value("presentValue", bv::Unsigned{0}, "0")}},
        {"Boolean true", "4E 09 51 2E 11 2F 4F", {value("outOfService", bv::Boolean{true}, "true")}},
        {"Boolean false", "4E 09 51 2E 10 2F 4F", {value("outOfService", bv::Boolean{false}, "false")}},
        {"Enumerated", "4E 09 67 2E 91 01 2F 4F", {value("reliability", bv::Enum{1}, "1")}},
        {"Double", "4E 09 55 2E 55 08 40 52 20 00 00 00 00 00 2F 4F",
         {value("presentValue", bv::Double{72.5}, "72.500000")}},
        {"Null", "4E 09 55 2E 00 2F 4F", {value("presentValue", bv::Null{}, "Null")}},
        {"Date as hexadecimal", "4E 09 55 2E A4 7C 01 02 03 2F 4F",
         {value("presentValue", bv::String{"7C010203"}, "7C010203")}},
        // The octets as sent: no year is made of an unspecified one.
        {"unspecified Date as hexadecimal", "4E 09 55 2E A4 FF FF FF FF 2F 4F",
         {value("presentValue", bv::String{"FFFFFFFF"}, "FFFFFFFF")}},
        {"Real not-a-number", "4E 09 55 2E 44 7F C0 00 00 2F 4F", {}},  // checked below: NaN != NaN
        {"Real infinities", "4E 09 55 2E 44 7F 80 00 00 2F 09 2D 2E 44 FF 80 00 00 2F 4F",
         {value("presentValue", bv::Real{std::numeric_limits<float>::infinity()}, "inf"),
          value("highLimit", bv::Real{-std::numeric_limits<float>::infinity()}, "-inf")}},
        {"Real of two octets", "4E 09 55 2E 42 00 01 2F 4F", {value("presentValue", bv::Null{}, "unknown_tag_4")}},
        {"Double of four octets", "4E 09 55 2E 54 00 00 00 00 2F 4F",
         {value("presentValue", bv::Null{}, "unknown_tag_5")}},
        {"Time", "4E 09 55 2E B4 0C 00 00 00 2F 4F", {value("presentValue", bv::Null{}, "unknown_tag_11")}},
        {"Octet String", "4E 09 55 2E 62 01 02 2F 4F", {value("presentValue", bv::Null{}, "unknown_tag_6")}},
        {"object name AB", "4E 09 4D 2E 73 00 41 42 2F 4F", {value("objectName", bv::String{"AB"}, "AB")}},
        {"only the character set", "4E 09 4D 2E 71 00 2F 4F",
         {value("objectName", bv::String{std::string(1, '\0')}, std::string(1, '\0'))}},
        {"another character set keeps its octet", "4E 09 1C 2E 72 04 41 2F 4F",
         {value("description", bv::String{"\x04" "A"}, "\x04" "A")}},
        {"invalid UTF-8", "4E 09 1C 2E 73 00 FF 41 2F 4F",
         {value("description", bv::String{"\xEF\xBF\xBD" "A"}, "\xEF\xBF\xBD" "A")}},
        {"empty Character String", "4E 09 1C 2E 70 2F 4F", {value("description", bv::Null{}, "unknown_tag_7")}},
        {"a long string with a two-octet length", "4E 09 1C 2E 75 FE 00 05 00 61 62 63 64 2F 4F",
         {value("description", bv::String{"abcd"}, "abcd")}},
        {"property 999", "4E 0A 03 E7 2E 21 01 2F 4F", {value("property_999", bv::Unsigned{1}, "1")}},
        {"property names", "4E 09 11 2E 21 01 2F 09 16 2E 21 02 2F 09 41 2E 21 03 2F 09 45 2E 21 04 2F 4F",
         {value("notificationClass", bv::Unsigned{1}, "1"), value("covIncrement", bv::Unsigned{2}, "2"),
          value("maxPresValue", bv::Unsigned{3}, "3"), value("minPresValue", bv::Unsigned{4}, "4")}},
        {"array index and priority are read over", "4E 09 57 19 01 2E 44 42 91 00 00 2F 39 08 4F",
         {value("priorityArray", bv::Real{72.5f}, "72.5000")}},
        {"a primitive value field drops its property", "4E 09 55 29 05 09 6F 2E 82 04 00 2F 4F",
         {value("statusFlags", bv::Null{}, "unknown_tag_8")}},
        {"the first item of a list counts", "4E 09 68 2E 21 01 21 02 2F 4F",
         {value("relinquishDefault", bv::Unsigned{1}, "1")}},
        {"two values", "4E 09 55 2E 44 42 91 00 00 2F 09 6F 2E 82 04 00 2F 4F",
         {value("presentValue", bv::Real{72.5f}, "72.5000"), value("statusFlags", bv::Null{}, "unknown_tag_8")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before parsing, in milliseconds of the system clock, so the checks below can
        // require the notification's timestamp to fall within five seconds after it.
        const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        auto n = parse_cov_notification(unconfirmed(kHeader + c.values));
        ASSERT_TRUE(n.has_value());
        // The values kHeader gives: 09 01 is subscriber 1, 1C 02 00 00 64 is the device object
        // with instance 100, 2C 00 00 00 01 is analog input 1, and 39 3C is a time remaining of
        // 60.
        EXPECT_EQ(n->subscriber_process_identifier, 1u);
        EXPECT_EQ(n->initiating_device_identifier, 100u);
        EXPECT_EQ(n->monitored_object_type, "analogInput");
        EXPECT_EQ(n->monitored_object_instance, 1u);
        EXPECT_EQ(n->time_remaining, 60u);
        EXPECT_GE(n->timestamp, uint64_t(before));
        EXPECT_LE(n->timestamp, uint64_t(before) + 5000);
        // NaN compares unequal to itself, so the whole-vector comparison would fail even on a
        // right answer. This case checks the value with isnan and its text instead, and skips the
        // comparison against its empty expected list.
        if (std::string(c.name) == "Real not-a-number") {
            ASSERT_EQ(n->values.size(), 1u);
            EXPECT_TRUE(std::isnan(std::get<bv::Real>(n->values[0].value).value));
            EXPECT_EQ(n->values[0].raw_value, "NaN");
            continue;
        }
        // Compares names, typed values and texts at once, in the order the values were sent.
        EXPECT_EQ(n->values, c.expect);
    }
}

// The desktop shell sets the process locale from the environment; a decimal
// comma there must not reach the texts of a notification's values.
TEST(CovNotification, TextsIndependentOfTheLocale) {
    std::string why;
    // Skips instead of failing where no decimal-comma numeric locale can be set; why holds the
    // helper's reason.
    if (!testsupport::set_decimal_comma_numeric_locale(&why)) GTEST_SKIP() << "no decimal-comma locale: " << why;
    // Both parses run while that locale is in force, which is the condition under test.
    auto real = parse_cov_notification(unconfirmed(kHeader + "4E 09 55 2E 44 42 91 00 00 2F 4F"));
    // Double -0.25.
    auto twice = parse_cov_notification(unconfirmed(kHeader + "4E 09 55 2E 55 08 BF D0 00 00 00 00 00 00 2F 4F"));
    // The locale goes back to C before any ASSERT, since a failing ASSERT returns from the test
    // and would leave the comma locale set for the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_TRUE(real && twice);
    ASSERT_EQ(real->values.size(), 1u);
    ASSERT_EQ(twice->values.size(), 1u);
    // A point, not a comma: four decimals for a Real, six for a Double.
    EXPECT_EQ(real->values[0].raw_value, "72.5000");
    EXPECT_EQ(twice->values[0].raw_value, "-0.250000");
}

// Each case puts a different header before the same one-value list.
TEST(CovNotification, HeaderFields) {
    struct Case {
        const char* name;
        std::string header;
        uint32_t subscriber, device, instance, remaining;
        const char* type;
    };
    // The object identifier is 32 bits, with the type in the top 10 and the instance in the low
    // 22: 2C 05 40 00 02 gives 0x05400002, type 21, which has no name and so reads object_21, with
    // instance 2. The device given as 1C 00 00 00 64 has type 0 and still yields device 100. 08 is
    // an empty subscriber, read as 0, and 3D 04 00 01 00 00 is the long form of a four-octet
    // length, giving 65536.
    const Case cases[] = {
        {"object type 21", "09 07 1C 02 00 00 05 2C 05 40 00 02 3A 01 2C", 7, 5, 2, 300, "object_21"},
        {"initiating device of any type", "0A 01 2C 1C 00 00 00 64 2C 00 C0 00 03 38", 300, 100, 3, 0, "binaryInput"},
        {"empty subscriber and a long-form time", "08 1C 02 3F FF FF 2C 04 C0 00 09 3D 04 00 01 00 00", 0, 4194303, 9,
         65536, "multiStateValue"},
        {"trendLogMultiple", "09 01 1C 02 00 00 01 2C 06 C0 00 01 39 00", 1, 1, 1, 0, "trendLogMultiple"},
        {"device", "09 01 1C 02 00 00 01 2C 02 00 00 01 39 00", 1, 1, 1, 0, "device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The value list is appended because a notification without values is refused, as the
        // malformed cases show.
        auto n = parse_cov_notification(unconfirmed(c.header + " 4E 09 55 2E 21 01 2F 4F"));
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(n->subscriber_process_identifier, c.subscriber);
        EXPECT_EQ(n->initiating_device_identifier, c.device);
        EXPECT_EQ(n->monitored_object_instance, c.instance);
        EXPECT_EQ(n->time_remaining, c.remaining);
        EXPECT_EQ(n->monitored_object_type, c.type);
    }
}

TEST(CovNotification, MalformedServiceDataGivesNothing) {
    // Any one fault refuses the whole notification, even when it comes after a good value, and so
    // does a list in which no value survives.
    const std::pair<const char*, std::string> cases[] = {
        {"no header", ""},
        {"subscriber of five octets", "0D 05 00 00 00 00 01 1C 02 00 00 64 2C 00 00 00 01 39 3C 4E 09 55 2E 21 01 2F 4F"},
        {"initiating device of three octets", "09 01 1B 02 00 00 2C 00 00 00 01 39 3C 4E 09 55 2E 21 01 2F 4F"},
        {"monitored object missing", "09 01 1C 02 00 00 64 39 3C 4E 09 55 2E 21 01 2F 4F"},
        {"time remaining missing", "09 01 1C 02 00 00 64 2C 00 00 00 01 4E 09 55 2E 21 01 2F 4F"},
        {"header cut short", "09 01 1C 02 00 00 64 2C 00 00"},
        {"no values", kHeader},
        {"an empty list", kHeader + "4E 4F"},
        {"only values that give nothing", kHeader + "4E 09 55 29 00 4F"},
        {"value missing at the end", kHeader + "4E 09 55 2E"},
        {"value is a context tag", kHeader + "4E 09 55 2E 3C 00 00 00 01 2F 4F"},
        {"value content past the end", kHeader + "4E 09 55 2E 44 42 91"},
        {"an opening tag 0", kHeader + "4E 0E 09 55 2E 21 01 2F 0F 4F"},
        {"property identifier of five octets", kHeader + "4E 0D 05 00 00 00 00 55 2E 21 01 2F 4F"},
        {"property identifier past the end", kHeader + "4E 0A 00"},
        {"array index of five octets", kHeader + "4E 09 55 1D 05 00 00 00 00 01 2E 21 01 2F 4F"},
        {"array index as an opening tag", kHeader + "4E 09 55 1E 2E 21 01 2F 4F"},
        {"priority past the end", kHeader + "4E 09 55 2E 21 01 2F 3A 01"},
        {"a good value before a bad one", kHeader + "4E 09 55 2E 21 01 2F 09 55 2E 1C 2F 4F"},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        // The bare service data and the same data framed as a datagram must both give nothing.
        EXPECT_FALSE(decode_cov_notification(hex(data)).has_value());
        EXPECT_FALSE(parse_cov_notification(unconfirmed(data)).has_value());
    }
}

TEST(CovNotification, WhichDatagramsAreNotifications) {
    const std::string data = kHeader + "4E 09 55 2E 21 01 2F 4F";
    const auto sd = hex(data);
    // Appends the service data to a prefix of BVLC, NPDU and APDU header, then writes the total
    // length big-endian into octets 2 and 3, so each prefix can leave them as 00 00.
    auto with = [&](const std::string& prefix) {
        auto d = hex(prefix);
        d.insert(d.end(), sd.begin(), sd.end());
        const size_t len = d.size();
        d[2] = uint8_t(len >> 8);
        d[3] = uint8_t(len);
        return d;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> datagram;
        bool notification;
        // Only a confirmed notification carries an invoke id; it stays empty for the rest.
        std::optional<uint8_t> confirmed_id = std::nullopt;
    };
    // Three framings that disagree with the BVLC length: four octets past it, a length one more
    // than the datagram, and a length of 2 that cannot even hold the header.
    auto trailing = unconfirmed(data);
    trailing.insert(trailing.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    auto longer = unconfirmed(data);
    longer[3] += 1;
    auto short_length = unconfirmed(data);
    short_length[2] = 0;
    short_length[3] = 2;
    // In the confirmed prefix, 00 05 2A 01 is a confirmed request with invoke id 0x2A and service
    // 1; setting the segmented bit (08) gets it refused. NPDU control 08 brings a source network
    // and is accepted, 80 marks a network-layer message and is refused, and function 04 carries
    // the original sender's six-octet address before the NPDU.
    const Case cases[] = {
        {"unconfirmed", unconfirmed(data), true},
        {"inside an Original-Broadcast-NPDU", unconfirmed(data, 0x0B), true},
        {"confirmed, service 1", with("81 0A 00 00 01 04 00 05 2A 01"), true, 0x2A},
        {"confirmed with another service", with("81 0A 00 00 01 04 00 05 2A 05"), false},
        {"unconfirmed with another service", with("81 0A 00 00 01 00 10 00"), false},
        {"a Complex-ACK", with("81 0A 00 00 01 00 30 01 01"), false},
        {"routed from another network", with("81 0A 00 00 01 08 00 02 01 05 10 02"), true},
        {"an NPDU that does not decode", with("81 0A 00 00 02 00 10 02"), false},
        {"forwarded by a BBMD", with("81 04 00 00 C0 A8 02 07 BA C0 01 00 10 02"), true},
        {"a segmented confirmed notification", with("81 0A 00 00 01 04 08 05 2A 00 01 01"), false},
        {"a network-layer message", with("81 0A 00 00 01 80 10 02"), false},
        {"octets past the BVLC length", trailing, false},
        {"BVLC length beyond the datagram", longer, false},
        {"BVLC length 2", short_length, false},
        {"7 octets", hex("81 0A 00 07 01 00 10"), false},
        {"not BACnet/IP", with("82 0A 00 00 01 00 10 02"), false},
        {"no service data", hex("81 0A 00 08 01 00 10 02"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // recognise_cov_notification and parse_cov_notification must agree on every datagram; the
        // invoke id is compared only when one was recognised.
        auto r = recognise_cov_notification(c.datagram);
        ASSERT_EQ(r.has_value(), c.notification);
        EXPECT_EQ(parse_cov_notification(c.datagram).has_value(), c.notification);
        if (r) {
            EXPECT_EQ(r->confirmed_invoke_id, c.confirmed_id);
        }
    }
}

}  // namespace
