// The embedded front end as the app scheme serves it: every built file comes
// back byte for byte with its MIME type, and nothing else is served.
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app/config/assets.h"
#include "app/config/mime_types.h"
#include "app/shell/asset_server.h"

namespace fs = std::filesystem;
using app::config::embedded_assets;
using app::shell::serve_asset;

namespace {

// Reads in binary mode so no newline translation changes the bytes compared with the served body;
// a file that fails to open gives an empty string, not an error.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each regular file under the build output becomes a key made of a leading slash and its path
// relative to that folder, e.g. dist/assets/app.js gives "/assets/app.js", and that key must serve
// the same bytes, MIME type and headers.
TEST(EmbeddedAssets, EveryBuiltFileIsServedByteForByteWithItsMimeType) {
    const fs::path dist = QUARVEL_UI_DIST;
    // Without index.html the folder is taken as missing or wrong; an empty walk would otherwise
    // let the checks below pass with nothing tested.
    ASSERT_TRUE(fs::is_regular_file(dist / "index.html")) << dist;
    std::set<std::string> built;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file()) continue;
        // generic_string writes forward slashes on every platform, so keys take the table's form.
        const std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
        built.insert(key);
        auto served = serve_asset(embedded_assets(), key);
        ASSERT_TRUE(served.ok()) << key;
        EXPECT_EQ(served->body, read_file(entry.path())) << key;
        EXPECT_EQ(served->mime_type, app::config::mime_type_for_path(key)) << key;
        // Compared as an ordered vector, so the order of the headers is checked along with their
        // values.
        const std::vector<std::pair<std::string, std::string>> headers = {
            {"Content-Type", std::string(app::config::mime_type_for_path(key))},
            {"Cache-Control", "no-cache"},
            {"Content-Security-Policy",
             "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; object-src 'none'; "
             "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
        };
        EXPECT_EQ(served->headers, headers) << key;
    }
    // Comparing whole sets catches a table entry with no built file as well as a built file
    // missing from the table.
    std::set<std::string> table;
    for (const auto& a : embedded_assets()) table.insert(a.path);
    EXPECT_EQ(table, built);
}

TEST(EmbeddedAssets, ThePageHasOneScriptModuleAndOneStyleSheet) {
    bool script = false, style = false;
    for (const auto& a : embedded_assets()) {
        const std::string p = a.path;
        // rfind from position 0 is a starts-with test; the hashed part of the name changes between
        // builds, so only the prefix and extension are fixed.
        if (p.rfind("/assets/index-", 0) == 0 && p.ends_with(".js")) {
            EXPECT_FALSE(script) << "second script " << p;
            script = true;
            EXPECT_STREQ(a.mime_type, "text/javascript");
        }
        if (p.rfind("/assets/index-", 0) == 0 && p.ends_with(".css")) {
            EXPECT_FALSE(style) << "second style sheet " << p;
            style = true;
            EXPECT_STREQ(a.mime_type, "text/css");
        }
    }
    EXPECT_TRUE(script && style);
    auto page = serve_asset(embedded_assets(), "/index.html");
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page->mime_type, "text/html");
    EXPECT_NE(page->body.find("<title>BACnet Quarvel</title>"), std::string::npos);
    EXPECT_NE(page->body.find("<div id=\"root\"></div>"), std::string::npos);
    EXPECT_NE(page->body.find("<html lang=\"en\">"), std::string::npos);
}

TEST(EmbeddedAssets, TheRootStandsForThePage) {
    auto root = serve_asset(embedded_assets(), "/");
    auto page = serve_asset(embedded_assets(), "/index.html");
    ASSERT_TRUE(root.ok() && page.ok());
    EXPECT_EQ(root->body, page->body);
}

// No normalisation is done: case, trailing or doubled slashes, dot segments, percent escapes and a
// missing leading slash all miss, so "/assets/../index.html" is not resolved to the page, and the
// error text repeats the requested path as given.
TEST(EmbeddedAssets, OnlyExactKeysAreServed) {
    for (const char* path : {"/missing.js", "index.html", "/index.html/", "/INDEX.HTML", "/assets/../index.html",
                             "/./index.html", "//index.html", "/assets/", "/assets", "/index.html%00",
                             "/../../etc/passwd"}) {
        auto r = serve_asset(embedded_assets(), path);
        ASSERT_FALSE(r.ok()) << path;
        EXPECT_EQ(r.error().status, 404) << path;
        EXPECT_EQ(r.error().text, std::string("Not found: ") + path);
    }
}

// All three entries share one compressed buffer; a length claim one octet too long or a stream one
// octet short must give status 500 rather than a shorter body.
TEST(EmbeddedAssets, ADamagedAssetIsAnErrorNotAShortFile) {
    // "hello" compressed, then told to be one byte longer than it is, and a
    // stream with its last octet missing.
    const std::string text = "hello";
    // BrotliEncoderCompress takes size as the buffer's capacity and writes back the compressed
    // length in it, so the entries below use the real length.
    std::vector<std::uint8_t> packed(64);
    std::size_t size = packed.size();
    ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size, packed.data()));
    const app::config::EmbeddedAsset table[] = {
        {"/long.txt", packed.data(), size, text.size() + 1, "text/plain"},
        {"/cut.txt", packed.data(), size - 1, text.size(), "text/plain"},
        {"/ok.txt", packed.data(), size, text.size(), "text/plain"},
    };
    for (const char* path : {"/long.txt", "/cut.txt"}) {
        auto r = serve_asset(table, path);
        ASSERT_FALSE(r.ok()) << path;
        EXPECT_EQ(r.error().status, 500) << path;
    }
    auto ok = serve_asset(table, "/ok.txt");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->body, "hello");
}

// The extension match ignores case (".SVG"), only the last path component's extension counts
// ("/dir.v2/file" has none), and no extension or an unknown one gives application/octet-stream.
TEST(MimeTypes, ByExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-KJ2gHq-v.js", "text/javascript"},
        {"/assets/chunk.mjs", "text/javascript"},
        {"/assets/index-BCpfu4Cc.css", "text/css"},
        {"/icon.png", "image/png"},
        {"/logo.SVG", "image/svg+xml"},
        {"/manifest.json", "application/json"},
        {"/fonts/inter.woff2", "font/woff2"},
        {"/fonts/inter.woff", "font/woff"},
        {"/fonts/mono.ttf", "font/ttf"},
        {"/fonts/mono.otf", "font/otf"},
        {"/README", "application/octet-stream"},
        {"/dir.v2/file", "application/octet-stream"},
        {"/archive.bin", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(app::config::mime_type_for_path(path), type) << path;
}

}  // namespace
