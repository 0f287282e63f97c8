// Which addresses belong to the application's own pages. Only such pages may
// invoke commands, and a view never navigates anywhere else.
#pragma once

#include <string>
#include <string_view>

namespace app::shell {

inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppHost = "localhost";

// True for "app://localhost/..." (the scheme and host compared without case).
bool is_app_uri(std::string_view uri);

// "app://localhost/" + page, for a page such as "index.html#/sim"; a page that
// already is an application address is kept as it is.
std::string app_page_uri(std::string_view page);

enum class NavigationVerdict {
    Allow,     // a page of the application
    Download,  // a file the page itself made (a blob: of the application): saved, never shown
    Refuse,    // anything else: another site, a dropped file, about:blank, a data: URL
};

// What a view does when asked to go to `uri`.
NavigationVerdict classify_navigation(std::string_view uri);

// The rules of the web views' content filter, in WebKit's content-blocker
// JSON: every request a page makes (script, style, image, font, fetch,
// XMLHttpRequest, WebSocket, frame, media) is blocked unless it goes to the
// application's scheme, to a blob: the application's page made (its
// exports), or to a data: URL (the style sheet's images).
std::string page_request_rules();

// A file name for a download the page suggested: its last path part with
// control characters dropped, never "." or ".."; "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

}  // namespace app::shell
