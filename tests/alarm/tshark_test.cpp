// The alarm and COV frames as they go on the wire, read back by an
// independent decoder: tshark's BACnet dissector must show the expected
// fields and find nothing malformed and no warning.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bacnet/alarm/alarm.h"
#include "bacnet/cov/cov.h"
#include "support/hex.h"
#include "support/scripted_peer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testsupport::hex;
using testsupport::Reply;
using testsupport::ScriptedPeer;

struct Frame {
    const char* name;
    std::vector<uint8_t> datagram;
    std::vector<std::string> lines;  // texts of the dissector's detail view
};

// The datagram each operation sends, as a device on 127.0.0.1 receives it.
template <class Operation>
std::vector<uint8_t> sent_by(Operation operation) {
    ScriptedPeer peer([](std::span<const uint8_t> req) {
        const uint8_t id = req.size() > 9 ? req[8] : 0, choice = req.size() > 9 ? req[9] : 0;
        return std::vector<Reply>{{testsupport::bip({0x20, id, choice})}};
    });
    auto socket = bacnet::net::UdpSocket::bind_any(0).value();
    operation(socket, peer.address());
    auto got = peer.received();
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? std::vector<uint8_t>{} : got[0];
}

std::vector<uint8_t> must(bacnet::BResult<bacnet::Octets> r) {
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : bacnet::Octets{};
}

std::vector<Frame> frames() {
    using bacnet::net::SocketAddress;
    using bacnet::net::UdpSocket;
    const auto leap_day = [] { return system_clock::time_point{seconds{951827696}}; };
    std::vector<Frame> f;
    f.push_back({"GetAlarmSummary",
                 sent_by([](const UdpSocket& s, const SocketAddress& a) { (void)bacnet::fetch_alarm_summary(s, a); }),
                 {"APDU Type: Confirmed-REQ (0)", "Service Choice: getAlarmSummary (3)",
                  "Size of Maximum ADPU accepted: Up to 1476 octets"}});
    f.push_back({"GetEventInformation",
                 sent_by([](const UdpSocket& s, const SocketAddress& a) {
                     (void)bacnet::fetch_event_information(s, a);
                 }),
                 {"Service Choice: getEventInformation (29)"}});
    f.push_back({"GetEventInformation after an object",
                 sent_by([](const UdpSocket& s, const SocketAddress& a) {
                     (void)bacnet::fetch_event_information(s, a, bacnet::codec::ObjectId{2, 17});
                 }),
                 {"Service Choice: getEventInformation (29)", "ObjectIdentifier: analog-value, 17"}});
    f.push_back({"AcknowledgeAlarm",
                 sent_by([&](const UdpSocket& s, const SocketAddress& a) {
                     (void)bacnet::acknowledge_alarm(s, a, "analogInput", 3, 2, "checked by J\xC3\xBCrgen",
                                                     std::nullopt, leap_day);
                 }),
                 {"Service Choice: acknowledgeAlarm (0)", "ObjectIdentifier: analog-input, 3",
                  "event State Acknowledged:  offnormal (2)", "Date: February 29, 2000, (Day of Week = Tuesday)",
                  "Time: 12:34:56.0 P.M. = 12:34:56.0", "acknowledgement Source: UTF-8 'checked by J\xC3\xBCrgen'"}});
    f.push_back({"AcknowledgeAlarm with a long text and a large state",
                 sent_by([&](const UdpSocket& s, const SocketAddress& a) {
                     (void)bacnet::acknowledge_alarm(s, a, "Custom(ObjectTypeValue { value: 300 })", 4194303, 70000,
                                                     std::string(300, 'x'), 7, leap_day);
                 }),
                 {"Service Choice: acknowledgeAlarm (0)", "Instance Number: 4194303",
                  // The text is cut to 252 octets: 253 with the character set.
                  "Context Tag: 4, Length/Value/Type: 253", "acknowledgement Source: UTF-8 'xxxxxxxx"}});
    f.push_back({"SubscribeCOV",
                 must(bacnet::build_cov_subscribe(1, "analogInput", 1, false, 3600)),
                 {"Service Choice: subscribeCOV (5)", "subscriber Process Id: (Unsigned) 1",
                  "ObjectIdentifier: analog-input, 1", "issue Confirmed Notifications: FALSE",
                  "life time (hh.mm.ss): 1.00.00"}});
    f.push_back({"SubscribeCOV confirmed without a lifetime",
                 must(bacnet::build_cov_subscribe(300, "binaryValue", 4194303, true, 0)),
                 {"subscriber Process Id: (Unsigned) 300", "ObjectIdentifier: binary-value, 4194303",
                  "issue Confirmed Notifications: TRUE"}});
    f.push_back({"SubscribeCOV cancellation",
                 must(bacnet::build_cov_cancel(2, "multiStateValue", 5)),
                 {"Service Choice: subscribeCOV (5)", "subscriber Process Id: (Unsigned) 2",
                  "ObjectIdentifier: multi-state-value, 5"}});
    f.push_back({"Simple-ACK of a confirmed notification",
                 bacnet::cov_notification_ack(42),
                 {"APDU Type: Simple-ACK (2)", "Invoke ID: 42", "Service Choice: confirmedCOVNotification (1)"}});
    return f;
}

fs::path temp_dir() {
    char tmpl[] = "/tmp/quarvel-alarm-tshark-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    return dir ? fs::path(dir) : fs::temp_directory_path();
}

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

TEST(AlarmAndCovFrames, TsharkDecodesThemCleanly) {
    if (!fs::exists("/usr/bin/tshark") || !fs::exists("/usr/bin/text2pcap")) GTEST_SKIP() << "tshark is not installed";
    const auto all = frames();
    const fs::path dir = temp_dir();
    // One packet per frame, each starting at offset 0.
    {
        std::ofstream dump(dir / "frames.txt");
        for (const auto& f : all) dump << "000000 " << testsupport::to_hex(f.datagram) << "\n";
    }
    const std::string pcap = (dir / "frames.pcap").string();
    run("text2pcap -q -4 127.0.0.1,127.0.0.1 -u 50000,47808 '" + (dir / "frames.txt").string() + "' '" + pcap + "'");
    // Bounded in time: a dissector that hangs must not hang the run.
    const std::string tshark = "timeout 120 /usr/bin/tshark -n -r '" + pcap + "' -d udp.port==47808,bvlc ";
    const std::string detail = run(tshark + "-V 2>/dev/null");
    std::vector<std::string> per_frame;
    for (size_t at = detail.find("Frame 1:"); at != std::string::npos;) {
        size_t next = detail.find("\nFrame ", at + 1);
        per_frame.push_back(detail.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next == std::string::npos ? next : next + 1;
    }
    ASSERT_EQ(per_frame.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        for (const auto& line : all[i].lines) EXPECT_NE(per_frame[i].find(line), std::string::npos) << line;
    }
    const std::string flagged = run(tshark + "-Y '_ws.malformed || _ws.expert.severity >= warning' 2>/dev/null");
    EXPECT_EQ(flagged, "") << "tshark flags some frames";
    fs::remove_all(dir);
}

}  // namespace
