// The simulator's commands, its two event emitters and the Device Control
// Panel window.
#include <chrono>
#include <mutex>

#include "app/backend/commands/commands.h"
#include "app/backend/json/record_json.h"
#include "bacnet/device/definition_check.h"
#include "bacnet/device/simulator.h"

namespace app {

namespace {

using namespace std::chrono_literals;

constexpr const char* kNotRunning = "Simulator not running";
constexpr const char* kPanelLabel = "device-panel";
// How long a start waits for the simulator it replaces to let go of its
// port, and how long shutdown waits for the device thread to end.
constexpr std::chrono::milliseconds kReplaceWait{1000};
constexpr std::chrono::milliseconds kShutdownWait{2000};

// Starts and stops are serialised: two overlapping starts would otherwise
// each store a handle, and the displaced simulator would run on with
// nothing to stop it; and a stop that answered while a start was under way
// would see that start's events after its answer.
std::timed_mutex& start_mutex() {
    static std::timed_mutex m;
    return m;
}

// Put in the slot by the shutdown hook: a start that was already under way
// then sees that the back end has shut down and starts nothing.
SimulatorHandle shutdown_marker() {
    static bacnet::SimulatorShared marker(0, 0);
    return SimulatorHandle(&marker, [](bacnet::SimulatorShared*) {});
}

bool is_shutdown_marker(const std::optional<SimulatorHandle>& slot) {
    return slot && slot->get() == shutdown_marker().get();
}

// Takes the handle out of the slot (leaving the shutdown marker in place)
// and stops it.
SimulatorHandle take_and_stop(CommandContext& ctx) {
    SimulatorHandle old;
    {
        auto slot = ctx.state.simulator.lock();
        if (slot->has_value() && !is_shutdown_marker(*slot)) {
            old = std::move(**slot);
            slot->reset();
        }
    }
    if (old) bacnet::stop_simulator(old);
    return old;
}

CommandOutcome sim_start_now(const Args& args, CommandContext& ctx) {
    const uint32_t device_id = args.u32("deviceId");
    std::vector<bacnet::SimPointDef> points = args.points("points");
    // A definition the device could not serve is refused like a bad
    // argument: before the running simulator, if any, is touched.
    if (auto fault = bacnet::sim_definition_fault(device_id, points)) return answer_error(*fault);
    std::lock_guard<std::timed_mutex> serial(start_mutex());
    if (is_shutdown_marker(*ctx.state.simulator.lock())) return answer_error("The back end has shut down");
    if (SimulatorHandle old = take_and_stop(ctx)) {
        // The old device thread closes its socket within a few milliseconds
        // of the stop; waiting for it lets the new one have the same port.
        (void)bacnet::wait_simulator_ended(old, kReplaceWait);
    }

    EventEmitter* events = &ctx.events;
    auto on_tick = [events, life = ctx.lifetime](const bacnet::SimStatus& status) {
        events->emit("sim-tick", json::to_json(status));
    };
    auto on_written = [events, life = ctx.lifetime](const std::string& key, double value) {
        events->emit("sim-written", json::to_json(SimValueWritten{key, value}));
    };
    auto started = bacnet::start_simulator(device_id, args.u16("port"), 0, std::move(points), std::move(on_tick),
                                           std::move(on_written));
    if (!started) return answer_error(started.error());
    SimulatorHandle handle = std::move(started).value();
    {
        auto slot = ctx.state.simulator.lock();
        if (is_shutdown_marker(*slot)) {
            bacnet::stop_simulator(handle);
            (void)bacnet::wait_simulator_ended(handle, kShutdownWait);
            return answer_error("The back end has shut down");
        }
        *slot = handle;
    }
    return answer_json(json::to_json(SimStartResult{device_id, handle->port}));
}

CommandOutcome sim_stop_now(CommandContext& ctx) {
    {
        std::lock_guard<std::timed_mutex> serial(start_mutex());
        take_and_stop(ctx);
    }
    if (ctx.shell != nullptr) {
        try {
            if (ctx.shell->window_exists(kPanelLabel)) ctx.shell->close_window(kPanelLabel);
        } catch (...) {
            // Closing the panel is a courtesy; the stop has happened.
        }
    }
    return answer_null();
}

// Starting and stopping wait for a device thread to end and for each other,
// so they run on the blocking pool: no worker waits with them.
CommandTask on_blocking_pool(CommandContext& ctx, std::function<CommandOutcome()> work) {
    auto job = ctx.runtime.run_blocking(std::move(work));
    auto outcome = co_await job;
    if (!outcome) co_return answer_error(outcome.error().text());
    co_return std::move(outcome).value();
}

CommandTask sim_start(const Args& args, CommandContext& ctx) {
    return on_blocking_pool(ctx, [&args, &ctx] { return sim_start_now(args, ctx); });
}

CommandTask sim_stop(const Args&, CommandContext& ctx) {
    return on_blocking_pool(ctx, [&ctx] { return sim_stop_now(ctx); });
}

CommandTask sim_status(const Args&, CommandContext& ctx) {
    auto slot = co_await locked(ctx, ctx.state.simulator);
    const bool running = slot->has_value() && bacnet::simulator_is_running(**slot);
    co_return answer_json(running ? "true" : "false");
}

CommandTask sim_set_value(const Args& args, CommandContext& ctx) {
    auto slot = co_await locked(ctx, ctx.state.simulator);
    if (!slot->has_value() || is_shutdown_marker(*slot)) co_return answer_error(kNotRunning);
    bacnet::simulator_set_value(**slot, args.text("key"), args.f64("value"));
    co_return answer_null();
}

CommandTask sim_set_bool(const Args& args, CommandContext& ctx) {
    auto slot = co_await locked(ctx, ctx.state.simulator);
    if (!slot->has_value() || is_shutdown_marker(*slot)) co_return answer_error(kNotRunning);
    bacnet::simulator_set_bool(**slot, args.text("key"), args.boolean("active"));
    co_return answer_null();
}

WindowSpec device_panel_window() {
    WindowSpec w;
    w.label = kPanelLabel;
    w.url = "index.html#/sim";
    w.title = "Device Control Panel";
    w.width = 460;
    w.height = 720;
    w.min_width = 380;
    w.min_height = 480;
    return w;
}

CommandOutcome open_device_panel(const Args&, CommandContext& ctx) {
    if (ctx.shell == nullptr) return answer_error("create window: no display");
    if (ctx.shell->window_exists(kPanelLabel)) {
        try {
            ctx.shell->focus_window(kPanelLabel);
        } catch (...) {
        }
        return answer_null();
    }
    std::string failure = ctx.shell->create_window(device_panel_window());
    if (!failure.empty()) return answer_error("create window: " + failure);
    return answer_null();
}

void shutdown_simulator(AppState& state) {
    // Bounded: a start still under way after this wait finds the marker when
    // it comes to store its handle, and stops its simulator itself.
    std::unique_lock<std::timed_mutex> serial(start_mutex(), kShutdownWait);
    SimulatorHandle old;
    {
        auto slot = state.simulator.lock();
        if (slot->has_value() && !is_shutdown_marker(*slot)) old = std::move(**slot);
        *slot = shutdown_marker();
    }
    if (!old) return;
    bacnet::stop_simulator(old);
    // The device thread must be gone before the process tears down.
    (void)bacnet::wait_simulator_ended(old, kShutdownWait);
}

}  // namespace

void register_sim_commands(CommandTable& table) {
    table.add({"sim_start",
               {{"points", ArgKind::PointList}, {"deviceId", ArgKind::U32}, {"port", ArgKind::U16}},
               sim_start});
    table.add({"sim_stop", {}, sim_stop});
    table.add({"sim_status", {}, sim_status});
    table.add({"sim_set_value", {{"key", ArgKind::Text}, {"value", ArgKind::F64}}, sim_set_value});
    table.add({"sim_set_bool", {{"key", ArgKind::Text}, {"active", ArgKind::Bool}}, sim_set_bool});
    table.add({"open_device_panel", {}, open_device_panel});
    table.add_shutdown_hook(shutdown_simulator);
}

}  // namespace app
