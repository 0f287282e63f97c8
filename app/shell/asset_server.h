// Serves the embedded front end: finds a request's asset and decompresses it.
// No GTK here, so it is tested without a display.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/config/assets.h"
#include "bacnet/util/result.h"

namespace app::shell {

// What the page may load, on every answer of the application's scheme: its
// own files only. Styles may be inline (the views style their elements
// inline), images may be data: URLs (the style sheet draws the select
// chevron with one); no plugins, no base address, no form posts, no
// embedding in another page.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; object-src 'none'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

struct AssetResponse {
    std::string body;       // the file as it was built
    std::string mime_type;
    // The answer's headers: its type (so that the page's fetch() sees it),
    // no caching, and the content-security policy.
    std::vector<std::pair<std::string, std::string>> headers;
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
