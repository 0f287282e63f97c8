// Which addresses a view may show, let become an export or must refuse.
#include <gtest/gtest.h>

#include "app/shell/navigation.h"

using app::shell::NavigationVerdict;

namespace {

TEST(Navigation, ClassifyTable) {
    const std::pair<const char*, NavigationVerdict> cases[] = {
        {"app://localhost/index.html", NavigationVerdict::Allow},
        {"app://localhost/index.html#/sim", NavigationVerdict::Allow},
        {"app://localhost/", NavigationVerdict::Allow},
        {"APP://LOCALHOST/index.html", NavigationVerdict::Allow},
        {"app://localhost", NavigationVerdict::Allow},
        {"app://localhost?x", NavigationVerdict::Allow},
        {"app://evil/index.html", NavigationVerdict::Refuse},
        {"app://localhost.evil/index.html", NavigationVerdict::Refuse},
        {"app://user@localhost/index.html", NavigationVerdict::Refuse},
        {"app://localhost:1420/index.html", NavigationVerdict::Refuse},
        {"app:localhost/index.html", NavigationVerdict::Refuse},
        {"apps://localhost/index.html", NavigationVerdict::Refuse},
        {"http://localhost:1420/", NavigationVerdict::Refuse},
        {"https://example.com/", NavigationVerdict::Refuse},
        {"file:///home/user/devices.csv", NavigationVerdict::Refuse},  // a dropped file
        {"about:blank", NavigationVerdict::Refuse},
        {"javascript:alert(1)", NavigationVerdict::Refuse},
        {"", NavigationVerdict::Refuse},
        // Files the page makes for the user, followed by a link (below), are
        // let through to become its download.
        {"blob:app://localhost/6f1c1b0e-8f3e-4a8e-9d2b-1c1f0e2d3a4b", NavigationVerdict::Export},
        {"BLOB:app://localhost/6f1c1b0e", NavigationVerdict::Export},
        // A data: URL is no export: any frame could make one up.
        {"data:text/csv;charset=utf-8,Timestamp%2CDirection%2CMessage", NavigationVerdict::Refuse},
        {"data:text/plain,hello", NavigationVerdict::Refuse},
        {"DATA:text/html,<b>x</b>", NavigationVerdict::Refuse},
        {"blob:https://example.com/6f1c1b0e", NavigationVerdict::Refuse},
        {"blob:", NavigationVerdict::Refuse},
    };
    for (const auto& [uri, verdict] : cases) {
        EXPECT_EQ(app::shell::classify_navigation(uri, true), verdict) << uri;
        EXPECT_EQ(app::shell::is_app_uri(uri), verdict == NavigationVerdict::Allow) << uri;
        EXPECT_EQ(app::shell::may_show_answer(uri), verdict == NavigationVerdict::Allow) << uri;
        EXPECT_EQ(app::shell::is_export(uri), verdict == NavigationVerdict::Export) << uri;
        // An address set by a script, a form or a reload is never an export:
        // only a page of the application or nothing.
        const auto not_followed = verdict == NavigationVerdict::Allow ? verdict : NavigationVerdict::Refuse;
        EXPECT_EQ(app::shell::classify_navigation(uri, false), not_followed) << uri;
    }
}

TEST(Navigation, PagesOfTheApplication) {
    EXPECT_EQ(app::shell::app_page_uri("index.html"), "app://localhost/index.html");
    EXPECT_EQ(app::shell::app_page_uri("index.html#/sim"), "app://localhost/index.html#/sim");
    EXPECT_EQ(app::shell::app_page_uri("/index.html"), "app://localhost/index.html");
    EXPECT_EQ(app::shell::app_page_uri("app://localhost/index.html"), "app://localhost/index.html");
}

// The web views' content filter: block everything, then let through the
// application's scheme, its own blobs and data: URLs, in WebKit's
// content-blocker form.
TEST(Navigation, PageRequestRules) {
    EXPECT_EQ(app::shell::page_request_rules(),
              R"([{"trigger":{"url-filter":".*"},"action":{"type":"block"}},)"
              R"({"trigger":{"url-filter":"^app://localhost/"},"action":{"type":"ignore-previous-rules"}},)"
              R"({"trigger":{"url-filter":"^blob:app://localhost/"},"action":{"type":"ignore-previous-rules"}},)"
              R"({"trigger":{"url-filter":"^data:"},"action":{"type":"ignore-previous-rules"}}])");
}

TEST(Navigation, DownloadNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"bacnet-log-2025-01-02T03-04-05.csv", "bacnet-log-2025-01-02T03-04-05.csv"},
        {"trend-log-7.csv", "trend-log-7.csv"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"a\\b\\c.csv", "c.csv"},
        {"..", "download"},
        {"", "download"},
        {"  log\n.csv ", "log.csv"},
    };
    for (const auto& [given, safe] : cases) EXPECT_EQ(app::shell::safe_download_name(given), safe) << given;
}

}  // namespace
