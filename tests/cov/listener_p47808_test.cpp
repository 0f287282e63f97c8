// The COV commands and the listener they start, through the dispatcher: port
// 47808 first, one socket however often it is started, gone soon after a stop,
// ended by the back end's shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "cov/listener_support.h"
#include "support/backend_client.h"

namespace {

using namespace covtest;

using testsupport::Answer;

// The answer of a command that succeeds with no value: ok, with the text "null".
const Answer kNull{true, "null"};

class CovCommands : public ::testing::Test {
protected:
    // The observer runs on whatever thread emits the event, so each push is taken under mu_, and
    // emitted() reads the count under the same lock.
    CovCommands() {
        client_.core().events.add_observer([this](const std::string& event, const std::string& payload) {
            std::lock_guard<std::mutex> l(mu_);
            if (event == "cov-notification") emitted_.push_back(payload);
        });
    }

    // Commands sent after this are aimed at the device's loopback IP text and port.
    void connect(const SocketAddress& a) { client_.set_connection(a.ip_text(), a.port()); }
    size_t emitted() {
        std::lock_guard<std::mutex> l(mu_);
        return emitted_.size();
    }

    // Before the client: its end stops the events that the observer records.
    std::mutex mu_;
    std::vector<std::string> emitted_;
    testsupport::BackendClient client_{{.answer_limit = 5s, .shutdown_limit = 3000ms}};
};

// Without a connection, start refuses and binds nothing; the 100 ms pause gives a listener that
// started by mistake time to show its socket.
TEST_F(CovCommands, StartWithoutAConnectionLeavesTheFlagClear) {
    EXPECT_EQ(client_.call("start_cov_listener"), (Answer{false, "Not connected"}));
    EXPECT_FALSE(client_.state().cov_listener_running);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(own_ports_on_any().empty());
    // The wanted list does not need a connection or a listener.
    EXPECT_EQ(client_.call("subscribe_cov_cmd",
                           R"({"objectType":"analogInput","objectInstance":1,"lifetime":0,"confirmed":false})"),
              kNull);
    CovDevice device;
    connect(device.address());
    // Once connected, start succeeds, and the subscription that was queued before any connection
    // goes out.
    EXPECT_EQ(client_.call("start_cov_listener"), kNull);
    ASSERT_TRUE(device.wait_for(1)) << "the waiting entry goes out at the first turn";
    // Only the invoke id differs between runs in one process, so it is masked before comparing.
    EXPECT_EQ(without_invoke_id(device.received()[0].bytes), "81 0A 00 13 01 04 02 05 ?? 05 09 01 1C 00 00 00 01 29 00");
}

TEST_F(CovCommands, OneSocketOn47808HoweverOftenStarted) {
    CovDevice device;
    connect(device.address());
    // A second start while a run is alive must not bind another socket; the check waits because
    // the bind happens on the listener's own thread.
    EXPECT_EQ(client_.call("start_cov_listener"), kNull);
    EXPECT_EQ(client_.call("start_cov_listener"), kNull);
    ASSERT_TRUE(eventually([] { return own_ports_on_any().size() == 1; }));
    EXPECT_EQ(own_ports_on_any(), std::vector<uint16_t>{47808});

    // Stops and starts in quick succession: the runs take turns on the port.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(client_.call("stop_cov_listener"), kNull);
        EXPECT_EQ(client_.call("start_cov_listener"), kNull);
        // A new run waits for the earlier run's socket, so at most one is ever open.
        EXPECT_LE(own_ports_on_any().size(), 1u);
    }
    // Fifty samples about 10 ms apart would catch a second socket that showed up only briefly.
    for (int i = 0; i < 50; ++i) {
        ASSERT_LE(own_ports_on_any().size(), 1u);
        std::this_thread::sleep_for(10ms);
    }
    // After the churn, the last run holds 47808 again.
    ASSERT_TRUE(eventually([] { return own_ports_on_any() == std::vector<uint16_t>{47808}; }));

    // The subscription goes out from the listener's port.
    EXPECT_EQ(client_.call("subscribe_cov_cmd",
                           R"({"objectType":"ai","objectInstance":3,"lifetime":120,"confirmed":true})"),
              kNull);
    ASSERT_TRUE(device.wait_for(1));
    // Coming from 47808 shows the subscription left through the listener's socket.
    EXPECT_EQ(device.received()[0].from.port(), 47808);
    EXPECT_EQ(without_invoke_id(device.received()[0].bytes),
              "81 0A 00 15 01 04 02 05 ?? 05 09 01 1C 00 00 00 03 29 01 39 78");

    // Gone soon after a stop: at its next turn, one receive timeout away.
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(client_.call("stop_cov_listener"), kNull);
    // The 2000 ms wait is only a ceiling. The 400 ms bound is what the test checks: a run should
    // notice the stop within about one receive timeout.
    ASSERT_TRUE(eventually([] { return own_ports_on_any().empty(); }, 2000ms));
    const auto gone = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped);
    // The measured delay is printed for information.
    std::printf("listener socket closed %lld ms after stop_cov_listener\n", static_cast<long long>(gone.count()));
    EXPECT_LE(gone.count(), 400);
    // Stopping clears the running flag but keeps the wanted list, and its entry stays active.
    EXPECT_FALSE(client_.state().cov_listener_running);
    EXPECT_EQ(client_.call("get_cov_subscriptions"),
              (Answer{true, R"([{"subscriber_process_id":1,"object_type":"ai","object_instance":3,"lifetime":120,)"
                            R"("confirmed_notifications":true,"active":true}])"}));
}

TEST_F(CovCommands, AnEphemeralPortWhen47808IsHeld) {
    auto holder = UdpSocket::bind_any(47808);
    ASSERT_TRUE(holder.ok());
    CovDevice device;
    connect(device.address());
    // The subscription is wanted before start, so the listener sends it on its first turn.
    EXPECT_EQ(client_.call("subscribe_cov_cmd",
                           R"({"objectType":"analogValue","objectInstance":2,"lifetime":0,"confirmed":false})"),
              kNull);
    EXPECT_EQ(client_.call("start_cov_listener"), kNull);
    ASSERT_TRUE(device.wait_for(1));
    const uint16_t port = device.received()[0].from.port();
    EXPECT_NE(port, 47808);
    ASSERT_TRUE(eventually([] { return own_ports_on_any().size() == 2; }));  // the holder and the listener
    // Finding that port exactly once ties the port the device saw to the listener's own socket.
    EXPECT_TRUE(eventually([&] {
        auto ports = own_ports_on_any();
        return std::count(ports.begin(), ports.end(), port) == 1;
    }));
}

TEST_F(CovCommands, SubscriptionsAndNotificationsThroughTheCommands) {
    CovDevice device;
    connect(device.address());
    EXPECT_EQ(client_.call("start_cov_listener"), kNull);
    EXPECT_EQ(client_.call("subscribe_cov_cmd",
                           R"({"objectType":"analogInput","objectInstance":1,"lifetime":0,"confirmed":false})"),
              kNull);
    ASSERT_TRUE(device.wait_for(1));
    // Notifications are accepted only when sent to the port the subscription came from.
    const SocketAddress listener = device.received()[0].from;
    device.send(unconfirmed_notification(1), listener);
    ASSERT_TRUE(eventually([&] { return emitted() == 1; }));
    EXPECT_EQ(client_.call("unsubscribe_cov_cmd", R"({"objectType":"analogInput","objectInstance":1})"), kNull);
    ASSERT_TRUE(device.wait_for(2));
    EXPECT_EQ(without_invoke_id(device.received()[1].bytes), "81 0A 00 11 01 04 02 05 ?? 05 09 01 1C 00 00 00 01");
    // Not listed, so nothing to cancel.
    EXPECT_EQ(client_.call("unsubscribe_cov_cmd", R"({"objectType":"analogInput","objectInstance":1})"), kNull);
    // 600 ms spans several turns; still only two datagrams means the second unsubscribe sent
    // nothing.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(device.received().size(), 2u);
}

TEST_F(CovCommands, ShutdownEndsTheListener) {
    CovDevice device;
    connect(device.address());
    EXPECT_EQ(client_.call("start_cov_listener"), kNull);
    ASSERT_TRUE(eventually([] { return own_ports_on_any().size() == 1; }));
    // Shutdown returns only after the listener has ended, so the socket check and the flag check
    // need no waiting.
    client_.shutdown(std::chrono::milliseconds(3000));
    EXPECT_TRUE(own_ports_on_any().empty()) << "the socket is closed when shutdown returns";
    EXPECT_FALSE(client_.state().cov_listener_running);
}

}  // namespace
