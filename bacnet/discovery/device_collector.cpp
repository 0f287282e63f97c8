/*
 * Keeps each parsed I-Am whose device instance the set has not seen yet. The set and the list stay
 * in step, and release empties both.
 */
#include "bacnet/discovery/device_collector.h"

#include <utility>

#include "bacnet/discovery/discovery.h"

namespace bacnet {

bool DeviceCollector::take(std::span<const uint8_t> datagram, const net::SocketAddress& source) {
    auto device = parse_i_am(datagram, source);
    if (!device || !known_.insert(device->device_instance).second) return false;
    devices_.push_back(std::move(*device));
    return true;
}

std::vector<DiscoveredDevice> DeviceCollector::release() {
    known_.clear();
    return std::exchange(devices_, {});
}

}  // namespace bacnet
