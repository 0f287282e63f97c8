#include "bacnet/objects/device_link.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "bacnet/client/answer_match.h"
#include "bacnet/client/engine.h"
#include "bacnet/client/refusal.h"
#include "bacnet/codec/apdu.h"
#include "bacnet/codec/read_property.h"
#include "bacnet/net/system_error.h"

namespace bacnet {

net::SocketAddress any_address_for(const net::SocketAddress& peer) {
    if (peer.is_ipv6()) {
        if (auto any6 = net::SocketAddress::parse("[::]:0"); any6.ok()) return *any6;
    }
    return net::SocketAddress::any_ipv4(0);
}

BResult<net::UdpSocket> bind_request_socket(const net::SocketAddress& peer) {
    auto socket = net::UdpSocket::bind(any_address_for(peer));
    if (!socket.ok()) {
        return fail(BacnetError::connection_failed("Socket bind: " + net::system_error_text(socket.error())));
    }
    return std::move(socket).value();
}

codec::CodecResult<std::vector<uint8_t>> property_list_request(const codec::ObjectId& object,
                                                               std::span<const uint32_t> properties) {
    codec::ReadAccessSpec access{object, {}};
    access.properties.reserve(properties.size());
    for (uint32_t p : properties) access.properties.push_back({p, {}});
    std::vector<uint8_t> body;
    if (auto r = codec::encode_read_property_multiple({&access, 1}, body); !r.ok()) return fail(r.error());
    return body;
}

bool learn_read_property_only(const BacnetError& e, DeviceServices* services) {
    if (!refused_as_unknown_service(e)) return false;
    if (services) services->read_property_only.store(true);
    return true;
}

BResult<std::vector<codec::ReadAccessResult>> read_properties_one_by_one(
    net::UdpSocket& socket, const net::SocketAddress& device, std::span<const codec::ReadAccessSpec> accesses) {
    static constexpr RequestRules kRules{.simple_ack_ends_wait = false};
    std::vector<codec::ReadAccessResult> out;
    out.reserve(accesses.size());
    for (const auto& access : accesses) {
        out.push_back(codec::ReadAccessResult{access.object, {}});
        for (const auto& reference : access.properties) {
            std::vector<uint8_t> request;
            const codec::ReadPropertyRequest read{access.object, reference.property, reference.array_index};
            if (auto enc = codec::encode_read_property(read, request); !enc.ok()) {
                return fail(BacnetError::read_failed("RP encode: " + codec::codec_error_text(enc.error())));
            }
            auto answer = send_confirmed_request(socket, device, codec::service::kReadProperty, request, kRules);
            codec::PropertyResult property{reference.property, reference.array_index, {}, {}};
            if (!answer.ok()) {
                // An Error names what is wrong with this property (or its
                // object): it stands in the answer, as in a
                // ReadPropertyMultiple-ACK. Anything else ends the read.
                const auto& why = answer.error();
                if (!why.refusal || why.refusal->pdu != Refusal::Pdu::Error) return fail(std::move(answer).error());
                property.error = std::pair{why.refusal->error_class, why.refusal->code};
            } else {
                auto ack = codec::decode_read_property_ack(*answer);
                if (!ack.ok()) {
                    return fail(BacnetError::read_failed("RP response decode: " + codec::codec_error_text(ack.error())));
                }
                if (read_property_mismatch(read, *ack)) {
                    // Told as the device told it: an answer about what it
                    // named, in the place of the property asked, which the
                    // pairing by identity then reports as such.
                    codec::PropertyResult named{ack->property, ack->array_index, std::move(ack->values), {}};
                    if (out.back().results.empty()) out.pop_back();
                    out.push_back(codec::ReadAccessResult{ack->object, {std::move(named)}});
                    out.push_back(codec::ReadAccessResult{access.object, {}});
                    continue;
                }
                property.values = std::move(ack->values);
            }
            out.back().results.push_back(std::move(property));
        }
        if (out.back().results.empty() && !access.properties.empty()) out.pop_back();
    }
    return out;
}

BResult<std::vector<codec::ReadAccessResult>> read_property_list(const net::SocketAddress& device,
                                                                 const codec::ObjectId& object,
                                                                 std::span<const uint32_t> properties,
                                                                 DeviceServices* services,
                                                                 net::UdpSocket* given) {
    std::optional<net::UdpSocket> own;
    if (given == nullptr) {
        auto bound = bind_request_socket(device);
        if (!bound.ok()) return fail(std::move(bound).error());
        own.emplace(std::move(bound).value());
    }
    net::UdpSocket* socket = given ? given : &*own;
    auto one_by_one = [&] {
        codec::ReadAccessSpec access{object, {}};
        for (uint32_t p : properties) access.properties.push_back({p, {}});
        return read_properties_one_by_one(*socket, device, {&access, 1});
    };
    if (services && services->read_property_only.load()) return one_by_one();
    auto body = property_list_request(object, properties);
    if (!body.ok()) return fail(BacnetError::read_failed("RPM encode: " + codec::codec_error_text(body.error())));
    static constexpr RequestRules kRules{.simple_ack_ends_wait = false};
    auto answer = send_confirmed_request(*socket, device, codec::service::kReadPropertyMultiple, *body, kRules);
    if (!answer.ok() && learn_read_property_only(answer.error(), services)) return one_by_one();
    if (!answer.ok()) return fail(std::move(answer).error());
    auto ack = codec::decode_read_property_multiple_ack(*answer);
    if (!ack.ok()) {
        return fail(BacnetError::read_failed("RPM response decode: " + codec::codec_error_text(ack.error())));
    }
    return std::move(ack).value();
}

namespace {
constexpr RequestRules kProbeRules{.deadline = kProbeDeadline};
}  // namespace

BResult<void> probe_device(net::UdpSocket& socket, const net::SocketAddress& device, uint32_t device_id) {
    std::vector<uint8_t> request;
    const codec::ReadPropertyRequest read{
        {codec::object_type::Device, device_id}, codec::property::ObjectIdentifier, {}};
    if (auto enc = codec::encode_read_property(read, request); !enc.ok()) {
        return fail(BacnetError::connection_failed("Probe encode: " + codec::codec_error_text(enc.error())));
    }
    // What the device answered is not looked at: that it answered is the proof.
    auto answer = send_confirmed_request(socket, device, codec::service::kReadProperty, request, kProbeRules);
    if (!answer.ok()) return fail(std::move(answer).error());
    return {};
}

size_t read_max_apdu(net::UdpSocket& socket, const net::SocketAddress& device, uint32_t device_id) {
    std::vector<uint8_t> request;
    const codec::ReadPropertyRequest read{
        {codec::object_type::Device, device_id}, codec::property::MaxApduLengthAccepted, {}};
    if (!codec::encode_read_property(read, request).ok()) return kDefaultMaxApdu;
    auto answer = send_confirmed_request(socket, device, codec::service::kReadProperty, request, kProbeRules);
    if (!answer.ok()) return kDefaultMaxApdu;
    auto ack = codec::decode_read_property_ack(*answer);
    // Another object's or property's number is no answer to this question.
    if (!ack.ok() || ack->values.empty() || read_property_mismatch(read, *ack)) return kDefaultMaxApdu;
    const auto* octets = std::get_if<codec::Unsigned>(&ack->values.front());
    if (octets == nullptr) return kDefaultMaxApdu;
    return static_cast<size_t>(std::clamp<uint64_t>(octets->value, kSmallestMaxApdu, kLargestMaxApdu));
}

}  // namespace bacnet
