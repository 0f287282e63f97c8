// The simulated device's COV notifications, in process: subscriptions made
// through answer_sim_datagram, the notifications report_sim_changes makes at
// the instants the test chooses, with the octets written out and read back
// by tshark.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bacnet/device/request_loop.h"
#include "support/hex.h"
#include "support/sim_device.h"
#include "support/tshark.h"

namespace {

using namespace std::chrono;
using testsupport::bip;
using testsupport::hex;
using testsupport::sim_point;
using testsupport::to_hex;
using Clock = steady_clock;

const bacnet::codec::BipAddress kSubscriber{{127, 0, 0, 1}, 47809};

class SimCov : public ::testing::Test {
public:
    SimCov() {
        device.device_id = 100;
        // analog-input 1 (22.5, no decimals: COV increment 1), binary-value 2
        // and multi-state-value 3, both writable.
        auto mode = sim_point("mode", "multiStateValue", 3, 1, false, std::nullopt, true);
        mode.max = 4;
        device.points = bacnet::build_sim_points({sim_point("temp", "analogInput", 1, 22.5, false, "°C"),
                                                  sim_point("fan", "binaryValue", 2, 0, true, std::nullopt, true),
                                                  mode});
        device.next_invoke_id = [this] { return invoke_ids++; };
    }

    // The APDU of the device's answer to `apdu` from `from`, "" for none.
    std::string send(const std::string& apdu, const bacnet::codec::BipAddress& from = kSubscriber,
                     milliseconds at = 0ms) {
        std::vector<uint8_t> reply;
        if (!bacnet::answer_sim_datagram(device, bip(hex(apdu), 0x04), from, t0 + at, reply)) return "";
        capture.push_back({bip(hex(apdu), 0x04), true});
        capture.push_back({reply, false});
        return to_hex(std::span(reply).subspan(6));
    }
    // The datagrams the device sends of its own accord at `at`, in hex.
    std::vector<std::string> report(milliseconds at) {
        if (bacnet::sim_report_due(device, t0 + at)) bacnet::report_sim_changes(device, t0 + at);
        std::vector<std::string> out;
        for (const auto& o : device.outgoing) {
            EXPECT_EQ(o.to, kSubscriber);
            out.push_back(to_hex(o.datagram));
            capture.push_back({o.datagram, false});
        }
        device.outgoing.clear();
        return out;
    }
    void panel(const char* key, double value) {
        ASSERT_NE(bacnet::set_sim_point_value(device.points, key, value), nullptr);
        device.changes_to_report = true;  // as the device thread does after a command
    }

    bacnet::SimDeviceState device;
    uint8_t invoke_ids = 0x40;
    const Clock::time_point t0 = Clock::time_point(hours(1));
    std::vector<testsupport::CapturedDatagram> capture;
};

// An unconfirmed notification of analog-input 1 for process 7, with the
// seconds left and the present value as a Real.
std::string unconfirmed(const char* seconds_left, const char* real, const char* flags = "00") {
    return std::string("81 0A 00 28 01 00 10 02 09 07 1C 02 00 00 64 2C 00 00 00 01 39 ") + seconds_left +
           " 4E 09 55 2E 44 " + real + " 2F 09 6F 2E 82 04 " + flags + " 2F 4F";
}

TEST_F(SimCov, InitialNotificationThenOneForEachChangeBeyondTheIncrement) {
    // Process 7, analog-input 1, unconfirmed, 60 s: the ACK, then the
    // initial notification.
    EXPECT_EQ(send("00 05 01 05 09 07 1C 00 00 00 01 29 00 39 3C"), "20 01 05");
    EXPECT_EQ(report(0ms), (std::vector<std::string>{unconfirmed("3C", "41 B4 00 00")}));
    EXPECT_EQ(report(0ms), std::vector<std::string>{}) << "nothing new";

    struct Step {
        const char* what;
        double value;
        milliseconds at;
        std::vector<std::string> sent;
    };
    const Step steps[] = {
        {"22.5 to 23.4: less than the increment", 23.4, 1000ms, {}},
        {"to 23.5: the increment from the last told", 23.5, 2000ms, {unconfirmed("3A", "41 BC 00 00")}},
        {"to 22.6: less than the increment from 23.5", 22.6, 3000ms, {}},
        {"to 22.4, 49.5 s left: 50", 22.4, 10500ms, {unconfirmed("32", "41 B3 33 33")}},
        {"to not-a-number", std::nan(""), 11000ms, {unconfirmed("31", "7F C0 00 00")}},
        {"still not-a-number", std::nan(""), 12000ms, {}},
    };
    for (const auto& s : steps) {
        panel("temp", s.value);
        EXPECT_EQ(report(s.at), s.sent) << s.what;
    }
    // A change of its status-flags is told whatever the value did.
    panel("temp", 22.5);
    EXPECT_EQ(report(13000ms).size(), 1u);
    EXPECT_EQ(send("00 05 02 0F 0C 00 00 00 01 19 51 3E 11 3F", kSubscriber, 14000ms), "20 02 0F");
    EXPECT_EQ(report(14000ms), (std::vector<std::string>{unconfirmed("2E", "41 B4 00 00", "10")}));
}

TEST_F(SimCov, BinaryAndMultiStatePointsTellEveryChange) {
    EXPECT_EQ(send("00 05 01 05 09 08 1C 01 40 00 02 29 00 39 00"), "20 01 05");
    EXPECT_EQ(send("00 05 02 05 09 09 1C 04 C0 00 03 29 00 39 00"), "20 02 05");
    const std::string fan = "81 0A 00 25 01 00 10 02 09 08 1C 02 00 00 64 2C 01 40 00 02 39 00 4E 09 55 2E 91 ";
    const std::string mode = "81 0A 00 25 01 00 10 02 09 09 1C 02 00 00 64 2C 04 C0 00 03 39 00 4E 09 55 2E 21 ";
    const std::string flags = " 2F 09 6F 2E 82 04 00 2F 4F";
    EXPECT_EQ(report(0ms), (std::vector<std::string>{fan + "00" + flags, mode + "01" + flags}));
    // Written from the network, the binary value becomes active; the
    // multi-state value goes to state 2 and back by the panel.
    EXPECT_EQ(send("00 05 03 0F 0C 01 40 00 02 19 55 3E 91 01 3F"), "20 03 0F");
    EXPECT_EQ(report(100ms), (std::vector<std::string>{fan + "01" + flags}));
    panel("mode", 2);
    EXPECT_EQ(report(200ms), (std::vector<std::string>{mode + "02" + flags}));
    panel("mode", 2.2);  // still state 2
    EXPECT_EQ(report(300ms), std::vector<std::string>{});
    panel("mode", 1);
    EXPECT_EQ(report(400ms), (std::vector<std::string>{mode + "01" + flags}));
    // A panel change that leaves the value as it was tells nothing.
    panel("fan", 1);
    EXPECT_EQ(report(500ms), std::vector<std::string>{});
}

// A confirmed notification: NPDU expecting a reply, invoke id from the
// socket's counter; sent again unchanged after each APDU timeout, three
// times, and then the subscriber is dropped.
TEST_F(SimCov, ConfirmedNotificationsAreRetriedThenTheSubscriberIsDropped) {
    EXPECT_EQ(send("00 05 01 05 09 07 1C 00 00 00 01 29 01 39 00"), "20 01 05");
    const std::string first =
        "81 0A 00 2A 01 04 00 03 40 01 09 07 1C 02 00 00 64 2C 00 00 00 01 39 00 4E 09 55 2E 44 41 B4 00 00 2F 09 6F "
        "2E 82 04 00 2F 4F";
    EXPECT_EQ(report(0ms), std::vector<std::string>{first});
    ASSERT_TRUE(device.next_resend.has_value());
    EXPECT_EQ(*device.next_resend, t0 + 3000ms);
    struct Step {
        milliseconds at;
        size_t resent;
    };
    for (const auto& s : {Step{2999ms, 0}, Step{3000ms, 1}, Step{5999ms, 0}, Step{6000ms, 1}, Step{9000ms, 1},
                          Step{11999ms, 0}}) {
        const auto sent = report(s.at);
        ASSERT_EQ(sent.size(), s.resent) << s.at.count();
        if (s.resent) {
            EXPECT_EQ(sent[0], first) << "the same invoke id at " << s.at.count();
        }
    }
    // A change meanwhile waits for the answer, which never comes.
    panel("temp", 30);
    EXPECT_EQ(report(11999ms), std::vector<std::string>{});
    EXPECT_EQ(device.subscriptions.size(), 1u);
    EXPECT_EQ(report(12000ms), std::vector<std::string>{});
    EXPECT_TRUE(device.subscriptions.empty());
    EXPECT_FALSE(device.next_resend.has_value());
    panel("temp", 40);
    EXPECT_EQ(report(13000ms), std::vector<std::string>{});
}

// Any answer settles a confirmed notification: a Simple-ACK, an Error, a
// Reject or an Abort with its invoke id from its subscriber. A change seen
// while one was in flight is told once it is settled.
TEST_F(SimCov, AnswersSettleConfirmedNotifications) {
    struct Case {
        const char* what;
        const char* answer;  // "II" for the notification's invoke id
        bool settles;
    };
    const Case cases[] = {
        {"Simple-ACK", "20 II 01", true},
        {"Error", "50 II 01 91 05 91 00", true},
        {"Reject", "60 II 09", true},
        {"Abort", "70 II 04", true},
        {"Simple-ACK of another service", "20 II 0F", false},
        {"Simple-ACK with another invoke id", "20 7F 01", false},
    };
    for (const auto& c : cases) {
        device.subscriptions.clear();
        EXPECT_EQ(send("00 05 01 05 09 07 1C 00 00 00 01 29 01 39 00"), "20 01 05");
        const auto initial = report(0ms);
        ASSERT_EQ(initial.size(), 1u);
        const std::string id = initial[0].substr(24, 2);
        panel("temp", 30);
        EXPECT_EQ(report(100ms), std::vector<std::string>{}) << c.what << ": waits for the answer";
        std::string answer = c.answer;
        if (const auto at = answer.find("II"); at != std::string::npos) answer.replace(at, 2, id);
        EXPECT_EQ(send(answer, kSubscriber, 200ms), "") << c.what;
        const auto after = report(200ms);
        if (c.settles) {
            ASSERT_EQ(after.size(), 1u) << c.what;
            EXPECT_NE(after[0].substr(24, 2), id) << c.what;
            EXPECT_NE(after[0].find("2E 44 41 F0 00 00 2F"), std::string::npos) << c.what << ": " << after[0];
        } else {
            EXPECT_EQ(after, std::vector<std::string>{}) << c.what;
            EXPECT_EQ(report(3000ms), std::vector<std::string>{initial}) << c.what << ": sent again";
        }
        panel("temp", 22.5);
    }
    // The same answer from another address settles nothing.
    device.subscriptions.clear();
    EXPECT_EQ(send("00 05 01 05 09 07 1C 00 00 00 01 29 01 39 00"), "20 01 05");
    const auto initial = report(0ms);
    ASSERT_EQ(initial.size(), 1u);
    EXPECT_EQ(send("20 " + initial[0].substr(24, 2) + " 01", {{127, 0, 0, 9}, 47809}, 100ms), "");
    EXPECT_EQ(report(3000ms), initial);
}

// Two confirmed notifications in flight to one subscriber never share an
// invoke id, whatever the counter gives.
TEST_F(SimCov, InvokeIdsInFlightToOneSubscriberDiffer) {
    device.next_invoke_id = [n = 0]() mutable { return uint8_t(n++ < 3 ? 5 : 6); };
    EXPECT_EQ(send("00 05 01 05 09 07 1C 00 00 00 01 29 01 39 00"), "20 01 05");
    EXPECT_EQ(send("00 05 02 05 09 08 1C 00 00 00 01 29 01 39 00"), "20 02 05");
    const auto sent = report(0ms);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].substr(24, 2), "05");
    EXPECT_EQ(sent[1].substr(24, 2), "06");
}

TEST_F(SimCov, LifetimeCancellationAndRenewal) {
    // 5 s: the time left counts down, and at its end the subscription goes.
    EXPECT_EQ(send("00 05 01 05 09 07 1C 00 00 00 01 29 00 39 05"), "20 01 05");
    EXPECT_EQ(report(0ms), (std::vector<std::string>{unconfirmed("05", "41 B4 00 00")}));
    panel("temp", 30);
    EXPECT_EQ(report(2000ms), (std::vector<std::string>{unconfirmed("03", "41 F0 00 00")}));
    panel("temp", 40);
    EXPECT_EQ(report(5000ms), std::vector<std::string>{});
    EXPECT_TRUE(device.subscriptions.empty());

    // Renewed before its end: the initial notification again, with the whole
    // lifetime.
    EXPECT_EQ(send("00 05 02 05 09 07 1C 00 00 00 01 29 00 39 3C", kSubscriber, 6000ms), "20 02 05");
    EXPECT_EQ(report(6000ms), (std::vector<std::string>{unconfirmed("3C", "42 20 00 00")}));
    EXPECT_EQ(send("00 05 03 05 09 07 1C 00 00 00 01 29 00 39 3C", kSubscriber, 30000ms), "20 03 05");
    EXPECT_EQ(report(30000ms), (std::vector<std::string>{unconfirmed("3C", "42 20 00 00")}));
    EXPECT_EQ(report(65000ms), std::vector<std::string>{});
    EXPECT_EQ(device.subscriptions.size(), 1u) << "renewed at 30 s, it ends at 90 s";

    // Cancelled: nothing more.
    EXPECT_EQ(send("00 05 04 05 09 07 1C 00 00 00 01", kSubscriber, 70000ms), "20 04 05");
    panel("temp", 10);
    EXPECT_EQ(report(70000ms), std::vector<std::string>{});
}

// Each subscriber hears of its own subscription; one behind a router is
// reached through it.
TEST_F(SimCov, EverySubscriberIsTold) {
    EXPECT_EQ(send("00 05 01 05 09 07 1C 00 00 00 01 29 00 39 00"), "20 01 05");
    std::vector<uint8_t> reply;
    // From network 7, MAC 2A, through the router at 127.0.0.1:47809.
    ASSERT_TRUE(bacnet::answer_sim_datagram(
        device, hex("81 0A 00 19 01 0C 00 07 01 2A 00 05 02 05 09 08 1C 00 00 00 01 29 01 39 00"), kSubscriber, t0,
        reply));
    EXPECT_EQ(to_hex(reply), "81 0A 00 0E 01 20 00 07 01 2A FF 20 02 05");
    const auto sent = report(0ms);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], unconfirmed("00", "41 B4 00 00"));
    EXPECT_EQ(sent[1].substr(0, 44), "81 0A 00 2F 01 24 00 07 01 2A FF 00 03 40 01");
    // An answer from it settles its notification.
    ASSERT_FALSE(bacnet::answer_sim_datagram(device, hex("81 0A 00 0D 01 08 00 07 01 2A 20 40 01"), kSubscriber, t0,
                                             reply));
    EXPECT_FALSE(device.next_resend.has_value());
}

// tshark reads every notification above as the COV notification it is.
TEST_F(SimCov, TsharkReadsTheNotifications) {
    if (!testsupport::have_tshark()) GTEST_SKIP() << "tshark is not installed";
    EXPECT_EQ(send("00 05 01 05 09 07 1C 00 00 00 01 29 00 39 3C"), "20 01 05");
    EXPECT_EQ(send("00 05 02 05 09 08 1C 01 40 00 02 29 01 39 00"), "20 02 05");
    report(0ms);
    panel("temp", 30);
    report(1000ms);  // only the analog point's: the binary one waits for its answer
    report(3000ms);  // the binary point's again
    const auto dir = testsupport::capture_dir("qv-sim-cov");
    ASSERT_FALSE(dir.empty());
    const auto pcap = dir / "cov.pcap";
    testsupport::write_capture(pcap, capture);
    EXPECT_EQ(testsupport::run_tshark(pcap, testsupport::kFlaggedFrames), "");
    const std::string fields = testsupport::run_tshark(
        pcap, "-Y 'udp.srcport == 47808 && bacapp.type <= 1' -T fields -E separator=';' -e bacapp.type "
              "-e bacapp.confirmed_service -e bacapp.unconfirmed_service -e bacapp.processId -e bacnet.control_expect "
              "-e bacapp.property_identifier -e bacapp.present_value.real -e bacapp.present_value.enum_index");
    EXPECT_EQ(fields,
              "1;;2;7;0;85,111;22.5;\n"
              "0;1;;8;1;85,111;;0\n"
              "1;;2;7;0;85,111;30;\n"
              "0;1;;8;1;85,111;;0\n")
        << fields;
    std::filesystem::remove_all(dir);
}

}  // namespace
