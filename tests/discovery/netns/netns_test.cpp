// Discovery on a real (virtual) network: this program runs inside the
// discovering namespace that discovery_netns.sh creates, joined by a veth
// pair to a peer namespace where discovery-responder plays the devices:
//   discovering side 10.213.0.1/24    peer side 10.213.0.2/24
// It refuses to run anywhere else, so discovery never broadcasts on this
// machine's own networks. The `discover` command is driven through
// backend-driver, a child of this program and so in the same namespace.
#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bacnet/discovery/discovery.h"
#include "bacnet/net/log.h"
#include "bacnet/net/udp_socket.h"
#include "discovery/netns/netns_peer.h"

namespace {

using namespace std::chrono;
using netns_peer::Child;
using netns_peer::Clock;
using netns_peer::Responder;
using netns_peer::TimedLine;
using netns_peer::write_temp;

// backend-driver run on `input`; its output lines with the time each came.
std::vector<TimedLine> run_driver(const std::string& input, milliseconds limit = 20000ms) {
    const std::string path = write_temp(input);
    Child driver({QUARVEL_BACKEND_DRIVER}, path);
    EXPECT_TRUE(driver.started());
    auto lines = driver.rest(Clock::now() + limit);
    EXPECT_EQ(driver.wait(5000ms), 0);
    std::remove(path.c_str());
    return lines;
}

std::vector<std::string> texts(const std::vector<TimedLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
}

int count(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (const auto& l : lines) n += l == line;
    return n;
}

const std::string kWhoIsHex = "81 0B 00 0C 01 20 FF FF 00 FF 10 08";

std::string device_json(uint32_t instance, uint16_t port) {
    return "{\"device_instance\":" + std::to_string(instance) + ",\"ip\":\"10.213.0.2\",\"port\":" +
           std::to_string(port) +
           ",\"vendor_name\":\"BACnet Stack at SourceForge\",\"model_name\":null,\"firmware_version\":null,"
           "\"object_list_count\":null}";
}

// ---- Log events ----

struct Event {
    bacnet::log::Level level;
    std::string target;
    std::string message;
    bool operator==(const Event&) const = default;
};

std::mutex g_events_mutex;
std::vector<Event> g_events;

void record(bacnet::log::Level level, std::string_view target, std::string_view message) {
    std::lock_guard<std::mutex> l(g_events_mutex);
    g_events.push_back({level, std::string(target), std::string(message)});
}

// Captures the log events of one scope.
struct CapturedLog {
    CapturedLog() {
        std::lock_guard<std::mutex> l(g_events_mutex);
        g_events.clear();
        bacnet::log::set_receiver(record);
    }
    ~CapturedLog() { bacnet::log::set_receiver(nullptr); }
    std::vector<Event> events() {
        std::lock_guard<std::mutex> l(g_events_mutex);
        return g_events;
    }
};

using bacnet::log::Level;
const std::string kTarget = "pk_bacnet::discovery";

// ---- Through the `discover` command ----

TEST(DiscoverCommand, FindsBroadcastAndUnicastAnswerersOnceInOrderOfFirstAnswer) {
    // 1001 answers by broadcast 400 ms after each Who-Is, 1002 at once by
    // unicast from port 47901. Both hear two Who-Is (the subnet's broadcast
    // and 255.255.255.255), so each answers twice.
    Responder peer({"1001:broadcast:400", "1002:alt:0"});
    ASSERT_TRUE(peer.ready());
    auto lines = texts(run_driver("{\"cmd\":\"discover\",\"args\":{\"timeoutSecs\":2}}\n"));
    const std::vector<std::string> want = {"{\"cmd\":\"discover\",\"ok\":[" + device_json(1002, 47901) + "," +
                                           device_json(1001, 47808) + "]}"};
    EXPECT_EQ(lines, want);

    auto seen = peer.report();
    EXPECT_EQ(count(seen, "who-is 10.213.0.1:47808 10.213.0.255:47808 " + kWhoIsHex), 1);
    EXPECT_EQ(count(seen, "who-is 10.213.0.1:47808 255.255.255.255:47808 " + kWhoIsHex), 1);
    EXPECT_EQ(count(seen, "i-am 1001 broadcast"), 2);
    EXPECT_EQ(count(seen, "i-am 1002 alt"), 2);
}

// On a site with BBMDs a device of another subnet answers through its BBMD,
// which passes the I-Am on as a Forwarded-NPDU: the device is listed at the
// origin the datagram names, not at the BBMD (10.213.0.2) that sent it.
TEST(DiscoverCommand, ListsAForwardedIAmAtItsOrigin) {
    Responder peer({"1003:forwarded:0", "1001:unicast:100"});
    ASSERT_TRUE(peer.ready());
    auto lines = texts(run_driver("{\"cmd\":\"discover\",\"args\":{\"timeoutSecs\":2}}\n"));
    std::string forwarded = device_json(1003, 47809);
    forwarded.replace(forwarded.find("10.213.0.2"), 10, "10.77.0.235");
    const std::vector<std::string> want = {"{\"cmd\":\"discover\",\"ok\":[" + forwarded + "," +
                                           device_json(1001, 47808) + "]}"};
    EXPECT_EQ(lines, want);
    EXPECT_EQ(count(peer.report(), "i-am 1003 forwarded"), 2);
}

TEST(DiscoverCommand, TimeoutOfTwoSecondsEndsTheCollectionAfterTwoSeconds) {
    // The discovery cannot end sooner than 2 s after the driver started. The
    // unknown command answers just before the discovery begins, so the time
    // from that answer bounds it from above without the driver's start; that
    // answer may be read late on a busy machine, which only shortens it.
    const auto spawned = Clock::now();
    auto lines = run_driver(
        "{\"cmd\":\"ping\"}\n"
        "{\"cmd\":\"discover\",\"args\":{\"timeoutSecs\":2}}\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "{\"cmd\":\"ping\",\"err\":\"Command ping not found\"}");
    EXPECT_EQ(lines[1].text, "{\"cmd\":\"discover\",\"ok\":[]}");
    EXPECT_GE(duration_cast<milliseconds>(lines[1].at - spawned), 2000ms);
    EXPECT_LE(duration_cast<milliseconds>(lines[1].at - lines[0].at), 2600ms);
}

TEST(DiscoverCommand, FallsBackToAnEphemeralPortWhen47808IsHeld) {
    auto holder = bacnet::net::UdpSocket::bind_any(47808);
    ASSERT_TRUE(holder.ok());
    Responder peer({"1001:broadcast:0", "1002:unicast:0"});
    ASSERT_TRUE(peer.ready());
    auto lines = texts(run_driver("{\"cmd\":\"discover\",\"args\":{\"timeoutSecs\":1}}\n"));
    // The broadcast I-Am goes to port 47808, which discovery does not hold.
    const std::vector<std::string> want = {"{\"cmd\":\"discover\",\"ok\":[" + device_json(1002, 47808) + "]}"};
    EXPECT_EQ(lines, want);

    auto seen = peer.report();
    int from_ephemeral = 0;
    for (const auto& l : seen) {
        if (l.rfind("who-is 10.213.0.1:", 0) == 0 && l.find("10.213.0.1:47808") == std::string::npos)
            ++from_ephemeral;
    }
    EXPECT_EQ(from_ephemeral, 2);
    EXPECT_EQ(count(seen, "i-am 1001 broadcast"), 2);

    // ...and it reached the port's holder instead.
    uint8_t buf[1500];
    bool holder_heard_1001 = false;
    for (int i = 0; i < 10 && !holder_heard_1001; ++i) {
        auto d = holder->recv_from_for(buf, 0ms);
        if (!d) break;
        auto dev = bacnet::parse_i_am(std::span<const uint8_t>(buf, d->size), d->from);
        holder_heard_1001 = dev && dev->device_instance == 1001;
    }
    EXPECT_TRUE(holder_heard_1001);
}

// ---- The library call itself ----

TEST(DiscoverDevices, ReportsItsSocketAndTargetsThroughTheLog) {
    CapturedLog log;
    auto r = bacnet::discover_devices(0);
    ASSERT_TRUE(r.ok()) << bacnet::bacnet_error_text(r.error());
    EXPECT_TRUE(r->empty());
    const std::vector<Event> want = {
        {Level::Info, kTarget, "BACnet discovery socket bound to Some(0.0.0.0:47808)"},
        {Level::Info, kTarget, "BACnet Who-Is targets: [10.213.0.255, 255.255.255.255]"},
    };
    EXPECT_EQ(log.events(), want);
}

TEST(DiscoverDevices, AnEphemeralPortIsReportedToo) {
    auto holder = bacnet::net::UdpSocket::bind_any(47808);
    ASSERT_TRUE(holder.ok());
    CapturedLog log;
    ASSERT_TRUE(bacnet::discover_devices(0).ok());
    auto events = log.events();
    ASSERT_EQ(events.size(), 2u);
    const std::string prefix = "BACnet discovery socket bound to Some(0.0.0.0:";
    EXPECT_EQ(events[0].message.rfind(prefix, 0), 0u) << events[0].message;
    EXPECT_NE(events[0].message, prefix + "47808)");
}

TEST(DiscoverDevices, TimeoutsEndTheCollectionOnTheSecond) {
    const std::pair<uint64_t, milliseconds> cases[] = {{0, 0ms}, {1, 1000ms}, {2, 2000ms}};
    for (const auto& [secs, want] : cases) {
        SCOPED_TRACE(secs);
        const auto start = Clock::now();
        auto r = bacnet::discover_devices(secs);
        const auto took = duration_cast<milliseconds>(Clock::now() - start);
        ASSERT_TRUE(r.ok());
        EXPECT_GE(took, want);
        EXPECT_LE(took, want + 400ms);  // not a second more
    }
}

// Thousands of devices answer each Who-Is at once, sent as fast as the
// responder's socket takes them, and each hears two Who-Is: every device is
// found, once, at the address it answered from.
TEST(DiscoverDevices, FindsEveryDeviceOfABurstOnce) {
    constexpr uint32_t kFirst = 200000;
    constexpr uint32_t kCount = 4000;
    Responder peer({}, 6000ms, std::to_string(kFirst) + ":" + std::to_string(kCount));
    ASSERT_TRUE(peer.ready());
    const auto drops_before = netns_peer::udp_rcvbuf_errors();
    auto r = bacnet::discover_devices(2);
    const auto drops_after = netns_peer::udp_rcvbuf_errors();
    const auto report = peer.report();
    ASSERT_TRUE(r.ok()) << bacnet::bacnet_error_text(r.error());
    EXPECT_EQ(netns_peer::burst_sent(report), 2 * kCount);
    if (drops_before && drops_after) std::printf("RcvbufErrors during discovery: %llu\n",
                                                 (unsigned long long)(*drops_after - *drops_before));

    std::vector<int> heard(kCount, 0);
    size_t strangers = 0;
    for (const auto& d : *r) {
        if (d.device_instance < kFirst || d.device_instance >= kFirst + kCount) {
            ++strangers;
            continue;
        }
        ++heard[d.device_instance - kFirst];
        EXPECT_EQ(d.ip, "10.213.0.2");
        EXPECT_EQ(d.port, 47808);
    }
    EXPECT_EQ(strangers, 0u);
    size_t missing = 0, repeated = 0;
    for (int n : heard) {
        missing += n == 0;
        repeated += n > 1;
    }
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(repeated, 0u);
    EXPECT_EQ(r->size(), size_t(kCount));
}

TEST(DiscoverDevices, EverySendFailingIsAWriteFailure) {
    // A thread of its own in a fresh namespace of its own, which has no
    // interface up and no route: the only target, 255.255.255.255, cannot
    // be reached. The namespace goes away with the thread.
    std::string outcome;
    std::vector<Event> events;
    bool isolated = false;
    std::thread t([&] {
        const auto before = netns_peer::net_namespace_of("/proc/thread-self/ns/net");
        if (::unshare(CLONE_NEWNET) != 0) return;
        isolated = netns_peer::net_namespace_of("/proc/thread-self/ns/net") != before;
        if (!isolated) return;
        CapturedLog log;
        auto r = bacnet::discover_devices(1);
        outcome = r.ok() ? "ok" : bacnet::bacnet_error_text(r.error());
        events = log.events();
    });
    t.join();
    ASSERT_TRUE(isolated);
    EXPECT_EQ(outcome, "Write failed: Who-Is send failed: Network is unreachable");
    const std::vector<Event> want = {
        {Level::Info, kTarget, "BACnet discovery socket bound to Some(0.0.0.0:47808)"},
        {Level::Info, kTarget, "BACnet Who-Is targets: [255.255.255.255]"},
        {Level::Warn, kTarget, "Who-Is send to 255.255.255.255 failed: Network is unreachable"},
    };
    EXPECT_EQ(events, want);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (const std::string why = netns_peer::outside_test_namespace(); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 2;
    }
    return RUN_ALL_TESTS();
}
