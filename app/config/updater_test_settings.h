// The updater's settings in the updater's test build only: the update
// host, the public key and a certificate to trust are read from the
// environment (QUARVEL_TEST_UPDATE_HOST, QUARVEL_TEST_UPDATE_PUBKEY,
// QUARVEL_TEST_UPDATE_CA), so that an end-to-end test can point the real
// application at its own server and key. The application itself is never
// built with this file: its host and key are fixed when it is built, and it
// trusts only the system's certificates.
#pragma once

#include "app/config/app_context.h"

namespace app::config {

// Replaces each setting whose variable is set and non-empty.
void apply_updater_test_settings(UpdaterSettings& settings);

}  // namespace app::config
