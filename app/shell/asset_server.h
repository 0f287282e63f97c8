// Serves the embedded front end: finds a request's asset and decompresses it.
// No GTK here, so it is tested without a display.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/config/assets.h"
#include "bacnet/util/result.h"

namespace app::shell {

struct AssetResponse {
    std::string body;       // the file as it was built
    std::string mime_type;
};

struct AssetError {
    int status;        // 404 for an unknown path, 500 for a damaged asset
    std::string text;
};

// The asset for a path of the application's scheme ("/index.html",
// "/assets/..."); "/" stands for "/index.html". Only exact keys of the table
// are served: there is no directory walk and no file system behind it.
bacnet::Result<AssetResponse, AssetError> serve_asset(std::span<const config::EmbeddedAsset> assets,
                                                      std::string_view path);

}  // namespace app::shell
