// Automation mode (--automation): WebKitWebDriver starts a session and asks
// for a browsing context; the shell answers with a window whose view is
// driven by the driver and shows the application's page. The first one is
// the main window, with its label and its grant.
#include <cstdio>

#include "app/shell/shell_runtime.h"

namespace app::shell {

namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto& rt = *static_cast<DesktopShell::Runtime*>(data);
    WindowSpec spec = rt.context->main_window;
    if (rt.find_view(spec.label)) spec.label = "automation-" + std::to_string(++rt.automation_views);
    std::string error;
    View* view = rt.create_view(spec, error);
    if (!view) {
        std::fprintf(stderr, "Automation: cannot create a window: %s\n", error.c_str());
        return nullptr;
    }
    return view->web_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto& rt = *static_cast<DesktopShell::Runtime*>(data);
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(rt.context->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, rt.context->product_name.c_str());
    webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                        static_cast<guint64>(micro));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), &rt);
}

}  // namespace

void enable_automation(DesktopShell::Runtime& rt) {
    webkit_web_context_set_automation_allowed(rt.web_context, TRUE);
    g_signal_connect(rt.web_context, "automation-started", G_CALLBACK(on_automation_started), &rt);
}

}  // namespace app::shell
