// Events to the pages. A page asks for an event by name (plugin:event|listen);
// the shell then calls the page's `window.__QUARVEL_IPC__.deliver` with the
// name and the JSON payload as function arguments, never as script text.
#include "app/shell/navigation.h"
#include "app/shell/page_text.h"
#include "app/shell/shell_runtime.h"

namespace app::shell {

namespace {

constexpr const char* kDeliver =
    "const ipc = window.__QUARVEL_IPC__;"
    "if (ipc && typeof ipc.deliver === 'function') ipc.deliver(event, payload);";

void on_delivered(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    // A page that is being replaced or closed misses the event; nothing to do.
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
}

}  // namespace

void deliver_event(DesktopShell::Runtime& rt, const std::string& event, const std::string& payload_json,
                   const std::string& only_label) {
    const std::string name = page_text(event);
    const std::string payload = page_text(payload_json);
    for (auto& [label, view] : rt.views) {
        if (!only_label.empty() && label != only_label) continue;
        if (!view->listened_events.count(event)) continue;
        const char* page = webkit_web_view_get_uri(view->web_view);
        if (!page || !is_app_uri(page)) continue;
        GVariantDict dict;
        g_variant_dict_init(&dict, nullptr);
        g_variant_dict_insert(&dict, "event", "s", name.c_str());
        g_variant_dict_insert(&dict, "payload", "s", payload.c_str());
        GVariant* args = g_variant_ref_sink(g_variant_dict_end(&dict));
        webkit_web_view_call_async_javascript_function(view->web_view, kDeliver, -1, args, nullptr, nullptr, nullptr,
                                                       on_delivered, nullptr);
        g_variant_unref(args);
    }
}

}  // namespace app::shell
