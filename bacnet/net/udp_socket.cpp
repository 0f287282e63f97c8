#include "bacnet/net/udp_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace bacnet::net {

using namespace std::chrono;

Result<UdpSocket, int> UdpSocket::bind(const SocketAddress& local) {
    int family = local.is_ipv6() ? AF_INET6 : AF_INET;
    int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return fail(errno);
    if (::bind(fd, local.sockaddr_ptr(), local.sockaddr_len()) != 0) {
        int err = errno;
        ::close(fd);
        return fail(err);
    }
    return UdpSocket(fd);
}

UdpSocket::UdpSocket(UdpSocket&& o) noexcept : fd_(o.fd_) {
    next_invoke_id_.store(o.next_invoke_id_.load());
    o.fd_ = -1;
}

UdpSocket& UdpSocket::operator=(UdpSocket&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        next_invoke_id_.store(o.next_invoke_id_.load());
        o.fd_ = -1;
    }
    return *this;
}

UdpSocket::~UdpSocket() { close(); }

void UdpSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Result<size_t, int> UdpSocket::send_to(std::span<const uint8_t> data, const SocketAddress& to) const {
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
        auto left = duration_cast<nanoseconds>(deadline - steady_clock::now());
        if (left.count() < 0) left = nanoseconds(0);
        timespec ts{static_cast<time_t>(left.count() / 1000000000), static_cast<long>(left.count() % 1000000000)};
        pollfd p{fd_, POLLIN, 0};
        int rc = ::ppoll(&p, 1, &ts, nullptr);
        if (rc < 0) {
            if (errno == EINTR && steady_clock::now() < deadline) continue;
            return fail(errno == EINTR ? EAGAIN : errno);
        }
        if (rc == 0) return fail(EAGAIN);
        sockaddr_storage from{};
        socklen_t from_len = sizeof from;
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
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ETIMEDOUT;
}

}  // namespace bacnet::net
