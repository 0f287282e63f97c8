// A device of 1000 objects on loopback: browse_objects through the
// dispatcher when the device segments its answers and when it does not (the
// list then read by index), and read_tags of 300 tags with the device's
// maximum APDU at 1476 and at 480 octets, each next to the bare round trips
// it needs: the same datagrams sent and answered in the same order from a
// plain socket, against the same device, with none of our code between them.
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

ObjectDeviceConfig thousand_objects(bool segments, size_t max_apdu = 1476) {
    ObjectDeviceConfig c;
    c.objects = 1000;
    c.max_apdu = max_apdu;
    c.segments = segments;
    return c;
}

// The first 300 objects as tags, by their present values.
std::string three_hundred_tags() { return testsupport::tags_args(300); }

// What a browse sent and received, recorded once.
std::vector<FakeDevice::Datagram> traffic_of_one(ObjectDevice& device, const std::string& command,
                                                 const std::string& args) {
    benchsupport::ConnectedBackend backend(device.port(), 100);
    device.fake().clear();
    backend.call(command, args);
    return device.fake().traffic();
}

// One command again and again through the dispatcher, with the number of
// requests each call sent.
void run_command(benchmark::State& state, ObjectDevice& device, const std::string& command, const std::string& args) {
    benchsupport::ConnectedBackend backend(device.port(), 100);
    size_t requests = 0;
    for (auto _ : state) {
        device.fake().clear();
        benchmark::DoNotOptimize(backend.call(command, args).data());
        requests = device.fake().requests().size();
    }
    state.counters["requests"] = double(requests);
}

void BM_BrowseObjects(benchmark::State& state) {
    ObjectDevice device(thousand_objects(state.range(0) != 0));
    run_command(state, device, "browse_objects", "{}");
}
BENCHMARK(BM_BrowseObjects)->ArgName("segmented")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadTags300(benchmark::State& state) {
    ObjectDevice device(thousand_objects(false, size_t(state.range(0))));
    run_command(state, device, "read_tags", three_hundred_tags());
}
BENCHMARK(BM_ReadTags300)->ArgName("max_apdu")->Arg(1476)->Arg(480)->UseRealTime()->Unit(benchmark::kMillisecond);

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

void BM_BareRoundTripsOfTheTagRead(benchmark::State& state) {
    ObjectDevice device(thousand_objects(false, size_t(state.range(0))));
    const auto traffic = traffic_of_one(device, "read_tags", three_hundred_tags());
    replay(state, device, traffic);
}
BENCHMARK(BM_BareRoundTripsOfTheTagRead)
    ->ArgName("max_apdu")
    ->Arg(1476)
    ->Arg(480)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
