#include <gtest/gtest.h>

#include "bacnet/net/socket_address.h"

using bacnet::net::SocketAddress;

TEST(SocketAddressParse, AcceptsNumericAddressesOnly) {
    struct Case {
        const char* text;
        const char* shown;  // nullptr: refused
    } cases[] = {
        {"192.168.1.10:47808", "192.168.1.10:47808"},
        {"127.0.0.1:0", "127.0.0.1:0"},
        {"[::1]:47808", "[::1]:47808"},
        {"[fe80::1]:1", "[fe80::1]:1"},
        {"localhost:47808", nullptr},
        {"::1:47808", nullptr},  // IPv6 needs brackets
        {"192.168.1.10", nullptr},
        {"192.168.1.10:", nullptr},
        {"192.168.1.10:65536", nullptr},
        {"192.168.1.10:-1", nullptr},
        {"192.168.1.256:1", nullptr},
        {"[192.168.1.1]:1", nullptr},
        {" 192.168.1.10:1", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto r = SocketAddress::parse(c.text);
        if (c.shown) {
            ASSERT_TRUE(r.ok()) << c.text;
            EXPECT_EQ(r->to_string(), c.shown);
        } else {
            ASSERT_FALSE(r.ok()) << c.text;
            EXPECT_EQ(r.error(), "invalid socket address syntax");
        }
    }
}

TEST(SocketAddressParse, ComparesAddressAndPort) {
    auto a = SocketAddress::parse("10.0.0.1:47808").value();
    EXPECT_EQ(a, SocketAddress::ipv4(0x0A000001, 47808));
    EXPECT_FALSE(a == SocketAddress::ipv4(0x0A000001, 47809));
    EXPECT_EQ(a.ipv4_host_order(), 0x0A000001u);
    EXPECT_EQ(a.ip_text(), "10.0.0.1");
}
