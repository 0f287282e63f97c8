// The application's set-up hook, run once on the main thread when the event
// loop is ready: registers the self-updater and then the process plugin.
#pragma once

#include <string>

#include "app/config/app_context.h"
#include "app/shell/plugins.h"

namespace app::shell {

// The updater's commands. Until the updater is built, each answers an error
// (with no update host configured: "Updater: no update endpoint is
// configured"); the front end ignores every updater failure.
Plugin make_updater_plugin(const config::UpdaterSettings& settings);

// "process": exit (argument `code`, a 32-bit integer, default 0) and restart.
Plugin make_process_plugin(AppControl& control);

// Empty text on success, else the first error; the process plugin is not
// registered when the updater's registration fails.
std::string setup_app(PluginRegistry& registry, AppControl& control, const config::AppContext& context);

}  // namespace app::shell
