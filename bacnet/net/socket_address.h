// An IP socket address (IPv4 or IPv6 and a UDP port), parsed from numeric text
// only: no host name is ever looked up.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "bacnet/util/result.h"

namespace bacnet::net {

// `text` without the blanks (spaces, tabs, line ends) before and after it:
// an address typed or pasted with a stray blank still names the address.
std::string_view trim_blanks(std::string_view text);

class SocketAddress {
public:
    SocketAddress();  // 0.0.0.0:0
    static SocketAddress ipv4(uint32_t host_order_addr, uint16_t port);
    static SocketAddress any_ipv4(uint16_t port) { return ipv4(0, port); }
    static SocketAddress from_sockaddr(const sockaddr* sa, socklen_t len);

    // "192.168.1.10:47808" or "[fe80::1]:47808". The error text names the fault
    // ("invalid socket address syntax"); a text holding a NUL never parses.
    static Result<SocketAddress, std::string> parse(std::string_view text);
    // An IP address alone, "192.168.1.10" or "fe80::1" (no brackets).
    static Result<SocketAddress, std::string> parse_ip(std::string_view text, uint16_t port);

    bool is_ipv4() const { return storage_.ss_family == AF_INET; }
    bool is_ipv6() const { return storage_.ss_family == AF_INET6; }
    uint16_t port() const;
    void set_port(uint16_t port);
    // The address in host order (IPv4 only; 0 otherwise).
    uint32_t ipv4_host_order() const;

    std::string ip_text() const;  // "192.168.1.10", "::1"
    std::string to_string() const;  // "192.168.1.10:47808", "[::1]:47808"

    const sockaddr* sockaddr_ptr() const { return reinterpret_cast<const sockaddr*>(&storage_); }
    socklen_t sockaddr_len() const;

    bool operator==(const SocketAddress& o) const;

private:
    sockaddr_storage storage_{};
};

}  // namespace bacnet::net
