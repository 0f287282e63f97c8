/*
 * Probes the connected device over the shared client socket, then reads the size its requests are
 * planned by, holding the socket's lock across both so no other request interleaves.
 */
#include "app/backend/commands/connection_link.h"

#include "bacnet/objects/device_link.h"

namespace app {

using bacnet::BacnetError;

bacnet::BResult<size_t> probe_device_blocking(const bacnet::net::SocketAddress& device,
                                              const std::shared_ptr<ClientSocket>& socket, uint32_t device_id,
                                              const bacnet::StillWanted& still_wanted) {
    bacnet::RequestScope scope(still_wanted);
    auto guard = socket->lock();
    // A poisoned lock is reported as a protocol error, and nothing is sent.
    if (!guard.ok()) return bacnet::fail(BacnetError::protocol_error("Socket lock poisoned: " + guard.error()));
    if (auto probed = bacnet::probe_device(**guard, device, device_id); !probed.ok()) {
        return bacnet::fail(std::move(probed).error());
    }
    return bacnet::read_max_apdu(**guard, device, device_id);
}

}  // namespace app
