/*
 * Builds the process plugin, whose exit and restart commands hand straight to AppControl, and
 * registers it only after the updater plugin has been added.
 */
#include "app/shell/setup.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace app::shell {

Plugin make_process_plugin(AppControl& control) {
    Plugin p;
    p.name = "process";
    p.commands["exit"] = [&control](const ShellCall& call) {
        const auto args = nlohmann::json::parse(call.args_json, nullptr, false);
        int code = 0;
        // A missing or null `code` leaves the exit code at 0. So do arguments that are not a JSON
        // object, including text that fails to parse, because parse is told not to throw.
        if (args.is_object() && args.contains("code") && !args["code"].is_null()) {
            const auto& c = args["code"];
            // Unsigned is tested first because the library stores non-negative integers as
            // unsigned. For example, 3000000000 exceeds int's maximum and is refused, and -5 fits.
            // A float such as 1.5 is neither kind of integer and is refused.
            const bool fits =
                c.is_number_unsigned()  ? c.get<unsigned long long>() <= std::numeric_limits<int>::max()
                : c.is_number_integer() ? c.get<long long>() >= std::numeric_limits<int>::min() &&
                                              c.get<long long>() <= std::numeric_limits<int>::max()
                                        : false;
            if (!fits) {
                return CommandOutcome::error("invalid args `code` for command `exit`: expected a 32-bit integer");
            }
            code = c.get<int>();
        }
        control.request_exit(code);
        return CommandOutcome::null();
    };
    p.commands["restart"] = [&control](const ShellCall&) {
        control.request_restart();
        return CommandOutcome::null();
    };
    return p;
}

std::string setup_app(PluginRegistry& registry, AppControl& control, const config::AppContext& context) {
    if (auto err = registry.add(make_updater_plugin(context.updater, context.version, control)); !err.empty()) return err;
    return registry.add(make_process_plugin(control));
}

}  // namespace app::shell
