// The updater's test build of the application: the application's own run,
// with the updater's update host, public key and a certificate to trust read
// from the environment (QUARVEL_TEST_UPDATE_HOST, QUARVEL_TEST_UPDATE_PUBKEY,
// QUARVEL_TEST_UPDATE_CA), so that an end-to-end test can point the real
// application at its own server and key. Each setting whose variable is set
// and non-empty is replaced. The application itself never reads them: its
// host and key are fixed when it is built, and it trusts only the system's
// certificates.
#include <cstdlib>

#include "app/config/app_context.h"
#include "app/shell/application.h"

namespace {

const char* setting(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

void apply_updater_test_settings(app::config::AppContext& context) {
    auto& settings = context.updater;
    if (const char* host = setting("QUARVEL_TEST_UPDATE_HOST")) {
        settings.host = host;
        settings.endpoints = app::config::update_endpoints(settings.host);
    }
    if (const char* key = setting("QUARVEL_TEST_UPDATE_PUBKEY")) settings.pubkey = key;
    if (const char* ca = setting("QUARVEL_TEST_UPDATE_CA")) settings.ca_file = ca;
}

}  // namespace

int main(int argc, char** argv) { return app::shell::run_application(argc, argv, apply_updater_test_settings); }
