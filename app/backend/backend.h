// The application back end: AppState, the command dispatcher and the event
// emitters. One instance per process; the shell and the headless test driver
// both talk to it through this class.
#pragma once

#include <memory>
#include <string>

#include "app/backend/host.h"

namespace app {

class Backend {
public:
    // `shell` may be null (no display): window commands then answer an error.
    explicit Backend(Shell* shell);
    ~Backend();
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    // Takes one call of the front end. When `name` is one of the application's
    // commands, starts it as a task and returns true; the answer goes to
    // `resolve` later, from any thread. Otherwise returns false and answers
    // nothing: the bridge rejects the call with "Command <name> not found".
    bool invoke(const std::string& name, const std::string& args_json, Resolver resolve);

    // Stops the simulator and the COV listener and waits for their threads
    // and every running task to end. Called once before the process exits.
    void shutdown();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace app
