// The build-time application configuration: everything the desktop shell
// needs to start the application. Fixed when the application is built;
// nothing of it is read from disk or stored between runs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/backend/host.h"
#include "app/config/assets.h"
#include "app/config/permissions.h"

namespace app::config {

struct UpdaterSettings {
    std::string host;                    // empty: no update server configured
    std::vector<std::string> endpoints;  // one HTTPS URL with the path template, or none
    std::string pubkey;                  // base64 text of a minisign public-key file, or empty
    // A file of the only certificates the update server's certificate may
    // chain to. Empty in the application (the system's trust store is used);
    // set only by the updater's test build (tests/updater).
    std::string ca_file;

    static constexpr const char* kPathTemplate = "/update/{{target}}/{{arch}}/{{current_version}}";
};

// The default window icon: 16 x 16 pixels of 8-bit RGBA.
struct WindowIcon {
    static constexpr int kWidth = 16;
    static constexpr int kHeight = 16;
    std::array<std::uint8_t, kWidth * kHeight * 4> rgba{};
};

struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string package_name;
    std::string package_version;
    WindowSpec main_window;  // its url: a page of the embedded assets
    PermissionCatalogue catalogue;
    Grant grant;
    ResolvedGrant resolved_grant;
    UpdaterSettings updater;
    std::vector<std::string> bundle_icons;
    WindowIcon window_icon;
    std::span<const EmbeddedAsset> assets;
};

// Builds the configuration from the fixed values of this build. Performs no
// input or output.
AppContext build_app_context(std::span<const EmbeddedAsset> assets);

// The updater's endpoint for a host: "https://" + host + the path template;
// none for an empty host.
std::vector<std::string> update_endpoints(const std::string& host);

WindowIcon make_default_window_icon();

}  // namespace app::config
