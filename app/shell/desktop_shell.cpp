// The shell's start-up and its app::Shell face: calls from the back end's
// threads are carried to the main thread.
#include <glib-unix.h>

#include <csignal>

#include "app/shell/shell_runtime.h"

namespace app::shell {

namespace {

gboolean on_terminate_signal(gpointer data) {
    // SIGTERM or SIGINT: end as if the last window had closed, so the back
    // end is shut down in order.
    static_cast<DesktopShell::Runtime*>(data)->quit(0, false);
    return G_SOURCE_CONTINUE;
}

GdkPixbuf* make_icon(const config::WindowIcon& icon) {
    GdkPixbuf* borrowed = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                   config::WindowIcon::kWidth, config::WindowIcon::kHeight,
                                                   config::WindowIcon::kWidth * 4, nullptr, nullptr);
    GdkPixbuf* owned = gdk_pixbuf_copy(borrowed);
    g_object_unref(borrowed);
    return owned;
}

}  // namespace

DesktopShell::DesktopShell() : rt_(std::make_unique<Runtime>()) { rt_->shell = this; }

DesktopShell::~DesktopShell() {
    auto& rt = *rt_;
    rt.main.close();
    // Plugins may still run work on threads of their own (an update
    // download); it ends here, while what it answers to still exists.
    rt.plugins.clear();
    if (rt.web_context) {
        // Destroying a window erases its view; the loop is over, so no quit.
        while (!rt.views.empty()) gtk_widget_destroy(rt.views.begin()->second->window);
        g_clear_object(&rt.window_icon);
        g_clear_object(&rt.web_context);
    }
    drop_request_filter(rt);
}

void DesktopShell::set_setup_hook(SetupHook hook) { rt_->setup_hook = std::move(hook); }

void DesktopShell::set_app_command_handler(AppCommandHandler handler) {
    rt_->app_command_handler = std::move(handler);
}

RunResult DesktopShell::run(const config::AppContext& context, const ShellOptions& options) {
    auto& rt = *rt_;
    rt.context = &context;
    rt.options = options;
    rt.main.bind_to_current_thread();
    const auto fatal = [&rt](std::string text) {
        rt.main.close();
        RunResult r;
        r.exit_code = 101;
        r.fatal_error = std::move(text);
        return r;
    };

    g_set_prgname("bacnet-quarvel");
    g_set_application_name(context.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        // The display named by --display, else by the environment; only
        // when none is named at all is there "no display".
        const char* name = gdk_get_display_arg_name();
        if (!name || !*name) name = g_getenv("WAYLAND_DISPLAY");
        if (!name || !*name) name = g_getenv("DISPLAY");
        return fatal(name && *name ? std::string("Failed to setup app: cannot open display ") + name
                                   : std::string("Failed to setup app: no display (DISPLAY and WAYLAND_DISPLAY are not set)"));
    }

    // Nothing is kept between runs: no cookies, caches or storage on disk.
    rt.web_context = webkit_web_context_new_ephemeral();
    // With LANG=C.UTF-8 WebKit would report the language "C", which Intl rejects.
    const gchar* languages[] = {"en-US", nullptr};
    webkit_web_context_set_preferred_languages(rt.web_context, languages);
    register_app_scheme(rt);
    handle_downloads(rt);
    if (options.automation) enable_automation(rt);
    start_request_filter(rt);

    rt.window_icon = make_icon(context.window_icon);
    gtk_window_set_default_icon(rt.window_icon);
    g_unix_signal_add(SIGTERM, on_terminate_signal, &rt);
    g_unix_signal_add(SIGINT, on_terminate_signal, &rt);

    // The driver's session asks for the main window in automation mode.
    if (!options.automation) {
        std::string error;
        if (!rt.create_view(context.main_window, error)) return fatal("Failed to setup app: " + error);
    }
    if (rt.setup_hook) {
        if (auto error = rt.setup_hook(rt.plugins, *this, context); !error.empty()) {
            return fatal("Failed to setup app: error encountered during setup hook: " + error);
        }
    }

    if (!rt.fatal_error.empty()) return fatal(rt.fatal_error);
    rt.loop_running = true;
    gtk_main();
    rt.loop_running = false;
    rt.main.close();
    if (!rt.fatal_error.empty()) {
        rt.plugins.clear();
        return fatal(rt.fatal_error);
    }
    // Work that plugins still run (an update's download or install) ends
    // before the process exits or starts anew.
    rt.plugins.clear();
    RunResult result;
    result.exit_code = rt.exit_code;
    result.restart = rt.restart;
    return result;
}

void DesktopShell::emit(const std::string& event, const std::string& payload_json) {
    Runtime* rt = rt_.get();
    rt->main.post([rt, event, payload_json] { deliver_event(*rt, event, payload_json); });
}

bool DesktopShell::window_exists(const std::string& label) {
    bool exists = false;
    rt_->main.run_and_wait([&] { exists = rt_->find_view(label) != nullptr; });
    return exists;
}

std::string DesktopShell::create_window(const WindowSpec& spec) {
    std::string error = "the application is shutting down";
    rt_->main.run_and_wait([&] {
        error.clear();
        rt_->create_view(spec, error);
    });
    return error;
}

void DesktopShell::focus_window(const std::string& label) {
    rt_->main.run_and_wait([&] {
        if (View* v = rt_->find_view(label)) rt_->focus_view(*v);
    });
}

void DesktopShell::close_window(const std::string& label) {
    rt_->main.run_and_wait([&] {
        if (View* v = rt_->find_view(label)) rt_->close_view(*v);
    });
}

void DesktopShell::emit_to(const std::string& label, const std::string& event, const std::string& payload_json) {
    Runtime* rt = rt_.get();
    rt->main.post([rt, label, event, payload_json] { deliver_event(*rt, event, payload_json, label); });
}

void DesktopShell::request_exit(int code) {
    rt_->main.run_and_wait([&] { rt_->quit(code, false); });
}

void DesktopShell::request_restart() {
    rt_->main.run_and_wait([&] { rt_->quit(0, true); });
}

}  // namespace app::shell
