// The logging facility discovery reports through: a message is only built
// when a receiver is installed, and then reaches it with its target and level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bacnet/discovery/discovery.h"
#include "bacnet/net/log.h"

namespace bacnet {
namespace {

struct Event {
    log::Level level;
    std::string target;
    std::string message;
    bool operator==(const Event&) const = default;
};

std::vector<Event> g_events;

void record(log::Level level, std::string_view target, std::string_view message) {
    g_events.push_back({level, std::string(target), std::string(message)});
}

TEST(DiscoveryLog, NothingIsFormattedWithoutAReceiver) {
    log::set_receiver(nullptr);
    int built = 0;
    log::emit(log::Level::Info, kDiscoveryLogTarget, [&] {
        ++built;
        return std::string("BACnet Who-Is targets: [255.255.255.255]");
    });
    EXPECT_EQ(built, 0);
}

TEST(DiscoveryLog, AnInstalledReceiverGetsTargetLevelAndText) {
    g_events.clear();
    log::set_receiver(record);
    int built = 0;
    log::emit(log::Level::Warn, kDiscoveryLogTarget, [&] {
        ++built;
        return std::string("Who-Is send to 255.255.255.255 failed: Network is unreachable");
    });
    log::set_receiver(nullptr);
    EXPECT_EQ(built, 1);
    const std::vector<Event> want = {
        {log::Level::Warn, "pk_bacnet::discovery", "Who-Is send to 255.255.255.255 failed: Network is unreachable"}};
    EXPECT_EQ(g_events, want);
}

}  // namespace
}  // namespace bacnet
