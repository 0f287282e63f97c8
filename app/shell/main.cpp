// The process entry of bacnet-quarvel: creates the shell, the back end and
// the configuration, runs the window event loop, and shuts the back end down
// before anything of GTK or of static lifetime is torn down.
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <system_error>

#include "app/backend/backend.h"
#include "app/config/app_context.h"
#include "app/shell/setup.h"
#include "app/shell/shell.h"
#include "app/shell/stack_thread.h"

namespace {

constexpr std::size_t kContextThreadStack = 8u * 1024u * 1024u;

bool has_switch(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return true;
    }
    return false;
}

// Starts the running executable anew in this process. Every descriptor is
// closed across the exec, so the new process inherits no socket (the
// simulator's port 47808 above all).
int restart(char** argv) {
    syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "Failed to restart: %s\n", std::system_category().message(errno).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    app::shell::DesktopShell shell;
    shell.set_setup_hook(app::shell::setup_app);
    app::Backend backend(&shell);
    shell.set_dispatcher([&backend](const std::string& name, const std::string& args, app::Resolver resolve) {
        return backend.invoke(name, args, std::move(resolve));
    });

    std::optional<app::config::AppContext> context;
    std::string context_failure;
    const auto thread_failure = app::shell::run_on_thread_with_stack(kContextThreadStack, "quarvel-config", [&] {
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

    app::shell::ShellOptions options;
    options.automation = has_switch(argc, argv, "--automation");
    const auto result = shell.run(*context, options);
    backend.shutdown();
    if (!result.fatal_error.empty()) {
        std::fprintf(stderr, "%s\n", result.fatal_error.c_str());
        return 101;
    }
    if (result.restart) return restart(argv);
    return result.exit_code;
}
