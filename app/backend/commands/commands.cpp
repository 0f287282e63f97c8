/*
 * Builds the command table: each family's registration adds its specs, and a plain handler becomes
 * a task that answers without waiting.
 */
#include "app/backend/commands/commands.h"

namespace app {

CommandTask run_plain(PlainCommandHandler handler, const Args& args, CommandContext& ctx) {
    co_return handler(args, ctx);
}

void CommandTable::add(CommandSpec spec) {
    // A replaced spec keeps its earlier position in all().
    for (auto& existing : commands_) {
        if (existing.name == spec.name) {
            existing = std::move(spec);  // a later registration replaces an earlier one
            return;
        }
    }
    commands_.push_back(std::move(spec));
}

const CommandSpec* CommandTable::find(std::string_view name) const {
    for (const auto& c : commands_) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

// Registration order matters: a name two families share ends with the later family's handler.
CommandTable application_commands() {
    CommandTable table;
    register_connection_commands(table);
    register_discovery_commands(table);
    register_object_commands(table);
    register_tag_commands(table);
    register_trend_commands(table);
    register_alarm_commands(table);
    register_cov_commands(table);
    register_sim_commands(table);
    return table;
}

}  // namespace app
