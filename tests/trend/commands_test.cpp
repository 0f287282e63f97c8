// read_trend_log_count, read_trend_log and read_schedule through the
// dispatcher, as the front end calls them, against a scripted device on
// 127.0.0.1: the exact JSON and error texts, the requests on the wire, and
// the road they share (address copied out, own socket per request).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "support/backend_client.h"
#include "support/hex.h"
#include "support/scripted_peer.h"

using namespace std::chrono;
using testsupport::Answer;
using testsupport::bip;
using testsupport::hex;
using testsupport::Reply;
using testsupport::ScriptedPeer;
using testsupport::to_hex;

namespace {

// Each test points the client at a ScriptedPeer on loopback, or at an address that does not parse,
// and calls commands by name with JSON arguments; the Answer holds an ok flag and a text.
class TrendCommands : public testing::Test {
protected:
    // The address is stored as text here; the not-an-ip test shows that a bad address is refused
    // only when a command runs.
    void connect_to(const std::string& ip, uint16_t port) { client_.set_connection(ip, port); }
    void connect_to(const ScriptedPeer& peer) { connect_to("127.0.0.1", peer.address().port()); }

    // The ten-second answer limit stays above the roughly six seconds that the silent-device test
    // waits out.
    testsupport::BackendClient client_{{.answer_limit = seconds(10), .shutdown_limit = seconds(30)}};
};

// A device answering each confirmed request with a Complex-ACK whose service
// data `answer` gives for the request's service data.
ScriptedPeer::Script device(std::function<std::string(const std::string& request)> answer) {
    // The script keeps its own copy of `answer` and runs on the peer's thread, once for each
    // datagram.
    return [answer](std::span<const uint8_t> req) {
        // Anything shorter than ten octets holds no service data; answering nothing also keeps
        // subspan(10) from starting past the end.
        if (req.size() < 10) return std::vector<Reply>{};
        const std::string reply = answer(to_hex(req.subspan(10)));
        // "silent" is how an answer function leaves a request unanswered, so the client under test
        // meets its timeout.
        if (reply == "silent") return std::vector<Reply>{};
        auto apdu = hex("30 00 00 " + reply);
        // Octets 8 and 9 of the request are its invoke id and service choice (the last test finds
        // the ReadRange choice 1A at offset 9); copying them lets the client match the ACK to its
        // request.
        apdu[1] = req[8];
        apdu[2] = req[9];
        return std::vector<Reply>{{bip(apdu)}};
    };
}

// The JSON that schedule_answer's four replies decode to: the weekly answer fills Monday only, the
// Real 41 AC 00 00 shows as "21.5000", and the reference "0C 00 00 00 01 19 55" shows as
// object_0:1.85.
const std::string kScheduleJson =
    R"({"object_instance":5,"weekly_schedule":[)"
    R"({"day_name":"Monday","entries":[{"time":"08:00:00","value":"1"},{"time":"17:00:00","value":"0"}]},)"
    R"({"day_name":"Tuesday","entries":[]},{"day_name":"Wednesday","entries":[]},)"
    R"({"day_name":"Thursday","entries":[]},{"day_name":"Friday","entries":[]},)"
    R"({"day_name":"Saturday","entries":[]},{"day_name":"Sunday","entries":[]}],)"
    R"("schedule_default":"21.5000","effective_period_start":"2024-01-01","effective_period_end":"2024-12-31",)"
    R"("object_property_references":["object_0:1.85","object_8:5"]})";

// Answers the four schedule property reads (7B, AE, 20, 36) by echoing the request and wrapping
// the value in tags 3E and 3F; any other request stays silent.
std::string schedule_answer(const std::string& request) {
    const std::string head = "0C 04 40 00 05 ";
    if (request == head + "19 7B") {
        return request + " 3E 0E B4 08 00 00 00 91 01 B4 11 00 00 00 91 00 0F 0E 0F 0E 0F 0E 0F 0E 0F 0E 0F 0E 0F 3F";
    }
    if (request == head + "19 AE") return request + " 3E 44 41 AC 00 00 3F";
    if (request == head + "19 20") return request + " 3E A4 7C 01 01 FF A4 7C 0C 1F FF 3F";
    if (request == head + "19 36") return request + " 3E 0C 00 00 00 01 19 55 0C 02 00 00 05 3F";
    return "silent";
}

}  // namespace

// With no set_connection, every command must fail at once with "Not connected", well before any
// request timeout could run.
TEST_F(TrendCommands, WithoutAConnectionNothingIsSent) {
    const char* const calls[][2] = {
        {"read_trend_log_count", R"({"objectInstance":1})"},
        {"read_trend_log", R"({"objectInstance":1,"startIndex":100,"count":-60})"},
        {"read_schedule", R"({"objectInstance":5})"},
    };
    for (const auto& c : calls) {
        const auto begin = steady_clock::now();
        Answer a = client_.call(c[0], c[1]);
        EXPECT_FALSE(a.ok) << c[0];
        EXPECT_EQ(a.text, "Not connected") << c[0];
        EXPECT_LT(steady_clock::now() - begin, milliseconds(500)) << c[0];
    }
}

// 22 01 F4 is a two-octet unsigned 500, and the count comes back as plain text, not as JSON.
TEST_F(TrendCommands, RecordCountIsABareNumber) {
    ScriptedPeer peer(device([](const std::string& req) -> std::string {
        return req == "0C 05 00 00 01 19 8D" ? req + " 3E 22 01 F4 3F" : "silent";
    }));
    connect_to(peer);
    Answer a = client_.call("read_trend_log_count", R"({"objectInstance":1})");
    EXPECT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text, "500");
}

// The request must carry index 100 as 21 64 and count -60 as 31 C4; any other encoding gets
// silence, and the call would time out.
TEST_F(TrendCommands, TrendLogRecordsAsJson) {
    ScriptedPeer peer(device([](const std::string& req) -> std::string {
        if (req != "0C 05 00 00 01 19 83 3E 21 64 31 C4 3F") return std::string("silent");
        return "0C 05 00 00 01 19 83 3A 05 C0 49 05 5E 0E A4 7C 03 05 02 B4 07 08 09 00 0F 1E 2C 42 91 00 00 1F "
               "2A 04 80 0E A4 7C 03 05 02 B4 07 08 0A 00 0F 1E 0A 04 F0 1F 2A 04 00 0E 0F 1E 78 1F 5F";
    }));
    connect_to(peer);
    Answer a = client_.call("read_trend_log", R"({"objectInstance":1,"startIndex":100,"count":-60})");
    EXPECT_TRUE(a.ok) << a.text;
    // Item count 5 becomes total_count although the list holds three records; the last record has
    // no date, so its timestamp is "--" and its value "null".
    EXPECT_EQ(a.text,
              R"({"object_instance":1,"records":[)"
              R"({"timestamp":"2024-03-05T07:08:09","value":"72.50","status_flags":"inAlarm"},)"
              R"({"timestamp":"2024-03-05T07:08:10","value":"bits(4unused):11110000","status_flags":null,"kind":"log-status"},)"
              R"({"timestamp":"--","value":"null","status_flags":null}],"total_count":5})");
}

// All four parts answer, so no warning reaches stderr and exactly four requests go out.
TEST_F(TrendCommands, ScheduleAsJson) {
    ScriptedPeer peer(device(schedule_answer));
    connect_to(peer);
    testing::internal::CaptureStderr();
    Answer a = client_.call("read_schedule", R"({"objectInstance":5})");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text, kScheduleJson);
    EXPECT_EQ(peer.received().size(), 4u);
}

// Instance 2's count is answered with a Real, so the decoder's own error comes back under the
// "Read failed: " prefix.
TEST_F(TrendCommands, LibraryFailuresCarryTheirPrefix) {
    ScriptedPeer peer(device([](const std::string& req) -> std::string {
        return req == "0C 05 00 00 02 19 8D" ? req + " 3E 44 42 C8 00 00 3F" : "silent";
    }));
    connect_to(peer);
    Answer a = client_.call("read_trend_log_count", R"({"objectInstance":2})");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, "Read failed: ReadProperty-Ack: expected unsigned tag (0x02), got 0x04");
    // 4194304 is one past the largest instance 4194303, so each command is refused before anything
    // is sent.
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
             {"read_trend_log_count", R"({"objectInstance":4194304})"},
             {"read_trend_log", R"({"objectInstance":4194304,"startIndex":0,"count":60})"},
             {"read_schedule", R"({"objectInstance":4194304})"}}) {
        Answer refused = client_.call(name, args);
        EXPECT_FALSE(refused.ok) << name;
        EXPECT_EQ(refused.text, "Invalid config: Object instance out of range: 4194304") << name;
    }
    EXPECT_EQ(peer.received().size(), 1u);  // only the first count read went out
}

// Nothing answers, so the call gives up after about six seconds; the bounds leave slack for
// scheduling but catch a wait that is cut short or runs much longer.
TEST_F(TrendCommands, SilentDeviceAnswersTheTimeoutAfterSixSeconds) {
    ScriptedPeer peer(device([](const std::string&) -> std::string { return std::string("silent"); }));
    connect_to(peer);
    const auto begin = steady_clock::now();
    Answer a = client_.call("read_trend_log_count", R"({"objectInstance":1})");
    const auto took = steady_clock::now() - begin;
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, "Timeout: BACnet trend log request timeout for 127.0.0.1:" +
                          std::to_string(peer.address().port()));
    EXPECT_GE(took, milliseconds(5950));
    EXPECT_LT(took, milliseconds(7000));
}

// The parser's error comes back under "Invalid addr: " for all three commands, with no "Read
// failed" wrapping and no peer at all.
TEST_F(TrendCommands, AnAddressThatDoesNotParseIsAnsweredBare) {
    connect_to("not-an-ip", 47808);
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
             {"read_trend_log_count", R"({"objectInstance":1})"},
             {"read_trend_log", R"({"objectInstance":1,"startIndex":0,"count":-60})"},
             {"read_schedule", R"({"objectInstance":5})"}}) {
        Answer a = client_.call(name, args);
        EXPECT_FALSE(a.ok) << name;
        EXPECT_EQ(a.text, "Invalid addr: invalid socket address syntax") << name;
    }
}

// A schedule read waiting on its first deadline holds no lock and no shared
// socket: a count read beside it answers at once, from a socket of its own.
TEST_F(TrendCommands, RequestsRunSideBySideOnTheirOwnSockets) {
    // Instance 1's count answers at once; the schedule's weekly read (19 7B) never does, while its
    // other three reads answer as usual.
    ScriptedPeer peer(device([](const std::string& req) -> std::string {
        if (req == "0C 05 00 00 01 19 8D") return req + " 3E 21 07 3F";
        if (req == "0C 04 40 00 05 19 7B") return std::string("silent");
        return schedule_answer(req);
    }));
    connect_to(peer);
    testing::internal::CaptureStderr();
    const auto begin = steady_clock::now();
    auto schedule = client_.start("read_schedule", R"({"objectInstance":5})");
    // Once the first request is seen, the schedule call is parked on its silent weekly read.
    ASSERT_TRUE(peer.wait_for_requests(1, seconds(2)));
    // The connection lock is free while the request runs.
    EXPECT_TRUE(client_.state().connection.try_lock().has_value());
    // This call must finish while the schedule still waits; the two-second bound counts from
    // before the schedule started.
    Answer count = client_.call("read_trend_log_count", R"({"objectInstance":1})");
    EXPECT_TRUE(count.ok);
    EXPECT_EQ(count.text, "7");
    EXPECT_LT(steady_clock::now() - begin, seconds(2));
    // The weekly read times out, but the call still succeeds with the parts that did answer.
    ASSERT_EQ(schedule.wait_for(seconds(10)), std::future_status::ready);
    Answer s = schedule.get();
    const std::string stderr_text = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(s.ok) << s.text;
    EXPECT_EQ(stderr_text, "Warning: WeeklySchedule read failed: Timeout: BACnet ReadProperty timeout for schedule at "
                           "127.0.0.1:" + std::to_string(peer.address().port()) + "\n");
    // The missing part leaves weekly_schedule empty and is reported in failed_parts with the same
    // timeout text as the warning.
    const std::string no_week = R"({"object_instance":5,"weekly_schedule":[],"schedule_default":"21.5000",)"
                                R"("effective_period_start":"2024-01-01","effective_period_end":"2024-12-31",)"
                                R"("object_property_references":["object_0:1.85","object_8:5"],)"
                                R"("failed_parts":[{"part":"weekly_schedule","reason":"Timeout: BACnet ReadProperty )"
                                R"(timeout for schedule at 127.0.0.1:)" +
                                std::to_string(peer.address().port()) + R"("}]})";
    EXPECT_EQ(s.text, no_week);
    // The schedule's four reads from one socket, the silent one sent again
    // twice; the count from another socket.
    auto senders = peer.senders();
    ASSERT_EQ(senders.size(), 7u);
    // senders[0] is the schedule's first read, since wait_for_requests(1) returned before the
    // count was sent.
    const auto schedule_port = senders[0].port();
    const auto from_schedule = std::count_if(senders.begin(), senders.end(),
                                             [&](const auto& sender) { return sender.port() == schedule_port; });
    // Six datagrams come from the schedule's port (four reads plus two repeats), so the seventh,
    // the count, came from another port.
    EXPECT_EQ(from_schedule, 6);
}

TEST_F(TrendCommands, NegativeAndLargeArgumentsPassThrough) {
    // The fixed answer has item count 0 and an empty list, whatever the request holds.
    ScriptedPeer peer(device([](const std::string&) -> std::string { return "0C 05 00 00 01 19 83 3A 05 C0 49 00 5E 5F"; }));
    connect_to(peer);
    Answer a = client_.call("read_trend_log", R"({"objectInstance":1,"startIndex":4294967295,"count":-2147483648})");
    EXPECT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text, R"({"object_instance":1,"records":[],"total_count":0})");
    ASSERT_EQ(peer.received().size(), 1u);
    // From offset 9 the request starts with the ReadRange choice 1A; 4294967295 goes out as 24 FF
    // FF FF FF and INT32_MIN as 34 80 00 00 00, unclamped.
    EXPECT_EQ(to_hex(std::span<const uint8_t>(peer.received()[0]).subspan(9)),
              "1A 0C 05 00 00 01 19 83 3E 24 FF FF FF FF 34 80 00 00 00 3F");
}
