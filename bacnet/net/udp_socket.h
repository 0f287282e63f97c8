// A UDP socket over POSIX sockets. Every socket is close-on-exec (a restart by
// exec must not inherit a BACnet port), never connected (a connected socket
// would turn an ICMP error into a receive error), and never shares its port
// (no SO_REUSEADDR: falling back to an ephemeral port depends on a failed bind).
//
// Receives wait with poll() and then read without blocking, so a wait is
// always bounded by what the caller asks, whatever the socket's own timeout.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "bacnet/net/socket_address.h"
#include "bacnet/util/result.h"

namespace bacnet::net {

struct Datagram {
    size_t size = 0;         // octets stored in the buffer
    size_t wire_size = 0;    // octets the datagram really had
    SocketAddress from;
    bool truncated() const { return wire_size > size; }
};

class UdpSocket {
public:
    // Binds to the given local address; the error is the errno value.
    static Result<UdpSocket, int> bind(const SocketAddress& local);
    static Result<UdpSocket, int> bind_any(uint16_t port) { return bind(SocketAddress::any_ipv4(port)); }

    UdpSocket(UdpSocket&& o) noexcept;
    UdpSocket& operator=(UdpSocket&& o) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket();

    Result<size_t, int> send_to(std::span<const uint8_t> data, const SocketAddress& to) const;

    // Waits for one datagram as long as the socket's read timeout allows (no
    // timeout: until one arrives). An expired wait is the error EAGAIN.
    Result<Datagram, int> recv_from(std::span<uint8_t> buf) const;
    // Waits at most `wait` (zero: takes only what is already queued).
    Result<Datagram, int> recv_from_for(std::span<uint8_t> buf, std::chrono::nanoseconds wait) const;

    // None means "wait without limit". A zero duration is refused (EINVAL).
    Result<void, int> set_read_timeout(std::optional<std::chrono::milliseconds> timeout);
    std::optional<std::chrono::milliseconds> read_timeout() const;

    Result<void, int> set_broadcast(bool on);
    Result<SocketAddress, int> local_address() const;
    int native_handle() const { return fd_; }

    // An expired wait, which callers treat as "nothing arrived".
    static bool is_expired_wait(int err);

private:
    explicit UdpSocket(int fd) : fd_(fd) {}
    void close();

    int fd_ = -1;
    std::atomic<int64_t> read_timeout_ms_{-1};  // -1: none
};

}  // namespace bacnet::net
