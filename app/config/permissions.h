// The permissions of the front end to the shell's own commands: the shell's
// catalogue of permission groups and the application's grant.
//
// A shell command travels as "plugin:" + the group's last word + "|" +
// command, e.g. "plugin:window|close" for the command `close` of the group
// `core:window`. Each group but `core` has an allow and a deny permission for
// each command ("allow-set-size", "deny-set-size") and a `default` set.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace app::config {

struct PermissionGroup {
    std::string name;                   // "core:window", "process", "updater"
    std::vector<std::string> commands;  // every command of the group
    // Permissions the group's `default` set holds: "allow-..." of this group,
    // or whole other sets such as "core:path:default".
    std::vector<std::string> default_set;
};

struct PermissionCatalogue {
    std::vector<PermissionGroup> groups;

    const PermissionGroup* find(const std::string& name) const;
    // The group whose name ends in `word` ("window" -> core:window).
    const PermissionGroup* find_by_word(const std::string& word) const;
};

struct Grant {
    std::vector<std::string> windows;      // labels the grant applies to
    std::vector<std::string> permissions;  // "core:default", "core:window:allow-center", ...
    bool local_only = true;                // only the application's own pages
};

struct ResolvedGrant {
    std::vector<std::string> windows;
    std::set<std::string> commands;  // "plugin:window|close", ...
};

// The last word of a group name: "core:window" -> "window", "process" -> "process".
std::string group_word(const std::string& group);

// "plugin:" + word + "|" + command.
std::string shell_command_name(const std::string& group, const std::string& command);

// The shell's catalogue of its twelve permission groups.
PermissionCatalogue shell_permission_catalogue();

// The application's grant: windows `main` and `device-panel`.
Grant application_grant();

// Expands the grant's permissions through the catalogue into commands. A
// permission that names nothing in the catalogue is skipped.
ResolvedGrant resolve_grant(const PermissionCatalogue& catalogue, const Grant& grant);

}  // namespace app::config
