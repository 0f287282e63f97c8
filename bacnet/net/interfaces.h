// The machine's IPv4 interfaces that can broadcast.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bacnet/util/result.h"

namespace bacnet::net {

struct Ipv4Interface {
    std::string name;
    uint32_t address = 0;    // host order
    uint32_t netmask = 0;    // host order
    uint32_t broadcast = 0;  // host order: the address with all host bits set
};

// IPv4 entries that are up and have a broadcast address, loopback skipped, in
// the order the system lists them. The error is the errno value.
Result<std::vector<Ipv4Interface>, int> list_ipv4_interfaces();

}  // namespace bacnet::net
