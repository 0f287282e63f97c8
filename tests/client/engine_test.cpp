#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "bacnet/alarm/alarm.h"
#include "bacnet/client/engine.h"
#include "bacnet/schedule/schedule.h"
#include "bacnet/trend/trend_log.h"
#include "support/hex.h"
#include "support/scripted_peer.h"

using namespace std::chrono;
using bacnet::ErrorKind;
using bacnet::net::SocketAddress;
using testsupport::client_socket;
using testsupport::hex;
using testsupport::Reply;
using testsupport::ScriptedPeer;

namespace {

// The invoke id of a request framed by the engines (two-octet NPDU).
uint8_t invoke_id_of(const std::vector<uint8_t>& req) { return req.size() > 8 ? req[8] : 0; }

const auto kReadDevice100 = hex("0C 02 00 00 64 19 4B");

// The engine with the default texts and `deadline`.
bacnet::BResult<bacnet::Octets> send_and_wait(bacnet::net::UdpSocket& socket, const SocketAddress& target,
                                              uint8_t service, std::span<const uint8_t> request,
                                              nanoseconds deadline) {
    return bacnet::send_confirmed_request(socket, target, service, request, {.deadline = deadline});
}
// Only a Complex-ACK ends the wait.
bacnet::BResult<bacnet::Octets> send_for_complex_ack(bacnet::net::UdpSocket& socket, const SocketAddress& target,
                                                     uint8_t service, std::span<const uint8_t> request) {
    return bacnet::send_confirmed_request(socket, target, service, request, {.simple_ack_ends_wait = false});
}
const auto kAckData = hex("0C 02 00 00 64 19 4B 3E C4 02 00 00 64 3F");

}  // namespace

// A new socket's first request carries invoke id 0.
TEST(ConfirmedRequest, FirstClientRequestIsFramedAndAnsweredAsOnTheWire) {
    ScriptedPeer peer([](std::span<const uint8_t>) {
        return std::vector<Reply>{{hex("81 0A 00 17 01 00 30 00 0C 0C 02 00 00 64 19 4B 3E C4 02 00 00 64 3F")}};
    });
    auto sock = client_socket();
    auto r = send_and_wait(sock, peer.address(), 12, kReadDevice100, seconds(3));
    ASSERT_TRUE(r.ok()) << bacnet::bacnet_error_text(r.error());
    EXPECT_EQ(*r, kAckData);
    ASSERT_EQ(peer.received().size(), 1u);
    EXPECT_EQ(peer.received()[0], hex("81 0A 00 11 01 04 02 65 00 0C 0C 02 00 00 64 19 4B"));
}

// The socket hands out the ids, whichever module sends: one counter, so no
// two requests on a socket share an id, and a new socket starts at 0.
TEST(ConfirmedRequest, RequestsOnOneSocketTakeItsConsecutiveIds) {
    ScriptedPeer peer([](std::span<const uint8_t> req) {
        std::vector<uint8_t> r(req.begin(), req.end());
        return std::vector<Reply>{{testsupport::bip({0x20, invoke_id_of(r), r.size() > 9 ? r[9] : uint8_t(0)})}};
    });
    auto sock = client_socket();
    ASSERT_TRUE(bacnet::send_alarm_request(sock, peer.address(), 3, {}).ok());
    ASSERT_TRUE(bacnet::send_trend_request(sock, peer.address(), 12, {}).ok());
    ASSERT_TRUE(bacnet::read_schedule_property(sock, peer.address(), 5, 123).ok());
    ASSERT_TRUE(send_and_wait(sock, peer.address(), 12, kReadDevice100, seconds(3)).ok());
    auto other = client_socket();
    ASSERT_TRUE(bacnet::send_alarm_request(other, peer.address(), 3, {}).ok());
    auto got = peer.received();
    ASSERT_EQ(got.size(), 5u);
    for (uint8_t i = 0; i < 4; ++i) EXPECT_EQ(invoke_id_of(got[i]), i);
    EXPECT_EQ(invoke_id_of(got[4]), 0);
    EXPECT_EQ(got[2], hex("81 0A 00 11 01 04 02 65 02 0C 0C 04 40 00 05 19 7B"));
}

// A request the device does not answer is sent again, the same datagram
// with the same invoke id, every deadline / 3 (at most the 2 s APDU timeout):
// three sends in all, the last answer taken up to the deadline.
TEST(ConfirmedRequest, ResendsWithTheSameInvokeIdUntilAnswered) {
    struct Case {
        const char* what;
        size_t ignored;  // sends the device lets pass before it answers
        milliseconds deadline;
        bool answered;
        size_t sends;
        milliseconds at_least, below;
    };
    const Case cases[] = {
        {"answered at once", 0, milliseconds(1500), true, 1, milliseconds(0), milliseconds(400)},
        {"the first send lost", 1, milliseconds(1500), true, 2, milliseconds(480), milliseconds(1000)},
        {"two sends lost", 2, milliseconds(1500), true, 3, milliseconds(980), milliseconds(1450)},
        {"every send lost", 3, milliseconds(1500), false, 3, milliseconds(1500), milliseconds(1950)},
        {"every send lost, at the APDU timeout's pace", 3, seconds(6), false, 3, seconds(6), milliseconds(6500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::mutex mu;
        std::vector<steady_clock::time_point> arrivals;
        ScriptedPeer peer([&](std::span<const uint8_t> req) {
            std::lock_guard<std::mutex> l(mu);
            arrivals.push_back(steady_clock::now());
            if (arrivals.size() <= c.ignored) return std::vector<Reply>{};
            return std::vector<Reply>{{testsupport::bip({0x30, req[8], 0x0C, 0x01, 0x02})}};
        });
        auto sock = client_socket();
        const auto t0 = steady_clock::now();
        auto r = send_and_wait(sock, peer.address(), 12, kReadDevice100, c.deadline);
        const auto took = steady_clock::now() - t0;
        EXPECT_EQ(r.ok(), c.answered);
        if (!c.answered) {
            EXPECT_EQ(r.error().kind, ErrorKind::Timeout);
        }
        EXPECT_GE(took, c.at_least);
        EXPECT_LT(took, c.below);
        std::this_thread::sleep_for(milliseconds(100));  // no send after the end
        const auto got = peer.received();
        ASSERT_EQ(got.size(), c.sends);
        for (const auto& again : got) EXPECT_EQ(again, got.front());  // the same id each time
        std::lock_guard<std::mutex> l(mu);
        const auto pace = c.deadline / 3;
        for (size_t i = 1; i < arrivals.size(); ++i) {
            EXPECT_GE(arrivals[i] - arrivals[i - 1], pace - milliseconds(20));
            EXPECT_LT(arrivals[i] - arrivals[i - 1], pace + milliseconds(400));
        }
    }
}

// A device that answers both the request and its resend: the second answer
// carries the old id and is passed over by the next request on the socket.
TEST(ConfirmedRequest, ADuplicateAnswerIsNotTakenForTheNextOne) {
    ScriptedPeer peer([](std::span<const uint8_t> req) {
        const uint8_t id = req[8];
        auto answer = testsupport::bip({0x30, id, 0x0C, id});
        return std::vector<Reply>{{answer}, {answer, false, milliseconds(30)}};
    });
    auto sock = client_socket();
    auto first = send_and_wait(sock, peer.address(), 12, kReadDevice100, seconds(2));
    std::this_thread::sleep_for(milliseconds(100));  // the duplicate waits on the socket
    auto second = send_and_wait(sock, peer.address(), 12, kReadDevice100, seconds(2));
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*first, hex("00"));
    EXPECT_EQ(*second, hex("01"));
}

// Side by side: a silent request costs the one deadline it shares with the
// others, and each answer goes to the request of its id.
TEST(ConfirmedRequest, RequestsSideBySideShareOneDeadline) {
    ScriptedPeer peer([](std::span<const uint8_t> req) {
        const uint8_t id = req[8];
        if (req.size() > 16 && req[16] == 0x55) return std::vector<Reply>{};  // present-value goes unanswered
        return std::vector<Reply>{{testsupport::bip({0x30, id, 0x0C, req.back()}), false, milliseconds(id % 2 ? 0 : 50)}};
    });
    const auto object_name = hex("0C 02 00 00 64 19 4D"), present_value = hex("0C 00 00 00 01 19 55"),
               model = hex("0C 02 00 00 64 19 46");
    const bacnet::ConfirmedRequest requests[] = {{12, object_name}, {12, present_value}, {12, model}};
    auto sock = client_socket();
    const auto t0 = steady_clock::now();
    auto r = bacnet::send_confirmed_requests(sock, peer.address(), requests, {.deadline = milliseconds(1500)});
    const auto took = steady_clock::now() - t0;
    ASSERT_EQ(r.size(), 3u);
    ASSERT_TRUE(r[0].ok());
    EXPECT_EQ(*r[0], hex("4D"));
    ASSERT_FALSE(r[1].ok());
    EXPECT_EQ(r[1].error().kind, ErrorKind::Timeout);
    ASSERT_TRUE(r[2].ok());
    EXPECT_EQ(*r[2], hex("46"));
    EXPECT_LT(took, milliseconds(1950));
    // Three ids, 0 to 2; the unanswered one sent three times.
    std::vector<uint8_t> ids;
    for (const auto& d : peer.received()) ids.push_back(invoke_id_of(d));
    EXPECT_EQ(ids, (std::vector<uint8_t>{0, 1, 2, 1, 1}));
}

// A request whose scope stops wanting it ends at its next receive slice with
// NotConnected; one made while the scope already says no is never sent.
TEST(ConfirmedRequest, ARequestNoLongerWantedEndsAtItsNextSlice) {
    ScriptedPeer silent([](std::span<const uint8_t>) { return std::vector<Reply>{}; });
    std::atomic<bool> wanted{true};
    bacnet::RequestScope scope([&] { return wanted.load(); });
    auto sock = client_socket();
    std::thread revoke([&] {
        std::this_thread::sleep_for(milliseconds(300));
        wanted = false;
    });
    const auto t0 = steady_clock::now();
    auto r = send_and_wait(sock, silent.address(), 12, kReadDevice100, seconds(6));
    const auto took = steady_clock::now() - t0;
    revoke.join();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(bacnet::bacnet_error_text(r.error()), "Not connected");
    EXPECT_GE(took, milliseconds(290));
    EXPECT_LT(took, milliseconds(900));
    const size_t sent = silent.received().size();
    EXPECT_EQ(send_and_wait(sock, silent.address(), 12, kReadDevice100, seconds(6)).error().kind,
              ErrorKind::NotConnected);
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(silent.received().size(), sent);
}

TEST(ConfirmedRequest, ScheduleReadPropertyRequests) {
    EXPECT_EQ(bacnet::schedule_read_property_request(5, 123), hex("0C 04 40 00 05 19 7B"));
    EXPECT_EQ(bacnet::schedule_read_property_request(5, 350), hex("0C 04 40 00 05 1A 01 5E"));
}

// What the peer answers, and whether the engine takes it.
TEST(ConfirmedRequest, AcceptsOnlyTheMatchingAckFromTheTarget) {
    struct Case {
        const char* name;
        std::vector<uint8_t> apdu_or_datagram;  // an APDU (id 0x?? patched) unless raw
        bool raw = false;
        bool other_port = false;
        const char* expect;  // "data", "empty", "timeout", or the refusal's text
    };
    // The engine patches nothing: the script writes the request's invoke id at [2]/[1].
    std::vector<Case> cases = {
        {"complex ack", hex("30 FF 0C 01 02"), false, false, "data"},
        {"complex ack from another port", hex("30 FF 0C 01 02"), false, true, "timeout"},
        {"simple ack", hex("20 FF 0C"), false, false, "empty"},
        {"wrong invoke id", hex("30 FE 0C 01 02"), false, false, "timeout"},
        {"error pdu for this id", hex("50 FF 0C 91 02 91 20"), false, false,
         "Protocol error: BACnet error: property, unknown-property"},
        {"error pdu with unnamed numbers", hex("50 FF 0C 91 40 92 01 2C"), false, false,
         "Protocol error: BACnet error: 64, 300"},
        {"error pdu of another service", hex("50 FF 0E 91 02 91 20"), false, false, "timeout"},
        {"error pdu wrapped in an opening tag", hex("50 FF 0C 0E 91 01 91 1F 0F 19 01"), false, false,
         "Protocol error: BACnet error: object, unknown-object"},
        {"error pdu without its code", hex("50 FF 0C 91 02"), false, false, "timeout"},
        {"error pdu for another id", hex("50 FE 0C 91 02 91 20"), false, false, "timeout"},
        {"reject for this id", hex("60 FF 09"), false, false, "Protocol error: BACnet reject: unrecognized-service"},
        {"reject with an unnamed reason", hex("60 FF 40"), false, false, "Protocol error: BACnet reject: 64"},
        {"reject for another id", hex("60 FE 09"), false, false, "timeout"},
        {"abort for this id", hex("71 FF 04"), false, false, "Protocol error: BACnet abort: segmentation-not-supported"},
        {"abort with an unnamed reason", hex("71 FF C8"), false, false, "Protocol error: BACnet abort: 200"},
        {"abort of the device's own request (no server bit)", hex("70 FF 04"), false, false, "timeout"},
        {"abort from another port", hex("71 FF 04"), false, true, "timeout"},
        {"segmented complex ack of one segment", hex("38 FF 00 01 0C 01 02"), false, false, "data"},
        {"segmented complex ack not starting at 0", hex("38 FF 01 01 0C 01 02"), false, false, "timeout"},
        {"first of several segments, then silence", hex("3C FF 00 01 0C 01"), false, false, "timeout"},
        {"wrong bvlc length", hex("81 0A 00 09 01 00 30 FF 0C 01 02"), true, false, "timeout"},
        {"not bacnet/ip", hex("82 0A 00 0B 01 00 30 FF 0C 01 02"), true, false, "timeout"},
        {"shorter than a bvlc", hex("81 0A 00"), true, false, "timeout"},
        {"broadcast function accepted", hex("81 0B 00 0B 01 00 30 FF 0C 01 02"), true, false, "data"},
        {"network-layer message", hex("81 0A 00 0B 01 80 30 FF 0C 01 02"), true, false, "timeout"},
        {"npdu cut short", hex("81 0A 00 07 01 20 FF"), true, false, "timeout"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer([&](std::span<const uint8_t> req) {
            std::vector<uint8_t> bytes = c.apdu_or_datagram;
            uint8_t id = req.size() > 8 ? req[8] : 0;
            size_t id_at = c.raw ? 7 : 1;
            if (bytes.size() > id_at && bytes[id_at] == 0xFF) bytes[id_at] = id;
            if (bytes.size() > id_at && bytes[id_at] == 0xFE) bytes[id_at] = static_cast<uint8_t>(id + 1);
            if (!c.raw) bytes = testsupport::bip(bytes);
            return std::vector<Reply>{{bytes, c.other_port}};
        });
        auto sock = client_socket();
        auto r = send_and_wait(sock, peer.address(), 12, kReadDevice100, milliseconds(400));
        std::string expect = c.expect;
        if (expect == "data") {
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(*r, hex("01 02"));
        } else if (expect == "empty") {
            ASSERT_TRUE(r.ok());
            EXPECT_TRUE(r->empty());
        } else if (expect == "timeout") {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(bacnet::bacnet_error_text(r.error()),
                      "Timeout: BACnet confirmed request timeout for " + peer.address().to_string());
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().kind, ErrorKind::ProtocolError);
            EXPECT_TRUE(r.error().refusal.has_value());
            EXPECT_EQ(bacnet::bacnet_error_text(r.error()), expect);
        }
    }
}

TEST(ConfirmedRequest, StrayDatagramsDoNotHideTheAnswer) {
    ScriptedPeer peer([](std::span<const uint8_t> req) {
        uint8_t id = req[8];
        return std::vector<Reply>{{hex("00 01 02")},
                                  {testsupport::bip({0x30, static_cast<uint8_t>(id + 7), 0x0C})},
                                  {testsupport::bip({0x50, static_cast<uint8_t>(id + 1), 0x0C, 0x91, 0x02, 0x91, 0x20})},
                                  {testsupport::bip({0x70, id, 0x04})},
                                  {testsupport::bip({0x30, id, 0x0C, 0xAA}), false, milliseconds(50)}};
    });
    auto sock = client_socket();
    auto r = send_and_wait(sock, peer.address(), 12, kReadDevice100, seconds(2));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, hex("AA"));
}

TEST(ConfirmedRequest, DeadlineHolds) {
    ScriptedPeer silent([](std::span<const uint8_t>) { return std::vector<Reply>{}; });
    auto sock = client_socket();
    auto t0 = steady_clock::now();
    auto r = send_and_wait(sock, silent.address(), 12, kReadDevice100, seconds(3));
    auto took = steady_clock::now() - t0;
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::Timeout);
    EXPECT_GE(took, seconds(3));
    EXPECT_LT(took, milliseconds(3450));
}

TEST(ConfirmedRequest, ZeroDeadlineSendsOnceAndReturnsAtOnce) {
    ScriptedPeer silent([](std::span<const uint8_t>) { return std::vector<Reply>{}; });
    auto sock = client_socket();
    auto t0 = steady_clock::now();
    auto r = send_and_wait(sock, silent.address(), 12, kReadDevice100, nanoseconds(0));
    EXPECT_LT(steady_clock::now() - t0, milliseconds(250));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::Timeout);
    EXPECT_TRUE(silent.wait_for_requests(1, seconds(1)));
}

TEST(ConfirmedRequest, SimpleAckDoesNotEndARequestForAComplexAck) {
    ScriptedPeer peer([](std::span<const uint8_t> req) {
        return std::vector<Reply>{{testsupport::bip({0x20, req[8], 0x0E})}};
    });
    auto sock = client_socket();
    auto t0 = steady_clock::now();
    auto r = send_for_complex_ack(sock, peer.address(), 14, hex("0C 00 00 00 01 1E 09 55 1F"));
    auto took = steady_clock::now() - t0;
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(bacnet::bacnet_error_text(r.error()),
              "Timeout: BACnet confirmed request timeout for " + peer.address().to_string());
    EXPECT_GE(took, seconds(6));
    EXPECT_LT(took, milliseconds(6800));
    EXPECT_EQ(invoke_id_of(peer.received().at(0)), 0);
}

TEST(ConfirmedRequest, ReportsSendFailuresWithTheEngineText) {
    auto sock = client_socket();
    auto v6 = SocketAddress::parse("[::1]:47808").value();  // an IPv4 socket cannot send there
    struct Case {
        bacnet::BResult<bacnet::Octets> r;
        const char* prefix;
    } cases[] = {
        {send_and_wait(sock, v6, 12, kReadDevice100, seconds(1)), "Write failed: Send: "},
        {bacnet::send_alarm_request(sock, v6, 3, {}), "Write failed: Alarm send: "},
        {bacnet::send_trend_request(sock, v6, 12, {}), "Write failed: TrendLog send: "},
        {bacnet::read_schedule_property(sock, v6, 1, 123), "Write failed: Schedule send ReadProperty: "},
    };
    for (auto& c : cases) {
        ASSERT_FALSE(c.r.ok());
        EXPECT_EQ(bacnet::bacnet_error_text(c.r.error()).rfind(c.prefix, 0), 0u) << bacnet::bacnet_error_text(c.r.error());
    }
}

// Every engine ends at once on the target's Error, Reject or Abort for its
// request, with the refusal named from the standard's enumerations.
TEST(ConfirmedRequest, EveryEngineEndsOnARefusalAtOnce) {
    using Engine = std::function<bacnet::BResult<bacnet::Octets>(bacnet::net::UdpSocket&, const SocketAddress&)>;
    const std::vector<std::pair<const char*, Engine>> engines = {
        {"client", [](auto& s, auto& to) { return send_and_wait(s, to, 12, kReadDevice100, seconds(6)); }},
        {"complex ack only", [](auto& s, auto& to) { return send_for_complex_ack(s, to, 14, kReadDevice100); }},
        {"alarm", [](auto& s, auto& to) { return bacnet::send_alarm_request(s, to, 3, {}); }},
        {"trend", [](auto& s, auto& to) { return bacnet::send_trend_request(s, to, 12, kReadDevice100); }},
        {"schedule", [](auto& s, auto& to) { return bacnet::read_schedule_property(s, to, 5, 123); }},
    };
    struct Refusal {
        // The invoke id at [1] written by the device, and an Error's service
        // choice at [2]: the request's.
        std::vector<uint8_t> apdu;
        const char* text;
    };
    const std::vector<Refusal> refusals = {
        {hex("50 00 00 91 02 91 28"), "Protocol error: BACnet error: property, write-access-denied"},
        {hex("60 00 09"), "Protocol error: BACnet reject: unrecognized-service"},
        {hex("71 00 04"), "Protocol error: BACnet abort: segmentation-not-supported"},
    };
    for (const auto& [name, engine] : engines) {
        for (const auto& refusal : refusals) {
            SCOPED_TRACE(std::string(name) + ": " + refusal.text);
            ScriptedPeer peer([&](std::span<const uint8_t> req) {
                auto apdu = refusal.apdu;
                apdu[1] = req.size() > 8 ? req[8] : 0;
                if (apdu[0] == 0x50) apdu[2] = req.size() > 9 ? req[9] : 0;
                return std::vector<Reply>{{testsupport::bip(apdu)}};
            });
            auto sock = client_socket();
            auto t0 = steady_clock::now();
            auto r = engine(sock, peer.address());
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(bacnet::bacnet_error_text(r.error()), refusal.text);
            EXPECT_LT(steady_clock::now() - t0, seconds(3));  // at once, not at the 6 s deadline
        }
    }
}

// What ends a request: only an answer from the target that carries its id
// and, for the acknowledgements and the Error, its service (ReadProperty,
// 12). Every other datagram is a stray, dropped while the request waits on
// for its own answer ("0C 01" here, sent last).
TEST(ConfirmedRequest, OnlyItsOwnAnswerEndsARequest) {
    struct Case {
        const char* what;
        std::vector<uint8_t> apdu;  // the invoke id is written into octet 1
        bool from_other_port;
    };
    const Case strays[] = {
        {"a Complex-ACK of ReadPropertyMultiple", hex("30 00 0E 0C 02"), false},
        {"an Error of ReadPropertyMultiple", hex("50 00 0E 91 01 91 1F"), false},
        {"a Simple-ACK of WriteProperty", hex("20 00 0F"), false},
        {"a segment of a ReadPropertyMultiple answer", hex("3C 00 00 04 0E 0C 03"), false},
        {"the right answer from another port", hex("30 00 0C 0C 04"), true},
        {"an Abort from a client", hex("70 00 04"), false},
        {"a Segment-ACK", hex("41 00 00 01"), false},
    };
    for (const auto& stray : strays) {
        SCOPED_TRACE(stray.what);
        ScriptedPeer peer([&](std::span<const uint8_t> req) {
            auto apdu = stray.apdu;
            apdu[1] = req[8];
            return std::vector<Reply>{{testsupport::bip(apdu), stray.from_other_port},
                                      {testsupport::bip({0x30, req[8], 0x0C, 0x0C, 0x01}), false, milliseconds(50)}};
        });
        auto sock = client_socket();
        auto r = send_and_wait(sock, peer.address(), 12, kReadDevice100, seconds(2));
        ASSERT_TRUE(r.ok()) << bacnet::bacnet_error_text(r.error());
        EXPECT_EQ(*r, hex("0C 01"));
    }
    // A Reject or a server's Abort names no service: the id and the sender
    // make it the request's refusal.
    for (const auto& refusal : {hex("60 00 09"), hex("71 00 04")}) {
        ScriptedPeer peer([&](std::span<const uint8_t> req) {
            auto apdu = refusal;
            apdu[1] = req[8];
            return std::vector<Reply>{{testsupport::bip(apdu)}};
        });
        auto sock = client_socket();
        auto r = send_and_wait(sock, peer.address(), 12, kReadDevice100, seconds(2));
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.error().refusal.has_value()) << bacnet::bacnet_error_text(r.error());
    }
}

// A copy of the first answer arrives late, after 256 more requests have gone
// out on the socket, while the 257th waits: every id is pending or in its
// quarantine then, so no request is waiting under its id (and a request
// sent later drops what waited on the socket before it). Each of the 258
// requests (object instance k % 200 + 1) takes its own answer, which names
// its instance; the 257th goes out with id 0 once its quarantine is over.
TEST(ConfirmedRequest, ALateCopyOfAnOldAnswerMeetsNoRequestWithItsId) {
    auto answer_to = [](uint8_t id, uint8_t instance) {
        return testsupport::bip({0x30, id, 0x0C, 0x0C, 0x00, 0x00, 0x00, instance});
    };
    ScriptedPeer peer([&](std::span<const uint8_t> req) {
        // The instance's low octet is octet 14 of the request (0C 00 00 00 kk 19 55).
        return std::vector<Reply>{{answer_to(req[8], req.size() > 14 ? req[14] : 0)}};
    });
    std::thread late([&] {
        if (!peer.wait_for_requests(256, seconds(20))) return;
        std::this_thread::sleep_for(milliseconds(200));
        peer.send(answer_to(0, 1), peer.senders().front());
    });
    auto sock = client_socket();
    const auto t0 = steady_clock::now();
    for (int k = 0; k < 258; ++k) {
        auto asked = hex("0C 00 00 00 00 19 55");
        const auto instance = uint8_t(k % 200 + 1);
        asked[4] = instance;
        auto r = send_and_wait(sock, peer.address(), 12, asked, seconds(2));
        ASSERT_TRUE(r.ok()) << k << ": " << bacnet::bacnet_error_text(r.error());
        EXPECT_EQ(r->back(), instance) << "request " << k << " took another request's answer";
    }
    late.join();
    EXPECT_GE(steady_clock::now() - t0, bacnet::net::kInvokeIdQuarantine - milliseconds(100));
    std::vector<uint8_t> ids;
    for (const auto& d : peer.received()) ids.push_back(invoke_id_of(d));
    ASSERT_EQ(ids.size(), 258u);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(ids[k], k);
    EXPECT_EQ(ids[256], 0);  // free again after its quarantine
    EXPECT_EQ(ids[257], 1);
}
