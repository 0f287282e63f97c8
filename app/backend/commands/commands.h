// What every command handler sees, and how each command family registers its
// commands. A family lives in its own file (cmd_connection.cpp, cmd_discovery.cpp,
// cmd_objects.cpp, cmd_tags.cpp, cmd_trend.cpp, cmd_alarm.cpp, cmd_cov.cpp,
// cmd_sim.cpp); the dispatcher only
// knows the table they fill.
//
// A command declares its argument keys and kinds; the dispatcher reads them in
// that order before the handler runs, so a missing or unreadable argument ends
// the call with no state touched and nothing sent.
//
// A handler is a task (task.h): it waits for AppState locks and for its
// blocking jobs with co_await, and holds no worker thread while it waits. A
// handler that never waits may be a plain function.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/backend/state/app_state.h"
#include "app/backend/events.h"
#include "app/backend/host.h"
#include "app/backend/state/records.h"
#include "app/backend/runtime/runtime.h"
#include "app/backend/runtime/task.h"
#include "bacnet/model/value.h"
#include "bacnet/device/records.h"
#include "bacnet/util/result.h"

namespace app {

struct CommandContext {
    AppState& state;
    Runtime& runtime;
    Shell* shell;  // null without a display
    EventEmitter& events;
    // A share of everything above: work that outlives its command (the COV
    // listener, the simulator's callbacks) holds it so nothing goes away
    // under it.
    std::shared_ptr<const void> lifetime;
};

// The kinds an argument can be read as.
enum class ArgKind {
    Text,
    U16,
    U32,
    U64,
    I32,
    F64,
    Bool,
    Config,      // BacnetConfig
    Object,      // BacnetObject
    ObjectList,  // list of BacnetObject
    Value,       // BacnetValue
    PointList,   // list of SimPointDef
};

struct ArgSpec {
    std::string key;  // camelCase key of the argument object
    ArgKind kind;
    // For U64: the largest value the command takes; a larger one is an
    // argument failure like a value that does not read.
    std::optional<uint64_t> at_most = std::nullopt;
};

using ArgValue = std::variant<std::string, uint16_t, uint32_t, uint64_t, int32_t, double, bool, BacnetConfig,
                              BacnetObject, std::vector<BacnetObject>, bacnet::BacnetValue,
                              std::vector<bacnet::SimPointDef>>;

// The arguments of one call, already read. Asking for a key the command did
// not declare, or as another kind, is a programming error (it throws, and the
// call answers a "Task join: " text).
class Args {
public:
    void set(std::string key, ArgValue value) { values_.emplace_back(std::move(key), std::move(value)); }

    const std::string& text(std::string_view key) const { return get<std::string>(key); }
    uint16_t u16(std::string_view key) const { return get<uint16_t>(key); }
    uint32_t u32(std::string_view key) const { return get<uint32_t>(key); }
    uint64_t u64(std::string_view key) const { return get<uint64_t>(key); }
    int32_t i32(std::string_view key) const { return get<int32_t>(key); }
    double f64(std::string_view key) const { return get<double>(key); }
    bool boolean(std::string_view key) const { return get<bool>(key); }
    const BacnetConfig& config(std::string_view key) const { return get<BacnetConfig>(key); }
    const BacnetObject& object(std::string_view key) const { return get<BacnetObject>(key); }
    const std::vector<BacnetObject>& objects(std::string_view key) const {
        return get<std::vector<BacnetObject>>(key);
    }
    const bacnet::BacnetValue& value(std::string_view key) const { return get<bacnet::BacnetValue>(key); }
    const std::vector<bacnet::SimPointDef>& points(std::string_view key) const {
        return get<std::vector<bacnet::SimPointDef>>(key);
    }

private:
    template <class T>
    const T& get(std::string_view key) const;

    std::vector<std::pair<std::string, ArgValue>> values_;
};

// A handler's outcome: the result as a JSON text, or one error text.
using CommandOutcome = bacnet::Result<std::string, std::string>;

inline CommandOutcome answer_json(std::string json) { return CommandOutcome(std::move(json)); }
inline CommandOutcome answer_null() { return CommandOutcome(std::string("null")); }
inline CommandOutcome answer_error(std::string text) { return bacnet::fail(std::move(text)); }

using CommandTask = Task<CommandOutcome>;
using CommandHandler = std::function<CommandTask(const Args& args, CommandContext& ctx)>;
using PlainCommandHandler = std::function<CommandOutcome(const Args& args, CommandContext& ctx)>;

// A plain handler as a task: it runs to its answer on the worker that starts it.
CommandTask run_plain(PlainCommandHandler handler, const Args& args, CommandContext& ctx);

struct CommandSpec {
    std::string name;
    std::vector<ArgSpec> args;  // read in this order
    CommandHandler run;

    CommandSpec(std::string name_, std::vector<ArgSpec> args_, CommandHandler run_)
        : name(std::move(name_)), args(std::move(args_)), run(std::move(run_)) {}
    template <class F>
        requires std::is_same_v<std::invoke_result_t<F&, const Args&, CommandContext&>, CommandOutcome>
    CommandSpec(std::string name_, std::vector<ArgSpec> args_, F plain)
        : name(std::move(name_)), args(std::move(args_)) {
        run = [plain = PlainCommandHandler(std::move(plain))](const Args& a, CommandContext& c) {
            return run_plain(plain, a, c);
        };
    }
};

// co_await locked(ctx, ctx.state.connection): the part's guard, the task
// suspended while another holder has it.
template <class T>
typename Guarded<T>::Acquire locked(CommandContext& ctx, Guarded<T>& part) {
    return part.acquire(ctx.runtime.resumer());
}

// Work a family does when the back end shuts down (stop the simulator, end
// the COV listener), before the dispatcher waits for running tasks.
using ShutdownHook = std::function<void(AppState& state)>;

class CommandTable {
public:
    void add(CommandSpec spec);
    void add_shutdown_hook(ShutdownHook hook) { shutdown_hooks_.push_back(std::move(hook)); }
    // Byte-for-byte, case-sensitive lookup.
    const CommandSpec* find(std::string_view name) const;
    const std::vector<CommandSpec>& all() const { return commands_; }
    const std::vector<ShutdownHook>& shutdown_hooks() const { return shutdown_hooks_; }

private:
    std::vector<CommandSpec> commands_;
    std::vector<ShutdownHook> shutdown_hooks_;
};

// One registration function per family.
void register_connection_commands(CommandTable& table);  // connect, disconnect
void register_discovery_commands(CommandTable& table);   // discover
void register_object_commands(CommandTable& table);      // browse, properties, inspect
void register_tag_commands(CommandTable& table);         // read_tags, write_tag
void register_trend_commands(CommandTable& table);       // trend logs, schedules
void register_alarm_commands(CommandTable& table);       // alarms, events, BBMD
void register_cov_commands(CommandTable& table);         // COV list and listener
void register_sim_commands(CommandTable& table);         // simulator and device panel

// The application's 26 commands.
CommandTable application_commands();

template <class T>
const T& Args::get(std::string_view key) const {
    for (const auto& [k, v] : values_) {
        if (k == key) return std::get<T>(v);
    }
    throw std::out_of_range("argument `" + std::string(key) + "` was not declared");
}

}  // namespace app
