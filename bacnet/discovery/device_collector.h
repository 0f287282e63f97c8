// The devices that discovery has heard, one per device instance, in the
// order in which their first I-Am arrived. A device that answers every
// Who-Is it hears is heard several times, and thousands may answer at once:
// a later I-Am of a known device is found by a hash, never by a scan of the
// list.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "bacnet/discovery/records.h"
#include "bacnet/net/socket_address.h"

namespace bacnet {

class DeviceCollector {
public:
    // One received datagram, opened by parse_i_am: true when it announced a
    // device not heard before, which is then kept.
    bool take(std::span<const uint8_t> datagram, const net::SocketAddress& source);

    size_t size() const { return devices_.size(); }
    // The devices in order of first answer; the collector is left empty.
    std::vector<DiscoveredDevice> release();

private:
    std::vector<DiscoveredDevice> devices_;
    std::unordered_set<uint32_t> known_;
};

}  // namespace bacnet
