#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <thread>

#include "bacnet/net/udp_socket.h"

using namespace std::chrono;
using bacnet::net::SocketAddress;
using bacnet::net::UdpSocket;

namespace {
UdpSocket loopback_socket() {
    return UdpSocket::bind(SocketAddress::parse("127.0.0.1:0").value()).value();
}
}  // namespace

TEST(UdpSocket, IsCloseOnExecAndDoesNotSharePorts) {
    auto a = loopback_socket();
    EXPECT_TRUE(fcntl(a.native_handle(), F_GETFD) & FD_CLOEXEC);
    auto port = a.local_address()->port();
    auto b = UdpSocket::bind(SocketAddress::parse("127.0.0.1:" + std::to_string(port)).value());
    ASSERT_FALSE(b.ok());
    EXPECT_EQ(b.error(), EADDRINUSE);
}

TEST(UdpSocket, WaitsNoLongerThanAsked) {
    auto s = loopback_socket();
    uint8_t buf[16];
    for (auto wait : {milliseconds(0), milliseconds(50), milliseconds(200)}) {
        auto t0 = steady_clock::now();
        auto r = s.recv_from_for(buf, wait);
        auto took = steady_clock::now() - t0;
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(UdpSocket::is_expired_wait(r.error()));
        EXPECT_GE(took, wait);
        EXPECT_LT(took, wait + milliseconds(150));  // room for a busy machine
    }
}

// One counter a socket: consecutive ids whoever asks, wrapping at 256, and
// carried along when the socket is moved.
TEST(UdpSocket, HandsOutInvokeIdsFromOneCounter) {
    auto s = loopback_socket();
    for (int i = 0; i < 255; ++i) ASSERT_EQ(s.next_invoke_id(), i);
    EXPECT_EQ(s.next_invoke_id(), 255);
    EXPECT_EQ(s.next_invoke_id(), 0);
    UdpSocket moved = std::move(s);
    EXPECT_EQ(moved.next_invoke_id(), 1);
    EXPECT_EQ(loopback_socket().next_invoke_id(), 0);  // another socket counts for itself
}

TEST(UdpSocket, ReportsOversizeDatagramsAndTheirSender) {
    auto rx = loopback_socket();
    auto tx = loopback_socket();
    std::vector<uint8_t> big(2000, 0xAB);
    ASSERT_TRUE(tx.send_to(big, rx.local_address().value()).ok());
    uint8_t buf[1500];
    auto d = rx.recv_from_for(buf, seconds(1));
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d->size, 1500u);
    EXPECT_EQ(d->wire_size, 2000u);
    EXPECT_TRUE(d->truncated());
    EXPECT_EQ(d->from, tx.local_address().value());
}
