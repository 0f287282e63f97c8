// What discovery does with each datagram of an I-Am burst once it is
// received: open it, decode the I-Am and keep the device unless it was heard
// before. Per datagram, for devices heard for the first time and for the
// second answer of each (every device answers each Who-Is it hears).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bacnet/codec/datagram.h"
#include "bacnet/codec/i_am.h"
#include "bacnet/discovery/device_collector.h"

namespace {

constexpr uint32_t kDevices = 10000;

std::vector<std::vector<uint8_t>> burst() {
    std::vector<std::vector<uint8_t>> out;
    for (uint32_t k = 0; k < kDevices; ++k) {
        std::vector<uint8_t> body;
        (void)bacnet::codec::encode_i_am({bacnet::codec::ObjectId{8, 300000 + k}, 1476, 3, 260}, body);
        out.push_back(bacnet::codec::unconfirmed_request_datagram(bacnet::codec::service::kIAm, body, false).value());
    }
    return out;
}

const auto kSource = bacnet::net::SocketAddress::parse("10.213.0.2:47808").value();

void BM_CollectNewDevices(benchmark::State& state) {
    const auto datagrams = burst();
    for (auto _ : state) {
        bacnet::DeviceCollector devices;
        for (const auto& d : datagrams) devices.take(d, kSource);
        benchmark::DoNotOptimize(devices.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDevices);
}
BENCHMARK(BM_CollectNewDevices)->Unit(benchmark::kMillisecond);

void BM_CollectRepeatedAnswers(benchmark::State& state) {
    const auto datagrams = burst();
    bacnet::DeviceCollector devices;
    for (const auto& d : datagrams) devices.take(d, kSource);
    for (auto _ : state) {
        for (const auto& d : datagrams) benchmark::DoNotOptimize(devices.take(d, kSource));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDevices);
}
BENCHMARK(BM_CollectRepeatedAnswers)->Unit(benchmark::kMillisecond);

}  // namespace
