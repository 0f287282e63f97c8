// How many ReadProperty present-value answers per second the simulated
// device gives under a closed-loop load on loopback, with one and with
// sixteen requests in flight, next to a bare UDP echo of the same datagrams
// on the same machine in the same run; with no COV subscriptions and with
// 100 of them active (half confirmed, answered by the subscriber) on points
// that move every second. Reports the rate, the ratio to the echo's rate
// ("vs_echo"), the latency percentiles and the notifications the
// subscriber took. Beside it, what one oversized ReadPropertyMultiple
// costs the device thread.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bacnet/device/request_loop.h"
#include "bacnet/device/simulator.h"
#include "bacnet/net/udp_socket.h"
#include "tests/support/sim_device.h"

namespace {

using namespace std::chrono;
using bacnet::net::SocketAddress;
using bacnet::net::UdpSocket;

UdpSocket loopback_socket() {
    auto s = UdpSocket::bind(SocketAddress::parse("127.0.0.1:0").value());
    if (!s) {
        std::fprintf(stderr, "cannot bind a loopback socket\n");
        std::abort();
    }
    return std::move(s).value();
}

SocketAddress loopback(uint16_t port) { return SocketAddress::parse("127.0.0.1:" + std::to_string(port)).value(); }

// ReadProperty of analog-input 1, present-value; the invoke id is octet 8.
std::vector<uint8_t> read_present_value(uint8_t invoke_id) {
    return {0x81, 0x0A, 0x00, 0x11, 0x01, 0x04, 0x00, 0x05, invoke_id, 0x0C, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x19, 0x55};
}

// Sends every datagram it receives back to its sender, and nothing else.
class UdpEcho {
public:
    UdpEcho() : socket_(loopback_socket()), thread_([this] { run(); }) {}
    ~UdpEcho() {
        stop_ = true;
        thread_.join();
    }
    uint16_t port() const { return socket_.local_address().value().port(); }

private:
    // The cheapest loop there is: one blocking receive and one send per
    // datagram (the receive timeout only lets the loop see its stop flag).
    void run() {
        const int fd = socket_.native_handle();
        timeval tv{0, 100000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::array<uint8_t, 1500> buf;
        while (!stop_) {
            sockaddr_storage from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n > 0) ::sendto(fd, buf.data(), static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }
    UdpSocket socket_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The rate each echo run reached, by requests in flight, for the ratio.
std::map<int64_t, double>& echo_rates() {
    static std::map<int64_t, double> rates;
    return rates;
}

// Keeps `in_flight` requests outstanding against `target`; each benchmark
// iteration is one answer taken and one request sent in its place.
void closed_loop(benchmark::State& state, const SocketAddress& target, size_t invoke_offset, bool is_echo) {
    const auto in_flight = static_cast<uint8_t>(state.range(0));
    UdpSocket client = loopback_socket();
    std::vector<steady_clock::time_point> sent(256);
    std::vector<double> latencies_us;
    latencies_us.reserve(1 << 20);
    auto send = [&](uint8_t id) {
        sent[id] = steady_clock::now();
        (void)client.send_to(read_present_value(id), target);
    };
    for (uint8_t id = 0; id < in_flight; ++id) send(id);
    std::array<uint8_t, 1500> buf;
    int64_t resent = 0;
    const auto started = steady_clock::now();
    for (auto _ : state) {
        auto d = client.recv_from_for(buf, milliseconds(500));
        if (!d) {
            // A datagram was lost: put every request back in flight.
            for (uint8_t id = 0; id < in_flight; ++id) send(id);
            ++resent;
            continue;
        }
        if (d->size <= invoke_offset) continue;
        const uint8_t id = buf[invoke_offset];
        if (id >= in_flight) continue;
        latencies_us.push_back(duration<double, std::micro>(steady_clock::now() - sent[id]).count());
        send(id);
    }
    const double seconds = duration<double>(steady_clock::now() - started).count();
    // Drain what is still in flight so the next run starts clean.
    while (client.recv_from_for(buf, milliseconds(20))) {
    }

    const double rate = static_cast<double>(latencies_us.size()) / seconds;
    state.counters["answers_per_s"] = rate;
    state.counters["resends"] = static_cast<double>(resent);
    if (!latencies_us.empty()) {
        std::sort(latencies_us.begin(), latencies_us.end());
        auto pct = [&](double p) { return latencies_us[static_cast<size_t>(p * static_cast<double>(latencies_us.size() - 1))]; };
        state.counters["p50_us"] = pct(0.50);
        state.counters["p99_us"] = pct(0.99);
    }
    if (is_echo) {
        echo_rates()[state.range(0)] = rate;
    } else if (auto it = echo_rates().find(state.range(0)); it != echo_rates().end() && it->second > 0) {
        state.counters["vs_echo"] = rate / it->second;
    }
}

void BM_UdpEcho(benchmark::State& state) {
    UdpEcho echo;
    // The echo returns the request itself, whose invoke id is octet 8.
    closed_loop(state, loopback(echo.port()), 8, true);
}

// Ten moving analog inputs, 1 to 10, like the sample point.
std::vector<bacnet::SimPointDef> moving_points() {
    std::vector<bacnet::SimPointDef> defs(10, testsupport::supply_temp_point());
    for (uint32_t i = 0; i < defs.size(); ++i) {
        defs[i].key += std::to_string(i);
        defs[i].object_instance = i + 1;
    }
    return defs;
}

// A subscriber of its own socket: subscribes `count` times (process ids 1
// to `count`, over the ten points, every other one confirmed, no end), then
// takes every notification on a thread of its own and answers each
// confirmed one with a Simple-ACK.
class CovSubscriber {
public:
    CovSubscriber(const SocketAddress& device, int count) : socket_(loopback_socket()), device_(device) {
        for (int pid = 1; pid <= count; ++pid) {
            const uint8_t instance = uint8_t(1 + pid % 10);
            const uint8_t confirmed = uint8_t(pid % 2);
            const std::vector<uint8_t> subscribe = {0x81, 0x0A, 0x00, 0x15, 0x01, 0x04, 0x00, 0x05, uint8_t(pid), 0x05,
                                                    0x09, uint8_t(pid), 0x1C, 0x00, 0x00, 0x00, instance, 0x29,
                                                    confirmed, 0x39, 0x00};
            if (!subscribed(subscribe, uint8_t(pid))) ok_ = false;
        }
        thread_ = std::thread([this] { run(); });
    }
    ~CovSubscriber() {
        stop_ = true;
        thread_.join();
    }
    bool ok() const { return ok_; }
    int64_t notifications() const { return notifications_.load(); }

private:
    // Sends the SubscribeCOV until its Simple-ACK comes (the initial
    // notifications that come meanwhile are counted and answered).
    bool subscribed(const std::vector<uint8_t>& request, uint8_t invoke_id) {
        std::array<uint8_t, 1500> buf;
        for (int attempt = 0; attempt < 5; ++attempt) {
            (void)socket_.send_to(request, device_);
            for (auto until = steady_clock::now() + milliseconds(500); steady_clock::now() < until;) {
                auto d = socket_.recv_from_for(buf, milliseconds(50));
                if (!d) continue;
                if (d->size == 9 && buf[6] == 0x20 && buf[7] == invoke_id && buf[8] == 0x05) return true;
                take(buf.data(), d->size);
            }
        }
        return false;
    }
    // A confirmed COV notification (NPDU 01 04, then 00, max APDU, invoke
    // id, service 1) gets its Simple-ACK.
    void take(const uint8_t* d, size_t n) {
        if (n < 10) return;
        ++notifications_;
        if (d[5] == 0x04 && d[6] == 0x00 && d[9] == 0x01) {
            const std::vector<uint8_t> ack = {0x81, 0x0A, 0x00, 0x09, 0x01, 0x00, 0x20, d[8], 0x01};
            (void)socket_.send_to(ack, device_);
        }
    }
    void run() {
        std::array<uint8_t, 1500> buf;
        while (!stop_) {
            auto d = socket_.recv_from_for(buf, milliseconds(100));
            if (d) take(buf.data(), d->size);
        }
    }
    UdpSocket socket_;
    SocketAddress device_;
    bool ok_ = true;
    std::atomic<int64_t> notifications_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Arguments: requests in flight, COV subscriptions active.
void BM_SimReadPresentValue(benchmark::State& state) {
    auto sim = bacnet::start_simulator(100, 0, 0, moving_points(), nullptr, nullptr);
    if (!sim) {
        state.SkipWithError(sim.error().c_str());
        return;
    }
    const SocketAddress device = loopback(sim.value()->port);
    {
        CovSubscriber subscriber(device, static_cast<int>(state.range(1)));
        if (!subscriber.ok()) {
            state.SkipWithError("a subscription was not acknowledged");
        } else {
            const int64_t before = subscriber.notifications();
            const auto started = steady_clock::now();
            // The Complex-ACK carries the invoke id in octet 7.
            closed_loop(state, device, 7, false);
            const double seconds = duration<double>(steady_clock::now() - started).count();
            state.counters["notifications_per_s"] = static_cast<double>(subscriber.notifications() - before) / seconds;
        }
    }
    bacnet::stop_simulator(sim.value());
    (void)bacnet::wait_simulator_ended(sim.value(), seconds(2));
}

// One 1396-octet request that asks 126 times for the object list of a device
// with 403 points: read-access entries of the Device object 100, each
// with object-list, its identifier written in three octets. Its answer can
// never fit the requester's 1476 octets.
std::vector<uint8_t> oversized_object_list_request() {
    std::vector<uint8_t> d = {0x81, 0x0A, 0x00, 0x00, 0x01, 0x04, 0x00, 0x05, 0x01, 0x0E};
    for (int i = 0; i < 126; ++i) d.insert(d.end(), {0x0C, 0x02, 0x00, 0x00, 0x64, 0x1E, 0x0B, 0x00, 0x00, 0x4C, 0x1F});
    d[2] = uint8_t(d.size() >> 8);
    d[3] = uint8_t(d.size());
    return d;
}

// The device thread's work for that request, in process: from the datagram
// to the Abort it answers.
void BM_SimOversizedReadPropertyMultiple(benchmark::State& state) {
    bacnet::SimDeviceState device;
    device.device_id = 100;
    std::vector<bacnet::SimPointDef> defs(403, testsupport::supply_temp_point());
    for (uint32_t i = 0; i < defs.size(); ++i) defs[i].object_instance = i + 1;
    device.points = bacnet::build_sim_points(defs);
    const std::vector<uint8_t> request = oversized_object_list_request();
    if (request.size() != 1396) {
        state.SkipWithError("the request is not 1396 octets");
        return;
    }
    const auto now = steady_clock::now();
    std::vector<uint8_t> reply;
    for (auto _ : state) {
        const bool answered = bacnet::answer_sim_datagram(device, request, bacnet::codec::BipAddress{}, now, reply);
        benchmark::DoNotOptimize(answered);
    }
    // 81 0A 00 09 01 00, then Abort from the server, invoke id 1, segmentation-not-supported.
    const std::vector<uint8_t> abort = {0x81, 0x0A, 0x00, 0x09, 0x01, 0x00, 0x71, 0x01, 0x04};
    if (reply != abort) state.SkipWithError("the answer is not the Abort");
}
BENCHMARK(BM_SimOversizedReadPropertyMultiple)->Unit(benchmark::kMicrosecond);

// The echo first, so that each device run can report its ratio to it.
BENCHMARK(BM_UdpEcho)->Arg(1)->Arg(16)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SimReadPresentValue)
    ->ArgNames({"in_flight", "cov_subscriptions"})
    ->Args({1, 0})
    ->Args({16, 0})
    ->Args({1, 100})
    ->Args({16, 100})
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
