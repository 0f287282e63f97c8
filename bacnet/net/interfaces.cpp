/*
 * Lists the machine's IPv4 interfaces that are up, are not loopback and can broadcast. It walks
 * the getifaddrs list once, copying each entry that passes the filters into an Ipv4Interface, and
 * frees the list before returning.
 */
#include "bacnet/net/interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>

namespace bacnet::net {

Result<std::vector<Ipv4Interface>, int> list_ipv4_interfaces() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return fail(errno);
    std::vector<Ipv4Interface> out;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        // The mask is required because the broadcast address is derived from it below.
        if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
        if (!(it->ifa_flags & IFF_BROADCAST) || !it->ifa_netmask) continue;
        Ipv4Interface i;
        i.name = it->ifa_name ? it->ifa_name : "";
        i.address = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
        i.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr);
        // Computed from address and mask rather than read from ifa_broadaddr,
        // which some drivers leave unset.
        i.broadcast = i.address | ~i.netmask;
        out.push_back(std::move(i));
    }
    ::freeifaddrs(list);
    return out;
}

}  // namespace bacnet::net
