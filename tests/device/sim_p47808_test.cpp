// The simulator on the standard BACnet/IP port, which the COV listener and
// discovery also try first: whoever holds it keeps it.
#include <gtest/gtest.h>

#include "bacnet/device/simulator.h"
#include "bacnet/net/udp_socket.h"

namespace {

using namespace std::chrono_literals;

bacnet::SimulatorHandle start_on_47808() {
    auto r = bacnet::start_simulator(100, 47808, 0, {}, nullptr, nullptr);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? r.value() : nullptr;
}

void stop(const bacnet::SimulatorHandle& h) {
    bacnet::stop_simulator(h);
    EXPECT_TRUE(bacnet::wait_simulator_ended(h, 2000ms));
}

TEST(SimulatorOn47808, TakesThePortWhenFreeAndFallsBackWhenHeld) {
    {
        auto holder = bacnet::net::UdpSocket::bind_any(47808);
        ASSERT_TRUE(holder.ok()) << "port 47808 is held outside this test";
        auto h = start_on_47808();
        ASSERT_TRUE(h);
        EXPECT_NE(h->port, 47808);
        EXPECT_NE(h->port, 0);
        stop(h);
    }
    auto h = start_on_47808();
    ASSERT_TRUE(h);
    EXPECT_EQ(h->port, 47808);
    // While the simulator holds it, another socket falls back instead.
    EXPECT_FALSE(bacnet::net::UdpSocket::bind_any(47808).ok());
    stop(h);
    EXPECT_TRUE(bacnet::net::UdpSocket::bind_any(47808).ok());
}

}  // namespace
