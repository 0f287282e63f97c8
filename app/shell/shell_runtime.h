// The shell's state on the main thread, shared by its parts (windows, asset
// scheme, IPC bridge, events, shell commands, automation). Internal to
// app/shell.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/config/app_context.h"
#include "app/shell/main_thread.h"
#include "app/shell/plugins.h"
#include "app/shell/serial_worker.h"
#include "app/shell/shell.h"

namespace app::shell {

struct IpcMessage;

// One window: a GTK toplevel holding one web view.
struct View {
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* web_view = nullptr;
    WebKitUserContentManager* content_manager = nullptr;
    std::set<std::string> listened_events;  // events the current page asked for
    int min_width = 0;
    int min_height = 0;
    int page_restarts = 0;
    std::string waiting_page;  // the page to show once the request filter is in place
    DesktopShell::Runtime* runtime = nullptr;
};

struct DesktopShell::Runtime {
    DesktopShell* shell = nullptr;
    const config::AppContext* context = nullptr;
    AppCommandHandler app_command_handler;
    SetupHook setup_hook;
    PluginRegistry plugins;
    MainThread main;
    ShellOptions options;

    WebKitWebContext* web_context = nullptr;
    GdkPixbuf* window_icon = nullptr;
    // request_filter.cpp: every view's content filter.
    WebKitUserContentFilter* request_filter = nullptr;
    std::map<std::string, std::unique_ptr<View>> views;
    int automation_views = 0;

    bool loop_running = false;
    int exit_code = 0;
    bool restart = false;
    std::string fatal_error;  // set while the loop runs: the application ends with it

    // Read the pages' messages off the main thread (ipc_bridge.cpp), the
    // long ones apart from the rest. Last: they stop first, while what their
    // jobs reach still exists.
    SerialWorker message_worker;
    SerialWorker long_message_worker;

    // windows.cpp. A view shows the page `spec.url` at its application
    // address; in automation mode every view is driven by WebKitWebDriver.
    View* create_view(const WindowSpec& spec, std::string& error);
    View* find_view(const std::string& label);
    void close_view(View& view);
    void focus_view(View& view);
    void center_view(View& view);
    void resize_view(View& view, int width, int height);
    void quit(int code, bool restart_after);
};

// scheme.cpp: serves the embedded assets under app://localhost/.
void register_app_scheme(DesktopShell::Runtime& rt);

// request_filter.cpp: starts compiling the views' content filter
// (page_request_rules); once it is built, every view shows its page. A
// failure ends the application with `fatal_error`.
void start_request_filter(DesktopShell::Runtime& rt);
// Puts the filter on the view and loads its waiting page, once both exist.
void show_page(View& view);
void drop_request_filter(DesktopShell::Runtime& rt);

// ipc_bridge.cpp: lets the view's page post messages to the shell.
void attach_ipc_bridge(View& view);

// page_events.cpp: sends an event to every view whose page listens to it, or only
// to the view labelled `only_label` when that is given.
void deliver_event(DesktopShell::Runtime& rt, const std::string& event, const std::string& payload_json,
                   const std::string& only_label = {});

// shell_commands.cpp: a "plugin:GROUP|CMD" call from `view` that passed the
// permission check.
CommandOutcome run_shell_command(View& view, const IpcMessage& message);
// The same for a plugin's asynchronous command: false when `cmd` is none (then
// run_shell_command answers it); else the command starts with the reply that
// `make_reply` gives, which gets the outcome later.
bool start_async_shell_command(View& view, const IpcMessage& message, const std::function<PluginReply()>& make_reply);

// automation.cpp: lets WebKitWebDriver start sessions.
void enable_automation(DesktopShell::Runtime& rt);

// policy.cpp: navigation, new windows, downloads.
void attach_view_policies(View& view);
void handle_downloads(DesktopShell::Runtime& rt);

}  // namespace app::shell
