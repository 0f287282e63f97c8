/*
 * Builds the shell's permission catalogue and the application's grant, and resolves the grant into
 * the set of "plugin:word|command" names the front end may call. group() turns a group's default
 * commands into "allow-" ids for its default set. resolve_grant expands `default` sets recursively
 * and turns "allow-" and "deny-" ids back into command names. It checks each name against its
 * group's commands and keeps those allowed and not denied.
 */
#include "app/config/permissions.h"

#include <algorithm>
#include <functional>

namespace app::config {

namespace {

// "allow-" has six characters, so only the command part has underscores turned into hyphens:
// "set_size" becomes "allow-set-size"; resolve_grant maps the hyphens back.
std::vector<std::string> allow_all(const std::vector<std::string>& commands) {
    std::vector<std::string> out;
    out.reserve(commands.size());
    for (const auto& c : commands) {
        std::string id = "allow-" + c;
        std::replace(id.begin() + 6, id.end(), '_', '-');
        out.push_back(std::move(id));
    }
    return out;
}

// Returns a with b's entries appended after its own.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A group whose default set allows `defaults`; `others` are catalogued but
// only reachable through an explicit allow.
PermissionGroup group(std::string name, std::vector<std::string> defaults, const std::vector<std::string>& others) {
    PermissionGroup g;
    g.name = std::move(name);
    g.default_set = allow_all(defaults);
    // Must follow allow_all: defaults is moved from here, so the default commands come first in
    // commands, then the others.
    g.commands = joined(std::move(defaults), others);
    return g;
}

// Splits "core:window:allow-center" into group "core:window" and
// permission "allow-center".
bool split_permission(const std::string& id, std::string& group_name, std::string& permission) {
    // The last colon is used so the group keeps its own colons; an id with no colon, or one at
    // either end such as "core:", is rejected.
    const auto colon = id.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == id.size()) return false;
    group_name = id.substr(0, colon);
    permission = id.substr(colon + 1);
    return true;
}

}  // namespace

// First group with exactly this name, or null when none has it.
const PermissionGroup* PermissionCatalogue::find(const std::string& name) const {
    for (const auto& g : groups) {
        if (g.name == name) return &g;
    }
    return nullptr;
}

// Skips the aggregate `core`, whose word is its whole name; in the shown catalogue every other
// group's word is distinct, so the first match is the only one.
const PermissionGroup* PermissionCatalogue::find_by_word(const std::string& word) const {
    for (const auto& g : groups) {
        if (g.name != "core" && group_word(g.name) == word) return &g;
    }
    return nullptr;
}

std::string group_word(const std::string& group) {
    const auto colon = group.rfind(':');
    return colon == std::string::npos ? group : group.substr(colon + 1);
}

// ("core:window", "close") gives "plugin:window|close".
std::string shell_command_name(const std::string& group, const std::string& command) {
    return "plugin:" + group_word(group) + "|" + command;
}

PermissionCatalogue shell_permission_catalogue() {
    PermissionCatalogue cat;
    cat.groups.push_back(group("core:app",
                               {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                                "supports_multiple_windows", "version", "shell_version"},
                               {"app_show", "app_hide", "default_window_icon", "set_app_theme"}));
    cat.groups.push_back(group("core:event", {"emit", "emit_to", "listen", "unlisten"}, {}));
    cat.groups.push_back(group("core:image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}));
    cat.groups.push_back(group(
        "core:menu",
        {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
         "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
         "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
         "text"},
        {}));
    cat.groups.push_back(group(
        "core:path",
        {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}, {}));
    cat.groups.push_back(group("core:resources", {"close"}, {}));
    cat.groups.push_back(group("core:tray",
                               {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                                "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                                "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
                               {}));
    cat.groups.push_back(group("core:webview",
                               {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
                               {"create_webview", "create_webview_window", "webview_close", "webview_show",
                                "webview_hide", "set_webview_size", "set_webview_position", "set_webview_focus",
                                "set_webview_zoom", "print", "reparent", "clear_all_browsing_data"}));
    cat.groups.push_back(group(
        "core:window",
        {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
         "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
         "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
         "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
         "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"},
        {"center", "close", "set_size", "create", "destroy", "set_title", "set_position", "maximize", "minimize",
         "unmaximize", "unminimize", "toggle_maximize", "show", "hide", "set_focus", "set_resizable",
         "set_maximizable", "set_minimizable", "set_closable", "set_decorations", "set_shadow", "set_always_on_top",
         "set_always_on_bottom", "set_fullscreen", "set_min_size", "set_max_size", "set_icon", "set_skip_taskbar",
         "set_cursor_icon", "set_cursor_position", "set_cursor_visible", "set_cursor_grab",
         "set_ignore_cursor_events", "start_dragging", "start_resize_dragging", "set_progress_bar", "set_enabled",
         "set_background_color", "set_theme", "request_user_attention", "set_content_protected",
         "set_visible_on_all_workspaces", "set_focusable"}));
    cat.groups.push_back(group("process", {"exit", "restart"}, {}));
    cat.groups.push_back(group("updater", {"check", "download", "download_and_install", "install"}, {}));

    // `core` has no commands of its own: its default set is the default sets
    // of nine core groups.
    PermissionGroup core;
    // Its commands stay empty, so any "core:allow-..." or "core:deny-..." is dropped by the
    // command check in resolve_grant.
    core.name = "core";
    core.default_set = {"core:path:default",  "core:event:default",     "core:window:default",
                        "core:webview:default", "core:app:default",     "core:image:default",
                        "core:resources:default", "core:menu:default", "core:tray:default"};
    // Inserted in front after the eleven others, so the catalogue holds twelve groups with core
    // first.
    cat.groups.insert(cat.groups.begin(), std::move(core));
    return cat;
}

Grant application_grant() {
    Grant g;
    g.windows = {"main", "device-panel"};
    // The three window permissions name commands outside core:window's default set, which is why
    // they are listed separately.
    g.permissions = {"core:default",          "core:window:allow-center", "core:window:allow-close",
                     "core:window:allow-set-size", "updater:default",      "process:default"};
    g.local_only = true;
    return g;
}

ResolvedGrant resolve_grant(const PermissionCatalogue& catalogue, const Grant& grant) {
    std::set<std::string> allowed;
    std::set<std::string> denied;
    std::set<std::string> expanding;  // guards against a set that names itself

    std::function<void(const std::string&)> expand = [&](const std::string& id) {
        std::string group_name, permission;
        if (!split_permission(id, group_name, permission)) return;
        const PermissionGroup* g = catalogue.find(group_name);
        if (!g) return;
        if (permission == "default") {
            // insert fails when this set is already being expanded further up, which breaks a
            // cycle; it is erased afterwards, so a set reached again along another path is
            // expanded again, with no duplicates since the results are sets.
            if (!expanding.insert(id).second) return;
            for (const auto& p : g->default_set) {
                // An entry without a colon is relative to this group ("allow-center" becomes
                // "core:window:allow-center"); one with a colon names another set and is used as
                // it stands.
                expand(p.find(':') == std::string::npos ? g->name + ":" + p : p);
            }
            expanding.erase(id);
            return;
        }
        // rfind with position 0 only matches at the start, so this is a prefix test.
        const bool allow = permission.rfind("allow-", 0) == 0;
        const bool deny = permission.rfind("deny-", 0) == 0;
        if (!allow && !deny) return;
        // Strips the six- or five-character prefix: "allow-set-size" becomes "set_size".
        std::string command = permission.substr(allow ? 6 : 5);
        std::replace(command.begin(), command.end(), '-', '_');
        // A command the group does not list is ignored rather than reported.
        if (std::find(g->commands.begin(), g->commands.end(), command) == g->commands.end()) return;
        (allow ? allowed : denied).insert(shell_command_name(g->name, command));
    };
    for (const auto& id : grant.permissions) expand(id);

    ResolvedGrant out;
    out.windows = grant.windows;
    // A deny wins regardless of order: a command both allowed and denied is left out.
    for (const auto& c : allowed) {
        if (!denied.count(c)) out.commands.insert(c);
    }
    return out;
}

}  // namespace app::config
