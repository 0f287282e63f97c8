#include "app/shell/application.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/backend.h"
#include "app/config/app_context.h"
#include "app/shell/setup.h"
#include "app/shell/shell.h"
#include "app/shell/stack_thread.h"
#include "app/updater/install.h"

namespace app::shell {

namespace {

constexpr std::size_t kContextThreadStack = 8u * 1024u * 1024u;

bool has_switch(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return true;
    }
    return false;
}

// Starts the application anew as a new process and lets this one end: the
// executable an installed update put in place, else the running one, with
// the same arguments and environment. Every descriptor is closed in the new
// process, so it inherits no socket (the simulator's port 47808 above all).
// Only --automation is left out: the driver's session lives on its
// connection to this process and cannot follow into the new one, which would
// then wait for a session that never comes and show no window; the new
// process starts as the application does for a user.
int restart(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--automation") == 0) continue;
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    const auto started = app::updater::spawn_restart(app::updater::restart_image(), args.data());
    if (!started) {
        std::fprintf(stderr, "Failed to restart: %s\n", started.error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int run_application(int argc, char** argv, const ContextOverride& override_context) {
    DesktopShell shell;
    shell.set_setup_hook(setup_app);
    app::Backend backend(&shell);
    shell.set_app_command_handler([&backend](const std::string& name, const std::string& args, app::Resolver resolve) {
        return backend.invoke(name, args, std::move(resolve));
    });

    std::optional<app::config::AppContext> context;
    std::string context_failure;
    const auto thread_failure = run_on_thread_with_stack(kContextThreadStack, "quarvel-config", [&] {
        try {
            context = app::config::build_app_context(app::config::embedded_assets());
        } catch (const std::exception& e) {
            context_failure = e.what();
        } catch (...) {
            context_failure = "unknown failure";
        }
    });
    if (!thread_failure.empty()) {
        std::fprintf(stderr, "failed to spawn thread: unable to create thread with 8MiB stack: %s\n",
                     thread_failure.c_str());
        backend.shutdown();
        return 101;
    }
    if (!context) {
        std::fprintf(stderr, "Failed to create the generated application context: %s\n", context_failure.c_str());
        backend.shutdown();
        return 101;
    }

    if (override_context) override_context(*context);

    ShellOptions options;
    options.automation = has_switch(argc, argv, "--automation");
    const auto result = shell.run(*context, options);
    backend.shutdown();
    if (!result.fatal_error.empty()) {
        std::fprintf(stderr, "%s\n", result.fatal_error.c_str());
        return 101;
    }
    if (result.restart) return restart(argc, argv);
    return result.exit_code;
}

}  // namespace app::shell
