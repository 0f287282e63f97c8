// The application's run from the process entry to its exit code: the shell,
// the back end and the configuration are made, the window event loop runs,
// and the back end is shut down before anything of GTK or of static
// lifetime is torn down; a restart the front end asked for starts the
// application anew.
#pragma once

#include <functional>

#include "app/config/app_context.h"

namespace app::shell {

// Changes the built configuration before the shell runs. The application
// has none; the updater's test build uses one to point the updater at a test
// server and key.
using ContextOverride = std::function<void(config::AppContext&)>;

// What main() returns.
int run_application(int argc, char** argv, const ContextOverride& override_context = {});

}  // namespace app::shell
