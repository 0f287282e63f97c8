#include "bacnet/net/socket_address.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace bacnet::net {

namespace {
// One shared message for every parse failure, whatever the fault.
const std::string kSyntax = "invalid socket address syntax";

bool parse_port(std::string_view text, uint16_t& port) {
    // At most five digits, so `value` never nears overflow; "70000" passes this test and fails the
    // range check below, while "00080" is port 80.
    if (text.empty() || text.size() > 5) return false;
    unsigned value = 0;
    for (char c : text) {
        // A sign, blank or any other non-digit makes the port invalid.
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}
}  // namespace

SocketAddress::SocketAddress() {
    auto* in = reinterpret_cast<sockaddr_in*>(&storage_);
    in->sin_family = AF_INET;
}

SocketAddress SocketAddress::ipv4(uint32_t host_order_addr, uint16_t port) {
    SocketAddress a;
    auto* in = reinterpret_cast<sockaddr_in*>(&a.storage_);
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = htonl(host_order_addr);
    in->sin_port = htons(port);
    return a;
}

SocketAddress SocketAddress::from_sockaddr(const sockaddr* sa, socklen_t len) {
    SocketAddress a;
    if (sa && len > 0 && static_cast<size_t>(len) <= sizeof(a.storage_)) {
        std::memcpy(&a.storage_, sa, static_cast<size_t>(len));
    }
    return a;
}

Result<SocketAddress, std::string> SocketAddress::parse_ip(std::string_view text, uint16_t port) {
    // The system's parser stops at a NUL: "10.0.0.2" followed by a NUL and
    // anything else would otherwise pass as 10.0.0.2.
    if (text.find('\0') != std::string_view::npos) return fail(kSyntax);
    std::string s(text);
    SocketAddress a;
    in_addr v4{};
    // A text holding ':' skips the IPv4 attempt; inet_pton for AF_INET takes only the four-part
    // dotted form.
    if (s.find(':') == std::string::npos && inet_pton(AF_INET, s.c_str(), &v4) == 1) {
        auto* in = reinterpret_cast<sockaddr_in*>(&a.storage_);
        in->sin_family = AF_INET;
        in->sin_addr = v4;
        in->sin_port = htons(port);
        return a;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
        // The storage is zeroed first so flowinfo and scope id are 0, which matters because
        // operator== compares the scope id.
        std::memset(&a.storage_, 0, sizeof(a.storage_));
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&a.storage_);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = v6;
        in6->sin6_port = htons(port);
        return a;
    }
    return fail(kSyntax);
}

std::string_view trim_blanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

Result<SocketAddress, std::string> SocketAddress::parse(std::string_view text) {
    uint16_t port = 0;
    // Bracket form, e.g. "[fe80::1]:47808": the host is between the brackets and the port must
    // follow a colon right after ']'.
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return fail(kSyntax);
        std::string_view host = text.substr(1, close - 1);
        if (host.find(':') == std::string_view::npos) return fail(kSyntax);  // brackets hold IPv6 only
        if (!parse_port(text.substr(close + 2), port)) return fail(kSyntax);
        return parse_ip(host, port);
    }
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return fail(kSyntax);
    std::string_view host = text.substr(0, colon);
    if (host.find(':') != std::string_view::npos) return fail(kSyntax);  // bare IPv6 needs brackets
    if (!parse_port(text.substr(colon + 1), port)) return fail(kSyntax);
    std::string h(host);
    in_addr v4{};
    // Without brackets only an IPv4 host is accepted; this check runs before parse_ip builds the
    // address.
    if (h.find('\0') != std::string::npos || inet_pton(AF_INET, h.c_str(), &v4) != 1) return fail(kSyntax);
    return parse_ip(host, port);
}

uint16_t SocketAddress::port() const {
    // Any family other than the two gives port 0, and set_port below leaves such an address
    // unchanged.
    if (is_ipv4()) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage_)->sin_port);
    if (is_ipv6()) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_port);
    return 0;
}

void SocketAddress::set_port(uint16_t port) {
    if (is_ipv4()) reinterpret_cast<sockaddr_in*>(&storage_)->sin_port = htons(port);
    if (is_ipv6()) reinterpret_cast<sockaddr_in6*>(&storage_)->sin6_port = htons(port);
}

uint32_t SocketAddress::ipv4_host_order() const {
    if (!is_ipv4()) return 0;
    return ntohl(reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr.s_addr);
}

std::string SocketAddress::ip_text() const {
    char buf[INET6_ADDRSTRLEN] = {0};
    if (is_ipv4()) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr, buf, sizeof buf);
    } else if (is_ipv6()) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_addr, buf, sizeof buf);
    }
    return buf;
}

std::string SocketAddress::to_string() const {
    // An IPv6 address is bracketed so that its own colons stay apart from the port's, the form
    // parse reads back.
    if (is_ipv6()) return "[" + ip_text() + "]:" + std::to_string(port());
    return ip_text() + ":" + std::to_string(port());
}

socklen_t SocketAddress::sockaddr_len() const {
    // Any non-IPv6 family gets the length of sockaddr_in.
    return is_ipv6() ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

bool SocketAddress::operator==(const SocketAddress& o) const {
    // Only the family, address and port are compared (plus the scope id for IPv6), so unused
    // storage bytes never affect equality.
    if (storage_.ss_family != o.storage_.ss_family) return false;
    if (is_ipv4()) {
        auto* a = reinterpret_cast<const sockaddr_in*>(&storage_);
        auto* b = reinterpret_cast<const sockaddr_in*>(&o.storage_);
        return a->sin_addr.s_addr == b->sin_addr.s_addr && a->sin_port == b->sin_port;
    }
    if (is_ipv6()) {
        auto* a = reinterpret_cast<const sockaddr_in6*>(&storage_);
        auto* b = reinterpret_cast<const sockaddr_in6*>(&o.storage_);
        return std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof a->sin6_addr) == 0 &&
               a->sin6_port == b->sin6_port && a->sin6_scope_id == b->sin6_scope_id;
    }
    return false;
}

}  // namespace bacnet::net
