/*
 * Finds a request path in the embedded asset table by exact match and Brotli-decompresses that
 * asset into a buffer of its recorded original size, answering 404 or 500 on failure.
 */
#include "app/shell/asset_server.h"

#include <brotli/decode.h>

namespace app::shell {

bacnet::Result<AssetResponse, AssetError> serve_asset(std::span<const config::EmbeddedAsset> assets,
                                                      std::string_view path) {
    // An empty path is served as "/index.html", the same as "/".
    if (path.empty() || path == "/") path = "/index.html";
    const config::EmbeddedAsset* found = nullptr;
    for (const auto& a : assets) {
        if (path == a.path) {
            found = &a;
            break;
        }
    }
    if (!found) return bacnet::fail(AssetError{404, "Not found: " + std::string(path)});

    AssetResponse out;
    out.mime_type = found->mime_type;
    // The decoder writes at most this many bytes and sets `size` to the count it wrote.
    out.body.resize(found->original_size);
    std::size_t size = out.body.size();
    const auto result = BrotliDecoderDecompress(found->compressed_size, found->data, &size,
                                                reinterpret_cast<std::uint8_t*>(out.body.data()));
    // A short decode counts as damage: an asset recorded as 100 bytes that decodes to 90 is
    // answered with 500.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != found->original_size) {
        return bacnet::fail(AssetError{500, "Damaged asset: " + std::string(path)});
    }
    out.headers = {{"Content-Type", out.mime_type},
                   {"Cache-Control", "no-cache"},
                   {"Content-Security-Policy", std::string(kContentSecurityPolicy)}};
    return out;
}

}  // namespace app::shell
