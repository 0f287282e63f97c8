// The connected device's link: the probe on the shared client socket, and
// whether a stored link is still the current one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/backend/state/app_state.h"
#include "bacnet/model/error.h"
#include "bacnet/net/socket_address.h"

namespace app {

// bacnet::probe_device on the shared socket, under the socket's own lock,
// and after it the device's max-apdu-length-accepted (bacnet::read_max_apdu,
// which never fails): the size the connection plans its requests by.
bacnet::BResult<size_t> probe_device_blocking(const bacnet::net::SocketAddress& device,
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
