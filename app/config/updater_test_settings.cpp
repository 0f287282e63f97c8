/*
 * Overrides updater settings from environment variables, treating an unset or empty variable as
 * absent so the built-in value stays.
 */
#include "app/config/updater_test_settings.h"

#include <cstdlib>

namespace app::config {

namespace {

const char* setting(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}  // namespace

void apply_updater_test_settings(UpdaterSettings& settings) {
    if (const char* host = setting("QUARVEL_TEST_UPDATE_HOST")) {
        settings.host = host;
        // Endpoints are recomputed from the new host so they stay in step with it.
        settings.endpoints = update_endpoints(settings.host);
    }
    if (const char* key = setting("QUARVEL_TEST_UPDATE_PUBKEY")) settings.pubkey = key;
    if (const char* ca = setting("QUARVEL_TEST_UPDATE_CA")) settings.ca_file = ca;
}

}  // namespace app::config
