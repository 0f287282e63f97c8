// connect with only `id` and `ip`: the default port 47808 and Device instance 0.
// The device listens on 127.0.0.1:47808, so this runs apart from every other
// user of that port.
#include "harness.h"

namespace conntest {
namespace {

TEST(Connect, DefaultsToPort47808AndInstance0) {
    TimedDevice dev({}, 47808);
    Client client;
    EXPECT_EQ(client.outcome("connect", R"({"config":{"id":"a","ip":"127.0.0.1"}})"), "null");
    auto arrivals = dev.arrivals();
    ASSERT_EQ(arrivals.size(), 2u);
    // ReadProperty of Device 0 (02 00 00 00), property object-identifier, then max-apdu-length-accepted.
    EXPECT_EQ(with_invoke_id(arrivals[0].bytes, 0), "81 0A 00 11 01 04 02 65 00 0C 0C 02 00 00 00 19 4B");
    EXPECT_EQ(with_invoke_id(arrivals[1].bytes, 0), "81 0A 00 11 01 04 02 65 00 0C 0C 02 00 00 00 19 3E");
    auto connection = client.state().connection.lock();
    ASSERT_TRUE(connection->has_value());
    EXPECT_EQ((*connection)->port, 47808);
    EXPECT_EQ((*connection)->device_id, 0u);
}

}  // namespace
}  // namespace conntest
