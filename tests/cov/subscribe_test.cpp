// The SubscribeCOV datagrams the listener sends, octet by octet.
#include <gtest/gtest.h>

#include "bacnet/cov/cov.h"
#include "support/hex.h"

namespace {

using testsupport::hex;
using testsupport::to_hex;

// Renders a build result as spaced hex, or as "error: " followed by the error's text, so one
// EXPECT_EQ checks either the octets or the refusal.
std::string built(const bacnet::BResult<bacnet::Octets>& r) {
    if (!r.ok()) return "error: " + bacnet::bacnet_error_text(r.error());
    return to_hex(*r);
}

// The listener's socket gives the ids: a subscription and a cancellation
// carry the one they are given, a lifetime of 0 is left out.
TEST(SubscribeCov, BuildsCarryTheGivenInvokeId) {
    // Invoke id 10 appears as 0A after 02 05, and a lifetime of 3600 as 3A 0E 10. With lifetime 0,
    // the next case ends at 29 01, and a cancellation ends right after the object identifier.
    EXPECT_EQ(built(bacnet::build_cov_subscribe(10, 1, "analogInput", 1, false, 3600)),
              "81 0A 00 16 01 04 02 05 0A 05 09 01 1C 00 00 00 01 29 00 3A 0E 10");
    EXPECT_EQ(built(bacnet::build_cov_subscribe(255, 1, "analogInput", 1, true, 0)),
              "81 0A 00 13 01 04 02 05 FF 05 09 01 1C 00 00 00 01 29 01");
    EXPECT_EQ(built(bacnet::build_cov_cancel(50, 1, "analogInput", 1)),
              "81 0A 00 11 01 04 02 05 32 05 09 01 1C 00 00 00 01");
    // Refused: an unknown type name, and instance 4194304, one past the largest 22-bit instance,
    // 4194303.
    EXPECT_FALSE(bacnet::build_cov_subscribe(11, 1, "bogus", 1, false, 0).ok());
    EXPECT_FALSE(bacnet::build_cov_subscribe(12, 1, "analogInput", 4194304, false, 0).ok());
}

TEST(SubscribeCov, ServiceDataOfSubscriptionsAndCancellations) {
    struct Case {
        const char* name;
        uint32_t spid;
        const char* type;
        uint32_t instance;
        // An empty optional leaves its field out; with both empty, the datagram is a cancellation.
        std::optional<bool> confirmed;
        std::optional<uint32_t> lifetime;
        const char* datagram;  // with invoke id 7
    };
    // The subscriber takes the fewest octets that hold it, so 300 becomes 0A 01 2C, and the BVLC
    // length in octets 2 and 3 grows to match. AI is accepted as a name and encodes as analogInput
    // does.
    const Case cases[] = {
        {"not confirmed, no lifetime", 1, "analogInput", 1, false, std::nullopt,
         "81 0A 00 13 01 04 02 05 07 05 09 01 1C 00 00 00 01 29 00"},
        {"confirmed", 1, "analogInput", 1, true, 60, "81 0A 00 15 01 04 02 05 07 05 09 01 1C 00 00 00 01 29 01 39 3C"},
        {"cancellation", 1, "analogInput", 1, std::nullopt, std::nullopt,
         "81 0A 00 11 01 04 02 05 07 05 09 01 1C 00 00 00 01"},
        {"subscriber 0", 0, "analogInput", 1, std::nullopt, std::nullopt,
         "81 0A 00 11 01 04 02 05 07 05 09 00 1C 00 00 00 01"},
        {"subscriber 300", 300, "analogInput", 1, std::nullopt, std::nullopt,
         "81 0A 00 12 01 04 02 05 07 05 0A 01 2C 1C 00 00 00 01"},
        {"subscriber of four octets", 0x01020304, "analogInput", 1, std::nullopt, std::nullopt,
         "81 0A 00 14 01 04 02 05 07 05 0C 01 02 03 04 1C 00 00 00 01"},
        {"short name", 1, "AI", 1, false, std::nullopt, "81 0A 00 13 01 04 02 05 07 05 09 01 1C 00 00 00 01 29 00"},
        {"highest instance of a binary value", 2, "binaryValue", 4194303, false, 65536,
         "81 0A 00 17 01 04 02 05 07 05 09 02 1C 01 7F FF FF 29 00 3B 01 00 00"},
        {"lifetime of four octets", 2, "multiStateValue", 5, false, 0xFFFFFFFF,
         "81 0A 00 18 01 04 02 05 07 05 09 02 1C 04 C0 00 05 29 00 3C FF FF FF FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected text goes through hex and back so its spacing matches to_hex.
        EXPECT_EQ(built(bacnet::encode_subscribe_cov(7, c.spid, c.type, c.instance, c.confirmed, c.lifetime)),
                  to_hex(hex(c.datagram)));
    }
}

TEST(SubscribeCov, RefusesWhatCannotBeSent) {
    // The unknown name is quoted after a fixed prefix, even when it is empty.
    EXPECT_EQ(built(bacnet::encode_subscribe_cov(7, 1, "Command", 1, false, 0)),
              "error: Invalid config: Unknown object type: Command");
    EXPECT_EQ(built(bacnet::encode_subscribe_cov(7, 1, "", 1, false, 0)), "error: Invalid config: Unknown object type: ");
    // A long name is quoted by its first 64 octets.
    EXPECT_EQ(built(bacnet::encode_subscribe_cov(7, 1, std::string(1000, 'x'), 1, false, 0)),
              "error: Invalid config: Unknown object type: " + std::string(64, 'x') + "\u2026");
    // Both the encoder and build_cov_cancel check the instance, and the text quotes it in full, up
    // to the largest 32-bit value.
    EXPECT_EQ(built(bacnet::encode_subscribe_cov(7, 1, "analogInput", 4194304, false, 0)),
              "error: Invalid config: Object instance out of range: 4194304");
    EXPECT_EQ(built(bacnet::build_cov_cancel(7, 1, "analogInput", 4294967295u)),
              "error: Invalid config: Object instance out of range: 4294967295");
}

TEST(SubscribeCov, AckOfAConfirmedNotification) {
    // The acknowledgement is a Simple-ACK (20) carrying the notification's invoke id 2A and
    // service 01.
    EXPECT_EQ(to_hex(bacnet::cov_notification_ack(0x2A)), "81 0A 00 09 01 00 20 2A 01");
}

}  // namespace
