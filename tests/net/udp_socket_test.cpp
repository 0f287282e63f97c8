#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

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

// An id is not handed out while its request is pending, nor in the
// quarantine after it ended; with all 256 busy a take waits (bounded) and
// then gives none. A sender that waits for no answer still gets an id.
TEST(UdpSocket, InvokeIdsAreNotReusedWhilePendingOrInQuarantine) {
    auto s = loopback_socket();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(s.take_invoke_id(std::chrono::nanoseconds(0)), uint8_t(i));
    EXPECT_EQ(s.take_invoke_id(milliseconds(0)), std::nullopt);  // all pending
    s.end_invoke_id(7);
    const auto t0 = steady_clock::now();
    EXPECT_EQ(s.take_invoke_id(milliseconds(200)), std::nullopt);  // 7 is in quarantine
    EXPECT_GE(steady_clock::now() - t0, milliseconds(200));
    EXPECT_EQ(s.next_invoke_id(), 7);  // the longest-ended one, for a sender without a wait
    for (int i = 0; i < 256; ++i) s.end_invoke_id(uint8_t(i));
    EXPECT_EQ(s.take_invoke_id(milliseconds(0)), std::nullopt);  // every id still in quarantine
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

// A drain takes what is queued, in order of arrival, as many as the batch
// holds, and never waits: an empty queue gives 0 at once. A datagram longer
// than its slot shows as cut, with its real length.
TEST(UdpSocket, TakesQueuedDatagramsInBatchesWithoutWaiting) {
    auto rx = loopback_socket();
    auto tx = loopback_socket();
    bacnet::net::DatagramBatch batch(3, 16);
    const auto t0 = steady_clock::now();
    auto none = rx.recv_queued(batch);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, 0u);
    EXPECT_LT(steady_clock::now() - t0, milliseconds(50));

    const std::vector<std::vector<uint8_t>> sent = {
        {1}, {2, 2}, std::vector<uint8_t>(40, 3), {4, 4, 4, 4}, {}};
    for (const auto& d : sent) ASSERT_TRUE(tx.send_to(d, rx.local_address().value()).ok());

    struct Got {
        std::vector<uint8_t> octets;
        size_t wire_size;
        bool operator==(const Got&) const = default;
    };
    std::vector<Got> got;
    // Loopback delivers before the send returns; the bound is for a busy machine.
    const auto deadline = steady_clock::now() + seconds(2);
    while (got.size() < sent.size() && steady_clock::now() < deadline) {
        auto n = rx.recv_queued(batch);
        ASSERT_TRUE(n.ok());
        ASSERT_LE(*n, batch.capacity());
        ASSERT_EQ(batch.size(), *n);
        for (size_t i = 0; i < *n; ++i) {
            auto data = batch.data(i);
            got.push_back({{data.begin(), data.end()}, batch[i].wire_size});
            EXPECT_EQ(batch[i].from, tx.local_address().value());
            EXPECT_EQ(batch[i].truncated(), batch[i].wire_size > 16);
        }
    }
    const std::vector<Got> want = {
        {{1}, 1}, {{2, 2}, 2}, {std::vector<uint8_t>(16, 3), 40}, {{4, 4, 4, 4}, 4}, {{}, 0}};
    EXPECT_EQ(got, want);
    auto after = rx.recv_queued(batch);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(*after, 0u);
}

namespace {
// Whether the calling thread holds CAP_NET_ADMIN in its effective set; with
// `drop`, it gives it up first. Capabilities belong to a thread, so the rest
// of the process keeps its own.
bool net_admin_in_this_thread(bool drop) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    const uint32_t bit = 1u << (CAP_NET_ADMIN % 32);
    auto& word = data[CAP_NET_ADMIN / 32].effective;
    if (drop && (word & bit)) {
        word &= ~bit;
        if (syscall(SYS_capset, &header, data) != 0) return true;
    }
    return (word & bit) != 0;
}
}  // namespace

// A process that may exceed the system's limit on receive buffers
// (CAP_NET_ADMIN) gets what it asks; any other gets the limit
// (net.core.rmem_max), without an error. Linux reports twice the size asked,
// its bookkeeping included.
TEST(UdpSocket, GrantsTheReceiveBufferAskedOrTheSystemsLimit) {
    size_t rmem_max = 0;
    std::ifstream("/proc/sys/net/core/rmem_max") >> rmem_max;
    const size_t asked = rmem_max + (size_t(1) << 20);
    if (rmem_max == 0 || asked > size_t(INT_MAX / 2)) GTEST_SKIP() << "no usable net.core.rmem_max";
    struct Case {
        const char* name;
        bool drop_net_admin;
        size_t want;
    };
    const Case cases[] = {
        {"may exceed the limit", false, 2 * asked},
        {"may not", true, 2 * rmem_max},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool privileged = false;
        bacnet::Result<size_t, int> granted = bacnet::fail(0);
        std::thread([&] {
            privileged = net_admin_in_this_thread(c.drop_net_admin);
            granted = loopback_socket().request_receive_buffer(asked);
        }).join();
        if (privileged == c.drop_net_admin) {
            // This process cannot have the case: unprivileged, or unable to drop.
            std::printf("skipped \"%s\": CAP_NET_ADMIN %s\n", c.name, privileged ? "held" : "absent");
            continue;
        }
        ASSERT_TRUE(granted.ok()) << granted.error();
        EXPECT_EQ(*granted, c.want);
    }
}
