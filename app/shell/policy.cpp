// What a view may do besides showing the application's page: it never
// navigates away from the application (a link, a script or a dropped file
// cannot replace the page), never opens another window, and saves only the
// files the page itself makes (its exports: links with a download attribute
// to blob: URLs of the application) to the user's download folder.
#include <cstdio>
#include <string>

#include "app/shell/download_report.h"
#include "app/shell/navigation.h"
#include "app/shell/shell_runtime.h"

namespace app::shell {

namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            const bool link =
                webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
            switch (classify_navigation(uri ? uri : "", link)) {
                case NavigationVerdict::Allow:
                    webkit_policy_decision_use(decision);
                    break;
                case NavigationVerdict::Export:
                    // WebKit itself makes a link with a download attribute a
                    // download; without one the answer comes to the response
                    // decision below, which refuses it.
                    webkit_policy_decision_use(decision);
                    break;
                case NavigationVerdict::Refuse:
                    webkit_policy_decision_ignore(decision);
                    break;
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            const char* uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(answer));
            if (may_show_answer(uri ? uri : "")) return FALSE;  // WebKit's own choice (show or download)
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// window.close() of the page, or the driver closing its browsing context.
void on_close(WebKitWebView*, gpointer data) {
    auto& view = *static_cast<View*>(data);
    auto& rt = *view.runtime;
    rt.main.post([&rt, label = view.label] {
        if (View* v = rt.find_view(label)) rt.close_view(*v);
    });
}

// A new page starts with no event subscriptions of its own.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<View*>(data)->listened_events.clear();
}

gboolean on_web_process_terminated(WebKitWebView* web_view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto& view = *static_cast<View*>(data);
    std::fprintf(stderr, "The page of window `%s` stopped (%s); reloading it\n", view.label.c_str(),
                 reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory" : "crashed");
    if (++view.page_restarts <= 3) webkit_web_view_reload(web_view);
    return FALSE;
}

// The name the page asked for and the error of a failed download, kept on
// the download until it finishes.
constexpr const char* kRequestedKey = "quarvel-requested-name";
constexpr const char* kErrorKey = "quarvel-download-error";

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    g_object_set_data_full(G_OBJECT(download), kRequestedKey, g_strdup(suggested ? suggested : ""), g_free);
    // A download folder the desktop names but nobody made yet is made; one
    // that cannot be written gives way to the home folder; and when neither
    // takes the file the page is told why, not WebKit's "cancelled".
    const DownloadFolder chosen = choose_download_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
    if (chosen.path.empty()) {
        g_object_set_data_full(G_OBJECT(download), kErrorKey, g_strdup(chosen.error.c_str()), g_free);
        webkit_download_cancel(download);
        return TRUE;
    }
    const char* folder = chosen.path.c_str();
    const std::string name = safe_download_name(suggested ? suggested : "");
    // Never overwrite: "log.csv" becomes "log (1).csv" and so on.
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    std::string path;
    for (int n = 0; n < 1000; ++n) {
        const std::string file = n == 0 ? name : stem + " (" + std::to_string(n) + ")" + ext;
        gchar* candidate = g_build_filename(folder, file.c_str(), nullptr);
        path = candidate;
        g_free(candidate);
        if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) break;
    }
    webkit_download_set_allow_overwrite(download, FALSE);
    // This WebKit API takes the destination as a file URI.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri) webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer) {
    // The shell's own reason, when it refused the download, is the one told.
    if (g_object_get_data(G_OBJECT(download), kErrorKey)) return;
    g_object_set_data_full(G_OBJECT(download), kErrorKey, g_strdup(error ? error->message : "the download failed"),
                           g_free);
}

// "finished" follows "failed" too: the one report goes out here, to the page
// that started the download.
void on_download_finished(WebKitDownload* download, gpointer data) {
    auto& rt = *static_cast<DesktopShell::Runtime*>(data);
    WebKitWebView* web_view = webkit_download_get_web_view(download);
    std::string label;
    for (const auto& [name, view] : rt.views) {
        if (view->web_view == web_view) label = name;
    }
    if (label.empty()) return;
    const auto* requested = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kRequestedKey));
    const auto* error = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kErrorKey));
    const char* destination = webkit_download_get_destination(download);
    gchar* path = destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr;
    const std::string payload =
        error || !path ? download_failed_payload(requested ? requested : "", error ? error : "the download failed")
                       : download_saved_payload(requested ? requested : "", path, g_get_home_dir());
    g_free(path);
    deliver_event(rt, kDownloadFinishedEvent, payload, label);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    // Only the page's own exports become files; a download that started
    // another way (a link's context menu, an answer WebKit cannot show)
    // ends before it has a destination.
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    if (!is_export(uri ? uri : "")) {
        webkit_download_cancel(download);
        return;
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), data);
}

}  // namespace

void attach_view_policies(View& view) {
    g_signal_connect(view.web_view, "decide-policy", G_CALLBACK(on_decide_policy), &view);
    g_signal_connect(view.web_view, "create", G_CALLBACK(on_create), &view);
    g_signal_connect(view.web_view, "close", G_CALLBACK(on_close), &view);
    g_signal_connect(view.web_view, "load-changed", G_CALLBACK(on_load_changed), &view);
    g_signal_connect(view.web_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &view);
}

void handle_downloads(DesktopShell::Runtime& rt) {
    g_signal_connect(rt.web_context, "download-started", G_CALLBACK(on_download_started), &rt);
}

}  // namespace app::shell
