// The shell plugin "updater": check, download, install and
// download_and_install, run one at a time on a thread of the plugin's own,
// so that no network wait holds the main thread.
//
//   check                   -> null, or {"version", "current_version", "notes", "pub_date"}
//   download {event?}       -> null once the update is downloaded and verified
//   install                 -> null once the verified update replaced the executable
//   download_and_install {event?}
//
// While downloading, the calling window's page receives the event named by
// `event` (by default "updater-download-progress") with the payloads
//   {"event":"Started","data":{"contentLength":N}}  (N is 0 when the server announced no length)
//   {"event":"Progress","data":{"chunkLength":N}}   for each chunk
//   {"event":"Finished"}                            once the whole file has arrived
// and the command answers once the update is verified (and installed).
// Every failure is an error text starting "Updater: ".
#pragma once

#include <memory>
#include <string>

#include "app/config/app_context.h"
#include "app/shell/plugins.h"
#include "app/updater/updater.h"

namespace app::shell {

// The updater of this build: the configured endpoint and public key, the
// running version, the running executable, HTTPS through libcurl.
Plugin make_updater_plugin(const config::UpdaterSettings& settings, const std::string& current_version,
                           AppControl& control);

// The same with every part given (tests point it at their own server and
// executable).
Plugin make_updater_plugin(updater::UpdaterConfig config, std::unique_ptr<updater::HttpsClient> http,
                           AppControl& control);

}  // namespace app::shell
