// A device of 1000 objects on loopback: browse_objects through the
// dispatcher when the device segments its answers and when it does not (the
// list then read by index), next to the bare round trips that browse needs:
// the same datagrams sent and answered in the same order from a plain socket,
// against the same device, with none of our code between them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bacnet/net/udp_socket.h"
#include "bench/bench_support.h"
#include "tests/support/object_device.h"

namespace {

using benchsupport::die;
using testsupport::FakeDevice;
using testsupport::ObjectDevice;
using testsupport::ObjectDeviceConfig;

ObjectDeviceConfig thousand_objects(bool segments) {
    ObjectDeviceConfig c;
    c.objects = 1000;
    c.max_apdu = 1476;
    c.segments = segments;
    return c;
}

// What a browse sent and received, recorded once.
std::vector<FakeDevice::Datagram> traffic_of_one(ObjectDevice& device, const std::string& command,
                                                 const std::string& args) {
    benchsupport::ConnectedBackend backend(device.port(), 100);
    device.fake().clear();
    backend.call(command, args);
    return device.fake().traffic();
}

void BM_BrowseObjects(benchmark::State& state) {
    ObjectDevice device(thousand_objects(state.range(0) != 0));
    benchsupport::ConnectedBackend backend(device.port(), 100);
    size_t requests = 0;
    for (auto _ : state) {
        device.fake().clear();
        benchmark::DoNotOptimize(backend.call("browse_objects").data());
        requests = device.fake().requests().size();
    }
    state.counters["requests"] = double(requests);
}
BENCHMARK(BM_BrowseObjects)->ArgName("segmented")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The recorded datagrams played again: each of ours sent, each of the
// device's waited for, in the order they went.
void replay(benchmark::State& state, ObjectDevice& device, const std::vector<FakeDevice::Datagram>& traffic) {
    auto socket = bacnet::net::UdpSocket::bind(bacnet::net::SocketAddress::any_ipv4(0));
    if (!socket.ok()) die("cannot bind");
    const auto to = device.fake().address();
    uint8_t buf[1500];
    size_t round_trips = 0;
    for (auto _ : state) {
        device.fake().clear();
        round_trips = 0;
        for (const auto& d : traffic) {
            if (d.to_device) {
                if (!socket->send_to(d.bytes, to).ok()) die("send failed");
                ++round_trips;
            } else if (!socket->recv_from_for(buf, std::chrono::seconds(2)).ok()) {
                die("no answer");
            }
        }
    }
    state.counters["datagrams_out"] = double(round_trips);
}

void BM_BareRoundTripsOfTheBrowse(benchmark::State& state) {
    ObjectDevice device(thousand_objects(state.range(0) != 0));
    const auto traffic = traffic_of_one(device, "browse_objects", "{}");
    replay(state, device, traffic);
}
BENCHMARK(BM_BareRoundTripsOfTheBrowse)
    ->ArgName("segmented")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
