// The alarm and COV frames as they go on the wire, read back by an
// independent decoder: tshark's BACnet dissector must show the expected
// fields and find nothing malformed and no warning.
#include <gtest/gtest.h>

#include <chrono>

#include "bacnet/alarm/alarm.h"
#include "bacnet/cov/cov.h"
#include "support/hex.h"
#include "support/scripted_peer.h"
#include "support/tshark.h"

namespace {

using namespace std::chrono;
using testsupport::hex;
using testsupport::Reply;
using testsupport::ScriptedPeer;

// One frame to check: a label for failure traces, the octets written into the capture as one UDP
// payload, and the texts that must appear somewhere in tshark's detail view of that frame.
struct Frame {
    const char* name;
    std::vector<uint8_t> datagram;
    std::vector<std::string> lines;  // texts of the dissector's detail view
};

// The datagram each operation sends, as a device on 127.0.0.1 receives it.
template <class Operation>
std::vector<uint8_t> sent_by(Operation operation) {
    // The peer answers every request with a reply built from octets 8 and 9 of the request, read
    // as the invoke ID and the service choice. The operation therefore gets an answer to its own
    // request and returns instead of waiting out its timeout.
    ScriptedPeer peer([](std::span<const uint8_t> req) {
        // Both octets are read only when the request has at least 10 octets. A shorter request
        // gets zeros in the reply rather than an out-of-range read.
        const uint8_t id = req.size() > 9 ? req[8] : 0, choice = req.size() > 9 ? req[9] : 0;
        return std::vector<Reply>{{testsupport::bip({0x20, id, choice})}};
    });
    auto socket = testsupport::client_socket();
    // The operation's own result is thrown away by every lambda passed in. Only the datagram the
    // peer received is checked.
    operation(socket, peer.address());
    auto got = peer.received();
    // Each operation must send exactly one datagram. If none arrived, an empty datagram is
    // returned so that tshark's check fails on it, rather than indexing an empty vector.
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? std::vector<uint8_t>{} : got[0];
}

// Unwraps a builder's result. A failed build records a test failure and still yields one, empty,
// entry, so frame i keeps lining up with tshark's frame i.
std::vector<uint8_t> must(bacnet::BResult<bacnet::Octets> r) {
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : bacnet::Octets{};
}

// The order of this list is the order of the capture, and the test pairs each frame with tshark's
// output by that index.
std::vector<Frame> frames() {
    using bacnet::net::SocketAddress;
    using bacnet::net::UdpSocket;
    // A clock that always returns the same instant, so the acknowledgement's time stamp decodes to
    // the same date and time on every run.
    const auto leap_day = [] { return system_clock::time_point{seconds{951827696}}; };
    std::vector<Frame> f;
    f.push_back({"GetAlarmSummary",
                 sent_by([](UdpSocket& s, const SocketAddress& a) { (void)bacnet::fetch_alarm_summary(s, a); }),
                 {"APDU Type: Confirmed-REQ (0)", "Service Choice: getAlarmSummary (3)",
                  "Size of Maximum ADPU accepted: Up to 1476 octets"}});
    f.push_back({"GetEventInformation",
                 sent_by([](UdpSocket& s, const SocketAddress& a) {
                     (void)bacnet::fetch_event_information(s, a);
                 }),
                 {"Service Choice: getEventInformation (29)"}});
    // The object passed as ObjectId{2, 17} must come out as analog-value 17 in the dissector's
    // view.
    f.push_back({"GetEventInformation after an object",
                 sent_by([](UdpSocket& s, const SocketAddress& a) {
                     (void)bacnet::fetch_event_information(s, a, bacnet::codec::ObjectId{2, 17});
                 }),
                 {"Service Choice: getEventInformation (29)", "ObjectIdentifier: analog-value, 17"}});
    f.push_back({"AcknowledgeAlarm",
                 sent_by([&](UdpSocket& s, const SocketAddress& a) {
                     (void)bacnet::acknowledge_alarm(s, a, "analogInput", 3, 2, "checked by J\xC3\xBCrgen",
                                                     std::nullopt, leap_day);
                 }),
                 {"Service Choice: acknowledgeAlarm (0)", "ObjectIdentifier: analog-input, 3",
                  "event State Acknowledged:  offnormal (2)", "Date: February 29, 2000, (Day of Week = Tuesday)",
                  "Time: 12:34:56.0 P.M. = 12:34:56.0", "acknowledgement Source: UTF-8 'checked by J\xC3\xBCrgen'"}});
    // The acknowledgement's source line is checked only by its start, so it matches however many x
    // octets follow.
    f.push_back({"AcknowledgeAlarm with a long text and a large state",
                 sent_by([&](UdpSocket& s, const SocketAddress& a) {
                     (void)bacnet::acknowledge_alarm(s, a, "Custom(ObjectTypeValue { value: 300 })", 4194303, 70000,
                                                     std::string(300, 'x'), 7, leap_day);
                 }),
                 {"Service Choice: acknowledgeAlarm (0)", "Instance Number: 4194303",
                  // The text is cut to 252 octets: 253 with the character set.
                  "Context Tag: 4, Length/Value/Type: 253", "acknowledgement Source: UTF-8 'xxxxxxxx"}});
    f.push_back({"SubscribeCOV",
                 must(bacnet::build_cov_subscribe(10, 1, "analogInput", 1, false, 3600)),
                 {"Service Choice: subscribeCOV (5)", "subscriber Process Id: (Unsigned) 1",
                  "ObjectIdentifier: analog-input, 1", "issue Confirmed Notifications: FALSE",
                  "life time (hh.mm.ss): 1.00.00"}});
    // A lifetime of 0 is expected to produce no lifetime line, so none is listed for this frame.
    f.push_back({"SubscribeCOV confirmed without a lifetime",
                 must(bacnet::build_cov_subscribe(11, 300, "binaryValue", 4194303, true, 0)),
                 {"subscriber Process Id: (Unsigned) 300", "ObjectIdentifier: binary-value, 4194303",
                  "issue Confirmed Notifications: TRUE"}});
    f.push_back({"SubscribeCOV cancellation",
                 must(bacnet::build_cov_cancel(50, 2, "multiStateValue", 5)),
                 {"Service Choice: subscribeCOV (5)", "subscriber Process Id: (Unsigned) 2",
                  "ObjectIdentifier: multi-state-value, 5"}});
    // The acknowledgement octets come straight from the builder, with no scripted peer involved.
    f.push_back({"Simple-ACK of a confirmed notification",
                 bacnet::cov_notification_ack(42),
                 {"APDU Type: Simple-ACK (2)", "Invoke ID: 42", "Service Choice: confirmedCOVNotification (1)"}});
    return f;
}

TEST(AlarmAndCovFrames, TsharkDecodesThemCleanly) {
    // Without tshark there is nothing to decode the frames with, so the test is skipped rather
    // than failed.
    if (!testsupport::have_tshark()) GTEST_SKIP() << "tshark is not installed";
    const auto all = frames();
    // Every frame as a client on port 50000 sends it to the device.
    std::vector<testsupport::CapturedDatagram> capture;
    for (const auto& f : all) capture.push_back({f.datagram, true});
    const auto dir = testsupport::capture_dir("quarvel-alarm-tshark");
    ASSERT_FALSE(dir.empty());
    const auto file = dir / "frames.pcap";
    testsupport::write_capture(file, capture, 50000);
    // The verbose run is split into one detail text per frame. The counts must match before
    // per_frame[i] is indexed below.
    const auto per_frame = testsupport::frame_details(testsupport::run_tshark(file, "-V"));
    ASSERT_EQ(per_frame.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        // A substring check: each expected text may sit anywhere in that frame's detail view. The
        // frame's name in the trace tells which frame lacked it.
        for (const auto& line : all[i].lines) EXPECT_NE(per_frame[i].find(line), std::string::npos) << line;
    }
    // A second tshark run lists only the frames it flags. Any output at all fails the test, and
    // that output is shown in the failure message.
    EXPECT_EQ(testsupport::run_tshark(file, testsupport::kFlaggedFrames), "") << "tshark flags some frames";
    // Reached only when no ASSERT above has returned early.
    std::filesystem::remove_all(dir);
}

}  // namespace
