// The content filter of every web view: the page's requests reach only the
// application's own assets, whatever the page's scripts ask for. WebKit
// compiles the rules into a store on disk, answers on the main loop and
// keeps the result in memory; the store is a folder of this run's own,
// removed as soon as the filter is built. Until then no view loads its page.
#include <glib/gstdio.h>

#include "app/shell/navigation.h"
#include "app/shell/shell_runtime.h"

namespace app::shell {

namespace {

constexpr const char* kFilterId = "quarvel-own-assets";

struct Compile {
    DesktopShell::Runtime* rt;
    std::string folder;
};

void remove_folder(const std::string& folder) {
    if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
        while (const gchar* name = g_dir_read_name(dir)) {
            gchar* path = g_build_filename(folder.c_str(), name, nullptr);
            g_remove(path);
            g_free(path);
        }
        g_dir_close(dir);
    }
    g_rmdir(folder.c_str());
}

void fail(DesktopShell::Runtime& rt, const std::string& why) {
    rt.fatal_error = "Failed to setup app: the page's request filter cannot be built: " + why;
    rt.quit(101, false);
}

void on_saved(GObject* store, GAsyncResult* result, gpointer data) {
    auto* c = static_cast<Compile*>(data);
    auto& rt = *c->rt;
    GError* error = nullptr;
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
    remove_folder(c->folder);
    delete c;
    g_object_unref(store);
    if (!filter) {
        fail(rt, error ? error->message : "WebKit gave no filter");
        if (error) g_error_free(error);
        return;
    }
    rt.request_filter = filter;
    for (auto& [label, view] : rt.views) show_page(*view);
}

}  // namespace

void start_request_filter(DesktopShell::Runtime& rt) {
    GError* error = nullptr;
    gchar* folder = g_dir_make_tmp("quarvel-filter-XXXXXX", &error);
    if (!folder) {
        fail(rt, error ? error->message : "no temporary folder");
        if (error) g_error_free(error);
        return;
    }
    auto* c = new Compile{&rt, folder};
    g_free(folder);
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(c->folder.c_str());
    const std::string rules = page_request_rules();
    GBytes* source = g_bytes_new(rules.data(), rules.size());
    webkit_user_content_filter_store_save(store, kFilterId, source, nullptr, on_saved, c);
    g_bytes_unref(source);
}

void show_page(View& view) {
    auto& rt = *view.runtime;
    if (!rt.request_filter || view.waiting_page.empty()) return;
    webkit_user_content_manager_add_filter(view.content_manager, rt.request_filter);
    const std::string uri = std::move(view.waiting_page);
    view.waiting_page.clear();
    webkit_web_view_load_uri(view.web_view, uri.c_str());
}

void drop_request_filter(DesktopShell::Runtime& rt) {
    if (!rt.request_filter) return;
    webkit_user_content_filter_unref(rt.request_filter);
    rt.request_filter = nullptr;
}

}  // namespace app::shell
