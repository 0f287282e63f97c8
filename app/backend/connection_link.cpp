#include "app/backend/connection_link.h"

#include "bacnet/client/engine.h"
#include "bacnet/codec/apdu.h"
#include "bacnet/codec/read_property.h"
#include "bacnet/net/system_error.h"

namespace app {

using bacnet::BacnetError;

bacnet::net::SocketAddress any_address_for(const bacnet::net::SocketAddress& peer) {
    if (peer.is_ipv6()) {
        if (auto any6 = bacnet::net::SocketAddress::parse("[::]:0"); any6.ok()) return *any6;
    }
    return bacnet::net::SocketAddress::any_ipv4(0);
}

bacnet::BResult<bacnet::net::UdpSocket> bind_request_socket(const bacnet::net::SocketAddress& peer) {
    auto socket = bacnet::net::UdpSocket::bind(any_address_for(peer));
    if (!socket.ok()) {
        return bacnet::fail(BacnetError::connection_failed("Socket bind: " +
                                                           bacnet::net::system_error_text(socket.error())));
    }
    return std::move(socket).value();
}

bacnet::BResult<void> probe_device_blocking(const bacnet::net::SocketAddress& device,
                                            const std::shared_ptr<ClientSocket>& socket, uint32_t device_id) {
    auto guard = socket->lock();
    if (!guard.ok()) return bacnet::fail(BacnetError::protocol_error("Socket lock poisoned: " + guard.error()));
    auto& udp = **guard;
    if (auto set = udp.set_read_timeout(kProbeReadTimeout); !set.ok()) {
        return bacnet::fail(BacnetError::protocol_error("Set timeout: " + bacnet::net::system_error_text(set.error())));
    }
    std::vector<uint8_t> request;
    const bacnet::codec::ReadPropertyRequest read{
        {bacnet::codec::object_type::Device, device_id}, bacnet::codec::property::ObjectIdentifier, {}};
    if (auto enc = bacnet::codec::encode_read_property(read, request); !enc.ok()) {
        return bacnet::fail(BacnetError::connection_failed("Probe encode: " + bacnet::codec::codec_error_text(enc.error())));
    }
    // What the device answered is not looked at: that it answered is the proof.
    auto answer = bacnet::send_confirmed_and_wait(udp, device, bacnet::codec::service::kReadProperty, request,
                                                  kProbeDeadline);
    if (!answer.ok()) return bacnet::fail(std::move(answer).error());
    return {};
}

}  // namespace app
