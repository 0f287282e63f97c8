// The connected device's link: binding the client socket, the probe that
// proves a device answers, and whether a stored link is still the current one.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/backend/app_state.h"
#include "bacnet/client/error.h"
#include "bacnet/net/socket_address.h"
#include "bacnet/net/udp_socket.h"

namespace app {

constexpr std::chrono::seconds kProbeDeadline{3};
constexpr std::chrono::milliseconds kProbeReadTimeout{500};

// "0.0.0.0:0", or "[::]:0" for an IPv6 peer: an IPv4 socket cannot reach an
// IPv6 address.
bacnet::net::SocketAddress any_address_for(const bacnet::net::SocketAddress& peer);

// A UDP socket bound to any_address_for(peer). Failure: ConnectionFailed
// "Socket bind: " and the system's text.
bacnet::BResult<bacnet::net::UdpSocket> bind_request_socket(const bacnet::net::SocketAddress& peer);

// One ReadProperty of the Device object's object-identifier (75) on `socket`,
// waiting at most 3 s; any acknowledgement the client engine accepts proves
// the device. The socket's read timeout is set to 500 ms first.
bacnet::BResult<void> probe_device_blocking(const bacnet::net::SocketAddress& device,
                                            const std::shared_ptr<ClientSocket>& socket, uint32_t device_id);

// Whether `link` is the current one: it was stored by a `connect` that no
// `disconnect` has revoked since.
inline bool link_is_current(const AppState& state, const ClientLink& link) {
    return link.epoch == state.link_epoch.load();
}

// The slot's link when it is current. A revoked link is removed from the slot
// here, so its socket closes once no job holds it.
inline std::optional<ClientLink> take_current_link(const AppState& state, std::optional<ClientLink>& slot) {
    if (slot && !link_is_current(state, *slot)) slot.reset();
    return slot;
}

}  // namespace app
