// The simulator's commands through the dispatcher, with a shell that
// records events and windows.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "bacnet/net/udp_socket.h"
#include "support/backend_client.h"
#include "support/sim_device.h"

namespace {

using namespace std::chrono_literals;
using testsupport::device_threads;
using testsupport::device_threads_become;

// Stands in for the app shell and records every call under one mutex. Each emit wakes waiters on
// the condition variable so that wait_event can rescan. Events are only ever appended, which keeps
// any index a test takes as a mark valid for later scans.
class RecordingShell : public app::Shell {
public:
    void emit(const std::string& event, const std::string& payload) override {
        std::lock_guard<std::mutex> l(mutex_);
        events_.emplace_back(event, payload);
        cv_.notify_all();
    }
    bool window_exists(const std::string& label) override {
        std::lock_guard<std::mutex> l(mutex_);
        return windows_.count(label) > 0;
    }
    // A non-empty refusal is returned as the error and nothing is recorded; an empty return means
    // the window was made. The label goes into a set, so window_exists stays true for it until
    // close_window erases it.
    std::string create_window(const app::WindowSpec& window) override {
        std::lock_guard<std::mutex> l(mutex_);
        if (!refusal.empty()) return refusal;
        created_.push_back(window);
        windows_.insert(window.label);
        return "";
    }
    // Only records the label, whether or not such a window exists.
    void focus_window(const std::string& label) override {
        std::lock_guard<std::mutex> l(mutex_);
        focused_.push_back(label);
    }
    // Erasing a label that was never created does nothing.
    void close_window(const std::string& label) override {
        std::lock_guard<std::mutex> l(mutex_);
        windows_.erase(label);
    }

    // The index of the first event named `name` at or after `from`, waiting for it.
    std::optional<size_t> wait_event(const std::string& name, size_t from, std::chrono::milliseconds limit = 3000ms) {
        std::unique_lock<std::mutex> l(mutex_);
        std::optional<size_t> found;
        // The predicate rescans from `from` on every wake, so an event emitted before the wait
        // began is still found. For example, with events [sim-tick, sim-written, sim-tick], name
        // sim-tick and from 1, it gives 2. On timeout `found` stays empty and nullopt is returned.
        cv_.wait_for(l, limit, [&] {
            for (size_t i = from; i < events_.size(); ++i) {
                if (events_[i].first == name) {
                    found = i;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // Returns a copy taken under the lock, so a caller can index it while the device goes on
    // emitting.
    std::vector<std::pair<std::string, std::string>> events() {
        std::lock_guard<std::mutex> l(mutex_);
        return events_;
    }
    std::vector<app::WindowSpec> created() {
        std::lock_guard<std::mutex> l(mutex_);
        return created_;
    }
    std::vector<std::string> focused() {
        std::lock_guard<std::mutex> l(mutex_);
        return focused_;
    }

    // Read by create_window on each call; leaving it empty lets windows be created.
    std::string refusal;  // set before use: what create_window answers

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::pair<std::string, std::string>> events_;
    std::set<std::string> windows_;
    std::vector<app::WindowSpec> created_;
    std::vector<std::string> focused_;
};

using testsupport::Answer;

bool no_device_threads() { return device_threads_become(0); }

// Two points: an analog input at `instance` with base 22.5 and one decimal, and a bool point given
// as "bv", which the ticks report as binaryValue. With port 0, the answer reports whatever port
// the simulator actually bound.
std::string start_args(uint16_t port, uint32_t device_id = 100, uint32_t instance = 1) {
    return R"({"points":[{"key":"supply_temp","label":"Supply","object_type":"analogInput","object_instance":)" +
           std::to_string(instance) +
           R"(,"base":22.5,"decimals":1,"unit":"°C"},{"key":"fan","label":"Fan","object_type":"bv",)"
           R"("object_instance":2,"base":1,"is_bool":true}],"deviceId":)" +
           std::to_string(device_id) + R"(,"port":)" + std::to_string(port) + "}";
}

// "\"port\":" is 7 characters, so the digits start at at + 7. std::stoul stops at the closing
// brace. For example, {"device_id":100,"port":47943} gives 47943, and a text with no port gives 0.
uint16_t started_port(const Answer& a) {
    const auto at = a.text.find("\"port\":");
    return at == std::string::npos ? 0 : uint16_t(std::stoul(a.text.substr(at + 7)));
}

// The destructor body runs before the members are destroyed. Every test therefore ends by shutting
// the client down and checking that no device thread is left.
class SimCommands : public ::testing::Test {
protected:
    ~SimCommands() override {
        client.shutdown(3s);
        EXPECT_TRUE(no_device_threads());
    }

    RecordingShell shell;
    // Declared after shell, so it is destroyed first and never holds a dangling shell pointer.
    testsupport::BackendClient client{{.shell = &shell, .answer_limit = 10s, .shutdown_limit = 3s}};
};

TEST_F(SimCommands, StartDriveAndStop) {
    // Before any start, the status is false and value commands are refused with an error.
    EXPECT_EQ(client.call("sim_status"), (Answer{true, "false"}));
    EXPECT_EQ(client.call("sim_set_value", R"({"key":"supply_temp","value":1})"),
              (Answer{false, "Simulator not running"}));

    // Port 0 lets the simulator choose; the answer echoes the device id and the bound port.
    Answer started = client.call("sim_start", start_args(0));
    ASSERT_TRUE(started.ok) << started.text;
    const uint16_t port = started_port(started);
    EXPECT_NE(port, 0);
    EXPECT_EQ(started.text, R"({"device_id":100,"port":)" + std::to_string(port) + "}");
    EXPECT_EQ(client.call("sim_status"), (Answer{true, "true"}));

    // The first tick shows each point at its base value. Displays carry the unit or, for a bool,
    // "Active" for 1.0; no point is writable, and min and max are null.
    auto first = shell.wait_event("sim-tick", 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(shell.events()[*first].second,
              R"({"device_id":100,"port":)" + std::to_string(port) +
                  R"(,"running":true,"points":[{"key":"supply_temp","label":"Supply","object_type":"analogInput",)"
                  R"("object_instance":1,"unit":"°C","value":22.5,"display":"22.5 °C","writable":false,)"
                  R"("kind":"analog","decimals":1,"min":null,"max":null},{"key":"fan","label":"Fan",)"
                  R"("object_type":"binaryValue","object_instance":2,"unit":null,"value":1.0,"display":"Active",)"
                  R"("writable":false,"kind":"bool","decimals":0,"min":null,"max":null}]})");

    // A bool on an analog point stores 1.0: "sim-written", then a "sim-tick".
    const size_t mark = shell.events().size();
    EXPECT_EQ(client.call("sim_set_bool", R"({"key":"supply_temp","active":true})"), (Answer{true, "null"}));
    auto written = shell.wait_event("sim-written", mark);
    ASSERT_TRUE(written);
    EXPECT_EQ(shell.events()[*written].second, R"({"key":"supply_temp","value":1.0})");
    // Waiting from the written event's index requires the tick to come after the write, not before
    // it.
    auto tick = shell.wait_event("sim-tick", *written);
    ASSERT_TRUE(tick);
    EXPECT_NE(shell.events()[*tick].second.find(R"("value":1.0,"display":"1.0 °C")"), std::string::npos);
    // An unknown key changes nothing and says nothing.
    EXPECT_EQ(client.call("sim_set_value", R"({"key":"nope","value":3})"), (Answer{true, "null"}));

    // The panel is opened here so that the stop below can be seen closing it.
    ASSERT_EQ(client.call("open_device_panel"), (Answer{true, "null"}));
    EXPECT_TRUE(shell.window_exists("device-panel"));
    EXPECT_EQ(client.call("sim_stop"), (Answer{true, "null"}));
    // Marked after the stop returns; any later event would be a tick from a device that should be
    // gone.
    const size_t at_stop = shell.events().size();
    EXPECT_FALSE(shell.window_exists("device-panel"));
    EXPECT_EQ(client.call("sim_status"), (Answer{true, "false"}));
    EXPECT_EQ(client.call("sim_set_bool", R"({"key":"fan","active":true})"),
              (Answer{false, "Simulator not running"}));
    // A tick is due every second: none comes after the stop.
    std::this_thread::sleep_for(1300ms);
    EXPECT_EQ(shell.events().size(), at_stop);
    EXPECT_TRUE(no_device_threads());
    // A second stop with nothing running still answers success.
    EXPECT_EQ(client.call("sim_stop"), (Answer{true, "null"}));
}

TEST_F(SimCommands, PortHandling) {
    // Both ports are fixed so that one can be held by another socket and the other reused across
    // starts.
    constexpr uint16_t kHeld = 47942, kReused = 47943;
    {
        auto holder = bacnet::net::UdpSocket::bind_any(kHeld);
        ASSERT_TRUE(holder.ok());
        Answer a = client.call("sim_start", start_args(kHeld));
        ASSERT_TRUE(a.ok) << a.text;
        // The held port is taken, so the simulator falls back to another, and the tick reports the
        // fallback port.
        EXPECT_NE(started_port(a), kHeld);
        auto tick = shell.wait_event("sim-tick", 0);
        ASSERT_TRUE(tick);
        EXPECT_NE(shell.events()[*tick].second.find(",\"port\":" + std::to_string(started_port(a)) + ","),
                  std::string::npos);
    }
    // A start replaces the running simulator and, the old one gone, gets the
    // port it asks for, again and again.
    for (int i = 0; i < 3; ++i) {
        Answer a = client.call("sim_start", start_args(kReused));
        ASSERT_TRUE(a.ok) << a.text;
        EXPECT_EQ(started_port(a), kReused);
        // Each start replaces the previous device, so exactly one device thread remains after
        // every round.
        EXPECT_TRUE(device_threads_become(1));
    }
    EXPECT_EQ(client.call("sim_stop"), (Answer{true, "null"}));
}

TEST_F(SimCommands, OverlappingStartsLeaveOneDevice) {
    std::vector<std::future<Answer>> starts;
    // Eight starts are issued without waiting, each with its own device id, so they overlap in the
    // dispatcher.
    for (int i = 0; i < 8; ++i) starts.push_back(client.start("sim_start", start_args(0, 100 + i)));
    for (auto& f : starts) {
        ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
        EXPECT_TRUE(f.get().ok);
    }
    EXPECT_TRUE(device_threads_become(1));
    // Checking again after a pause shows the count stays at one rather than only passing through
    // it.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(device_threads(), 1);
    // A stop racing a start: afterwards nothing runs and nothing reports.
    auto start = client.start("sim_start", start_args(0));
    auto stop = client.start("sim_stop", "{}");
    ASSERT_EQ(start.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(stop.wait_for(10s), std::future_status::ready);
    // Either the start or the stop may win the race; a leftover simulator is stopped here, so both
    // orders must end with no thread.
    if (client.call("sim_status").text == "true") client.call("sim_stop");
    EXPECT_TRUE(no_device_threads());
}

// The arguments of a start with these points, each a type and an instance.
std::string start_with(uint32_t device_id, std::initializer_list<std::pair<const char*, uint64_t>> points) {
    std::string list;
    int n = 0;
    // n is incremented before it is used, so keys run p1, p2 and so on. Every start asks for port
    // 0.
    for (const auto& [type, instance] : points) {
        if (n++ > 0) list += ",";
        list += R"({"key":"p)" + std::to_string(n) + R"(","label":"P","object_type":")" + type +
                R"(","object_instance":)" + std::to_string(instance) + "}";
    }
    return R"({"points":[)" + list + R"(],"deviceId":)" + std::to_string(device_id) + R"(,"port":0})";
}

// A definition the device could not serve as the standard asks is refused
// with what to change, and starts nothing; nor does it stop the simulator
// that runs.
TEST_F(SimCommands, StartRefusesDefinitionsThatBreakTheStandard) {
    // Suffixes the expected refusals share, by kind of fault.
    const std::string served = "; a point is an analog, binary or multi-state input, output or value";
    const std::string own = "; give each point an object type and instance of its own";
    const struct {
        std::string args;
        std::string refusal;
    } cases[] = {
        {start_with(4194303, {{"analogInput", 1}}), "Device ID 4194303 is reserved as the wildcard; use 0 to 4194302"},
        {start_with(4194304, {{"analogInput", 1}}), "Device ID 4194304 is out of range; use 0 to 4194302"},
        {start_with(7, {{"analogInput", 1}, {"binaryValue", 4194303}}),
         "Point 2: object instance 4194303 is reserved as the wildcard; use 0 to 4194302"},
        {start_with(7, {{"analogInput", 4194305}}), "Point 1: object instance 4194305 is out of range; use 0 to 4194302"},
        {start_with(7, {{"analogInput", 1}, {"binaryValue", 2}, {"analogInput", 1}}),
         "Point 3: analogInput 1 is already point 1" + own},
        // A name the device does not know is an analog value.
        {start_with(7, {{"analogValue", 5}, {"thermostat", 5}}), "Point 2: analogValue 5 is already point 1" + own},
        {start_with(7, {{"analogInput", 1}, {"device", 7}}),
         "Point 2: the object type device is the simulated device's own" + served},
        {start_with(7, {{"schedule", 1}}), "Point 1: the object type schedule cannot be simulated" + served},
        {start_with(7, {{"binaryInput", 1}, {"trendLog", 1}}),
         "Point 2: the object type trendLog cannot be simulated" + served},
    };
    // Each refusal must leave nothing running.
    for (const auto& c : cases) {
        EXPECT_EQ(client.call("sim_start", c.args), (Answer{false, c.refusal})) << c.args;
        EXPECT_EQ(client.call("sim_status"), (Answer{true, "false"})) << c.args;
    }
    EXPECT_TRUE(no_device_threads());

    // The largest instances, and one instance under several types, are served.
    const Answer started = client.call(
        "sim_start", start_with(4194302, {{"analogInput", 4194302}, {"analogOutput", 4194302}, {"binaryValue", 4194302}}));
    ASSERT_TRUE(started.ok) << started.text;
    // Only the prefix is compared because the port part varies between runs.
    EXPECT_EQ(started.text.substr(0, 24), R"({"device_id":4194302,"po)");
    // A refused start while a simulator runs leaves that simulator running.
    EXPECT_EQ(client.call("sim_start", cases[0].args), (Answer{false, cases[0].refusal}));
    EXPECT_EQ(client.call("sim_status"), (Answer{true, "true"}));
    EXPECT_TRUE(device_threads_become(1));
    EXPECT_EQ(client.call("sim_stop"), (Answer{true, "null"}));
}

TEST_F(SimCommands, DevicePanelWindow) {
    EXPECT_EQ(client.call("open_device_panel"), (Answer{true, "null"}));
    EXPECT_EQ(client.call("open_device_panel"), (Answer{true, "null"}));
    // Two opens create only one window and record only one focus.
    ASSERT_EQ(shell.created().size(), 1u);
    const app::WindowSpec w = shell.created()[0];
    EXPECT_EQ(w.label, "device-panel");
    EXPECT_EQ(w.url, "index.html#/sim");
    EXPECT_EQ(w.title, "Device Control Panel");
    EXPECT_EQ(std::vector<int>({w.width, w.height, w.min_width, w.min_height}), std::vector<int>({460, 720, 380, 480}));
    EXPECT_EQ(shell.focused(), std::vector<std::string>{"device-panel"});
    // Closing the panel does not need a simulator.
    EXPECT_EQ(client.call("sim_stop"), (Answer{true, "null"}));
    EXPECT_FALSE(shell.window_exists("device-panel"));
    // From now on create_window fails. The command passes the shell's text through, prefixed with
    // "create window: ".
    shell.refusal = "the window could not be made";
    EXPECT_EQ(client.call("open_device_panel"), (Answer{false, "create window: the window could not be made"}));
}

TEST(SimCommandsWithoutDisplay, PanelAnswersNoDisplay) {
    // With no shell given, the client has no display to make windows on.
    testsupport::BackendClient client{{.answer_limit = 10s, .shutdown_limit = 1s}};
    EXPECT_EQ(client.call("open_device_panel"), (Answer{false, "create window: no display"}));
    // Stop still succeeds, since closing a panel that cannot exist needs nothing.
    EXPECT_EQ(client.call("sim_stop"), (Answer{true, "null"}));
}

TEST(SimCommandsShutdown, StopsTheDeviceThreadBeforeReturning) {
    RecordingShell shell;
    testsupport::BackendClient client{{.shell = &shell, .answer_limit = 10s, .shutdown_limit = 3s}};
    ASSERT_TRUE(client.call("sim_start", start_args(0)).ok);
    EXPECT_TRUE(device_threads_become(1));
    // Shutdown is given the same limit as the fixture's, and the thread must be gone within 200 ms
    // after it returns.
    client.shutdown(3s);
    // Ended: the thread has let go of everything and is leaving.
    EXPECT_TRUE(device_threads_become(0, 200ms));
}

}  // namespace
