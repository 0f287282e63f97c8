// Decoding the answer to the object inspector's twelve-property read: a
// ReadPropertyMultiple-ACK as a device sends it, alone and inside its datagram.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bacnet/codec/apdu.h"
#include "bacnet/codec/datagram.h"
#include "bacnet/codec/read_property_multiple.h"

namespace {

using namespace bacnet::codec;

std::vector<uint8_t> twelve_property_ack() {
    std::vector<ReadAccessResult> results{{ObjectId{0, 1},
                                           {
                                               {77, {}, {CharacterString{0, "AHU-1 Supply Air Temperature"}}, {}},
                                               {28, {}, {CharacterString{0, "Supply air after the cooling coil"}}, {}},
                                               {85, {}, {Real{21.5f}}, {}},
                                               {111, {}, {BitString{4, {0x00}}}, {}},
                                               {117, {}, {Enumerated{62}}, {}},
                                               {103, {}, {Enumerated{0}}, {}},
                                               {81, {}, {Boolean{false}}, {}},
                                               {36, {}, {Enumerated{0}}, {}},
                                               {17, {}, {Unsigned{1}}, {}},
                                               {45, {}, {Real{28.0f}}, {}},
                                               {59, {}, {Real{12.0f}}, {}},
                                               {22, {}, {Real{0.5f}}, {}},
                                           }}};
    std::vector<uint8_t> out;
    if (!encode_read_property_multiple_ack(results, out).ok()) {
        std::fprintf(stderr, "cannot encode the benchmark's answer\n");
        std::abort();
    }
    return out;
}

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
    const auto datagram = frame_datagram(Npdu{}, apdu).value();
    for (auto _ : state) {
        auto d = decode_datagram(datagram);
        auto a = decode_apdu(d->apdu);
        auto r = decode_read_property_multiple_ack(a->service_data);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * datagram.size()));
}
BENCHMARK(BM_DecodeReadPropertyMultipleAckDatagram);

}  // namespace
