// The permission check of the shell's own commands and the grant it checks
// against.
#include <gtest/gtest.h>

#include <map>

#include "app/config/app_context.h"
#include "app/shell/permission_check.h"

using app::config::PermissionCatalogue;
using app::config::ResolvedGrant;

namespace {

// Members initialise in declaration order, so the catalogue exists before the application grant is
// resolved against it; every test below sees the same catalogue and resolved grant.
struct Fixture {
    PermissionCatalogue catalogue = app::config::shell_permission_catalogue();
    ResolvedGrant grant = app::config::resolve_grant(catalogue, app::config::application_grant());
};

// Two refusal texts are checked: a known command the window may not use gives "… not allowed on
// window `label`", and a command the catalogue lacks gives "… no such command of the shell".
// Matching is exact, so "Close", a trailing space and the label "Main" are all refused.
TEST(ShellPermission, CheckTable) {
    Fixture f;
    struct Case {
        const char* cmd;
        const char* label;
        const char* error;  // empty: allowed
    };
    const Case cases[] = {
        // What the front end uses, from both windows.
        {"plugin:event|listen", "main", ""},
        {"plugin:event|unlisten", "device-panel", ""},
        {"plugin:window|close", "device-panel", ""},
        {"plugin:window|center", "main", ""},
        {"plugin:window|set_size", "main", ""},
        {"plugin:updater|check", "main", ""},
        {"plugin:updater|download_and_install", "main", ""},
        {"plugin:process|restart", "main", ""},
        {"plugin:process|exit", "device-panel", ""},
        {"plugin:app|version", "device-panel", ""},
        {"plugin:window|title", "main", ""},
        // No page creates windows or web views, or moves or retitles one.
        {"plugin:window|create", "main", "plugin:window|create not allowed on window `main`"},
        {"plugin:webview|create_webview_window", "main",
         "plugin:webview|create_webview_window not allowed on window `main`"},
        {"plugin:webview|create_webview", "device-panel",
         "plugin:webview|create_webview not allowed on window `device-panel`"},
        {"plugin:window|set_title", "main", "plugin:window|set_title not allowed on window `main`"},
        {"plugin:window|set_position", "device-panel",
         "plugin:window|set_position not allowed on window `device-panel`"},
        // A window outside the grant gets nothing, not even what both others have.
        {"plugin:window|close", "automation-1", "plugin:window|close not allowed on window `automation-1`"},
        {"plugin:event|listen", "", "plugin:event|listen not allowed on window ``"},
        {"plugin:event|listen", "Main", "plugin:event|listen not allowed on window `Main`"},
        // Not in the catalogue at all.
        {"plugin:window|fly", "main", "plugin:window|fly not allowed: no such command of the shell"},
        {"plugin:shell|open", "main", "plugin:shell|open not allowed: no such command of the shell"},
        {"plugin:core|default", "main", "plugin:core|default not allowed: no such command of the shell"},
        {"plugin:window", "main", "plugin:window not allowed: no such command of the shell"},
        {"plugin:|close", "main", "plugin:|close not allowed: no such command of the shell"},
        {"plugin:window|Close", "main", "plugin:window|Close not allowed: no such command of the shell"},
        {"plugin:window|close ", "main", "plugin:window|close  not allowed: no such command of the shell"},
    };
    // Each case builds its own expectation, so an empty error means the check returned an empty
    // string, which is how an allowed call reads.
    for (const auto& c : cases) {
        EXPECT_EQ(app::shell::check_shell_permission(f.catalogue, f.grant, c.cmd, c.label), c.error)
            << c.cmd << " from " << c.label;
    }
}

TEST(ApplicationGrant, ResolvesToTheHundredAndOneCommandsForBothWindows) {
    Fixture f;
    // Both windows share one command set, so any command that differs between the windows would
    // break this equality.
    EXPECT_EQ(f.grant.windows, (std::vector<std::string>{"main", "device-panel"}));
    EXPECT_EQ(f.grant.commands.size(), 101u);
    std::map<std::string, int> per_group;
    // The group is the text between "plugin:" (seven characters) and '|'; for
    // "plugin:window|close", find('|') is 13 and substr(7, 6) gives "window". The expected counts
    // sum to 8+4+5+22+8+2+1+12+4+4+31 = 101, matching the total above.
    for (const auto& c : f.grant.commands) per_group[c.substr(7, c.find('|') - 7)]++;
    const std::map<std::string, int> expected = {
        {"app", 8},     {"event", 4}, {"image", 5},     {"menu", 22},   {"path", 8},    {"process", 2},
        {"resources", 1}, {"tray", 12}, {"updater", 4}, {"webview", 4}, {"window", 31},
    };
    EXPECT_EQ(per_group, expected);
    // Window commands outside core:window's default set come only from the
    // three explicit allows.
    for (const char* c : {"plugin:window|center", "plugin:window|close", "plugin:window|set_size"}) {
        EXPECT_TRUE(f.grant.commands.count(c)) << c;
    }
}

// One window and a mixed list: the deny leaves restart out of the result even though
// process:default is also given, the unknown allow-fly and the unknown group add nothing, and the
// explicit allow adds window|create. The result holds those two commands only.
TEST(ApplicationGrant, ADenyWinsAndAnUnknownPermissionGrantsNothing) {
    Fixture f;
    app::config::Grant g;
    g.windows = {"main"};
    g.permissions = {"process:default", "process:deny-restart", "process:allow-fly", "nothing:default",
                     "core:window:allow-create"};
    const auto r = app::config::resolve_grant(f.catalogue, g);
    EXPECT_EQ(r.commands, (std::set<std::string>{"plugin:process|exit", "plugin:window|create"}));
}

// The names are sorted before comparing, so the order the catalogue lists its groups in does not
// matter.
TEST(PermissionCatalogue, TwelveGroupsEachButCoreWithCommandsAndADefaultSet) {
    Fixture f;
    std::vector<std::string> names;
    for (const auto& g : f.catalogue.groups) names.push_back(g.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu",
                                               "core:path", "core:resources", "core:tray", "core:webview",
                                               "core:window", "process", "updater"}));
    for (const auto& g : f.catalogue.groups) {
        EXPECT_FALSE(g.default_set.empty()) << g.name;
        // The equality checks both directions: core has no commands of its own, and every other
        // group has at least one.
        EXPECT_EQ(g.commands.empty(), g.name == "core") << g.name;
    }
}

}  // namespace
