// Windows by label. Each holds one web view of the application's page; they
// are created, changed and destroyed on the main thread only.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "app/shell/navigation.h"
#include "app/shell/shell_runtime.h"

namespace app::shell {

namespace {

WebKitSettings* make_view_settings() {
    WebKitSettings* s = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(s, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
    // The log and the tables copy text to the clipboard.
    webkit_settings_set_javascript_can_access_clipboard(s, TRUE);
    webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
    // A debugging aid: the page's console on standard output.
    webkit_settings_set_enable_write_console_messages_to_stdout(s, std::getenv("QUARVEL_WEB_CONSOLE") != nullptr);
    // No network activity ahead of a decision: WebKit opens a connection to
    // the host of a clicked link while the navigation's policy is still being
    // decided (under LinkPreconnect), so a refused link would still connect;
    // and it looks up or connects to hosts that a page's <link> elements
    // name. The page needs none of it: everything it loads is its own.
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        const std::string_view id = webkit_feature_get_identifier(feature);
        if (id == "LinkPreconnect" || id == "LinkPreconnectEarlyHints" || id == "LinkDNSPrefetch" ||
            id == "LinkPrefetch") {
            webkit_settings_set_feature_enabled(s, feature, FALSE);
        }
    }
    webkit_feature_list_unref(features);
    return s;
}

void on_window_destroy(GtkWidget*, gpointer data) {
    auto* view = static_cast<View*>(data);
    auto& rt = *view->runtime;
    g_signal_handlers_disconnect_by_data(view->content_manager, view);
    g_signal_handlers_disconnect_by_data(view->web_view, view);
    g_object_unref(view->content_manager);
    const std::string label = view->label;
    rt.views.erase(label);  // `view` is gone from here on
    // The application ends with its last window, as a desktop program does.
    if (rt.views.empty()) rt.quit(rt.exit_code, rt.restart);
}

}  // namespace

View* DesktopShell::Runtime::create_view(const WindowSpec& spec, std::string& error) {
    if (views.count(spec.label)) {
        error = "a window with the label `" + spec.label + "` already exists";
        return nullptr;
    }
    const std::string uri = app_page_uri(spec.url);
    if (!is_app_uri(uri)) {
        error = "a window can only show the application's own pages";
        return nullptr;
    }
    if (!web_context) {
        error = "the window system is not running";
        return nullptr;
    }

    auto owned = std::make_unique<View>();
    View* view = owned.get();
    view->label = spec.label;
    view->runtime = this;
    view->min_width = spec.min_width;
    view->min_height = spec.min_height;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view->window = window;
    gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), spec.width, spec.height);
    gtk_window_set_resizable(GTK_WINDOW(window), spec.resizable);
    if (window_icon) gtk_window_set_icon(GTK_WINDOW(window), window_icon);
    if (spec.centered) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    if (spec.min_width > 0 || spec.min_height > 0) {
        GdkGeometry geometry{};
        geometry.min_width = spec.min_width;
        geometry.min_height = spec.min_height;
        // GTK holds this minimum itself, with or without a window manager.
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }

    view->content_manager = webkit_user_content_manager_new();
    WebKitSettings* view_settings = make_view_settings();
    view->web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                               //
                                                  "web-context", web_context,                          //
                                                  "user-content-manager", view->content_manager,       //
                                                  "settings", view_settings,                           //
                                                  "is-controlled-by-automation", options.automation,   //
                                                  nullptr));
    g_object_unref(view_settings);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view->web_view));

    attach_ipc_bridge(*view);
    attach_view_policies(*view);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), view);

    views.emplace(spec.label, std::move(owned));
    view->waiting_page = uri;
    show_page(*view);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    return view;
}

View* DesktopShell::Runtime::find_view(const std::string& label) {
    const auto it = views.find(label);
    return it == views.end() ? nullptr : it->second.get();
}

void DesktopShell::Runtime::close_view(View& view) { gtk_widget_destroy(view.window); }

void DesktopShell::Runtime::focus_view(View& view) { gtk_window_present(GTK_WINDOW(view.window)); }

void DesktopShell::Runtime::center_view(View& view) {
    GdkWindow* gdk_window = gtk_widget_get_window(view.window);
    GdkDisplay* display = gtk_widget_get_display(view.window);
    GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                     : gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(view.window), &width, &height);
    gtk_window_move(GTK_WINDOW(view.window), area.x + std::max(0, (area.width - width) / 2),
                    area.y + std::max(0, (area.height - height) / 2));
}

void DesktopShell::Runtime::resize_view(View& view, int width, int height) {
    gtk_window_resize(GTK_WINDOW(view.window), std::max({1, width, view.min_width}),
                      std::max({1, height, view.min_height}));
}

void DesktopShell::Runtime::quit(int code, bool restart_after) {
    exit_code = code;
    restart = restart_after;
    if (loop_running) {
        loop_running = false;
        gtk_main_quit();
    }
}

}  // namespace app::shell
