// The simulator's device thread on a real socket: ticks by a clock the test
// sets, commands, stop, port handling and hostile datagrams.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "bacnet/device/simulator.h"
#include "bacnet/net/udp_socket.h"
#include "support/hex.h"
#include "support/sim_device.h"

namespace {

using namespace std::chrono_literals;
using bacnet::SimStatus;
using bacnet::net::SocketAddress;
using bacnet::net::UdpSocket;
using testsupport::bip;
using testsupport::device_threads;
using testsupport::device_threads_become;
using testsupport::hex;
using testsupport::to_hex;

// A port of this test's own range that another socket holds.
constexpr uint16_t kHeldPort = 47941;

// What the two callbacks saw, in order.
class Recorder {
public:
    bacnet::OnTick on_tick() {
        return [this](const SimStatus& s) {
            std::lock_guard<std::mutex> l(mutex_);
            ticks_.push_back(s);
            cv_.notify_all();
        };
    }
    bacnet::OnWritten on_written() {
        return [this](const std::string& key, double value) {
            std::lock_guard<std::mutex> l(mutex_);
            written_.emplace_back(key, value);
            cv_.notify_all();
        };
    }
    bool wait_ticks(size_t n, std::chrono::milliseconds limit = 3000ms) {
        std::unique_lock<std::mutex> l(mutex_);
        return cv_.wait_for(l, limit, [&] { return ticks_.size() >= n; });
    }
    bool wait_written(size_t n, std::chrono::milliseconds limit = 3000ms) {
        std::unique_lock<std::mutex> l(mutex_);
        return cv_.wait_for(l, limit, [&] { return written_.size() >= n; });
    }
    std::vector<SimStatus> ticks() {
        std::lock_guard<std::mutex> l(mutex_);
        return ticks_;
    }
    std::vector<std::pair<std::string, double>> written() {
        std::lock_guard<std::mutex> l(mutex_);
        return written_;
    }
    size_t events() {
        std::lock_guard<std::mutex> l(mutex_);
        return ticks_.size() + written_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<SimStatus> ticks_;
    std::vector<std::pair<std::string, double>> written_;
};

// A clock that moves only when the test moves it.
struct ManualClock {
    std::shared_ptr<std::atomic<int64_t>> ms = std::make_shared<std::atomic<int64_t>>(3600000);
    bacnet::SimClock clock() const {
        auto p = ms;
        return [p] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(p->load())); };
    }
    void advance(int64_t by) { ms->fetch_add(by); }
};

std::vector<bacnet::SimPointDef> points() {
    bacnet::SimPointDef f;
    f.key = "fan";
    f.label = "Fan";
    f.object_type = "binaryValue";
    f.object_instance = 2;
    f.base = 1;
    f.is_bool = true;
    f.writable = true;
    return {testsupport::supply_temp_point(), f};
}

UdpSocket loopback_client() { return UdpSocket::bind(SocketAddress::parse("127.0.0.1:0").value()).value(); }

SocketAddress sim_address(const bacnet::SimulatorHandle& h) {
    return SocketAddress::parse("127.0.0.1:" + std::to_string(h->port)).value();
}

// Sends `request` and gives the first answer's octets, "" when none comes.
std::string ask(const UdpSocket& client, const SocketAddress& to, const std::vector<uint8_t>& request) {
    (void)client.send_to(request, to);
    uint8_t buf[1500];
    auto d = client.recv_from_for(buf, 2s);
    if (!d) return "";
    return to_hex(std::span<const uint8_t>(buf, d->size));
}

class Simulator : public ::testing::Test {
protected:
    void TearDown() override {
        if (handle) {
            bacnet::stop_simulator(handle);
            EXPECT_TRUE(bacnet::wait_simulator_ended(handle, 2000ms));
        }
    }
    void start(uint16_t port = 0) {
        auto r = bacnet::start_simulator(100, port, 0, points(), rec.on_tick(), rec.on_written(),
                                         bacnet::SimulatorOptions{clock.clock()});
        ASSERT_TRUE(r.ok()) << r.error();
        handle = r.value();
    }

    Recorder rec;
    ManualClock clock;
    bacnet::SimulatorHandle handle;
};

TEST_F(Simulator, TicksByItsClockAndServesOnItsSocket) {
    start();
    ASSERT_TRUE(rec.wait_ticks(1));
    auto first = rec.ticks()[0];
    EXPECT_EQ(first.device_id, 100u);
    EXPECT_EQ(first.port, handle->port);
    EXPECT_TRUE(first.running);
    ASSERT_EQ(first.points.size(), 2u);
    EXPECT_EQ(first.points[0].value, 22.5);
    EXPECT_EQ(first.points[0].display, "22.5 °C");
    EXPECT_EQ(first.points[1].display, "Active");

    // No tick while the clock stands still.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(rec.ticks().size(), 1u);
    clock.advance(1000);
    ASSERT_TRUE(rec.wait_ticks(2));
    EXPECT_EQ(rec.ticks()[1].points[0].value, 22.534864676327103);
    clock.advance(1000);
    ASSERT_TRUE(rec.wait_ticks(3));
    EXPECT_EQ(rec.ticks()[2].points[0].value, 22.67439465723032);

    auto client = loopback_client();
    EXPECT_EQ(ask(client, sim_address(handle), bip(hex("10 08"))),
              "81 0A 00 14 01 00 10 00 C4 02 00 00 64 22 01 E0 91 03 21 00");
    EXPECT_EQ(ask(client, sim_address(handle), bip(hex("00 05 07 0C 0C 00 00 00 01 19 55"), 0x04)),
              "81 0A 00 17 01 00 30 07 0C 0C 00 00 00 01 19 55 3E 44 41 B5 65 29 3F");
    EXPECT_EQ(device_threads(), 1);
}

TEST_F(Simulator, CommandsSetPointsAndReportThem) {
    start();
    ASSERT_TRUE(rec.wait_ticks(1));
    bacnet::simulator_set_value(handle, "no_such_point", 5.0);
    bacnet::simulator_set_value(handle, "supply_temp", 40.0);  // not clamped
    bacnet::simulator_set_bool(handle, "fan", false);
    bacnet::simulator_set_bool(handle, "supply_temp", true);  // an analog point takes 1.0
    ASSERT_TRUE(rec.wait_written(3));
    ASSERT_TRUE(rec.wait_ticks(4));
    EXPECT_EQ(rec.written(), (std::vector<std::pair<std::string, double>>{
                                 {"supply_temp", 40.0}, {"fan", 0.0}, {"supply_temp", 1.0}}));
    auto ticks = rec.ticks();
    EXPECT_EQ(ticks[1].points[0].value, 40.0);
    EXPECT_EQ(ticks[2].points[1].display, "Inactive");
    EXPECT_EQ(ticks[3].points[0].value, 1.0);
    // An overridden point stays where it was put.
    clock.advance(1000);
    ASSERT_TRUE(rec.wait_ticks(5));
    EXPECT_EQ(rec.ticks()[4].points[0].value, 1.0);

    // A BACnet write reports the point too; the input refuses one.
    auto client = loopback_client();
    EXPECT_EQ(ask(client, sim_address(handle), bip(hex("00 05 08 0F 0C 00 00 00 01 19 55 3E 44 41 B4 00 00 3F"), 0x04)),
              "81 0A 00 0D 01 00 50 08 0F 91 02 91 28");
    EXPECT_EQ(ask(client, sim_address(handle), bip(hex("00 05 09 0F 0C 01 40 00 02 19 55 3E 91 01 3F"), 0x04)),
              "81 0A 00 09 01 00 20 09 0F");
    ASSERT_TRUE(rec.wait_written(4));
    EXPECT_EQ(rec.written().size(), 4u);
    EXPECT_EQ(rec.written()[3], (std::pair<std::string, double>{"fan", 1.0}));
}

// The next datagram `client` receives, "" when none comes within `wait`.
std::string next_datagram(const UdpSocket& client, std::chrono::milliseconds wait = 2000ms) {
    uint8_t buf[1500];
    auto d = client.recv_from_for(buf, wait);
    return d ? to_hex(std::span<const uint8_t>(buf, d->size)) : "";
}

// COV on the real socket, by the test's clock: the ACK, then the initial
// notification, then one for a command's change; a confirmed notification
// left unanswered comes again at each APDU timeout while the device goes on
// answering, and after the last try the subscriber is dropped.
TEST_F(Simulator, NotifiesSubscribersAndRetriesWithoutWaiting) {
    start();
    ASSERT_TRUE(rec.wait_ticks(1));
    auto client = loopback_client();
    const SocketAddress to = sim_address(handle);
    // Process 7, analog-input 1, unconfirmed, 60 s.
    ASSERT_TRUE(client.send_to(bip(hex("00 05 01 05 09 07 1C 00 00 00 01 29 00 39 3C"), 0x04), to).ok());
    EXPECT_EQ(next_datagram(client), "81 0A 00 09 01 00 20 01 05");
    // The notification with the seconds left and the value as a Real.
    const auto told = [](const char* left, const char* real) {
        return std::string("81 0A 00 28 01 00 10 02 09 07 1C 02 00 00 64 2C 00 00 00 01 39 ") + left +
               " 4E 09 55 2E 44 " + real + " 2F 09 6F 2E 82 04 00 2F 4F";
    };
    EXPECT_EQ(next_datagram(client), told("3C", "41 B4 00 00"));
    bacnet::simulator_set_value(handle, "supply_temp", 25.0);
    EXPECT_EQ(next_datagram(client), told("3C", "41 C8 00 00"));

    // Process 8, the binary value, confirmed, no end.
    ASSERT_TRUE(client.send_to(bip(hex("00 05 02 05 09 08 1C 01 40 00 02 29 01 39 00"), 0x04), to).ok());
    EXPECT_EQ(next_datagram(client), "81 0A 00 09 01 00 20 02 05");
    const std::string confirmed = next_datagram(client);
    EXPECT_EQ(confirmed.substr(0, 24), "81 0A 00 27 01 04 00 03 ") << confirmed;
    EXPECT_EQ(confirmed.substr(26), " 01 09 08 1C 02 00 00 64 2C 01 40 00 02 39 00 4E 09 55 2E 91 01 2F 09 6F 2E 82 04 00 2F 4F");
    for (int resend = 1; resend <= 3; ++resend) {
        // Unanswered, it does not hold the device up.
        EXPECT_EQ(ask(client, to, bip(hex("00 05 10 0C 0C 02 00 00 64 19 4F"), 0x04)),
                  "81 0A 00 14 01 00 30 10 0C 0C 02 00 00 64 19 4F 3E 91 08 3F");
        clock.advance(2900);
        EXPECT_EQ(next_datagram(client, 400ms), "") << "try " << resend << " before its time";
        clock.advance(100);
        EXPECT_EQ(next_datagram(client), confirmed) << "try " << resend;
    }
    clock.advance(3000);
    EXPECT_EQ(next_datagram(client, 600ms), "") << "no fifth try";
    bacnet::simulator_set_bool(handle, "fan", false);
    bacnet::simulator_set_value(handle, "supply_temp", 30.0);
    EXPECT_EQ(next_datagram(client), told("30", "41 F0 00 00")) << "only the subscriber left is told, 12 s on";
    EXPECT_EQ(next_datagram(client, 300ms), "");
}

TEST_F(Simulator, NothingIsReportedOnceStopHasReturned) {
    start();
    ASSERT_TRUE(rec.wait_ticks(1));
    // Keep the device busy with commands and ticks while it is stopped.
    std::atomic<bool> driving{true};
    std::thread driver([&] {
        for (int i = 0; i < 2000 && driving; ++i) {
            bacnet::simulator_set_value(handle, "supply_temp", i);
            if (i % 50 == 0) clock.advance(1000);
            std::this_thread::sleep_for(100us);
        }
    });
    ASSERT_TRUE(rec.wait_written(20));
    bacnet::stop_simulator(handle);
    const size_t at_stop = rec.events();
    EXPECT_FALSE(bacnet::simulator_is_running(handle));
    std::this_thread::sleep_for(400ms);
    driving = false;
    driver.join();
    EXPECT_EQ(rec.events(), at_stop);
    EXPECT_TRUE(bacnet::wait_simulator_ended(handle, 500ms));
    EXPECT_TRUE(device_threads_become(0));
    // Commands after the stop do nothing.
    bacnet::simulator_set_value(handle, "supply_temp", 1.0);
    EXPECT_EQ(rec.events(), at_stop);
}

TEST_F(Simulator, TakenPortFallsBackAndIsFreedAfterStop) {
    {
        auto holder = UdpSocket::bind_any(kHeldPort);
        ASSERT_TRUE(holder.ok()) << "port " << kHeldPort << " is in use";
        start(kHeldPort);
        EXPECT_NE(handle->port, kHeldPort);
        EXPECT_NE(handle->port, 0);
        ASSERT_TRUE(rec.wait_ticks(1));
        clock.advance(1000);
        ASSERT_TRUE(rec.wait_ticks(2));
        for (const auto& t : rec.ticks()) EXPECT_EQ(t.port, handle->port);
    }
    // Stopped, the simulator lets go of its port at once.
    const uint16_t was = handle->port;
    bacnet::stop_simulator(handle);
    const auto stopped = std::chrono::steady_clock::now();
    bool bound = false;
    while (!bound && std::chrono::steady_clock::now() - stopped < 500ms) {
        bound = UdpSocket::bind_any(was).ok();
        if (!bound) std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(bound) << "port " << was << " still held 500 ms after the stop";

    // And the port it was asked for, once free, is the one it binds.
    handle.reset();
    start(kHeldPort);
    EXPECT_EQ(handle->port, kHeldPort);
}

// The library refuses what sim_start refuses (the texts are checked with
// the command), whoever calls it.
TEST(SimulatorStart, RefusesInstancesAnIdentifierCannotCarry) {
    auto big_device = bacnet::start_simulator(4194304, 0, 0, {}, nullptr, nullptr);
    ASSERT_FALSE(big_device.ok());
    EXPECT_EQ(big_device.error(), "Device ID 4194304 is out of range; use 0 to 4194302");
    auto wildcard = bacnet::start_simulator(4194303, 0, 0, {}, nullptr, nullptr);
    ASSERT_FALSE(wildcard.ok());

    auto defs = points();
    defs[1].object_instance = 4294967295u;
    auto big_point = bacnet::start_simulator(7, 0, 0, defs, nullptr, nullptr);
    ASSERT_FALSE(big_point.ok());
    EXPECT_EQ(big_point.error(), "Point 2: object instance 4294967295 is out of range; use 0 to 4194302");
    EXPECT_TRUE(device_threads_become(0));

    auto largest = bacnet::start_simulator(4194302, 0, 0, {}, nullptr, nullptr);
    ASSERT_TRUE(largest.ok());
    bacnet::stop_simulator(largest.value());
    EXPECT_TRUE(bacnet::wait_simulator_ended(largest.value(), 2000ms));
}

// A WriteProperty of the fan's object-name whose NPDU is `npdu_length`
// octets long (the name fills it), as an Original-Unicast-NPDU or as a
// Forwarded-NPDU from `origin`. The device refuses it with
// write-access-denied, which it can only do once it has read it whole.
std::vector<uint8_t> long_write(uint8_t invoke_id, size_t npdu_length, const SocketAddress* origin = nullptr) {
    // NPDU 2, APDU header 4, object 5, property 2, opening 1, string header 4,
    // closing 1: 19 octets besides the string's content.
    const size_t content = npdu_length - 19;
    std::vector<uint8_t> d = {0x81, uint8_t(origin ? 0x04 : 0x0A), 0, 0};
    if (origin) {
        const uint32_t ip = origin->ipv4_host_order();
        d.insert(d.end(), {uint8_t(ip >> 24), uint8_t(ip >> 16), uint8_t(ip >> 8), uint8_t(ip),
                           uint8_t(origin->port() >> 8), uint8_t(origin->port())});
    }
    d.insert(d.end(), {0x01, 0x04, 0x00, 0x05, invoke_id, 0x0F});
    const auto name = hex("0C 01 40 00 02 19 4D 3E 75 FE");
    d.insert(d.end(), name.begin(), name.end());
    d.insert(d.end(), {uint8_t(content >> 8), uint8_t(content), 0x00});
    d.insert(d.end(), content - 1, 'n');
    d.push_back(0x3F);
    d[2] = uint8_t(d.size() >> 8);
    d[3] = uint8_t(d.size());
    return d;
}

// Every BACnet/IP message is read whole and answered, up to its longest: a
// 1497-octet NPDU, as an Original-Unicast-NPDU (1501 octets) and in a
// Forwarded-NPDU (1507 octets). A datagram longer than that is no BACnet/IP
// message and is dropped unanswered; the device goes on answering.
TEST_F(Simulator, ReadsTheLargestDatagramsWhole) {
    start();
    auto client = loopback_client();
    const SocketAddress to = sim_address(handle);
    const SocketAddress self = client.local_address().value();
    const auto refused = [](const char* id) { return std::string("81 0A 00 0D 01 00 50 ") + id + " 0F 91 02 91 28"; };
    const struct {
        const char* what;
        std::vector<uint8_t> datagram;
        size_t size;
        std::string answer;
    } cases[] = {
        {"Original-Unicast-NPDU, NPDU 1497", long_write(0x11, 1497), 1501, refused("11")},
        {"Forwarded-NPDU, NPDU 1497", long_write(0x12, 1497, &self), 1507, refused("12")},
        {"Original-Unicast-NPDU, NPDU 1480", long_write(0x13, 1480), 1484, refused("13")},
        {"Forwarded-NPDU, NPDU 1498: one octet over", long_write(0x14, 1498, &self), 1508, ""},
        {"Forwarded-NPDU, NPDU 1600", long_write(0x15, 1600, &self), 1610, ""},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.datagram.size(), c.size) << c.what;
        EXPECT_EQ(ask(client, to, c.datagram), c.answer) << c.what;
    }
    EXPECT_EQ(ask(client, to, bip(hex("00 05 16 0C 0C 02 00 00 64 19 4F"), 0x04)),
              "81 0A 00 14 01 00 30 16 0C 0C 02 00 00 64 19 4F 3E 91 08 3F");
}

TEST_F(Simulator, HostileDatagramsLeaveItAnswering) {
    start();
    auto client = loopback_client();
    const SocketAddress to = sim_address(handle);
    std::mt19937 rng(20240617);
    std::vector<std::vector<uint8_t>> junk = {
        {},
        hex("81"),
        hex("81 0A 00"),
        hex("81 0A 00 04"),
        hex("81 0A FF FF 01 04 00 05 01 0C"),                 // length says more than there is
        hex("81 0A 00 0A 01 04 00 05 01 0C 0C"),             // ReadProperty cut short
        hex("81 0A 00 0B 01 3C FF FF 00 FF 10 08 00"),       // addresses cut short
        hex("81 04 00 08 7F 00 00 01"),                      // Forwarded-NPDU without NPDU
        hex("81 0A 00 0F 01 04 00 05 01 0E 0C 00 00 00 01 1E 09"),  // RPM cut inside
        bip(hex("00 05 01 0F 0C 00 80 00 03 19 55 3E 3E 3E 3E 3E 3E 3E")),  // unbalanced tags
    };
    std::vector<uint8_t> big(2000, 0x81);  // longer than the device's buffer
    junk.push_back(big);
    junk.push_back(std::vector<uint8_t>(65000, 0x3E));
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> d(rng() % 64);
        for (auto& b : d) b = uint8_t(rng());
        // Half of them look like BACnet/IP confirmed requests up to the APDU.
        if (i % 2 == 0 && d.size() >= 10) {
            d[0] = 0x81;
            d[1] = 0x0A;
            d[2] = uint8_t(d.size() >> 8);
            d[3] = uint8_t(d.size());
            d[4] = 0x01;
            d[5] = 0x04;
            d[6] = uint8_t(rng() % 2 == 0 ? 0x00 : 0x10);
        }
        junk.push_back(std::move(d));
    }
    for (const auto& d : junk) (void)client.send_to(d, to);
    // Answers to the junk are drained; the request after it is answered.
    const auto request = bip(hex("00 05 55 0C 0C 02 00 00 64 19 4F"), 0x04);
    const std::string expected = "81 0A 00 14 01 00 30 55 0C 0C 02 00 00 64 19 4F 3E 91 08 3F";
    bool answered = false;
    for (int attempt = 0; attempt < 50 && !answered; ++attempt) {
        (void)client.send_to(request, to);
        uint8_t buf[1500];
        const auto until = std::chrono::steady_clock::now() + 200ms;
        while (!answered && std::chrono::steady_clock::now() < until) {
            auto d = client.recv_from_for(buf, 50ms);
            if (d && to_hex(std::span<const uint8_t>(buf, d->size)) == expected) answered = true;
        }
    }
    EXPECT_TRUE(answered);
    EXPECT_TRUE(bacnet::simulator_is_running(handle));
}

}  // namespace
