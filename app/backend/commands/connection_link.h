// The connected device's link: the probe on the shared client socket, and
// whether a stored link is still the current one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/backend/state/app_state.h"
#include "bacnet/client/engine.h"
#include "bacnet/model/error.h"
#include "bacnet/net/socket_address.h"

namespace app {

// bacnet::probe_device on the shared socket, under the socket's own lock,
// and after it the device's max-apdu-length-accepted (bacnet::read_max_apdu,
// which never fails): the size the connection plans its requests by. Both
// end early when `still_wanted` says no (bacnet::RequestScope).
bacnet::BResult<size_t> probe_device_blocking(const bacnet::net::SocketAddress& device,
                                              const std::shared_ptr<ClientSocket>& socket, uint32_t device_id,
                                              const bacnet::StillWanted& still_wanted);

// Whether a link or a record stored for `epoch` is the current one: stored by
// the newest `connect`, and no `disconnect` since.
inline bool epoch_is_current(const AppState& state, uint64_t epoch) { return epoch == state.link_epoch.load(); }
inline bool link_is_current(const AppState& state, const ClientLink& link) {
    return epoch_is_current(state, link.epoch);
}

// While a request for `epoch` runs: it stops once the epoch is revoked.
inline bacnet::StillWanted wanted_for_epoch(const AppState& state, uint64_t epoch) {
    return [&state, epoch] { return epoch_is_current(state, epoch); };
}

// The record when it is current; a revoked one counts as none (it is about to
// be replaced or emptied by whoever revoked it).
inline const ConnectionInfo* current_connection(const AppState& state, const std::optional<ConnectionInfo>& slot) {
    return slot && epoch_is_current(state, slot->epoch) ? &*slot : nullptr;
}

// The slot's link when it is current. A revoked link is removed from the slot
// here, so its socket closes once no job holds it.
inline std::optional<ClientLink> take_current_link(const AppState& state, std::optional<ClientLink>& slot) {
    if (slot && !link_is_current(state, *slot)) slot.reset();
    return slot;
}

}  // namespace app
