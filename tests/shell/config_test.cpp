// The build-time configuration.
#include <gtest/gtest.h>

#include "app/config/app_context.h"

namespace {

// Pins the identity strings, the main window's geometry and flags, the bundle icons and the
// resolved command count; the asset table is compared by its data pointer, so the context must
// refer to the same array.
TEST(AppContext, IdentityAndMainWindow) {
    const auto ctx = app::config::build_app_context(app::config::embedded_assets());
    EXPECT_EQ(ctx.product_name, "BACnet Quarvel");
    EXPECT_EQ(ctx.version, "1.1.0");
    EXPECT_EQ(ctx.package_name, "BACnet Quarvel");
    EXPECT_EQ(ctx.package_version, "1.1.0");
    // A setting of the build (default com.norvantic.bacnet-quarvel): a
    // lower-case reverse-domain name ending in the product word.
    EXPECT_EQ(ctx.identifier.rfind("com.", 0), 0u) << ctx.identifier;
    EXPECT_TRUE(ctx.identifier.ends_with(".bacnet-quarvel")) << ctx.identifier;
    // Each character is checked in turn, so any upper-case letter fails with the whole identifier
    // shown.
    for (char c : ctx.identifier) EXPECT_FALSE(c >= 'A' && c <= 'Z') << ctx.identifier;

    const auto& w = ctx.main_window;
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "BACnet Quarvel");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.width, 1280);
    EXPECT_EQ(w.height, 820);
    EXPECT_EQ(w.min_width, 960);
    EXPECT_EQ(w.min_height, 640);
    EXPECT_FALSE(w.centered);
    EXPECT_TRUE(w.resizable);
    EXPECT_TRUE(w.file_drop_enabled);

    EXPECT_EQ(ctx.bundle_icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png"}));
    // The count is pinned, so granting or removing one command changes this number.
    EXPECT_EQ(ctx.resolved_grant.commands.size(), 101u);
    EXPECT_EQ(ctx.assets.data(), app::config::embedded_assets().data());
}

TEST(AppContext, UpdateEndpointFollowsTheHostSetting) {
    // An empty host gives no endpoints; any other host goes into an https template whose
    // placeholders in double braces are left in place.
    EXPECT_TRUE(app::config::update_endpoints("").empty());
    EXPECT_EQ(app::config::update_endpoints("updates.example.test"),
              (std::vector<std::string>{
                  "https://updates.example.test/update/{{target}}/{{arch}}/{{current_version}}"}));
    // This build's default: no host, so the update check fails quietly.
    const auto ctx = app::config::build_app_context({});
    // Only consistency is checked here: whatever host the build sets, the endpoints come from it.
    EXPECT_EQ(ctx.updater.endpoints, app::config::update_endpoints(ctx.updater.host));
}

TEST(WindowIcon, SixteenSquareRgbaWithTransparentCornersAndAnOpaqueMark) {
    const auto icon = app::config::make_default_window_icon();
    // 16 × 16 pixels at four octets each is 1024; px points at a pixel's four octets in row-major
    // order, so index 3 is alpha and index 1 green.
    ASSERT_EQ(icon.rgba.size(), 1024u);
    const auto px = [&](int x, int y) { return &icon.rgba[(y * 16 + x) * 4]; };
    EXPECT_LT(px(0, 0)[3], 64);    // rounded corner
    EXPECT_LT(px(15, 15)[3], 64);
    EXPECT_EQ(px(7, 1)[3], 255);   // inside the tile
    EXPECT_GT(px(7, 3)[1], 0x80);  // on the green ring
    EXPECT_LT(px(7, 7)[1], 0x40);  // dark centre
}

}  // namespace
