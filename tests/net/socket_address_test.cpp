/*
 * Tests SocketAddress parsing: it accepts only a numeric IPv4 "a.b.c.d:port" or a bracketed IPv6
 * "[addr]:port", and every refusal gives one error text. Texts holding a NUL are refused,
 * trim_blanks strips only the ends, and parsed addresses compare by address and port.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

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
    // Accepted texts must come back unchanged from to_string, and every refusal, whatever its
    // cause, gives the same message.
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

// The system's parser would stop at the NUL and take what stands before it.
TEST(SocketAddressParse, ATextHoldingANulIsRefused) {
    using namespace std::string_literals;
    // The s-suffixed literals keep the NUL and what follows it, so parse sees the full length; the
    // failure message prints the size because the text would print only up to the NUL.
    for (const std::string& text : {"10.0.0.2\0:47808"s, "10.0.0.2\0x:47808"s, "[::1\0]:47808"s, "\0"s}) {
        auto r = SocketAddress::parse(text);
        ASSERT_FALSE(r.ok()) << text.size();
        EXPECT_EQ(r.error(), "invalid socket address syntax");
    }
    for (const std::string& ip : {"10.0.0.2\0"s, "10.0.0.2\0.1"s, "::1\0"s}) {
        // parse_ip, given the address alone, must refuse a NUL too.
        EXPECT_FALSE(SocketAddress::parse_ip(ip, 1).ok()) << ip.size();
    }
}

TEST(TrimBlanks, BlanksBeforeAndAfterOnly) {
    // A blank inside the text stays, and an all-blank text becomes empty.
    const std::pair<const char*, const char*> cases[] = {
        {"10.80.0.2 ", "10.80.0.2"}, {" \t10.80.0.2\r\n", "10.80.0.2"}, {"10.80.0.2", "10.80.0.2"},
        {"10. 80", "10. 80"},        {"   ", ""},                        {"", ""},
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(bacnet::net::trim_blanks(text), trimmed) << text;
}

TEST(SocketAddressParse, ComparesAddressAndPort) {
    auto a = SocketAddress::parse("10.0.0.1:47808").value();
    // ipv4 takes the address in host order: 0x0A000001 matches the parsed 10.0.0.1.
    EXPECT_EQ(a, SocketAddress::ipv4(0x0A000001, 47808));
    EXPECT_FALSE(a == SocketAddress::ipv4(0x0A000001, 47809));
    EXPECT_EQ(a.ipv4_host_order(), 0x0A000001u);
    EXPECT_EQ(a.ip_text(), "10.0.0.1");
}
