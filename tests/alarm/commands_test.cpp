// The alarm, event and BBMD commands through the dispatcher, against scripted
// devices on 127.0.0.1, with their exact JSON answers and texts.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "support/backend_client.h"
#include "support/hex.h"
#include "support/scripted_peer.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::hex;
using testsupport::Reply;
using testsupport::ScriptedPeer;

// Fixture owning one backend client. Each test points it at a device through connect_to, and calls
// made before that answer Not connected.
class AlarmCommands : public ::testing::Test {
protected:
    void connect_to(const std::string& ip, uint16_t port) { client_.set_connection(ip, port); }
    // Passes a peer's address to the string overload as IP text and port. A host name such as
    // device.local also takes that overload.
    void connect_to(const bacnet::net::SocketAddress& a) { connect_to(a.ip_text(), a.port()); }

    // A silent device is expected to fail only after at least 6 s, so the 10 s answer limit must
    // stay above that.
    testsupport::BackendClient client_{{.answer_limit = 10s, .shutdown_limit = 3000ms}};
};

// A device that answers each confirmed request by its service choice.
ScriptedPeer device() {
    return ScriptedPeer([](std::span<const uint8_t> req) -> std::vector<Reply> {
        // Requests shorter than ten octets get no reply, which keeps indexes 8 and 9 inside the
        // request.
        if (req.size() < 10) return {};
        // Octet 8 is the invoke id and octet 9 the service choice. The reply copies the id so the
        // client can match it to its request.
        const uint8_t id = req[8], choice = req[9];
        std::vector<uint8_t> apdu;
        // Choice 3 gets a two-entry alarm summary, 29 an event answer that flags more events, and
        // 0 a Simple-ACK. Any other choice goes unanswered.
        if (choice == 3) {
            apdu = hex("30 00 03 C4 00 00 00 03 91 02 82 05 E0 C4 00 80 00 07 91 00 82 05 40");
        } else if (choice == 29) {
            apdu = hex("30 00 1D 0E 0C 00 00 00 03 19 02 2A 05 E0 3E 19 01 19 02 19 03 3F 49 00 5A 05 E0 "
                       "6E 21 01 21 02 21 03 6F 0F 19 01");
        } else if (choice == 0) {
            apdu = hex("20 00 00");
        } else {
            return {};
        }
        // Replaces the placeholder 00 at index 1 of each canned answer with the request's id.
        apdu[1] = id;
        return {{testsupport::bip(apdu)}};
    });
}

TEST_F(AlarmCommands, AnswersAsJson) {
    ScriptedPeer peer = device();
    connect_to(peer.address());
    EXPECT_EQ(client_.call("get_alarm_summary", "{}"),
              (Answer{true,
                      R"([{"object_identifier":"analogInput:3","object_type":"analogInput","object_instance":3,)"
                      R"("alarm_state":"offnormal","acked_transitions":"ToOffNormal, ToFault, ToNormal"},)"
                      R"({"object_identifier":"analogValue:7","object_type":"analogValue","object_instance":7,)"
                      R"("alarm_state":"normal","acked_transitions":"ToFault"}])"}));
    // Both event calls below must give this same answer, whatever object their arguments name.
    const Answer events{true,
                        R"({"entries":[{"object_identifier":"analogInput:3","object_type":"analogInput",)"
                        R"("object_instance":3,"event_state":"offnormal",)"
                        R"("acknowledged_transitions":"ToOffNormal, ToFault, ToNormal",)"
                        R"("event_enable":"ToOffNormal, ToFault, ToNormal","event_time_stamps":[]}],)"
                        R"("more_events":true})"};
    EXPECT_EQ(client_.call("get_event_information", "{}"), events);
    // The front end sends the row's type and instance; they are not read.
    EXPECT_EQ(client_.call("get_event_information", R"({"objectType":"analogInput","objectInstance":9})"), events);
    // One request each, even though the device has more events.
    EXPECT_EQ(peer.received().size(), 3u);
}

TEST_F(AlarmCommands, AcknowledgesWithTheUsersText) {
    ScriptedPeer peer = device();
    connect_to(peer.address());
    // The display name Command and the short name ai are both accepted. Each call gives JSON null
    // once the Simple-ACK arrives.
    EXPECT_EQ(client_.call("acknowledge_alarm_cmd",
                           R"({"objectType":"Command","objectInstance":2,"eventState":2,"ackText":"ok"})"),
              (Answer{true, "null"}));
    EXPECT_EQ(client_.call("acknowledge_alarm_cmd",
                           R"({"objectType":"ai","objectInstance":3,"eventState":0,"ackText":""})"),
              (Answer{true, "null"}));
    auto sent = peer.received();
    ASSERT_EQ(sent.size(), 2u);
    // Service data from octet 10: process [0], object [1], state [2], then the
    // time stamp [3]; the source [4] follows it.
    EXPECT_EQ(testsupport::to_hex(std::span(sent[0]).subspan(10, 14)),
              "0C 02 00 00 00 1C 01 C0 00 02 29 02 3E 2E");
    EXPECT_EQ(testsupport::to_hex(std::span(sent[0]).subspan(36, 4)), "4B 00 6F 6B");
    // The second request's object is type 0, instance 3, with state 0, because ai names the same
    // type as analogInput.
    EXPECT_EQ(testsupport::to_hex(std::span(sent[1]).subspan(15, 7)), "1C 00 00 00 03 29 00");
    // An empty ackText still sends a two-octet source at the same offset 36 as ok in the first
    // request.
    EXPECT_EQ(testsupport::to_hex(std::span(sent[1]).subspan(36, 2)), "49 00");
}

// Checks that each refusal happens before anything is sent: without a connection, on a bad type or
// instance, and with a host name where an IP is needed.
TEST_F(AlarmCommands, FailureTexts) {
    // Without a connection nothing is sent.
    for (const char* name : {"get_alarm_summary", "get_event_information"}) {
        EXPECT_EQ(client_.call(name, "{}"), (Answer{false, "Not connected"})) << name;
    }
    const char* ack = R"({"objectType":"analogInput","objectInstance":3,"eventState":2,"ackText":"x"})";
    EXPECT_EQ(client_.call("acknowledge_alarm_cmd", ack), (Answer{false, "Not connected"}));

    ScriptedPeer peer = device();
    connect_to(peer.address());
    EXPECT_EQ(client_.call("acknowledge_alarm_cmd",
                           R"({"objectType":"nope","objectInstance":3,"eventState":2,"ackText":""})"),
              (Answer{false, "Invalid config: Unknown object type: nope"}));
    // 4194304 is one above 4194303, the largest instance an identifier carries.
    EXPECT_EQ(client_.call("acknowledge_alarm_cmd",
                           R"({"objectType":"analogInput","objectInstance":4194304,"eventState":2,"ackText":""})"),
              (Answer{false, "Invalid config: Object instance out of range: 4194304"}));
    EXPECT_TRUE(peer.received().empty());

    // The host name is stored without complaint; the failure only shows when a command parses the
    // address.
    connect_to("device.local", 47808);
    EXPECT_EQ(client_.call("get_alarm_summary", "{}"), (Answer{false, "Invalid addr: invalid socket address syntax"}));
}

TEST_F(AlarmCommands, SilentDeviceEndsAtTheDeadline) {
    ScriptedPeer peer([](std::span<const uint8_t>) { return std::vector<Reply>{}; });
    connect_to(peer.address());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client_.call("get_alarm_summary", "{}"),
              (Answer{false, "Timeout: BACnet alarm request timeout for " + peer.address().to_string()}));
    // The call waits at least 6 s before the timeout text, still inside the client's 10 s limit.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 6s);
}

// register_bbmd takes its address from its arguments, so connect_to is never called here.
TEST_F(AlarmCommands, RegistersWithABbmdWithoutAConnection) {
    // A BBMD that accepts every registration with a BVLC-Result of 0.
    ScriptedPeer bbmd([](std::span<const uint8_t>) { return std::vector<Reply>{{hex("81 00 00 06 00 00")}}; });
    const auto a = bbmd.address();
    EXPECT_EQ(client_.call("register_bbmd",
                           R"({"bbmdIp":")" + a.ip_text() + R"(","bbmdPort":)" + std::to_string(a.port()) +
                               R"(,"ttl":300})"),
              (Answer{true, "null"}));
    ASSERT_EQ(bbmd.received().size(), 1u);
    // The whole six-octet registration; its last two octets are the TTL, 0x012C = 300.
    EXPECT_EQ(testsupport::to_hex(bbmd.received()[0]), "81 05 00 06 01 2C");
    const Answer bad = client_.call("register_bbmd", R"({"bbmdIp":"bbmd.local","bbmdPort":47808,"ttl":300})");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.text.rfind("Invalid config: ", 0), 0u) << bad.text;
}

}  // namespace
