#include "bacnet/client/object_list_client.h"

#include <variant>

#include "bacnet/client/engine.h"
#include "bacnet/codec/apdu.h"
#include "bacnet/codec/datagram.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/net/system_error.h"

namespace bacnet {

namespace {

using namespace std::chrono;

enum class Verdict { Drop, Answer, Segmented };

// Which received datagrams end the wait: a whole BACnet/IP datagram whose
// APDU is a Complex-ACK with our invoke id. A device's Error, Reject or Abort
// is not an answer here.
Verdict examine(std::span<const uint8_t> d, std::span<const uint8_t>& service_data) {
    auto apdu = received_apdu(d);
    if (!apdu || apdu->type != codec::PduType::ComplexAck || apdu->invoke_id != kObjectListInvokeId) {
        return Verdict::Drop;
    }
    if (apdu->segmented) return Verdict::Segmented;
    service_data = apdu->service_data;
    return Verdict::Answer;
}

ObjectListFailure failed(std::string text) { return {ObjectListFailure::Kind::Failed, std::move(text)}; }

}  // namespace

Result<ObjectListClient, std::string> ObjectListClient::open(const net::SocketAddress& local) {
    auto socket = net::UdpSocket::bind(local);
    if (!socket.ok()) return fail(net::system_error_text(socket.error()));
    if (auto set = socket->set_read_timeout(duration_cast<milliseconds>(kObjectListWait)); !set.ok()) {
        return fail(net::system_error_text(set.error()));
    }
    return ObjectListClient(std::move(socket).value());
}

Result<std::vector<uint8_t>, std::string> ObjectListClient::request_body(uint32_t device_instance) {
    const codec::ReadAccessSpec access{codec::ObjectId{codec::object_type::Device, device_instance},
                                      {{codec::property::ObjectList, {}}}};
    std::vector<uint8_t> body;
    if (auto r = codec::encode_read_property_multiple({&access, 1}, body); !r.ok()) {
        return fail(codec::codec_error_text(r.error()));
    }
    return body;
}

Result<std::vector<codec::ObjectId>, ObjectListFailure> ObjectListClient::read_object_list(
    const net::SocketAddress& device, uint32_t device_instance) {
    auto body = request_body(device_instance);
    if (!body.ok()) return fail(failed(body.error()));
    auto frame = codec::confirmed_request_datagram(kObjectListInvokeId, codec::service::kReadPropertyMultiple, *body);
    if (!frame.ok()) return fail(failed(codec::codec_error_text(frame.error())));
    if (auto sent = socket_.send_to(*frame, device); !sent.ok()) {
        return fail(failed(net::system_error_text(sent.error())));
    }

    const auto start = steady_clock::now();
    uint8_t buf[kReceiveBufferSize];
    std::span<const uint8_t> service_data;
    for (;;) {
        const auto elapsed = steady_clock::now() - start;
        if (elapsed >= kObjectListWait) return fail(failed("Request timeout"));
        auto got = socket_.recv_from_for(buf, kObjectListWait - elapsed);
        if (!got.ok()) {
            if (net::UdpSocket::is_expired_wait(got.error())) continue;
            return fail(failed(net::system_error_text(got.error())));
        }
        if (got->truncated() || !(got->from == device)) continue;
        const Verdict v = examine(std::span<const uint8_t>(buf, got->size), service_data);
        if (v == Verdict::Drop) continue;
        if (v == Verdict::Segmented) {
            return fail(ObjectListFailure{ObjectListFailure::Kind::Segmented, "Segmented response not supported"});
        }
        break;
    }

    auto ack = codec::decode_read_property_multiple_ack(service_data);
    if (!ack.ok()) return fail(failed(codec::codec_error_text(ack.error())));
    std::vector<codec::ObjectId> ids;
    for (const auto& access : *ack) {
        for (const auto& result : access.results) {
            if (result.property != codec::property::ObjectList || result.error) continue;
            for (const auto& value : result.values) {
                const auto* id = std::get_if<codec::ObjectId>(&value);
                // The device's own entry is not one of the objects to browse.
                if (id != nullptr && id->type != codec::object_type::Device) ids.push_back(*id);
            }
        }
    }
    return ids;
}

}  // namespace bacnet
