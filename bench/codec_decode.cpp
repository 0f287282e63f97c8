// Decoding the answer to the object inspector's twelve-property read: a
// ReadPropertyMultiple-ACK as a device sends it, alone and inside its datagram.
#include <benchmark/benchmark.h>

#include "bacnet/codec/apdu.h"
#include "bacnet/codec/datagram.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bench/twelve_property_ack.h"

namespace {

using namespace bacnet::codec;
using benchsupport::twelve_property_ack;

// Measures the decode alone: the same ACK service data on each iteration, with throughput counted
// over those octets.
void BM_DecodeReadPropertyMultipleAck(benchmark::State& state) {
    const auto data = twelve_property_ack();
    for (auto _ : state) {
        auto r = decode_read_property_multiple_ack(data);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * data.size()));
}
BENCHMARK(BM_DecodeReadPropertyMultipleAck);

void BM_DecodeReadPropertyMultipleAckDatagram(benchmark::State& state) {
    std::vector<uint8_t> apdu;
    encode_complex_ack(apdu, 2, service::kReadPropertyMultiple);
    const auto body = twelve_property_ack();
    apdu.insert(apdu.end(), body.begin(), body.end());
    // The APDU and datagram are built once, outside the timed loop, so the loop measures only
    // opening the datagram and decoding its service data.
    const auto datagram = frame_datagram(Npdu{}, apdu).value();
    for (auto _ : state) {
        auto d = open_datagram(datagram);
        auto r = decode_read_property_multiple_ack(d->apdu.service_data);
        benchmark::DoNotOptimize(r);
    }
    // Throughput counts the whole datagram here, so its rate is over more octets than the bare
    // decode's.
    state.SetBytesProcessed(int64_t(state.iterations() * datagram.size()));
}
BENCHMARK(BM_DecodeReadPropertyMultipleAckDatagram);

}  // namespace
