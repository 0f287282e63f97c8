/*
 * Reads a device's object list with one ReadPropertyMultiple request, over a socket the client
 * binds itself. open binds the socket and sets its read timeout. read_object_list builds the
 * request with request_body, sends it through the confirmed-request engine under kRules, and
 * decodes the Complex-ACK into object identifiers. Failures come back as ObjectListFailure values:
 * the device's refusal in full, other protocol errors as Segmented, and everything else as Failed.
 */
#include "bacnet/client/object_list_client.h"

#include <variant>

#include "bacnet/client/engine.h"
#include "bacnet/codec/apdu.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/net/system_error.h"

namespace bacnet {

namespace {

using namespace std::chrono;

// A Complex-ACK or the device's refusal ends the wait; a Simple-ACK is no
// answer here. The failures carry the bare reasons.
constexpr RequestRules kRules{"Request timeout", "", "", false, false, kObjectListWait};

// Wraps a reason as the Failed kind; read_object_list builds the Segmented kind directly.
ObjectListFailure failed(std::string text) { return {ObjectListFailure::Kind::Failed, std::move(text)}; }

}  // namespace

Result<ObjectListClient, std::string> ObjectListClient::open(const net::SocketAddress& local) {
    auto socket = net::UdpSocket::bind(local);
    if (!socket.ok()) return fail(net::system_error_text(socket.error()));
    // The read timeout is kObjectListWait converted to 5000 ms. A failure to set it fails the
    // open, as a failed bind does.
    if (auto set = socket->set_read_timeout(duration_cast<milliseconds>(kObjectListWait)); !set.ok()) {
        return fail(net::system_error_text(set.error()));
    }
    return ObjectListClient(std::move(socket).value());
}

Result<std::vector<uint8_t>, std::string> ObjectListClient::request_body(uint32_t device_instance) {
    // One access spec, asking for the ObjectList property of the Device object with this instance.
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
    auto answer = send_confirmed_request(socket_, device, kObjectListInvokeId, codec::service::kReadPropertyMultiple,
                                         *body, kRules);
    if (!answer.ok()) {
        const BacnetError& e = answer.error();
        // A refusal is told in full, so that the user reads what the device said.
        if (e.refusal) return fail(failed(bacnet_error_text(e)));
        // Any ProtocolError that is not a refusal, such as the engine's segmentation bound, is
        // reported as Segmented. Timeouts and send or receive failures become Failed, with the
        // bare reason, since kRules gives no prefixes.
        const auto kind = e.kind == ErrorKind::ProtocolError ? ObjectListFailure::Kind::Segmented
                                                             : ObjectListFailure::Kind::Failed;
        return fail(ObjectListFailure{kind, e.message});
    }
    const auto& service_data = *answer;
    auto ack = codec::decode_read_property_multiple_ack(service_data);
    if (!ack.ok()) return fail(failed(codec::codec_error_text(ack.error())));
    std::vector<codec::ObjectId> ids;
    for (const auto& access : *ack) {
        for (const auto& result : access.results) {
            // Results for other properties, and a property answered with an error, are skipped
            // rather than failing the read. An answer with no usable entries therefore gives an
            // empty list.
            if (result.property != codec::property::ObjectList || result.error) continue;
            for (const auto& value : result.values) {
                // Values that are not object identifiers are passed over.
                const auto* id = std::get_if<codec::ObjectId>(&value);
                // The device's own entry is not one of the objects to browse.
                if (id != nullptr && id->type != codec::object_type::Device) ids.push_back(*id);
            }
        }
    }
    return ids;
}

}  // namespace bacnet
