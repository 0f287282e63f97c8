// Where discovery sends its Who-Is: the broadcast address of every local IPv4
// network, then the limited broadcast address.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bacnet/net/interfaces.h"

namespace bacnet {

inline constexpr uint32_t kLimitedBroadcast = 0xFFFFFFFF;

// Addresses in host order, in the order the interfaces are listed: each
// network's address with all host bits set, once, then 255.255.255.255
// unless already there. A /31 or /32 network has no broadcast address and
// adds nothing. No interfaces (or an unreadable list) gives 255.255.255.255 alone.
std::vector<uint32_t> who_is_targets(std::span<const net::Ipv4Interface> interfaces);

// "[192.168.1.255, 255.255.255.255]"
std::string who_is_targets_text(std::span<const uint32_t> targets);

// "192.168.1.255"
std::string ipv4_text(uint32_t host_order);

}  // namespace bacnet
