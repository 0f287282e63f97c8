// Which received datagrams discovery takes as an I-Am, and the record each one gives.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bacnet/discovery/discovery.h"
#include "support/hex.h"

namespace bacnet {
namespace {

using testsupport::hex;

// Turns address text into a socket address; value() assumes the text parses, which holds for every
// source in the table.
net::SocketAddress addr(const char* text) { return net::SocketAddress::parse(text).value(); }

// Builds the record parse_i_am is expected to return when it accepts a datagram.
DiscoveredDevice device(uint32_t instance, std::string ip, uint16_t port, std::string vendor) {
    DiscoveredDevice d;
    d.device_instance = instance;
    // Where the device is taken to be: the datagram's source, or the origin carried inside a
    // Forwarded-NPDU.
    d.ip = std::move(ip);
    d.port = port;
    // Across the cases the name follows the vendor identifier: 15 gives Cornell University, 0
    // gives ASHRAE and 65535 gives Unknown.
    d.vendor_name = std::move(vendor);
    return d;  // model name, firmware version and object-list count stay absent
}

struct Case {
    const char* name;
    const char* datagram;
    const char* source;
    // Absent when the datagram must not be taken as an I-Am.
    std::optional<DiscoveredDevice> want;
};

TEST(ParseIAm, AcceptsIAmsAndRejectsEverythingElse) {
    // Accepted: broadcast and unicast BVLC forms, any max APDU, a vendor identifier of one or two
    // octets, any object type in the identifier, a routed NPDU with source network fields, a
    // forwarded I-Am reported at its origin, and an IPv6 sender. Rejected: anything too short or
    // not BACnet/IP, a BVLC length off by even one, NPDU version 2, network-layer messages, other
    // services, and I-Am fields cut short or out of range.
    const Case cases[] = {
        // BVLC (81 0B 00 14) NPDU (01 00) I-Am (10 00): device 100 (C4 02 00 00 64),
        // max APDU 1476 (22 05 C4), no segmentation (91 03), vendor 15 (21 0F).
        {"broadcast I-Am", "81 0B 00 14 01 00 10 00 C4 02 00 00 64 22 05 C4 91 03 21 0F", "192.168.1.50:47808",
         device(100, "192.168.1.50", 47808, "Cornell University")},
        {"unicast I-Am (Original-Unicast-NPDU)", "81 0A 00 14 01 00 10 00 C4 02 00 00 64 22 05 C4 91 03 21 0F",
         "10.0.0.7:47809", device(100, "10.0.0.7", 47809, "Cornell University")},
        {"max APDU 1482 (22 05 CA)", "81 0B 00 14 01 00 10 00 C4 02 00 04 D2 22 05 CA 91 03 21 0F", "10.0.0.8:47808",
         device(1234, "10.0.0.8", 47808, "Cornell University")},
        {"vendor 0 (21 00)", "81 0B 00 14 01 00 10 00 C4 02 00 00 01 22 05 C4 91 03 21 00", "10.0.0.9:47808",
         device(1, "10.0.0.9", 47808, "ASHRAE")},
        {"vendor 65535, not registered (22 FF FF)", "81 0B 00 15 01 00 10 00 C4 02 00 00 02 22 05 C4 91 03 22 FF FF",
         "10.0.0.9:47808", device(2, "10.0.0.9", 47808, "Unknown")},
        {"highest instance 4194303, object type not checked (analog input, C4 00 3F FF FF)",
         "81 0B 00 14 01 00 10 00 C4 00 3F FF FF 22 05 C4 91 03 21 0F", "10.0.0.9:47808",
         device(4194303, "10.0.0.9", 47808, "Cornell University")},
        {"routed I-Am, NPDU with source network 5 address 07 (01 08 00 05 01 07)",
         "81 0B 00 18 01 08 00 05 01 07 10 00 C4 02 00 00 64 22 05 C4 91 03 21 0F", "10.0.0.1:47808",
         device(100, "10.0.0.1", 47808, "Cornell University")},
        // Forwarded-NPDU (81 04 00 1A) with the origin 192.168.2.7:47809 (C0 A8 02 07 BA C1): the
        // device is there, not at the BBMD that passed it on.
        {"I-Am forwarded by a BBMD", "81 04 00 1A C0 A8 02 07 BA C1 01 00 10 00 C4 02 00 00 64 22 05 C4 91 03 21 0F",
         "192.168.1.1:47808", device(100, "192.168.2.7", 47809, "Cornell University")},
        {"Forwarded-NPDU without a whole origin", "81 04 00 09 C0 A8 02 07 BA", "192.168.1.1:47808", std::nullopt},
        {"IPv6 source", "81 0A 00 14 01 00 10 00 C4 02 00 00 64 22 05 C4 91 03 21 0F", "[fe80::1]:47808",
         device(100, "fe80::1", 47808, "Cornell University")},

        {"3 octets", "81 0B 00", "192.168.1.50:47808", std::nullopt},
        {"not BACnet/IP (82)", "82 0B 00 14 01 00 10 00 C4 02 00 00 64 22 05 C4 91 03 21 0F", "192.168.1.50:47808",
         std::nullopt},
        {"BVLC length one more than the size", "81 0B 00 15 01 00 10 00 C4 02 00 00 64 22 05 C4 91 03 21 0F",
         "192.168.1.50:47808", std::nullopt},
        {"BVLC length one less than the size", "81 0B 00 13 01 00 10 00 C4 02 00 00 64 22 05 C4 91 03 21 0F",
         "192.168.1.50:47808", std::nullopt},
        {"our own Who-Is, heard back", "81 0B 00 0C 01 20 FF FF 00 FF 10 08", "192.168.1.20:47808", std::nullopt},
        {"confirmed request (ReadProperty of device 100 object-name)", "81 0A 00 11 01 04 00 05 01 0C 0C 02 00 00 64 19 4D",
         "192.168.1.50:47808", std::nullopt},
        {"NPDU version 2", "81 0B 00 14 02 00 10 00 C4 02 00 00 64 22 05 C4 91 03 21 0F", "192.168.1.50:47808",
         std::nullopt},
        {"NPDU announcing a destination it does not hold", "81 0B 00 07 01 20 FF", "192.168.1.50:47808", std::nullopt},
        {"network-layer message (I-Am-Router-To-Network) whose octets look like an I-Am",
         "81 0B 00 15 01 80 01 10 00 C4 02 00 00 64 22 05 C4 91 03 21 0F", "192.168.1.50:47808", std::nullopt},
        {"Unconfirmed-Request without a service choice", "81 0B 00 07 01 00 10", "192.168.1.50:47808", std::nullopt},
        {"I-Am cut before the vendor identifier", "81 0B 00 12 01 00 10 00 C4 02 00 00 64 22 05 C4 91 03",
         "192.168.1.50:47808", std::nullopt},
        {"I-Am with a segmentation value of 4", "81 0B 00 14 01 00 10 00 C4 02 00 00 64 22 05 C4 91 04 21 0F",
         "192.168.1.50:47808", std::nullopt},
        {"I-Am whose object identifier claims 5 octets of 4 left", "81 0B 00 0B 01 00 10 00 C4 02 00",
         "192.168.1.50:47808", std::nullopt},
        {"BVLC-Result", "81 00 00 06 00 00", "192.168.1.50:47808", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // hex turns the spaced text into octets; the source is passed on its own because a plain
        // datagram does not carry its sender.
        auto got = parse_i_am(hex(c.datagram), addr(c.source));
        // Comparing the optionals checks both whether the datagram was accepted and, when it was,
        // every field of the record, the absent ones included.
        EXPECT_EQ(got, c.want);
    }
}

}  // namespace
}  // namespace bacnet
