/*
 * Probes the device over the shared client socket while holding the socket's lock for the whole
 * exchange. A poisoned lock becomes a protocol error, and nothing is sent.
 */
#include "app/backend/connection_link.h"

#include "bacnet/objects/device_link.h"

namespace app {

using bacnet::BacnetError;

bacnet::BResult<void> probe_device_blocking(const bacnet::net::SocketAddress& device,
                                            const std::shared_ptr<ClientSocket>& socket, uint32_t device_id) {
    auto guard = socket->lock();
    if (!guard.ok()) return bacnet::fail(BacnetError::protocol_error("Socket lock poisoned: " + guard.error()));
    return bacnet::probe_device(**guard, device, device_id);
}

}  // namespace app
