// The desktop shell: GTK 3 windows with WebKitGTK views showing the embedded
// front end, the IPC bridge between the pages and the back end, events to the
// pages, and the shell's own commands. Every GTK call happens on the thread
// that calls run(); the app::Shell operations may be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/backend/host.h"
#include "app/config/app_context.h"
#include "app/shell/plugins.h"

namespace app::shell {

// Hands one call of an application command to the back end: true when the
// name is a command (the answer then goes to `resolve`, from any thread),
// false when it is not.
using AppCommandHandler =
    std::function<bool(const std::string& name, const std::string& args_json, Resolver resolve)>;

// Runs once on the main thread when the loop is ready; empty text or an error.
using SetupHook = std::function<std::string(PluginRegistry&, AppControl&, const config::AppContext&)>;

struct ShellOptions {
    // Lets WebKitWebDriver drive the application: the driver's session asks
    // for the main window's view instead of it being opened at start.
    bool automation = false;
};

struct RunResult {
    int exit_code = 0;
    bool restart = false;     // the front end asked for a restart
    std::string fatal_error;  // set when start-up failed; the process must end with 101
};

class DesktopShell final : public app::Shell, public AppControl {
public:
    DesktopShell();
    ~DesktopShell() override;
    DesktopShell(const DesktopShell&) = delete;
    DesktopShell& operator=(const DesktopShell&) = delete;

    void set_setup_hook(SetupHook hook);
    void set_app_command_handler(AppCommandHandler handler);

    // Opens the display, creates the main window, runs the set-up hook and
    // then the event loop until the application ends. A failure before the
    // loop runs comes back as `fatal_error` with the one-line text to print.
    RunResult run(const config::AppContext& context, const ShellOptions& options);

    // app::Shell
    void emit(const std::string& event, const std::string& payload_json) override;
    bool window_exists(const std::string& label) override;
    std::string create_window(const WindowSpec& spec) override;
    void focus_window(const std::string& label) override;
    void close_window(const std::string& label) override;

    // AppControl
    void request_exit(int code) override;
    void request_restart() override;
    void emit_to(const std::string& label, const std::string& event, const std::string& payload_json) override;

    struct Runtime;

private:
    std::unique_ptr<Runtime> rt_;
};

}  // namespace app::shell
