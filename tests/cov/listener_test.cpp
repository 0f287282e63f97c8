// The COV listener run by run, on an ephemeral port: subscriptions and
// cancellations turn by turn, which notifications reach the front end, the
// Simple-ACK of a confirmed one, and how runs end.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <mutex>
#include <thread>

#include "app/backend/cov/cov_listener.h"
#include "cov/listener_support.h"

namespace {

using namespace covtest;
using app::CovSubscriptionInfo;

const CovSubscriptionInfo kAi1{1, "analogInput", 1, 3600, false, true};
const CovSubscriptionInfo kBv4{2, "binaryValue", 4, 0, true, true};

class CovListenerRun : public ::testing::Test {
protected:
    CovListenerRun() {
        events_.add_observer([this](const std::string& event, const std::string& payload) {
            std::lock_guard<std::mutex> l(mu_);
            if (event == "cov-notification") emitted_.push_back(payload);
        });
    }
    ~CovListenerRun() override { stop(); }

    uint64_t start() {
        auto generation = control_.begin(state_.cov_listener_running);
        EXPECT_TRUE(generation.has_value());
        runs_.emplace_back([this, g = generation.value_or(0)] {
            app::run_cov_listener(state_, events_, control_, g, options_);
        });
        return generation.value_or(0);
    }
    void stop() {
        state_.cov_listener_running = false;
        for (auto& t : runs_) t.join();
        runs_.clear();
    }
    void connect(const SocketAddress& a) { *state_.connection.lock() = app::ConnectionInfo{a.ip_text(), a.port(), 100}; }
    void want(CovSubscriptionInfo s) {
        auto list = state_.cov_subscriptions.lock();
        app::remove_cov_subscription(*list, s.object_type, s.object_instance);
        list->push_back(std::move(s));
    }
    void unwant(const std::string& type, uint32_t instance) {
        app::remove_cov_subscription(*state_.cov_subscriptions.lock(), type, instance);
    }
    std::vector<std::string> emitted() {
        std::lock_guard<std::mutex> l(mu_);
        return emitted_;
    }
    // Long enough for several turns of the listener.
    static void a_few_turns() { std::this_thread::sleep_for(300ms); }
    // A run connected to `device` with analog-input 1 wanted: true once its
    // subscription reached the device.
    bool run_subscribed_at(CovDevice& device) {
        connect(device.address());
        want(kAi1);
        start();
        return device.wait_for(1);
    }

    app::AppState state_;
    app::EventEmitter events_{nullptr};
    app::CovListenerControl control_;
    app::CovListenerOptions options_{0, 50ms};
    std::vector<std::thread> runs_;
    std::mutex mu_;
    std::vector<std::string> emitted_;
};

TEST_F(CovListenerRun, SubscribesOnceAndCancelsWhatIsNoLongerWanted) {
    CovDevice device;
    ASSERT_TRUE(run_subscribed_at(device));
    EXPECT_EQ(without_invoke_id(device.received()[0].bytes),
              "81 0A 00 16 01 04 02 05 ?? 05 09 01 1C 00 00 00 01 29 00 3A 0E 10");
    a_few_turns();
    EXPECT_EQ(device.received().size(), 1u) << "a key already sent is not sent again";

    want(kBv4);
    ASSERT_TRUE(device.wait_for(2));
    EXPECT_EQ(without_invoke_id(device.received()[1].bytes),
              "81 0A 00 13 01 04 02 05 ?? 05 09 02 1C 01 40 00 04 29 01");

    // A new identifier for a key already sent changes nothing at the device.
    want({7, "analogInput", 1, 60, true, true});
    // A type the name table does not know is never sent.
    want({8, "bogus", 1, 0, false, true});
    a_few_turns();
    EXPECT_EQ(device.received().size(), 2u);

    unwant("binaryValue", 4);
    ASSERT_TRUE(device.wait_for(3));
    EXPECT_EQ(without_invoke_id(device.received()[2].bytes), "81 0A 00 11 01 04 02 05 ?? 05 09 02 1C 01 40 00 04");
    a_few_turns();
    EXPECT_EQ(device.received().size(), 3u);

    // The cancellation carries the identifier that was sent, not the newer one.
    unwant("analogInput", 1);
    ASSERT_TRUE(device.wait_for(4));
    EXPECT_EQ(without_invoke_id(device.received()[3].bytes), "81 0A 00 11 01 04 02 05 ?? 05 09 01 1C 00 00 00 01");
    want({7, "analogInput", 1, 60, true, true});
    ASSERT_TRUE(device.wait_for(5));
    EXPECT_EQ(without_invoke_id(device.received()[4].bytes),
              "81 0A 00 15 01 04 02 05 ?? 05 09 07 1C 00 00 00 01 29 01 39 3C");

    // Ending the run cancels nothing.
    stop();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(device.received().size(), 5u);

    // A new run starts from nothing sent: it subscribes the wanted list again.
    start();
    ASSERT_TRUE(device.wait_for(6));
    EXPECT_EQ(without_invoke_id(device.received()[5].bytes),
              "81 0A 00 15 01 04 02 05 ?? 05 09 07 1C 00 00 00 01 29 01 39 3C");
    for (const auto& r : device.received()) EXPECT_EQ(r.from.ip_text(), "127.0.0.1");
}

TEST_F(CovListenerRun, ReconcilesOnlyWithAnAddress) {
    CovDevice device;
    want(kAi1);
    start();
    a_few_turns();
    EXPECT_TRUE(device.received().empty()) << "no connection, no address";

    *state_.connection.lock() = app::ConnectionInfo{"device.local", device.address().port(), 100};
    a_few_turns();
    EXPECT_TRUE(device.received().empty()) << "an address that does not parse";

    connect(device.address());
    ASSERT_TRUE(device.wait_for(1));

    // While the connection lock is held nothing is reconciled.
    {
        auto held = state_.connection.lock();
        want(kBv4);
        a_few_turns();
        EXPECT_EQ(device.received().size(), 1u);
    }
    ASSERT_TRUE(device.wait_for(2));
}

TEST_F(CovListenerRun, AnotherDeviceGetsOnlyWhatIsSentFromThenOn) {
    CovDevice first, second;
    ASSERT_TRUE(run_subscribed_at(first));
    connect(second.address());
    a_few_turns();
    EXPECT_TRUE(second.received().empty()) << "a key already sent is not sent to the new device";
    want(kBv4);
    ASSERT_TRUE(second.wait_for(1));
    EXPECT_EQ(without_invoke_id(second.received()[0].bytes),
              "81 0A 00 13 01 04 02 05 ?? 05 09 02 1C 01 40 00 04 29 01");
    // A cancellation goes to the address of the turn in which it happens.
    unwant("analogInput", 1);
    ASSERT_TRUE(second.wait_for(2));
    EXPECT_EQ(without_invoke_id(second.received()[1].bytes), "81 0A 00 11 01 04 02 05 ?? 05 09 01 1C 00 00 00 01");
    EXPECT_EQ(first.received().size(), 1u);
    // Notifications now count only from the new device.
    const SocketAddress listener = second.received()[0].from;
    first.send(unconfirmed_notification(2), listener);
    a_few_turns();
    EXPECT_TRUE(emitted().empty());
    second.send(unconfirmed_notification(2), listener);
    EXPECT_TRUE(eventually([&] { return emitted().size() == 1; }));
}

TEST_F(CovListenerRun, BusyWantedListCancelsNothing) {
    CovDevice device;
    ASSERT_TRUE(run_subscribed_at(device));
    {
        auto held = state_.cov_subscriptions.lock();
        a_few_turns();
        EXPECT_EQ(device.received().size(), 1u) << "a busy list is not an empty one";
    }
    a_few_turns();
    EXPECT_EQ(device.received().size(), 1u) << "and nothing is subscribed again";
}

TEST_F(CovListenerRun, PassesOnNotificationsOfTheDeviceWithItsIdentifiers) {
    CovDevice device;
    ASSERT_TRUE(run_subscribed_at(device));
    const SocketAddress listener = device.received()[0].from;

    device.send(unconfirmed_notification(1), listener);
    ASSERT_TRUE(eventually([&] { return emitted().size() == 1; }));
    const std::string json = emitted()[0];
    const std::string head =
        R"({"subscriber_process_identifier":1,"initiating_device_identifier":100,"monitored_object_type":"analogInput",)"
        R"("monitored_object_instance":1,"time_remaining":60,"values":[{"property_name":"presentValue",)"
        R"("value":{"Real":72.5},"raw_value":"72.5000"}],"timestamp":)";
    EXPECT_EQ(json.substr(0, head.size()), head);

    // From another port of the same machine, with an identifier this run did
    // not subscribe with, or not a notification at all: dropped.
    device.send_from_other_port(unconfirmed_notification(1), listener);
    device.send(unconfirmed_notification(99), listener);
    device.send(testsupport::hex("81 0A 00 08 01 00 10 08"), listener);
    a_few_turns();
    EXPECT_EQ(emitted().size(), 1u);

    // A busy connection lock keeps the device's address for notifications.
    {
        auto held = state_.connection.lock();
        std::this_thread::sleep_for(100ms);
        device.send(unconfirmed_notification(1), listener);
        ASSERT_TRUE(eventually([&] { return emitted().size() == 2; }));
    }

    // Once the key is cancelled its identifier is no longer this run's.
    unwant("analogInput", 1);
    ASSERT_TRUE(device.wait_for(2));
    device.send(unconfirmed_notification(1), listener);
    a_few_turns();
    EXPECT_EQ(emitted().size(), 2u);
}

TEST_F(CovListenerRun, AcknowledgesAConfirmedNotificationOfTheDevice) {
    CovDevice device;
    ASSERT_TRUE(run_subscribed_at(device));
    const SocketAddress listener = device.received()[0].from;

    device.send(confirmed_notification(1, 0x2A), listener);
    ASSERT_TRUE(device.wait_for(2));
    EXPECT_EQ(testsupport::to_hex(device.received()[1].bytes), "81 0A 00 09 01 00 20 2A 01");
    EXPECT_EQ(device.received()[1].from, listener);
    ASSERT_TRUE(eventually([&] { return emitted().size() == 1; }));

    // Another sender's is neither answered nor passed on; the device's own
    // with an unknown identifier is answered but not passed on.
    device.send_from_other_port(confirmed_notification(1, 0x2B), listener);
    device.send(confirmed_notification(99, 0x2C), listener);
    ASSERT_TRUE(device.wait_for(3));
    a_few_turns();
    ASSERT_EQ(device.received().size(), 3u);
    EXPECT_EQ(testsupport::to_hex(device.received()[2].bytes), "81 0A 00 09 01 00 20 2C 01");
    EXPECT_EQ(emitted().size(), 1u);
}

TEST_F(CovListenerRun, AStoppedRunEndsEvenWhenTheFlagIsSetAgain) {
    CovDevice device;
    connect(device.address());
    const uint64_t first = start();
    ASSERT_TRUE(eventually([] { return own_ports_on_any().size() == 1; }));
    // Stop and start again before the first run's next turn.
    state_.cov_listener_running = false;
    auto second = control_.begin(state_.cov_listener_running);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, first);
    runs_[0].join();
    runs_.clear();
    EXPECT_TRUE(state_.cov_listener_running) << "the ended run left the later start's flag alone";
    EXPECT_TRUE(own_ports_on_any().empty());

    // The run of the new generation holds the only socket; one of the old
    // generation never gets one.
    runs_.emplace_back([this, g = *second] { app::run_cov_listener(state_, events_, control_, g, options_); });
    runs_.emplace_back([this, first] { app::run_cov_listener(state_, events_, control_, first, options_); });
    ASSERT_TRUE(eventually([] { return own_ports_on_any().size() == 1; }));
    runs_[1].join();
    runs_.pop_back();
    a_few_turns();
    EXPECT_EQ(own_ports_on_any().size(), 1u);
    stop();
    EXPECT_TRUE(own_ports_on_any().empty());
}

TEST_F(CovListenerRun, ALaterRunWaitsForTheEarlierSocket) {
    CovDevice device;
    connect(device.address());
    start();
    ASSERT_TRUE(eventually([] { return own_ports_on_any().size() == 1; }));
    for (int i = 0; i < 20; ++i) {
        state_.cov_listener_running = false;
        start();
        EXPECT_LE(own_ports_on_any().size(), 1u);
    }
    for (int i = 0; i < 40; ++i) {
        EXPECT_LE(own_ports_on_any().size(), 1u);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(eventually([] { return own_ports_on_any().size() == 1; }));
    stop();
    EXPECT_TRUE(own_ports_on_any().empty());
}

// Both binds fail when no descriptor is left: the run says so on standard
// error, clears the flag and ends.
TEST(CovListenerBind, FailureIsReportedOnStandardError) {
    EXPECT_EXIT(
        {
            app::AppState state;
            app::EventEmitter events(nullptr);
            app::CovListenerControl control;
            auto generation = control.begin(state.cov_listener_running);
            const int lowest_free = dup(0);
            close(lowest_free);
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(lowest_free);
            setrlimit(RLIMIT_NOFILE, &limit);
            app::run_cov_listener(state, events, control, *generation, {0, 50ms});
            // No exit handlers: they might need a descriptor, and none is left.
            _exit(state.cov_listener_running ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "COV listener bind failed: Too many open files");
}

}  // namespace
