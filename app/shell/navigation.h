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
    Allow,   // a page of the application
    // A file the page itself made, followed by a link: a blob: of the
    // application. Let through only so that WebKit turns it into the download
    // the link's download attribute asks for (the page's exports); its
    // answer is never shown, so without that attribute nothing comes of it.
    Export,
    Refuse,  // anything else: another site, a dropped file, about:blank, a data: URL,
             // a blob: that no link led to (an address set by a script)
};

// What a view does when asked to go to `uri`; `followed_link` when a link was
// activated (clicked, or clicked by a script), rather than an address set,
// a form sent or a page reloaded.
NavigationVerdict classify_navigation(std::string_view uri, bool followed_link);

// Whether a frame may show the answer to a navigation it was let through:
// only the application's own pages. An export reaches this point only when
// its link had no download attribute; it is refused here, neither shown nor
// saved.
bool may_show_answer(std::string_view uri);

// Whether a download that WebKit started is one of the page's exports, the
// only files that are written.
bool is_export(std::string_view uri);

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
