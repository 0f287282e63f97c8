// The built front end, embedded in the executable. The table is generated at
// build time from the front end's build output: every file stored
// brotli-compressed under its path key ("/index.html", "/assets/...").
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace app::config {

struct EmbeddedAsset {
    const char* path;              // "/index.html", "/assets/index-....js"
    const std::uint8_t* data;      // brotli stream
    std::size_t compressed_size;
    std::size_t original_size;
    const char* mime_type;         // what the page is told the file is
};

// The whole table, sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace app::config
