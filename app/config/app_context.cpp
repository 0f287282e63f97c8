/*
 * Assembles the fixed configuration from build-time macros and computes its two derived parts: the
 * updater's endpoint list and a window icon drawn pixel by pixel. build_app_context fills in the
 * names, the main window, the permissions, the updater and the icons. The resolved grant is
 * computed from the catalogue and grant just set, so those two must be filled first. The assets
 * span is kept as a view of the caller's table, so that table must outlive the context.
 */
#include "app/config/app_context.h"

#include <algorithm>
#include <cmath>

#include "app/config/build_settings.h"

namespace app::config {

std::vector<std::string> update_endpoints(const std::string& host) {
    if (host.empty()) return {};
    return {"https://" + host + UpdaterSettings::kPathTemplate};
}

// A dark rounded tile with a green ring and tail: the product's mark, drawn
// with soft edges so that it reads at 16 pixels.
WindowIcon make_default_window_icon() {
    WindowIcon icon;
    constexpr int n = WindowIcon::kWidth;
    // Turns a signed distance from a shape's edge into fill: -0.5 or less (inside) gives 1, 0.5 or
    // more gives 0, and 0 (on the edge) gives 0.5, which softens the edges.
    const auto coverage = [](double distance) { return std::clamp(0.5 - distance, 0.0, 1.0); };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Each pixel is sampled at its centre, so pixel (0, 0) is measured at (0.5, 0.5).
            const double px = x + 0.5, py = y + 0.5;
            // Tile: a square of 16 with corners of radius 3.
            const double cx = std::clamp(px, 3.0, 13.0), cy = std::clamp(py, 3.0, 13.0);
            // Clamping to [3, 13] gives the nearest point of the inner square, so hypot minus 3 is
            // the distance outside the rounded tile; e.g. the sample (0.5, 0.5) lies about 0.54
            // outside, so coverage is 0.
            const double tile = coverage(std::hypot(px - cx, py - cy) - 3.0);
            // Ring around the centre, radius 4.5, width 1.8.
            const double ring = coverage(std::abs(std::hypot(px - 7.5, py - 7.5) - 4.5) - 0.9);
            // Tail from (9.5, 9.5) to (12.5, 12.5), width 1.8.
            const double t = std::clamp(((px - 9.5) + (py - 9.5)) / 6.0, 0.0, 1.0);
            // t projects the sample onto the tail's diagonal, clamped to [0, 1], so (9.5 + 3t, 9.5
            // + 3t) is the nearest point of the segment; subtracting 0.9, half the width, gives
            // the distance to its edge.
            const double tail = coverage(std::hypot(px - (9.5 + 3 * t), py - (9.5 + 3 * t)) - 0.9);
            // Taking the larger coverage unites ring and tail without exceeding full colour where
            // they overlap.
            const double mark = std::max(ring, tail);
            // Background #111113, mark #22c55e.
            const double r = 0x11 + (0x22 - 0x11) * mark;
            const double g = 0x11 + (0xc5 - 0x11) * mark;
            const double b = 0x13 + (0x5e - 0x13) * mark;
            // Row-major, four bytes per pixel; both loops run to kWidth, which equals kHeight.
            auto* p = &icon.rgba[(y * n + x) * 4];
            p[0] = static_cast<std::uint8_t>(std::lround(r));
            p[1] = static_cast<std::uint8_t>(std::lround(g));
            p[2] = static_cast<std::uint8_t>(std::lround(b));
            // Alpha comes only from the tile, so outside it a pixel is transparent whatever the
            // mark's colour.
            p[3] = static_cast<std::uint8_t>(std::lround(255 * tile));
        }
    }
    return icon;
}

AppContext build_app_context(std::span<const EmbeddedAsset> assets) {
    AppContext ctx;
    ctx.product_name = QUARVEL_PRODUCT_NAME;
    ctx.version = QUARVEL_VERSION;
    ctx.identifier = QUARVEL_IDENTIFIER;
    ctx.package_name = QUARVEL_PRODUCT_NAME;
    ctx.package_version = QUARVEL_VERSION;

    ctx.main_window.label = "main";
    ctx.main_window.title = QUARVEL_PRODUCT_NAME;
    ctx.main_window.url = "index.html";
    ctx.main_window.width = 1280;
    ctx.main_window.height = 820;
    ctx.main_window.min_width = 960;
    ctx.main_window.min_height = 640;
    ctx.main_window.centered = false;
    ctx.main_window.resizable = true;

    ctx.catalogue = shell_permission_catalogue();
    ctx.grant = application_grant();
    ctx.resolved_grant = resolve_grant(ctx.catalogue, ctx.grant);

    ctx.updater.host = QUARVEL_UPDATE_HOST;
    // Derived from the host, so an empty host leaves the updater with no endpoint.
    ctx.updater.endpoints = update_endpoints(ctx.updater.host);
    ctx.updater.pubkey = QUARVEL_UPDATE_PUBKEY;

    ctx.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png"};
    ctx.window_icon = make_default_window_icon();
    ctx.assets = assets;
    return ctx;
}

}  // namespace app::config
