/*
 * Wraps one UDP descriptor that the object owns from bind until close, called by the destructor or
 * by move assignment. Sends retry on EINTR. recv_from_for waits in ppoll for the time left and
 * then reads without blocking, while recv_queued drains what is already queued into a reusable
 * DatagramBatch with one recvmmsg. Each socket carries its own invoke-id table, which moves with
 * the descriptor.
 */
#include "bacnet/net/udp_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace bacnet::net {

using namespace std::chrono;

Result<UdpSocket, int> UdpSocket::bind(const SocketAddress& local) {
    int family = local.is_ipv6() ? AF_INET6 : AF_INET;
    // SOCK_CLOEXEC is set in the same call that creates the descriptor.
    int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return fail(errno);
    if (::bind(fd, local.sockaddr_ptr(), local.sockaddr_len()) != 0) {
        // errno is saved before close, which may overwrite it.
        int err = errno;
        ::close(fd);
        return fail(err);
    }
    return UdpSocket(fd);
}

UdpSocket::UdpSocket(UdpSocket&& o) noexcept : fd_(o.fd_), invoke_ids_(std::move(o.invoke_ids_)) {
    o.fd_ = -1;
    // The moved-from socket gets a fresh table, so invoke_ids_ is never null, and its fd of -1
    // leaves its destructor nothing to close.
    o.invoke_ids_ = std::make_unique<InvokeIds>();
}

UdpSocket& UdpSocket::operator=(UdpSocket&& o) noexcept {
    if (this != &o) {
        // The socket's own descriptor is closed before it takes over the other one's.
        close();
        fd_ = o.fd_;
        invoke_ids_ = std::move(o.invoke_ids_);
        o.fd_ = -1;
        o.invoke_ids_ = std::make_unique<InvokeIds>();
    }
    return *this;
}

UdpSocket::~UdpSocket() { close(); }

void UdpSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    // Resetting to -1 makes a second close, such as the destructor after a move, do nothing.
    fd_ = -1;
}

Result<size_t, int> UdpSocket::send_to(std::span<const uint8_t> data, const SocketAddress& to) const {
    // Only EINTR is retried, at most three times; a third EINTR is returned as the error, and a
    // count is returned as the system gave it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ssize_t n = ::sendto(fd_, data.data(), data.size(), MSG_NOSIGNAL, to.sockaddr_ptr(), to.sockaddr_len());
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return fail(errno);
    }
    return fail(EINTR);
}

Result<Datagram, int> UdpSocket::recv_from_for(std::span<uint8_t> buf, nanoseconds wait) const {
    auto deadline = steady_clock::now() + wait;
    for (;;) {
        // The remaining time is recomputed on each pass so retries never extend past the deadline;
        // a negative value is clamped so ppoll returns at once.
        auto left = duration_cast<nanoseconds>(deadline - steady_clock::now());
        if (left.count() < 0) left = nanoseconds(0);
        // Split into seconds and nanoseconds: 1.5 s left gives {1, 500000000}.
        timespec ts{static_cast<time_t>(left.count() / 1000000000), static_cast<long>(left.count() % 1000000000)};
        pollfd p{fd_, POLLIN, 0};
        int rc = ::ppoll(&p, 1, &ts, nullptr);
        if (rc < 0) {
            if (errno == EINTR && steady_clock::now() < deadline) continue;
            // An EINTR at or after the deadline is reported as EAGAIN, the expired-wait error
            // callers expect.
            return fail(errno == EINTR ? EAGAIN : errno);
        }
        if (rc == 0) return fail(EAGAIN);
        sockaddr_storage from{};
        socklen_t from_len = sizeof from;
        // MSG_DONTWAIT makes a datagram gone since the poll yield EAGAIN, retried while time is
        // left. MSG_TRUNC returns the full length: a 1500-octet datagram read into 1024 octets
        // gives wire_size 1500, size 1024, truncated().
        ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), MSG_DONTWAIT | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n < 0) {
            int err = errno;
            if ((err == EAGAIN || err == EWOULDBLOCK || err == EINTR) && steady_clock::now() < deadline) continue;
            return fail(err);
        }
        Datagram d;
        d.wire_size = static_cast<size_t>(n);
        d.size = std::min(d.wire_size, buf.size());
        d.from = SocketAddress::from_sockaddr(reinterpret_cast<sockaddr*>(&from), from_len);
        return d;
    }
}

// One contiguous buffer holds every slot, slot i starting at i * octets: 32 slots of 1500 octets
// take 48000.
DatagramBatch::DatagramBatch(size_t capacity, size_t octets)
    : octets_(octets),
      buffer_(capacity * octets),
      sources_(capacity),
      iov_(capacity),
      headers_(capacity),
      datagrams_(capacity) {}

Result<size_t, int> UdpSocket::recv_queued(DatagramBatch& b) const {
    b.count_ = 0;
    // recvmmsg takes an unsigned count, so the capacity is clamped to it.
    const unsigned n = unsigned(std::min<size_t>(b.capacity(), UINT_MAX));
    for (unsigned i = 0; i < n; ++i) {
        b.iov_[i] = {b.buffer_.data() + i * b.octets_, b.octets_};
        mmsghdr& h = b.headers_[i];
        // Headers are rebuilt on every call because recvmmsg overwrites msg_namelen and msg_len.
        h = {};
        h.msg_hdr.msg_name = &b.sources_[i];
        h.msg_hdr.msg_namelen = sizeof b.sources_[i];
        h.msg_hdr.msg_iov = &b.iov_[i];
        h.msg_hdr.msg_iovlen = 1;
    }
    int got;
    do {
        // MSG_TRUNC: each length is the datagram's own, so a cut one shows.
        got = ::recvmmsg(fd_, b.headers_.data(), n, MSG_DONTWAIT | MSG_TRUNC, nullptr);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        // An empty queue is a count of 0, not an error; count_ was already reset to 0 above.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return size_t(0);
        return fail(errno);
    }
    for (int i = 0; i < got; ++i) {
        const mmsghdr& h = b.headers_[i];
        Datagram& d = b.datagrams_[i];
        d.wire_size = h.msg_len;
        // The same truncation rule as recv_from_for: size is capped at the slot's octets.
        d.size = std::min(d.wire_size, b.octets_);
        d.from = SocketAddress::from_sockaddr(reinterpret_cast<const sockaddr*>(&b.sources_[i]), h.msg_hdr.msg_namelen);
    }
    b.count_ = size_t(got);
    return b.count_;
}

Result<size_t, int> UdpSocket::request_receive_buffer(size_t octets) {
    // setsockopt takes an int; Linux doubles the value it stores, so half of INT_MAX keeps the
    // doubled value within int, and the size reported below may be about twice the request.
    int v = int(std::min<size_t>(octets, INT_MAX / 2));
    // SO_RCVBUFFORCE needs privilege; when it fails, SO_RCVBUF is tried, and its errno is the one
    // returned.
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &v, sizeof v) != 0 &&
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &v, sizeof v) != 0) {
        return fail(errno);
    }
    int granted = 0;
    socklen_t len = sizeof granted;
    if (::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &granted, &len) != 0) return fail(errno);
    return size_t(granted);
}

Result<void, int> UdpSocket::set_broadcast(bool on) {
    int v = on ? 1 : 0;
    if (::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &v, sizeof v) != 0) return fail(errno);
    return {};
}

Result<SocketAddress, int> UdpSocket::local_address() const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return fail(errno);
    return SocketAddress::from_sockaddr(reinterpret_cast<sockaddr*>(&ss), len);
}

bool UdpSocket::is_expired_wait(int err) {
    // ETIMEDOUT counts as an expired wait too.
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ETIMEDOUT;
}

}  // namespace bacnet::net
