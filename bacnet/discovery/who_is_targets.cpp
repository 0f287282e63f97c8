/*
 * Builds the Who-Is address list from the interfaces' networks and formats addresses as dotted
 * text for logs.
 */
#include "bacnet/discovery/who_is_targets.h"

#include <algorithm>

namespace bacnet {

std::vector<uint32_t> who_is_targets(std::span<const net::Ipv4Interface> interfaces) {
    std::vector<uint32_t> targets;
    auto add = [&](uint32_t a) {
        // A linear search keeps the first-seen order, and two interfaces on one network give one
        // target.
        if (std::find(targets.begin(), targets.end(), a) == targets.end()) targets.push_back(a);
    };
    for (const auto& i : interfaces) {
        const uint32_t host_bits = ~i.netmask;
        // Point-to-point (/31) and single-host (/32) networks have no
        // broadcast address: their "all host bits set" is a host.
        if (host_bits <= 1) continue;
        add(i.address | host_bits);
    }
    add(kLimitedBroadcast);
    return targets;
}

std::string ipv4_text(uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
           "." + std::to_string(a & 0xFF);
}

std::string who_is_targets_text(std::span<const uint32_t> targets) {
    std::string text = "[";
    for (size_t i = 0; i < targets.size(); ++i) {
        if (i) text += ", ";
        text += ipv4_text(targets[i]);
    }
    return text + "]";
}

}  // namespace bacnet
