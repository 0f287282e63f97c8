// The Who-Is that discovery sends and the addresses it sends it to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bacnet/discovery/discovery.h"
#include "bacnet/discovery/who_is_targets.h"
#include "support/hex.h"

namespace bacnet {
namespace {

// who_is_datagram reports failure through its result, so the ASSERT ends the test before *d is
// read when encoding failed.
TEST(WhoIsDatagram, IsTheTwelveOctetGlobalBroadcast) {
    auto d = who_is_datagram();
    ASSERT_TRUE(d.ok());
    // BVLC Original-Broadcast-NPDU, length 12; NPDU version 1, destination
    // present, DNET 65535, DLEN 0, hop count 255; Unconfirmed-Request Who-Is.
    EXPECT_EQ(testsupport::to_hex(*d), "81 0B 00 0C 01 20 FF FF 00 FF 10 08");
}

// Turns a dotted-quad literal into the host-order 32-bit form that the address and netmask fields
// of Ipv4Interface are given below; the port passed to parse_ip plays no part.
uint32_t ip(const char* text) { return net::SocketAddress::parse_ip(text, 0).value().ipv4_host_order(); }

net::Ipv4Interface iface(const char* name, const char* address, const char* netmask) {
    net::Ipv4Interface i;
    i.name = name;
    i.address = ip(address);
    i.netmask = ip(netmask);
    i.broadcast = 0;  // left unset on purpose: the targets come from address and mask
    return i;
}

// One row of the table: the label SCOPED_TRACE prints on failure, the interfaces handed to
// who_is_targets, and the text who_is_targets_text must render for them.
struct Case {
    const char* name;
    std::vector<net::Ipv4Interface> interfaces;
    const char* want;
};

TEST(WhoIsTargets, OneBroadcastPerNetworkThenTheLimitedBroadcast) {
    const Case cases[] = {
        {"one interface 192.168.1.20/24", {iface("eth0", "192.168.1.20", "255.255.255.0")},
         "[192.168.1.255, 255.255.255.255]"},
        {"a second address on the same subnet adds nothing",
         {iface("eth0", "192.168.1.20", "255.255.255.0"), iface("eth0", "192.168.1.21", "255.255.255.0"),
          iface("eth1", "192.168.1.40", "255.255.255.0")},
         "[192.168.1.255, 255.255.255.255]"},
        {"networks in the order the interfaces are listed",
         {iface("wlan0", "192.168.1.20", "255.255.255.0"), iface("eth0", "10.1.2.3", "255.0.0.0"),
          iface("eth1", "172.16.5.9", "255.255.240.0")},
         "[192.168.1.255, 10.255.255.255, 172.16.15.255, 255.255.255.255]"},
        {"no interface, or an unreadable list", {}, "[255.255.255.255]"},
        {"a /0 network's broadcast is the limited broadcast, listed once",
         {iface("eth0", "10.0.0.1", "0.0.0.0"), iface("eth1", "192.168.1.20", "255.255.255.0")},
         "[255.255.255.255, 192.168.1.255]"},
        {"/31 and /32 networks have no broadcast address",
         {iface("ptp0", "10.9.9.0", "255.255.255.254"), iface("tun0", "10.9.9.5", "255.255.255.255"),
          iface("eth0", "192.168.1.20", "255.255.255.0")},
         "[192.168.1.255, 255.255.255.255]"},
        {"a /30 still has one", {iface("eth0", "10.9.9.5", "255.255.255.252")}, "[10.9.9.7, 255.255.255.255]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(who_is_targets_text(who_is_targets(c.interfaces)), c.want);
    }
}

}  // namespace
}  // namespace bacnet
