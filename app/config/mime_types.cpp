/*
 * Chooses a MIME type from a path's last extension, ignoring case, by a linear search of a fixed
 * table of twenty pairs; anything else gets the generic binary type.
 */
#include "app/config/mime_types.h"

#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace app::config {

std::string_view mime_type_for_path(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"png", "image/png"},
        {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"txt", "text/plain"},
        {"wasm", "application/wasm"},
    }};
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot counts only after the last slash, so "/a.b/file" has no extension; "file." yields an
    // empty extension that matches nothing.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return "application/octet-stream";
    }
    std::string ext(path.substr(dot + 1));
    // Lowercasing goes through unsigned char so that tolower stays defined for bytes above 127;
    // "/INDEX.HTML" gives text/html.
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [known, type] : kTypes) {
        if (known == ext) return type;
    }
    return "application/octet-stream";
}

}  // namespace app::config
