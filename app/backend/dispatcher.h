// The command dispatcher: from (command name, JSON argument text) to one
// answer through the call's resolver. The shell's IPC bridge, the headless
// driver and the tests all go through it.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "app/backend/state/app_state.h"
#include "app/backend/commands/commands.h"
#include "app/backend/events.h"
#include "app/backend/host.h"
#include "app/backend/json/json_reader.h"
#include "app/backend/runtime/runtime.h"

namespace app {

// Everything a running command may touch. Shared between the dispatcher and
// every task, so a task that outlives the back end's owner stays sound.
struct BackendCore {
    explicit BackendCore(Shell* shell_, Runtime::Options runtime_options = {})
        : runtime(runtime_options), events(shell_), shell(shell_) {}
    AppState state;
    Runtime runtime;
    EventEmitter events;
    Shell* shell;
    std::atomic<bool> closed{false};  // set by shutdown: later calls are refused
};

// Reads the declared arguments of `spec` from the argument object, in order.
// The first missing or unreadable one gives the whole failure text:
// "invalid args `KEY` for command `NAME`: " and the cause.
bacnet::Result<Args, std::string> read_args(const CommandSpec& spec, const json::Json& args);

class Dispatcher {
public:
    Dispatcher(CommandTable table, std::shared_ptr<BackendCore> core);

    // False, and nothing happens, when `name` is no command. Otherwise starts
    // the command as a task and returns true; `resolve` is called exactly once,
    // from a worker thread.
    bool invoke(const std::string& name, const std::string& args_json, Resolver resolve);

    // Refuses new calls, runs the families' shutdown hooks, waits at most
    // `limit` for running tasks and jobs; then no more events go out.
    void shutdown(std::chrono::milliseconds limit);

    BackendCore& core() { return *core_; }

private:
    std::shared_ptr<const CommandTable> table_;
    std::shared_ptr<BackendCore> core_;
};

}  // namespace app
