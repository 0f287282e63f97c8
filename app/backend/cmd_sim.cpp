// The simulator's commands and the Device Control Panel window.
#include "app/backend/commands.h"

namespace app {

namespace {

// Whether a stored handle's device thread still runs. Until the simulator
// module answers this, a stored handle counts as running: only a successful
// start stores one.
bool handle_is_running(const SimulatorHandle& handle) { return handle != nullptr; }

CommandOutcome sim_status(const Args&, CommandContext& ctx) {
    auto slot = ctx.state.simulator.lock();
    const bool running = slot->has_value() && handle_is_running(**slot);
    return answer_json(running ? "true" : "false");
}

}  // namespace

void register_sim_commands(CommandTable& table) {
    table.add({"sim_start",
               {{"points", ArgKind::PointList}, {"deviceId", ArgKind::U32}, {"port", ArgKind::U16}},
               [](const Args&, CommandContext&) { return not_available("sim_start"); }});
    table.add({"sim_stop", {}, [](const Args&, CommandContext&) { return not_available("sim_stop"); }});
    table.add({"sim_status", {}, sim_status});
    table.add({"sim_set_value", {{"key", ArgKind::Text}, {"value", ArgKind::F64}},
               [](const Args&, CommandContext&) { return not_available("sim_set_value"); }});
    table.add({"sim_set_bool", {{"key", ArgKind::Text}, {"active", ArgKind::Bool}},
               [](const Args&, CommandContext&) { return not_available("sim_set_bool"); }});
    table.add({"open_device_panel", {},
               [](const Args&, CommandContext&) { return not_available("open_device_panel"); }});
    // The simulator goes before the dispatcher waits for running work; its
    // device thread is stopped here once the simulator module is wired in.
    table.add_shutdown_hook([](AppState& state) { state.simulator.lock()->reset(); });
}

}  // namespace app
