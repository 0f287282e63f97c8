// The schedule reader against a scripted device on 127.0.0.1: the four reads
// on the wire, the parts they fill, the standard-error line, and the reads
// that fail.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>

#include "bacnet/schedule/schedule.h"
#include "support/hex.h"
#include "support/scripted_peer.h"

using namespace std::chrono;
using testsupport::bip;
using testsupport::hex;
using testsupport::Reply;
using testsupport::ScriptedPeer;

namespace {

const std::string kWeekly =
    "3E 0E B4 08 00 00 00 91 01 B4 11 00 00 00 91 00 0F 0E 0F 0E 0F 0E 0F 0E 0F 0E 0F 0E 0F 3F";
const std::string kDefault = "3E 44 41 AC 00 00 3F";
const std::string kPeriod = "3E A4 7C 01 01 FF A4 7C 0C 1F FF 3F";
const std::string kReferences = "3E 0C 00 00 00 01 19 55 0C 02 00 00 05 3F";

// The property a schedule read asks for (one-octet property identifiers).
int property_of(std::span<const uint8_t> req) { return req.size() >= 17 && req[15] == 0x19 ? req[16] : -1; }

// A Schedule 5 device: the value of each property it answers, and the
// properties it leaves unanswered, refuses, or begins a segmented ACK for
// and never ends.
struct Device {
    std::map<int, std::string> values = {{123, kWeekly}, {174, kDefault}, {32, kPeriod}, {54, kReferences}};
    std::set<int> silent;
    std::set<int> segmented;
    std::set<int> refused;  // answered with Error property/unknown-property
    std::map<int, int> named_as;  // answered naming another property (or, for a negative one, Schedule 6)

    ScriptedPeer::Script script() const {
        return [*this](std::span<const uint8_t> req) {
            const int p = property_of(req);
            if (p < 0 || silent.count(p)) return std::vector<Reply>{};
            // The first of several segments, and no more after it.
            if (segmented.count(p)) return std::vector<Reply>{{bip({0x3C, req[8], 0, 4, 12, 0x0C})}};
            if (refused.count(p)) return std::vector<Reply>{{bip({0x50, req[8], 12, 0x91, 0x02, 0x91, 0x20})}};
            auto it = values.find(p);
            auto apdu = hex("30 00 0C 0C 04 40 00 05 19");
            apdu[1] = req[8];
            const auto other = named_as.find(p);
            if (other != named_as.end() && other->second < 0) apdu[7] = 0x06;
            apdu.push_back(static_cast<uint8_t>(other != named_as.end() && other->second > 0 ? other->second : p));
            if (it != values.end()) {
                auto v = hex(it->second);
                apdu.insert(apdu.end(), v.begin(), v.end());
            }
            return std::vector<Reply>{{bip(apdu)}};
        };
    }
};

const bacnet::ScheduleData kFull{
    5,
    {{"Monday", {{"08:00:00", "1"}, {"17:00:00", "0"}}},
     {"Tuesday", {}},
     {"Wednesday", {}},
     {"Thursday", {}},
     {"Friday", {}},
     {"Saturday", {}},
     {"Sunday", {}}},
    "21.5000",
    "2024-01-01",
    "2024-12-31",
    {"object_0:1.85", "object_8:5"},
};

std::string timeout_text(const ScriptedPeer& peer) {
    return "Timeout: BACnet ReadProperty timeout for schedule at " + peer.address().to_string();
}

// One fetch_schedule from a socket of its own: its result, what it wrote on
// standard error, and how long it took.
struct Fetched {
    bacnet::BResult<bacnet::ScheduleData> result;
    std::string warnings;
    steady_clock::duration took;
};

Fetched fetch(const ScriptedPeer& peer, uint32_t instance = 5) {
    auto sock = testsupport::client_socket();
    testing::internal::CaptureStderr();
    const auto start = steady_clock::now();
    auto r = bacnet::fetch_schedule(sock, peer.address(), instance);
    const auto took = steady_clock::now() - start;
    return {std::move(r), testing::internal::GetCapturedStderr(), took};
}

}  // namespace

TEST(ScheduleFetch, FourReadsInOrderFillEveryPart) {
    ScriptedPeer peer(Device{}.script());
    auto f = fetch(peer);
    EXPECT_EQ(f.warnings, "");
    ASSERT_TRUE(f.result.ok()) << bacnet::bacnet_error_text(f.result.error());
    EXPECT_EQ(*f.result, kFull);
    auto got = peer.received();
    ASSERT_EQ(got.size(), 4u);
    const char* const properties[] = {"7B", "AE", "20", "36"};  // 123, 174, 32, 54
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(testsupport::to_hex_without_invoke_id(got[i]),
                  std::string("81 0A 00 11 01 04 02 65 II 0C 0C 04 40 00 05 19 ") + properties[i]);
        if (i) {
            EXPECT_EQ(uint8_t(got[i][8] - got[i - 1][8]), 1);  // the socket's next id
        }
    }
}

TEST(ScheduleFetch, UnansweredWeeklyScheduleWritesOneLineAndKeepsTheRest) {
    Device device;
    device.silent = {123};
    ScriptedPeer peer(device.script());
    auto f = fetch(peer);
    EXPECT_EQ(f.warnings, "Warning: WeeklySchedule read failed: " + timeout_text(peer) + "\n");
    ASSERT_TRUE(f.result.ok()) << bacnet::bacnet_error_text(f.result.error());
    auto expected = kFull;
    expected.weekly_schedule.clear();
    expected.failed_parts = {{"weekly_schedule", timeout_text(peer)}};
    EXPECT_EQ(*f.result, expected);
    EXPECT_GE(f.took, milliseconds(5950));
    EXPECT_LT(f.took, milliseconds(6800));
}

TEST(ScheduleFetch, RefusedPartsAreEmptyAtOnce) {
    Device device;
    device.refused = {123, 32};
    ScriptedPeer peer(device.script());
    auto f = fetch(peer);
    EXPECT_EQ(f.warnings,
              "Warning: WeeklySchedule read failed: Protocol error: BACnet error: property, unknown-property\n");
    ASSERT_TRUE(f.result.ok()) << bacnet::bacnet_error_text(f.result.error());
    auto expected = kFull;
    expected.weekly_schedule.clear();
    expected.effective_period_start.reset();
    expected.effective_period_end.reset();
    const std::string refusal = "Protocol error: BACnet error: property, unknown-property";
    expected.failed_parts = {{"weekly_schedule", refusal}, {"effective_period", refusal}};
    EXPECT_EQ(*f.result, expected);
    EXPECT_EQ(peer.received().size(), 4u);
    EXPECT_LT(f.took, milliseconds(3000));  // no 6 s wait for either refused part
}

TEST(ScheduleFetch, OtherFailedReadsLeaveTheirPartsEmptyAndNamed) {
    Device device;
    device.segmented = {174, 54};
    ScriptedPeer peer(device.script());
    auto f = fetch(peer);
    EXPECT_EQ(f.warnings, "");
    ASSERT_TRUE(f.result.ok());
    auto expected = kFull;
    expected.schedule_default.reset();
    expected.object_property_references.clear();
    // Segment 0 comes, the rest never does.
    expected.failed_parts = {{"schedule_default", timeout_text(peer)}, {"object_property_references", timeout_text(peer)}};
    EXPECT_EQ(*f.result, expected);
}

// An answer about another property or another schedule is not the part
// asked for: the part fails and says what the device answered instead.
TEST(ScheduleFetch, AnAnswerForSomethingElseFailsItsPart) {
    Device device;
    device.named_as = {{174, 123}, {54, -1}};
    ScriptedPeer peer(device.script());
    auto f = fetch(peer);
    ASSERT_TRUE(f.result.ok());
    auto expected = kFull;
    expected.schedule_default.reset();
    expected.object_property_references.clear();
    expected.failed_parts = {
        {"schedule_default", "Read failed: Answer for schedule 5 weekly-schedule, not schedule 5 schedule-default"},
        {"object_property_references", "Read failed: Answer for schedule 6, not schedule 5"}};
    EXPECT_EQ(*f.result, expected);
}

// Under loss (the device answers a part only now and then), the parts that
// came stand and the others are named; with none answered the read fails.
TEST(ScheduleFetch, UnderLossTheLostPartsAreNamed) {
    struct Case {
        std::set<int> lost;
        std::vector<std::string> failed;
    };
    const Case cases[] = {
        {{123, 32}, {"weekly_schedule", "effective_period"}},
        {{123, 174, 32, 54}, {}},
    };
    for (const auto& c : cases) {
        Device device;
        device.silent = c.lost;
        ScriptedPeer peer(device.script());
        auto f = fetch(peer);
        if (c.lost.size() == 4) {
            ASSERT_FALSE(f.result.ok());
            EXPECT_EQ(bacnet::bacnet_error_text(f.result.error()), timeout_text(peer));
            continue;
        }
        ASSERT_TRUE(f.result.ok());
        std::vector<std::string> failed;
        for (const auto& part : f.result->failed_parts) {
            failed.push_back(part.part);
            EXPECT_EQ(part.reason, timeout_text(peer));
        }
        EXPECT_EQ(failed, c.failed);
    }
}

TEST(ScheduleFetch, AllFourReadsFailingAnswersTheWeeklyScheduleError) {
    Device device;
    device.refused = {123, 174, 32, 54};
    ScriptedPeer peer(device.script());
    auto f = fetch(peer);
    const std::string refusal = "Protocol error: BACnet error: property, unknown-property";
    EXPECT_EQ(f.warnings, "Warning: WeeklySchedule read failed: " + refusal + "\n");
    ASSERT_FALSE(f.result.ok());
    EXPECT_EQ(bacnet::bacnet_error_text(f.result.error()), refusal);
    EXPECT_EQ(peer.received().size(), 4u);
}

// The four reads share one deadline: a silent device fails the fetch in 6 s,
// each read sent three times (the first send and two resends).
TEST(ScheduleFetch, SilentDeviceFailsWithinOneDeadline) {
    ScriptedPeer peer([](std::span<const uint8_t>) { return std::vector<Reply>{}; });
    auto f = fetch(peer);
    EXPECT_EQ(f.warnings, "Warning: WeeklySchedule read failed: " + timeout_text(peer) + "\n");
    ASSERT_FALSE(f.result.ok());
    EXPECT_EQ(bacnet::bacnet_error_text(f.result.error()), timeout_text(peer));
    EXPECT_EQ(peer.received().size(), 12u);
    EXPECT_GE(f.took, milliseconds(5950));
    EXPECT_LT(f.took, milliseconds(6000 + 1500));
}

TEST(ScheduleFetch, SimpleAcksGiveAnEmptySchedule) {
    ScriptedPeer peer([](std::span<const uint8_t> req) {
        return std::vector<Reply>{{bip({0x20, req.size() > 8 ? req[8] : uint8_t(0), 12})}};
    });
    auto f = fetch(peer);
    EXPECT_EQ(f.warnings, "");
    ASSERT_TRUE(f.result.ok());
    EXPECT_EQ(*f.result, (bacnet::ScheduleData{5, {}, std::nullopt, std::nullopt, std::nullopt, {}}));
}

TEST(ScheduleFetch, InstanceOutOfRangeIsRefusedBeforeSending) {
    ScriptedPeer peer(Device{}.script());
    auto f = fetch(peer, 4194304);
    EXPECT_EQ(f.warnings, "");
    ASSERT_FALSE(f.result.ok());
    EXPECT_EQ(bacnet::bacnet_error_text(f.result.error()), "Invalid config: Object instance out of range: 4194304");
    EXPECT_FALSE(peer.wait_for_requests(1, milliseconds(200)));
}
