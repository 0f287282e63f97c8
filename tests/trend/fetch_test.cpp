// The trend readers against a scripted device on 127.0.0.1: what goes on the
// wire, what comes back, and how long a silent device takes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bacnet/trend/trend_log.h"
#include "support/hex.h"
#include "support/scripted_peer.h"

using namespace std::chrono;
using testsupport::bip;
using testsupport::client_socket;
using testsupport::hex;
using testsupport::Reply;
using testsupport::ScriptedPeer;
using testsupport::to_hex_without_invoke_id;

namespace {

// A device answering every confirmed request with a Complex-ACK that carries
// `service_data` (or a Simple-ACK when `simple`).
ScriptedPeer::Script acking(std::vector<uint8_t> service_data, bool simple = false) {
    // The reply copies octets 8 and 9 of the request. In the expected frames below, these follow
    // four BVLC octets, two NPDU octets and two APDU header octets, so they are the invoke id and
    // the service choice. Each answer therefore matches the request it follows.
    return [service_data, simple](std::span<const uint8_t> req) {
        // A datagram too short to hold both octets gets no reply at all, just as the silent script
        // never replies.
        if (req.size() < 10) return std::vector<Reply>{};
        std::vector<uint8_t> apdu;
        if (simple) {
            // 0x20 is the Simple-ACK PDU type. It carries no service data, so `service_data` is
            // ignored here.
            apdu = {0x20, req[8], req[9]};
        } else {
            // 0x30 is the Complex-ACK PDU type. The scripted service data follows it unchanged.
            apdu = {0x30, req[8], req[9]};
            apdu.insert(apdu.end(), service_data.begin(), service_data.end());
        }
        return std::vector<Reply>{{bip(apdu)}};
    };
}

// Used where the reader's timeout is measured.
ScriptedPeer::Script silent() {
    return [](std::span<const uint8_t>) { return std::vector<Reply>{}; };
}

}  // namespace

TEST(TrendFetch, RecordCountOnTheWire) {
    // The scripted ReadProperty answer names Trend Log 1 and property 141. It carries the unsigned
    // 500 (01 F4) between opening and closing tag 3.
    ScriptedPeer peer(acking(hex("0C 05 00 00 01 19 8D 3E 22 01 F4 3F")));
    auto sock = client_socket();
    auto r = bacnet::fetch_trend_log_count(sock, peer.address(), 1);
    ASSERT_TRUE(r.ok()) << bacnet::bacnet_error_text(r.error());
    EXPECT_EQ(*r, 500u);
    // One datagram only: the first request got its answer, so nothing was sent again.
    ASSERT_EQ(peer.received().size(), 1u);
    // ReadProperty (12) of Trend Log 1, record-count (141).
    EXPECT_EQ(to_hex_without_invoke_id(peer.received()[0]), "81 0A 00 11 01 04 02 65 II 0C 0C 05 00 00 01 19 8D");
}

TEST(TrendFetch, ReadRangeOnTheWireAndItsRecord) {
    // The answer holds one log record. The reader must turn it into the timestamp, value text and
    // status that the expected TrendLogData lists.
    ScriptedPeer peer(acking(hex("0C 05 00 00 01 19 83 3A 05 C0 49 01 5E "
                                 "0E A4 7C 03 05 02 B4 07 08 09 00 0F 1E 2C 42 91 00 00 1F 2A 04 80 5F")));
    auto sock = client_socket();
    // Reads Trend Log 1 from position 100 with a count of -60. In the expected frame the range
    // sits between 3E and 3F as 21 64 (100) and 31 C4 (-60 as one signed octet).
    auto r = bacnet::fetch_trend_log(sock, peer.address(), 1, 100, -60);
    ASSERT_TRUE(r.ok()) << bacnet::bacnet_error_text(r.error());
    EXPECT_EQ(*r, (bacnet::TrendLogData{1, {{"2024-03-05T07:08:09", "72.50", "inAlarm"}}, 1}));
    ASSERT_EQ(peer.received().size(), 1u);
    EXPECT_EQ(to_hex_without_invoke_id(peer.received()[0]), "81 0A 00 17 01 04 02 65 II 1A 0C 05 00 00 01 19 83 3E 21 64 31 C4 3F");
}

TEST(TrendFetch, InvokeIdsComeFromTheTrendCounter) {
    // The same ack body answers both requests. Only the invoke ids are compared.
    ScriptedPeer peer(acking(hex("0C 05 00 00 01 19 8D 3E 21 01 3F")));
    auto sock = client_socket();
    ASSERT_TRUE(bacnet::fetch_trend_log_count(sock, peer.address(), 1).ok());
    ASSERT_TRUE(bacnet::fetch_trend_log(sock, peer.address(), 1, 1, 1).ok());
    auto got = peer.received();
    ASSERT_EQ(got.size(), 2u);
    // Both readers take ids from one counter, one after the other. The difference is taken in
    // uint8_t, so a wrap from 255 to 0 still counts as 1.
    EXPECT_EQ(uint8_t(got[1][8] - got[0][8]), 1);
}

TEST(TrendFetch, SimpleAckAnswers) {
    ScriptedPeer peer(acking({}, true));
    auto sock = client_socket();
    // A Simple-ACK carries no value. The count read fails on it, while the log read below accepts
    // it as a log with no records.
    auto count = bacnet::fetch_trend_log_count(sock, peer.address(), 1);
    ASSERT_FALSE(count.ok());
    EXPECT_EQ(bacnet::bacnet_error_text(count.error()), "Read failed: ReadProperty-Ack: empty value for RecordCount");
    auto log = bacnet::fetch_trend_log(sock, peer.address(), 3, 0, 10);
    ASSERT_TRUE(log.ok());
    EXPECT_EQ(*log, (bacnet::TrendLogData{3, {}, 0}));
}

TEST(TrendFetch, InstanceOutOfRangeIsRefusedBeforeSending) {
    ScriptedPeer peer(acking(hex("0C 05 00 00 01 19 8D 3E 21 01 3F")));
    auto sock = client_socket();
    // 4194304 is 2^22, one past the largest object instance, 4194303.
    auto count = bacnet::fetch_trend_log_count(sock, peer.address(), 4194304);
    ASSERT_FALSE(count.ok());
    EXPECT_EQ(bacnet::bacnet_error_text(count.error()), "Invalid config: Object instance out of range: 4194304");
    auto log = bacnet::fetch_trend_log(sock, peer.address(), 0xFFFFFFFF, 0, -60);
    ASSERT_FALSE(log.ok());
    EXPECT_EQ(bacnet::bacnet_error_text(log.error()), "Invalid config: Object instance out of range: 4294967295");
    // Neither refused call sent anything: no request reaches the peer within 200 ms.
    EXPECT_FALSE(peer.wait_for_requests(1, milliseconds(200)));
    // The largest instance goes out; the device's answer for Trend Log 1 is
    // no answer for it.
    auto largest = bacnet::fetch_trend_log_count(sock, peer.address(), 4194303);
    // 4194303 is sent (3F FF FF in the frame below), but the scripted answer still names instance
    // 1. The reader rejects that mismatch.
    ASSERT_FALSE(largest.ok());
    EXPECT_EQ(bacnet::bacnet_error_text(largest.error()), "Read failed: Answer for trend-log 1, not trend-log 4194303");
    ASSERT_EQ(peer.received().size(), 1u);
    EXPECT_EQ(to_hex_without_invoke_id(peer.received()[0]), "81 0A 00 11 01 04 02 65 II 0C 0C 05 3F FF FF 19 8D");
}

TEST(TrendFetch, SilentDeviceTimesOutAfterSixSeconds) {
    // The peer never answers, so the call must give up on its own after about six seconds.
    ScriptedPeer peer(silent());
    auto sock = client_socket();
    const auto start = steady_clock::now();
    auto r = bacnet::fetch_trend_log(sock, peer.address(), 1, 100, -60);
    const auto took = steady_clock::now() - start;
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(bacnet::bacnet_error_text(r.error()),
              "Timeout: BACnet trend log request timeout for " + peer.address().to_string());
    // Measured on the steady clock. The window runs from 50 ms under six seconds to 800 ms over
    // it.
    EXPECT_GE(took, milliseconds(5950));
    EXPECT_LT(took, milliseconds(6800));
}
