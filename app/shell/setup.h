// The application's set-up hook, run once on the main thread when the event
// loop is ready: registers the self-updater and then the process plugin.
#pragma once

#include <string>

#include "app/config/app_context.h"
#include "app/shell/plugins.h"
#include "app/shell/updater_plugin.h"

namespace app::shell {

// "process": exit (argument `code`, a 32-bit integer, default 0) and restart.
Plugin make_process_plugin(AppControl& control);

// Registers the updater of this build (updater_plugin.h: with no update host
// or no public key configured, each of its commands answers an error, which
// the front end ignores) and then the process plugin. Empty text on success,
// else the first error; the process plugin is not registered when the
// updater's registration fails.
std::string setup_app(PluginRegistry& registry, AppControl& control, const config::AppContext& context);

}  // namespace app::shell
