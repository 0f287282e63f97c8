// Which arrivals discovery keeps: a table of datagrams in the order they
// arrive, whether each announced a new device, and the list that results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bacnet/discovery/device_collector.h"
#include "support/hex.h"

namespace bacnet {
namespace {

using testsupport::hex;

// BVLC (81 0A 00 14) NPDU (01 00) I-Am (10 00): device INSTANCE (C4 02 00 xx xx),
// max APDU 1476 (22 05 C4), no segmentation (91 03), vendor 15 (21 0F).
const char* const kIAm100 = "81 0A 00 14 01 00 10 00 C4 02 00 00 64 22 05 C4 91 03 21 0F";
// Same I-Am as kIAm100 except for the last instance octet, so it stands for a second device whose
// other fields are identical.
const char* const kIAm101 = "81 0A 00 14 01 00 10 00 C4 02 00 00 65 22 05 C4 91 03 21 0F";
// Uses BVLC function 0B where the other two use 0A, so the collector is fed both the broadcast and
// the unicast form.
const char* const kIAm300 = "81 0B 00 14 01 00 10 00 C4 02 00 01 2C 22 05 C4 91 03 21 0F";
// A Who-Is, which take must answer false to and never hold as a device.
const char* const kWhoIs = "81 0B 00 0C 01 20 FF FF 00 FF 10 08";

// One received datagram, with its source written as "ip:port" text, and what take must return for
// it.
struct Arrival {
    const char* datagram;
    const char* source;
    // True only when this is the first valid I-Am of its instance since the collector was made or
    // last released.
    bool new_device;
};

// The part of a released record the test checks; the defaulted == lets EXPECT_EQ compare whole
// vectors of them.
struct Heard {
    uint32_t instance;
    std::string ip;
    uint16_t port;
    bool operator==(const Heard&) const = default;
};

struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
    std::vector<Heard> want;
};

TEST(DeviceCollector, KeepsTheFirstAnswerOfEachDeviceInOrderOfArrival) {
    const Case cases[] = {
        {"nothing heard", {}, {}},
        {"one device answering both Who-Is",
         {{kIAm100, "10.0.0.5:47808", true}, {kIAm100, "10.0.0.5:47808", false}},
         {{100, "10.0.0.5", 47808}}},
        {"the same instance from a second address keeps the first",
         {{kIAm100, "10.0.0.5:47808", true}, {kIAm100, "10.0.0.6:47809", false}},
         {{100, "10.0.0.5", 47808}}},
        {"answers interleaved with repeats: order of first answer, not of instance",
         {{kIAm300, "10.0.0.3:47808", true},
          {kIAm100, "10.0.0.1:47808", true},
          {kIAm300, "10.0.0.3:47808", false},
          {kIAm101, "10.0.0.2:47808", true},
          {kIAm100, "10.0.0.1:47808", false}},
         {{300, "10.0.0.3", 47808}, {100, "10.0.0.1", 47808}, {101, "10.0.0.2", 47808}}},
        {"what is no I-Am counts for nothing, before or between answers",
         {{kWhoIs, "10.0.0.9:47808", false},
          {"81 00 00 06 00 00", "10.0.0.2:47808", false},
          {kIAm101, "10.0.0.2:47808", true},
          {"81 0A 00 13 01 00 10 00 C4 02 00 00 64 22 05 C4 91 03 21", "10.0.0.1:47808", false},
          {kIAm100, "10.0.0.1:47808", true}},
         {{101, "10.0.0.2", 47808}, {100, "10.0.0.1", 47808}}},
    };
    // Each case gets its own collector, so no device heard in one case can make an arrival in a
    // later case a repeat.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceCollector devices;
        for (size_t i = 0; i < c.arrivals.size(); ++i) {
            const auto& a = c.arrivals[i];
            // The index streamed after the check names which arrival of the case went wrong;
            // value() assumes each source text parses.
            EXPECT_EQ(devices.take(hex(a.datagram), net::SocketAddress::parse(a.source).value()), a.new_device)
                << "arrival " << i;
        }
        EXPECT_EQ(devices.size(), c.want.size());
        std::vector<Heard> got;
        // release hands the devices over in order of first answer, as the interleaved case shows:
        // 300, 100, 101, not sorted by instance.
        for (const auto& d : devices.release()) got.push_back({d.device_instance, d.ip, d.port});
        EXPECT_EQ(got, c.want);
        // Releasing also empties the collector, so size drops back to zero.
        EXPECT_EQ(devices.size(), 0u);
    }
}

// Once released, a device heard again is new to the collector.
TEST(DeviceCollector, StartsAfreshAfterRelease) {
    DeviceCollector devices;
    const auto from = net::SocketAddress::parse("10.0.0.5:47808").value();
    EXPECT_TRUE(devices.take(hex(kIAm100), from));
    EXPECT_EQ(devices.release().size(), 1u);
    // The same instance from the same source is new again, so release clears what was seen as well
    // as what was held.
    EXPECT_TRUE(devices.take(hex(kIAm100), from));
    EXPECT_EQ(devices.release().size(), 1u);
}

}  // namespace
}  // namespace bacnet
