// One read_object_properties through the dispatcher against a loopback
// device that answers at once, next to the bare UDP round trip of the same
// request and answer: the difference is what the command itself costs.
// Three more figures split that cost: the request's own work without the
// task pools (socket, framing, decoding), the answer's JSON alone, and a
// command that does nothing but pass through the dispatcher. Each figure of
// a round trip also reports ctx_switches, the context switches of the whole
// process per iteration.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/backend/commands/commands.h"
#include "bacnet/objects/object_properties.h"
#include "app/backend/dispatcher.h"
#include "app/backend/json/record_json.h"
#include "bacnet/codec/apdu.h"
#include "bacnet/codec/datagram.h"
#include "bacnet/codec/read_property.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/net/udp_socket.h"
#include "bench/bench_support.h"
#include "bench/twelve_property_ack.h"

namespace {

using benchsupport::AnswerSlot;
using benchsupport::die;
using namespace bacnet::codec;
using bacnet::net::SocketAddress;
using bacnet::net::UdpSocket;


// A device on 127.0.0.1 that answers every confirmed request at once with a
// Complex-ACK of its invoke id: the probe with a ReadProperty-ACK, every
// other request with the twelve-property answer.
class Responder {
public:
    Responder()
        : socket_(UdpSocket::bind(SocketAddress::parse("127.0.0.1:0").value()).value()),
          ack_body_(benchsupport::twelve_property_ack()),
          thread_([this] { run(); }) {}
    ~Responder() {
        stop_ = true;
        thread_.join();
    }
    uint16_t port() const { return socket_.local_address().value().port(); }

private:
    void run() {
        uint8_t buf[1500];
        while (!stop_) {
            auto got = socket_.recv_from_for(buf, std::chrono::milliseconds(50));
            if (!got.ok()) continue;
            auto opened = open_datagram(std::span<const uint8_t>(buf, got->size));
            if (!opened.ok() || opened->apdu.type != PduType::ConfirmedRequest) continue;
            const Apdu* apdu = &opened->apdu;
            std::vector<uint8_t> answer;
            encode_complex_ack(answer, apdu->invoke_id, apdu->service_choice);
            if (apdu->service_choice == service::kReadProperty) {
                ReadPropertyAck ack{ObjectId{8, 1}, 75, {}, {ObjectId{8, 1}}, {}};
                if (!encode_read_property_ack(ack, answer).ok()) die("cannot encode the probe's answer");
            } else {
                answer.insert(answer.end(), ack_body_.begin(), ack_body_.end());
            }
            auto frame = frame_datagram(Npdu{}, answer);
            if (frame.ok()) (void)socket_.send_to(*frame, got->from);
        }
    }

    UdpSocket socket_;
    std::vector<uint8_t> ack_body_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_ReadObjectPropertiesCommand(benchmark::State& state) {
    Responder device;
    benchsupport::ConnectedBackend backend(device.port(), 1);
    const std::string args = R"({"objectType":"analogInput","objectInstance":1})";
    benchsupport::SwitchCounter switches(state);
    for (auto _ : state) benchmark::DoNotOptimize(backend.call("read_object_properties", args).data());
    switches.done();
}
BENCHMARK(BM_ReadObjectPropertiesCommand)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same request datagram sent and its answer received on one socket,
// nothing else.
void BM_BareUdpRoundTrip(benchmark::State& state) {
    Responder device;
    auto socket = UdpSocket::bind(SocketAddress::any_ipv4(0));
    if (!socket.ok()) die("cannot bind");
    std::vector<uint8_t> body;
    ReadAccessSpec access{ObjectId{0, 1}, {}};
    for (uint32_t p : {77u, 28u, 85u, 111u, 117u, 103u, 81u, 36u, 17u, 45u, 59u, 22u}) access.properties.push_back({p, {}});
    if (!encode_read_property_multiple({&access, 1}, body).ok()) die("cannot encode the request");
    auto frame = confirmed_request_datagram(2, service::kReadPropertyMultiple, body);
    if (!frame.ok()) die("cannot frame the request");
    const SocketAddress to = SocketAddress::parse("127.0.0.1:" + std::to_string(device.port())).value();
    uint8_t buf[1500];
    benchsupport::SwitchCounter switches(state);
    for (auto _ : state) {
        if (!socket->send_to(*frame, to).ok()) die("send failed");
        auto got = socket->recv_from_for(buf, std::chrono::seconds(2));
        if (!got.ok()) die("no answer");
        benchmark::DoNotOptimize(got->size);
    }
    switches.done();
}
BENCHMARK(BM_BareUdpRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The command's blocking job called directly: its own socket, the request,
// the answer decoded into records, without the hops between pools.
void BM_ObjectPropertiesJobAlone(benchmark::State& state) {
    Responder device;
    const SocketAddress to = SocketAddress::parse("127.0.0.1:" + std::to_string(device.port())).value();
    benchsupport::SwitchCounter switches(state);
    for (auto _ : state) {
        auto r = bacnet::read_object_properties_blocking(bacnet::BacnetObjectType::AnalogInput, to, 1);
        if (!r.ok()) die("the job failed");
        benchmark::DoNotOptimize(r.value().data());
    }
    switches.done();
}
BENCHMARK(BM_ObjectPropertiesJobAlone)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The command's answer written as JSON from its decoded record, alone.
void BM_ObjectPropertiesAnswerJson(benchmark::State& state) {
    auto decoded = decode_read_property_multiple_ack(benchsupport::twelve_property_ack());
    if (!decoded.ok()) die("cannot decode the answer");
    const auto records = bacnet::build_object_properties(*decoded);
    if (records.empty()) die("the answer names no object");
    for (auto _ : state) benchmark::DoNotOptimize(app::json::to_json(records.front()).data());
}
BENCHMARK(BM_ObjectPropertiesAnswerJson)->Unit(benchmark::kMicrosecond);

// A command without network work: what the dispatcher's task and the
// answer's hand-back cost by themselves.
void BM_CommandWithoutNetwork(benchmark::State& state) {
    auto core = std::make_shared<app::BackendCore>(nullptr);
    app::Dispatcher dispatcher(app::application_commands(), core);
    AnswerSlot slot;
    benchsupport::SwitchCounter switches(state);
    for (auto _ : state) {
        dispatcher.invoke("get_cov_subscriptions", "{}", slot.resolver());
        slot.wait();
    }
    switches.done();
    dispatcher.shutdown(std::chrono::seconds(2));
}
BENCHMARK(BM_CommandWithoutNetwork)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
