// A UDP socket over POSIX sockets. Every socket is close-on-exec (a restart by
// exec must not inherit a BACnet port), never connected (a connected socket
// would turn an ICMP error into a receive error), and never shares its port
// (no SO_REUSEADDR: falling back to an ephemeral port depends on a failed bind).
//
// Receives wait with poll() and then read without blocking, so a wait is
// always bounded by what the caller asks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <sys/socket.h>

#include "bacnet/net/invoke_ids.h"
#include "bacnet/net/socket_address.h"
#include "bacnet/util/result.h"

namespace bacnet::net {

struct Datagram {
    size_t size = 0;         // octets stored in the buffer
    size_t wire_size = 0;    // octets the datagram really had
    SocketAddress from;
    bool truncated() const { return wire_size > size; }
};

// Room for the datagrams of one batch receive: up to `capacity` datagrams of
// at most `octets` each, kept between receives so that a drain allocates
// nothing.
class DatagramBatch {
public:
    DatagramBatch(size_t capacity, size_t octets);

    size_t capacity() const { return headers_.size(); }
    size_t size() const { return count_; }  // datagrams of the last receive
    const Datagram& operator[](size_t i) const { return datagrams_[i]; }
    std::span<const uint8_t> data(size_t i) const { return {buffer_.data() + i * octets_, datagrams_[i].size}; }

private:
    friend class UdpSocket;
    size_t octets_;
    size_t count_ = 0;
    std::vector<uint8_t> buffer_;
    std::vector<sockaddr_storage> sources_;
    std::vector<iovec> iov_;
    std::vector<mmsghdr> headers_;
    std::vector<Datagram> datagrams_;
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

    // Waits at most `wait` (zero: takes only what is already queued). An
    // expired wait is the error EAGAIN.
    Result<Datagram, int> recv_from_for(std::span<uint8_t> buf, std::chrono::nanoseconds wait) const;

    // The invoke ids of the confirmed requests sent from this socket, one
    // table a socket whoever sends on it (invoke_ids.h): an id is not handed
    // out again while its request is pending, nor within the quarantine
    // after it ended, so an answer, or a late copy of one, can only be taken
    // by the request it belongs to.
    //
    // For a request whose answer the sender takes itself: an id marked
    // pending until end_invoke_id, waiting at most `wait` for one to come
    // free; none when all 256 stay busy.
    std::optional<uint8_t> take_invoke_id(std::chrono::nanoseconds wait) { return invoke_ids_->take(wait); }
    void end_invoke_id(uint8_t id) { invoke_ids_->end(id); }
    // For a request whose answer no one waits for on this socket: the next
    // free id, ended at once (InvokeIds::take_and_end).
    uint8_t next_invoke_id() { return invoke_ids_->take_and_end(); }

    // Takes, without waiting, the datagrams already queued, as many as the
    // batch holds, in order of arrival: their number, 0 when none waits.
    Result<size_t, int> recv_queued(DatagramBatch& batch) const;

    // Asks for a receive buffer of `octets` (SO_RCVBUFFORCE where the process
    // may exceed the system's limit, else SO_RCVBUF, which the system caps);
    // the size the system then reports for it.
    Result<size_t, int> request_receive_buffer(size_t octets);

    Result<void, int> set_broadcast(bool on);
    Result<SocketAddress, int> local_address() const;
    int native_handle() const { return fd_; }

    // An expired wait, which callers treat as "nothing arrived".
    static bool is_expired_wait(int err);

private:
    explicit UdpSocket(int fd) : fd_(fd) {}
    void close();

    int fd_ = -1;
    std::unique_ptr<InvokeIds> invoke_ids_ = std::make_unique<InvokeIds>();
};

}  // namespace bacnet::net
