// The alarm requests as they go on the wire, and the three operations against
// a scripted device on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <tuple>

#include "bacnet/alarm/alarm.h"
#include "support/hex.h"
#include "support/scripted_peer.h"

namespace {

using namespace std::chrono;
using testsupport::client_socket;
using testsupport::hex;
using testsupport::Reply;
using testsupport::ScriptedPeer;

// A default time point is the clock's epoch, which the encoder turns into kEpochDateTime.
const auto kEpoch = system_clock::time_point{};
// 2000-02-29 12:34:56 UTC, a Tuesday.
const auto kLeapDay = system_clock::time_point{seconds{951827696}};

// The date-time of 1970-01-01 00:00:00 UTC (a Thursday).
const char* const kEpochDateTime = "A4 46 01 01 04 B4 00 00 00 00";

// Expected acknowledgement data for object type 0, instance 3; only the state, the source and the
// date-time vary. Its first five octets, 14 hex characters, are the process field that a device
// instance replaces. The date-time appears twice, before and after the source.
std::string ack_bytes(const char* state, const std::string& source, const char* date_time = kEpochDateTime) {
    return std::string("0C 02 00 00 00 1C 00 00 00 03 ") + state + " 3E 2E " + date_time + " 2F 3F " + source +
           " 5E 2E " + date_time + " 2F 5F";
}

// Encodes at a fixed clock with no device by default. On refusal it logs the error and returns an
// empty vector, so the comparison after it fails visibly.
std::vector<uint8_t> ack_request(const std::string& type, uint32_t instance, uint32_t state, const std::string& text,
                                 system_clock::time_point now = kEpoch,
                                 std::optional<uint32_t> device = std::nullopt) {
    auto r = bacnet::acknowledge_alarm_request(type, instance, state, text, device, now);
    EXPECT_TRUE(r.ok()) << bacnet::bacnet_error_text(r.error());
    return r.ok() ? *r : std::vector<uint8_t>{};
}

TEST(AcknowledgeAlarmRequest, FieldsInTheStandardsOrder) {
    // The device case below drops the first 14 hex characters of the expected text, so only the
    // process field changes: instance 100 puts 0x64 in its last octet.
    EXPECT_EQ(ack_request("analogInput", 3, 2, "ok"), hex(ack_bytes("29 02", "4B 00 6F 6B")));
    // A device instance goes into the acknowledging process identifier.
    EXPECT_EQ(ack_request("analogInput", 3, 2, "ok", kEpoch, 100),
              hex("0C 02 00 00 64" + ack_bytes("29 02", "4B 00 6F 6B").substr(14)));
    // The event state in its shortest form of one, two or four octets.
    EXPECT_EQ(ack_request("analogInput", 3, 300, "ok"), hex(ack_bytes("2A 01 2C", "4B 00 6F 6B")));
    // 300 takes two octets, 0x012C. 70000 would fit in three, 0x011170, but goes out in four, the
    // expected output shows, since 2C carries a four-octet length.
    EXPECT_EQ(ack_request("analogInput", 3, 70000, "ok"), hex(ack_bytes("2C 00 01 11 70", "4B 00 6F 6B")));
}

TEST(AcknowledgeAlarmRequest, TextIsCutAtACharacterBoundary) {
    struct Case {
        const char* name;
        std::string text;
        std::string source;  // the acknowledgment source [4] as sent
    };
    // hex252 is the expected hex of 252 'a' octets; dropping its first " 61" leaves 251.
    const std::string a252(252, 'a');
    std::string hex252;
    for (int i = 0; i < 252; ++i) hex252 += " 61";
    std::string hex251 = hex252.substr(3);
    // The text is cut to at most 252 octets, never inside a UTF-8 sequence. The length counts the
    // text plus the leading 00 octet. Up to 4 it sits in the tag octet, from 49 for an empty text
    // to 4C for three octets; from 5 on it follows 4D in its own octet, so 252 octets give FD =
    // 253. In the across-the-limit case, é would end at octet 253, so it is dropped and 251 octets
    // remain.
    const Case cases[] = {
        {"300 octets", std::string(300, 'a'), "4D FD 00" + hex252},
        {"252 octets", a252, "4D FD 00" + hex252},
        // Octets 251 and 252 are one character: it is left out whole.
        {"a character across the limit", std::string(251, 'a') + "\xC3\xA9" + "bc", "4D FC 00" + hex251},
        {"a character ending at the limit", std::string(250, 'a') + "\xC3\xA9" + "b", "4D FD 00" + hex252.substr(0, 750) + " C3 A9"},
        {"4 octets", "abcd", "4D 05 00 61 62 63 64"},
        {"3 octets", "abc", "4C 00 61 62 63"},
        {"2 octets", "ok", "4B 00 6F 6B"},
        {"empty", "", "49 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as hex text so a mismatch shows the differing octets.
        EXPECT_EQ(testsupport::to_hex(ack_request("analogInput", 3, 2, c.text)),
                  testsupport::to_hex(hex(ack_bytes("29 02", c.source))));
    }
}

TEST(AcknowledgeAlarmRequest, DateAndTimeOfTheUtcClock) {
    // Each date-time is ten octets, a date of five followed by a time of five.
    EXPECT_EQ(testsupport::to_hex(bacnet::utc_date_time_octets(kEpoch)), kEpochDateTime);
    EXPECT_EQ(testsupport::to_hex(bacnet::utc_date_time_octets(kLeapDay)), "A4 64 02 1D 02 B4 0C 22 38 00");
    // Whole seconds only; a clock before 1970 counts as 1970-01-01.
    EXPECT_EQ(testsupport::to_hex(bacnet::utc_date_time_octets(kLeapDay + milliseconds(999))),
              "A4 64 02 1D 02 B4 0C 22 38 00");
    // Thirty hours before the epoch gives the epoch's own octets.
    EXPECT_EQ(testsupport::to_hex(bacnet::utc_date_time_octets(kEpoch - hours(30))), kEpochDateTime);
    // 2023-12-31 23:59:59 UTC, a Sunday.
    EXPECT_EQ(testsupport::to_hex(bacnet::utc_date_time_octets(system_clock::time_point{seconds{1704067199}})),
              "A4 7B 0C 1F 07 B4 17 3B 3B 00");
    // The encoder puts the same clock value into both date-time slots of the request.
    EXPECT_EQ(ack_request("analogInput", 3, 2, "ok", kLeapDay),
              hex(ack_bytes("29 02", "4B 00 6F 6B", "A4 64 02 1D 02 B4 0C 22 38 00")));
}

// Accepted forms shown here are display names, short and snake_case forms, an all-capitals name,
// and the Custom and Reserved wrappers. Custom 300 and 1023 pass but Custom 38 fails; Reserved 38
// and 100 pass but 1024 fails. Lower-case command is refused.
TEST(AcknowledgeAlarmRequest, NamesOfEveryTypeAndTheirLimits) {
    struct Case {
        const char* name;
        std::optional<uint32_t> type;
    };
    const Case cases[] = {
        {"analogInput", 0},
        {"ai", 0},
        {"BINARYVALUE", 5},
        {"trend_log", 20},
        {"Command", 7},
        {"EventEnrollment", 9},
        {"LifeSafetyPoint", 21},
        {"Custom(ObjectTypeValue { value: 300 })", 300},
        {"Custom(ObjectTypeValue { value: 1023 })", 1023},
        {"Reserved(ObjectTypeValue { value: 38 })", 38},
        {"Reserved(ObjectTypeValue { value: 100 })", 100},
        // A number that an identifier cannot carry names no type to acknowledge.
        {"Reserved(ObjectTypeValue { value: 1024 })", std::nullopt},
        {"Custom(ObjectTypeValue { value: 38 })", std::nullopt},
        {"command", std::nullopt},
        {"Bogus", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = bacnet::parse_shown_object_type(c.name);
        ASSERT_EQ(t.has_value(), c.type.has_value());
        if (t) {
            EXPECT_EQ(t->number(), *c.type);
        }
    }
    // The type's number in the event object identifier [1].
    auto r = ack_request("Custom(ObjectTypeValue { value: 300 })", 4194303, 0, "");
    ASSERT_GE(r.size(), 10u);
    EXPECT_EQ(testsupport::to_hex(std::span(r).subspan(5, 5)), "1C 4B 3F FF FF");
}

TEST(AcknowledgeAlarmRequest, RefusesWhatCannotBeSent) {
    const std::string long_name(1000, 'x');
    // A refused name is quoted by its first 64 octets followed by one ellipsis character.
    const std::string long_refused = "Invalid config: Unknown object type: " + long_name.substr(0, 64) + "\u2026";
    const std::tuple<const char*, uint32_t, std::optional<uint32_t>, const char*> cases[] = {
        {"Bogus", 3, std::nullopt, "Invalid config: Unknown object type: Bogus"},
        {long_name.c_str(), 3, std::nullopt, long_refused.c_str()},  // quoted by its first 64 octets
        {"analogInput", 4194304, std::nullopt, "Invalid config: Object instance out of range: 4194304"},
        {"analogInput", 4294967295u, std::nullopt, "Invalid config: Object instance out of range: 4294967295"},
        {"analogInput", 3, 4194304, "Invalid config: Object instance out of range: 4194304"},
    };
    for (auto [type, instance, device, text] : cases) {
        SCOPED_TRACE(text);
        // Every case shares state 2, text x and the epoch, so only type, instance and device
        // decide the refusal.
        auto r = bacnet::acknowledge_alarm_request(type, instance, 2, "x", device, kEpoch);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(bacnet::bacnet_error_text(r.error()), text);
    }
}

// ---- Against a scripted device ----

// Answers every request with a Complex-ACK of `data`, or a Simple-ACK when
// `data` is empty.
ScriptedPeer answering(std::vector<uint8_t> data, bool simple = false) {
    // Echoes octets 8 and 9 as invoke id and service choice; a request of ten octets or fewer gets
    // zeros there.
    return ScriptedPeer([data, simple](std::span<const uint8_t> req) {
        const uint8_t id = req.size() > 9 ? req[8] : 0, choice = req.size() > 9 ? req[9] : 0;
        std::vector<uint8_t> apdu{uint8_t(simple ? 0x20 : 0x30), id, choice};
        apdu.insert(apdu.end(), data.begin(), data.end());
        return std::vector<Reply>{{testsupport::bip(apdu)}};
    });
}

// Each block sends from a new socket, whose invoke ids start at 0.
TEST(AlarmOperations, RequestsOnTheWireAndTheirAnswers) {
    {
        ScriptedPeer peer = answering(hex("C4 00 00 00 03 91 02 82 05 E0"));
        auto sock = client_socket();
        auto r = bacnet::fetch_alarm_summary(sock, peer.address());
        ASSERT_TRUE(r.ok()) << bacnet::bacnet_error_text(r.error());
        ASSERT_EQ(r->size(), 1u);
        EXPECT_EQ((*r)[0].object_identifier, "analogInput:3");
        EXPECT_EQ((*r)[0].acked_transitions, "ToOffNormal, ToFault, ToNormal");
        // The whole request is ten octets, length 0x000A in octets 3 and 4. It ends with invoke id
        // 00 and service choice 03.
        EXPECT_EQ(testsupport::to_hex(peer.received().at(0)), "81 0A 00 0A 01 04 02 65 00 03");
    }
    {
        ScriptedPeer peer = answering(hex("0E 0C 00 00 00 03 19 02 2A 05 E0 3E 19 01 19 02 19 03 3F 49 00 5A 05 E0 "
                                          "6E 21 01 21 02 21 03 6F 0F 19 01"));
        auto sock = client_socket();
        auto r = bacnet::fetch_event_information(sock, peer.address());
        ASSERT_TRUE(r.ok()) << bacnet::bacnet_error_text(r.error());
        EXPECT_TRUE(r->more_events);
        ASSERT_EQ(r->entries.size(), 1u);
        EXPECT_EQ(r->entries[0].event_state, "offnormal");
        // This follow-up passes the last identifier, so its request grows to 0x000F octets,
        // carries invoke id 01, and ends in the five identifier octets.
        auto again = bacnet::fetch_event_information(sock, peer.address(), bacnet::codec::ObjectId{0, 3});
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(testsupport::to_hex(peer.received().at(0)), "81 0A 00 0A 01 04 02 65 00 1D");
        EXPECT_EQ(testsupport::to_hex(peer.received().at(1)), "81 0A 00 0F 01 04 02 65 01 1D 0C 00 00 00 03");
    }
    {
        ScriptedPeer peer = answering({}, true);
        auto sock = client_socket();
        // A callable clock is passed here rather than a time point, so the request carries the
        // leap-day date-time.
        auto r = bacnet::acknowledge_alarm(sock, peer.address(), "analogInput", 3, 2, "ok", std::nullopt,
                                           [] { return kLeapDay; });
        ASSERT_TRUE(r.ok()) << bacnet::bacnet_error_text(r.error());
        // Length 0x36 = 54: the ten-octet header plus 44 octets of acknowledgement data.
        auto expected = hex("81 0A 00 36 01 04 02 65 00 00" + std::string(" ") +
                            ack_bytes("29 02", "4B 00 6F 6B", "A4 64 02 1D 02 B4 0C 22 38 00"));
        EXPECT_EQ(testsupport::to_hex(peer.received().at(0)), testsupport::to_hex(expected));
    }
}

TEST(AlarmOperations, SimpleAckAndFailuresOfTheAnswer) {
    // One socket serves all three scopes, so invoke ids keep rising across them.
    auto sock = client_socket();
    {
        // A Simple-ACK yields an empty summary and empty event information with more_events false,
        // not an error.
        ScriptedPeer peer = answering({}, true);
        auto summary = bacnet::fetch_alarm_summary(sock, peer.address());
        ASSERT_TRUE(summary.ok());
        EXPECT_TRUE(summary->empty());
        auto events = bacnet::fetch_event_information(sock, peer.address());
        ASSERT_TRUE(events.ok());
        EXPECT_TRUE(events->entries.empty());
        EXPECT_FALSE(events->more_events);
    }
    {
        ScriptedPeer peer = answering(hex("C4 00 00 00 03 91 02"));
        auto r = bacnet::fetch_alarm_summary(sock, peer.address());
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(bacnet::bacnet_error_text(r.error()), "Read failed: GetAlarmSummary: missing acked transitions tag");
    }
    {
        // A refused acknowledgement sends nothing.
        ScriptedPeer peer = answering({}, true);
        auto r = bacnet::acknowledge_alarm(sock, peer.address(), "bogus", 3, 2, "ok");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(bacnet::bacnet_error_text(r.error()), "Invalid config: Unknown object type: bogus");
        r = bacnet::acknowledge_alarm(sock, peer.address(), "analogInput", 4194304, 2, "ok");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(bacnet::bacnet_error_text(r.error()), "Invalid config: Object instance out of range: 4194304");
        // Gives any datagram that had been sent time to reach the peer before the empty check.
        std::this_thread::sleep_for(milliseconds(50));
        EXPECT_TRUE(peer.received().empty());
    }
}

}  // namespace
