// Registration with a scripted BBMD on 127.0.0.1: the message sent, and the
// outcome for each answer the BBMD can give.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "bacnet/discovery/foreign_device.h"
#include "support/hex.h"
#include "support/scripted_peer.h"

namespace bacnet {
namespace {

using namespace std::chrono;
using testsupport::hex;
using testsupport::Reply;
using testsupport::ScriptedPeer;

// One scripted BBMD behaviour: the datagrams it answers a request with, and the outcome
// register_foreign_device must give.
struct Case {
    const char* name;
    std::vector<Reply> replies;  // what the BBMD answers
    const char* want;            // the error text, or "ok"
};

// Collapses success and every error into one string, so the table can give the expected outcome in
// a single column.
std::string outcome(const BResult<void>& r) { return r.ok() ? "ok" : bacnet_error_text(r.error()); }

TEST(RegisterForeignDevice, SendsTheMessageAndReadsTheBbmdsResult) {
    const Case cases[] = {
        {"ACK", {{hex("81 00 00 06 00 00")}}, "ok"},
        {"NAK: Register-Foreign-Device NAK (0x0030)", {{hex("81 00 00 06 00 30")}},
         "Protocol error: BBMD registration: NAK 0x0030"},
        {"NAK with a code of four hex digits", {{hex("81 00 00 06 AB CD")}},
         "Protocol error: BBMD registration: NAK 0xABCD"},
        {"datagrams that are no BVLC-Result are passed over",
         {{hex("81 0A 00 0C 01 20 FF FF 00 FF 10 08")}, {hex("81 00 00 07 00 30 00")}, {hex("81 00 00")},
          {hex("81 00 00 06 00 00")}},
         "ok"},
        {"a BVLC-Result from another port is not the BBMD's",
         {{hex("81 00 00 06 00 30"), true}, {hex("81 00 00 06 00 00"), false, milliseconds(50)}}, "ok"},
        {"an answer late in the wait still counts", {{hex("81 00 00 06 00 00"), false, milliseconds(1500)}}, "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The BBMD hands back this case's replies for each request it gets; the lambda holds c by
        // reference, which lives only for this iteration.
        ScriptedPeer bbmd([&](std::span<const uint8_t>) { return c.replies; });
        // Asks for a time-to-live of 300 s, which the expected request below carries.
        auto r = register_foreign_device("127.0.0.1", bbmd.address().port(), 300);
        EXPECT_EQ(outcome(r), c.want);
        // The peer records requests on its own side, so wait for one before reading what it
        // received.
        ASSERT_TRUE(bbmd.wait_for_requests(1, seconds(1)));
        const auto got = bbmd.received();
        // Exactly one request in every case: replies that are passed over, or an answer late in
        // the wait, never cause a resend.
        ASSERT_EQ(got.size(), 1u);
        // BVLC Register-Foreign-Device, length 6, time-to-live 300 s (01 2C).
        EXPECT_EQ(testsupport::to_hex(got[0]), "81 05 00 06 01 2C");
    }
}

// The time-to-live goes out as two octets, high one first: 65535 is FF FF, 0 is 00 00 and 60 is 00
// 3C.
TEST(RegisterForeignDevice, TimeToLiveIsSentBigEndian) {
    ScriptedPeer bbmd([](std::span<const uint8_t>) { return std::vector<Reply>{{hex("81 00 00 06 00 00")}}; });
    ASSERT_TRUE(register_foreign_device("127.0.0.1", bbmd.address().port(), 65535).ok());
    ASSERT_TRUE(register_foreign_device("127.0.0.1", bbmd.address().port(), 0).ok());
    ASSERT_TRUE(bbmd.wait_for_requests(2, seconds(1)));
    const auto got = bbmd.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(testsupport::to_hex(got[0]), "81 05 00 06 FF FF");
    EXPECT_EQ(testsupport::to_hex(got[1]), "81 05 00 06 00 00");
    // Blanks around the address are dropped.
    ASSERT_TRUE(register_foreign_device(" 127.0.0.1\t", bbmd.address().port(), 60).ok());
    ASSERT_TRUE(bbmd.wait_for_requests(3, seconds(1)));
    EXPECT_EQ(testsupport::to_hex(bbmd.received().at(2)), "81 05 00 06 00 3C");
}

// With a peer that never answers, the call gives up after six seconds; the 6.5 s upper bound
// leaves room for scheduling delay.
TEST(RegisterForeignDevice, SilenceIsATimeoutAfterSixSeconds) {
    ScriptedPeer bbmd([](std::span<const uint8_t>) { return std::vector<Reply>{}; });
    const uint16_t port = bbmd.address().port();
    const auto start = steady_clock::now();
    auto r = register_foreign_device("127.0.0.1", port, 300);
    const auto took = steady_clock::now() - start;
    // The timeout text names the address and port that were asked.
    EXPECT_EQ(outcome(r), "Timeout: BBMD registration: no BVLC-Result from 127.0.0.1:" + std::to_string(port));
    EXPECT_GE(took, milliseconds(6000));
    EXPECT_LT(took, milliseconds(6500));
}

// Only a dotted IPv4 literal is taken: a host name, empty text, three parts, an appended port,
// IPv6, an octet above 255 and a trailing NUL all fail before anything is sent.
TEST(RegisterForeignDevice, AnAddressThatIsNoIpSendsNothing) {
    const std::string addresses[] = {"bbmd.example.com", "", "10.0.0", "10.0.0.1:47808", "::1", "256.0.0.1",
                                     std::string("127.0.0.1\0", 10)};
    ScriptedPeer bbmd([](std::span<const uint8_t>) { return std::vector<Reply>{}; });
    for (const std::string& a : addresses) {
        SCOPED_TRACE(a);
        auto r = register_foreign_device(a, bbmd.address().port(), 300);
        // Every bad form gives the same error text, without saying which part was wrong.
        EXPECT_EQ(outcome(r), "Invalid config: Invalid BBMD addr: invalid socket address syntax");
    }
    // No request within 200 ms shows that none of the rejected addresses reached the peer.
    EXPECT_FALSE(bbmd.wait_for_requests(1, milliseconds(200)));
}

}  // namespace
}  // namespace bacnet
