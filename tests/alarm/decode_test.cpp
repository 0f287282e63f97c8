// The alarm answers read by hand: the alarm summary, the event information and
// the small texts they are made of.
#include <gtest/gtest.h>

#include "bacnet/alarm/alarm.h"
#include "bacnet/model/error.h"
#include "support/hex.h"

namespace {

using bacnet::AlarmSummaryEntry;
using bacnet::EventInfoEntry;
using testsupport::hex;

// Text for all three transition bits set, in the fixed order the decoders print them.
constexpr const char* kAll = "ToOffNormal, ToFault, ToNormal";

TEST(AlarmTexts, EventStatesAndTransitions) {
    // Numbers 0 to 5 have names; 7 and the largest uint32 fall back to unknown(n) with the number
    // in decimal.
    const std::pair<uint32_t, const char*> states[] = {
        {0, "normal"},   {1, "fault"},           {2, "offnormal"}, {3, "highLimit"},
        {4, "lowLimit"}, {5, "lifeSafetyAlarm"}, {7, "unknown(7)"}, {4294967295u, "unknown(4294967295)"},
    };
    for (auto [n, text] : states) EXPECT_EQ(bacnet::event_state_name(n), text) << n;

    // An empty flag list gives empty text. Set flags are joined with a comma and a space, always
    // in the order ToOffNormal, ToFault, ToNormal.
    EXPECT_EQ(bacnet::transitions_text({}), "");
    EXPECT_EQ(bacnet::transitions_text({true, false, false}), "ToOffNormal");
    EXPECT_EQ(bacnet::transitions_text({false, true, true}), "ToFault, ToNormal");
    EXPECT_EQ(bacnet::transitions_text({true, true, true}), kAll);
}

TEST(AlarmTexts, ContextUnsignedTakesOneToFourOctets) {
    // Each case gives the octets, the tag number wanted, the value or none, and next, the offset
    // just past the content.
    struct Case {
        const char* bytes;
        uint8_t tag;
        std::optional<uint32_t> value;
        size_t next = 0;
    };
    // Content of one to four octets is read big-endian, with the length in the tag octet or, as
    // with 1D, in the octet after it. For example, 1A 01 2C gives 0x012C = 300 with next 3. A zero
    // length fails, as do a length above four, content past the end, another tag number, an
    // opening tag, an application tag and empty input.
    const Case cases[] = {
        {"19 02", 1, 2, 2},
        {"1A 01 2C", 1, 300, 3},
        {"1B 01 00 00", 1, 65536, 4},  // three octets are as valid as the others
        {"1C 00 00 00 05", 1, 5, 5},
        {"1D 02 01 00", 1, 256, 4},  // the length in the next octet
        {"18", 1, std::nullopt},       // no content
        {"1D 05 00 00 00 00 01", 1, std::nullopt},
        {"1C 00 00", 1, std::nullopt},  // content past the end
        {"29 02", 1, std::nullopt},     // another tag number
        {"1E", 1, std::nullopt},        // an opening tag
        {"11", 1, std::nullopt},        // application Boolean
        {"", 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Every case reads from offset 0 with tag number 1.
        auto r = bacnet::read_context_unsigned(hex(c.bytes), c.tag, 0);
        ASSERT_EQ(r.has_value(), c.value.has_value());
        if (r) {
            // value and next are compared only when a value is expected; the presence of a result
            // must match in every case.
            EXPECT_EQ(r->value, *c.value);
            EXPECT_EQ(r->next, c.next);
        }
    }
}

// Builds an expected entry whose identifier text is type:instance, the form the decoder writes.
AlarmSummaryEntry alarm(const char* type, uint32_t instance, const char* state, const char* acked) {
    return {std::string(type) + ":" + std::to_string(instance), type, instance, state, acked};
}

TEST(AlarmSummary, DecodesEntriesOfApplicationTags) {
    struct Case {
        const char* name;
        const char* bytes;
        std::vector<AlarmSummaryEntry> entries;
    };
    // The identifier may use the long form. A bit string of only its unused-bits octet, or one cut
    // short, reads as no transitions. Unknown states become unknown(n), and a type number can show
    // as a display name such as Command. Empty input, or a first item that is not an
    // application-tagged identifier, gives an empty list without an error. A cut second identifier
    // ends the list after the first entry.
    const Case cases[] = {
        {"one alarm", "C4 00 00 00 03 91 02 82 05 E0", {alarm("analogInput", 3, "offnormal", kAll)}},
        {"long-form identifier", "C5 04 00 00 00 03 91 02 82 05 E0", {alarm("analogInput", 3, "offnormal", kAll)}},
        {"to-fault only", "C4 00 00 00 03 91 02 82 05 40", {alarm("analogInput", 3, "offnormal", "ToFault")}},
        {"no bit set", "C4 00 00 00 03 91 02 82 05 00", {alarm("analogInput", 3, "offnormal", "")}},
        {"only the unused-bits octet", "C4 00 00 00 03 91 02 81 05", {alarm("analogInput", 3, "offnormal", "")}},
        {"bits past the end read as 0", "C4 00 00 00 03 91 02 82 05", {alarm("analogInput", 3, "offnormal", "")}},
        {"state 7 and a binary input", "C4 00 C0 00 0A 91 07 82 05 80",
         {alarm("binaryInput", 10, "unknown(7)", "ToOffNormal")}},
        {"two-octet state", "C4 00 00 00 01 92 01 00 82 05 20", {alarm("analogInput", 1, "unknown(256)", "ToNormal")}},
        {"display name of a type", "C4 01 C0 00 02 91 01 82 05 40", {alarm("Command", 2, "fault", "ToFault")}},
        {"two alarms", "C4 00 00 00 01 91 03 82 05 80 C4 00 40 00 02 91 04 82 05 E0",
         {alarm("analogInput", 1, "highLimit", "ToOffNormal"), alarm("analogOutput", 2, "lowLimit", kAll)}},
        {"a cut identifier ends the list", "C4 00 00 00 01 91 00 82 05 00 C4 00 00",
         {alarm("analogInput", 1, "normal", "")}},
        {"empty answer", "", {}},
        {"no identifier first", "91 02 82 05 E0", {}},
        {"context-tagged identifier", "CC 00 00 00 03 99 02 8A 05 E0", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case here succeeds; those that decode nothing return an empty vector, not an
        // error.
        auto r = bacnet::decode_alarm_summary(hex(c.bytes));
        ASSERT_TRUE(r.ok()) << bacnet::bacnet_error_text(r.error());
        EXPECT_EQ(*r, c.entries);
    }
}

TEST(AlarmSummary, AnEntryWithoutItsStateOrBitsFails) {
    // Once an identifier is read, a missing, empty or wrongly tagged state or bit string fails the
    // whole answer, even after a good first entry. Each failure has kind ReadFailed and names the
    // missing tag.
    const std::pair<const char*, const char*> cases[] = {
        {"C4 00 00 00 03 91 02", "Read failed: GetAlarmSummary: missing acked transitions tag"},
        {"C4 00 00 00 03 91 02 80", "Read failed: GetAlarmSummary: missing acked transitions tag"},
        {"C4 00 00 00 03 91 02 91 02", "Read failed: GetAlarmSummary: missing acked transitions tag"},
        {"C4 00 00 00 03", "Read failed: GetAlarmSummary: missing event state tag"},
        {"C4 00 00 00 03 82 05 E0", "Read failed: GetAlarmSummary: missing event state tag"},
        {"C4 00 00 00 03 90 82 05 E0", "Read failed: GetAlarmSummary: missing event state tag"},
        {"C4 00 00 00 03 92 02", "Read failed: GetAlarmSummary: missing event state tag"},
        {"C4 00 00 00 03 91 02 82 05 E0 C4 00 00 00 04 91 02", "Read failed: GetAlarmSummary: missing acked transitions tag"},
    };
    for (auto [bytes, text] : cases) {
        SCOPED_TRACE(bytes);
        auto r = bacnet::decode_alarm_summary(hex(bytes));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, bacnet::ErrorKind::ReadFailed);
        EXPECT_EQ(bacnet::bacnet_error_text(r.error()), text);
    }
}

// Every expected entry carries an empty time stamp list, including the case whose answer holds
// stamps.
EventInfoEntry event(const std::string& type, uint32_t instance, const char* state, const char* acked,
                     const char* enabled) {
    return {type + ":" + std::to_string(instance), type, instance, state, acked, enabled, {}};
}

TEST(EventInformation, ReadsSummariesInsideTheListAndTheMoreEventsFlag) {
    struct Case {
        const char* name;
        const char* bytes;
        std::vector<EventInfoEntry> entries;
        bool more_events;
    };
    // Decoding never fails here. Unknown items, cut identifiers, identifiers outside the list and
    // a more-events item without content are stepped over. An absent more-events flag reads as
    // false, and an absent state or bit string leaves normal and empty texts. A proprietary type
    // number shows as Custom(...).
    const Case cases[] = {
        {"every field, more events",
         "0E 0C 00 00 00 03 19 02 2A 05 E0 3E 19 01 19 02 19 03 3F 49 00 5A 05 E0 6E 21 01 21 02 21 03 6F 0F 19 01",
         {event("analogInput", 3, "offnormal", kAll, kAll)},
         true},
        {"no more events", "0E 0C 00 00 00 03 19 00 2A 05 00 0F 19 00", {event("analogInput", 3, "normal", "", "")}, false},
        {"only the identifier", "0E 0C 00 40 00 07 0F", {event("analogOutput", 7, "normal", "", "")}, false},
        {"three-octet state", "0E 0C 00 00 00 01 1B 00 00 04 0F", {event("analogInput", 1, "lowLimit", "", "")}, false},
        // Time stamps of all three kinds: a time choice [0] inside [3] is no
        // new summary, and the date-time choice nests.
        {"time stamps are read over",
         "0E 0C 00 00 00 01 19 01 2A 05 40 3E 0C 0A 00 00 00 19 05 2E A4 7C 01 01 01 B4 0C 00 00 00 2F 3F "
         "5A 05 20 0F 19 01",
         {event("analogInput", 1, "fault", "ToFault", "ToNormal")},
         true},
        {"two summaries", "0E 0C 00 00 00 01 19 03 0C 00 C0 00 02 19 04 5A 05 80 0F",
         {event("analogInput", 1, "highLimit", "", ""), event("binaryInput", 2, "lowLimit", "", "ToOffNormal")},
         false},
        {"a proprietary type", "0E 0C 4B 00 00 01 0F",
         {event("Custom(ObjectTypeValue { value: 300 })", 1, "normal", "", "")},
         false},
        {"an identifier before the list is stepped over", "0C 00 00 00 03 0E 0F 19 01", {}, true},
        {"an identifier after the list is stepped over", "0E 0F 0C 00 00 00 03 19 00", {}, false},
        {"a cut identifier is stepped over", "0E 0C 00 00", {}, false},
        {"more-events without content is stepped over", "0E 0F 18", {}, false},
        {"unknown items are stepped over", "0E 7C 01 02 03 04 C4 00 00 00 01 55 03 AA BB CC 0C 00 00 00 09 0F 19 01",
         {event("analogInput", 9, "normal", "", "")},
         true},
        {"empty answer", "", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // decode_event_information returns its result directly, with no error to check, unlike
        // decode_alarm_summary.
        auto info = bacnet::decode_event_information(hex(c.bytes));
        EXPECT_EQ(info.entries, c.entries);
        EXPECT_EQ(info.more_events, c.more_events);
    }
}

TEST(EventInformation, RequestCarriesTheLastReceivedIdentifier) {
    // With no identifier the request has no service data; with one, the data is that identifier
    // alone in five octets.
    EXPECT_TRUE(bacnet::event_information_request(std::nullopt).empty());
    EXPECT_EQ(bacnet::event_information_request(bacnet::codec::ObjectId{0, 3}), hex("0C 00 00 00 03"));
    // Worked example: 5 << 22 | 4194303 = 0x0140_0000 + 0x3FFFFF = 0x017FFFFF, the four octets
    // after the tag.
    EXPECT_EQ(bacnet::event_information_request(bacnet::codec::ObjectId{5, 4194303}), hex("0C 01 7F FF FF"));
}

}  // namespace
