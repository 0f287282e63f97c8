// The commands through a relay that loses, duplicates and delays datagrams:
// each answer comes back whole, the same as over a clean link. Losses come
// by count (every n-th datagram of each direction), so no case rests on
// chance; the benchmark counts successes at random losses.
#include "harness.h"
#include "support/lossy_relay.h"
#include "support/object_device.h"

namespace conntest {
namespace {

using testsupport::Faults;
using testsupport::LossyRelay;
using testsupport::ObjectDevice;
using testsupport::ObjectDeviceConfig;
using testsupport::tags_args;

struct Case {
    const char* what;
    Faults faults;
};

const Case kCases[] = {
    {"every 5th datagram lost", {.lose_every = 5}},
    {"every 3rd datagram lost", {.lose_every = 3}},
    {"every 4th datagram sent twice", {.duplicate_every = 4}},
    {"every 3rd datagram held back 60 ms", {.delay_every = 3, .delay = std::chrono::milliseconds(60)}},
    {"lost, sent twice and held back", {.lose_every = 7, .duplicate_every = 5, .delay_every = 4}},
};

// A device of 1000 objects and a max APDU of 480 that segments its object
// list (and resends a window it gets no acknowledgement for after 1 s, as a
// device's segment timer does); its answers over a clean link are what every
// case must give.
class LossyNetwork : public testing::Test {
protected:
    static ObjectDeviceConfig config() {
        ObjectDeviceConfig c;
        c.objects = 1000;
        c.max_apdu = 480;
        c.segment_resend_after = std::chrono::milliseconds(1000);
        return c;
    }

    std::string over(const Faults& faults, const char* command, const std::string& args) {
        LossyRelay relay(device_.fake().address(), faults);
        Client client;
        EXPECT_EQ(client.outcome("connect", connect_args(relay.port(), 100)), "null");
        // Each loss costs a resend's wait (2 s): room for many of them.
        const Answer a = client.call(command, args, std::chrono::seconds(90));
        const std::string got = a.ok ? a.text : "error: " + a.text;
        const auto counts = relay.counts();
        EXPECT_GT(counts.lost + counts.duplicated + counts.delayed, 0u) << "no fault was played";
        return got;
    }

    std::string clean(const char* command, const std::string& args) {
        Client client;
        EXPECT_EQ(client.outcome("connect", connect_args(device_.port(), 100)), "null");
        return client.outcome(command, args);
    }

    ObjectDevice device_{config()};
};

TEST_F(LossyNetwork, ABrowseComesBackWhole) {
    const std::string whole = clean("browse_objects", "{}");
    ASSERT_EQ(whole.rfind("[{", 0), 0u) << whole;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(over(c.faults, "browse_objects", "{}"), whole);
    }
}

TEST_F(LossyNetwork, ATagTableComesBackWhole) {
    const std::string args = tags_args(100);
    const std::string whole = clean("read_tags", args);
    ASSERT_EQ(whole.rfind("[{\"Float64\":1.5}", 0), 0u) << whole.substr(0, 80);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(over(c.faults, "read_tags", args), whole);
    }
}

}  // namespace
}  // namespace conntest
