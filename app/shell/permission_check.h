// The shell's permission check: may the page of window `label` call the
// shell command `cmd` ("plugin:GROUP|CMD")? The application's own commands
// are not checked here; every application page may invoke them.
#pragma once

#include <string>

#include "app/config/permissions.h"

namespace app::shell {

// Empty when allowed, else the error text the page's call is rejected with.
std::string check_shell_permission(const config::PermissionCatalogue& catalogue,
                                   const config::ResolvedGrant& grant, const std::string& cmd,
                                   const std::string& label);

}  // namespace app::shell
