/*
 * Decides in two steps whether a page may call a shell command: the command must first be listed
 * in the catalogue, then the window must be granted it. For "plugin:process|exit", the group word
 * is "process" and the command is "exit"; everything after the first bar counts as the command.
 * The two failures give different texts, so an unknown command is told apart from one the window
 * lacks.
 */
#include "app/shell/permission_check.h"

#include <algorithm>

#include "bacnet/util/text_prefix.h"

namespace app::shell {

namespace {

bool is_catalogued(const config::PermissionCatalogue& catalogue, const std::string& cmd) {
    constexpr std::string_view prefix = "plugin:";
    if (cmd.rfind(prefix, 0) != 0) return false;
    const auto bar = cmd.find('|');
    if (bar == std::string::npos) return false;
    const std::string word = cmd.substr(prefix.size(), bar - prefix.size());
    const std::string command = cmd.substr(bar + 1);
    const auto* group = catalogue.find_by_word(word);
    return group && std::find(group->commands.begin(), group->commands.end(), command) != group->commands.end();
}

}  // namespace

std::string check_shell_permission(const config::PermissionCatalogue& catalogue,
                                   const config::ResolvedGrant& grant, const std::string& cmd,
                                   const std::string& label) {
    if (!is_catalogued(catalogue, cmd)) return bacnet::text_prefix(cmd) + " not allowed: no such command of the shell";
    const bool window_granted = std::find(grant.windows.begin(), grant.windows.end(), label) != grant.windows.end();
    if (!window_granted || !grant.commands.count(cmd)) {
        return cmd + " not allowed on window `" + label + "`";
    }
    return {};
}

}  // namespace app::shell
