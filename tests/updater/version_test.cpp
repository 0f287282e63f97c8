// Semantic-version order: which answers of the update server are updates.
#include <gtest/gtest.h>

#include "app/updater/version.h"

namespace {

using app::updater::compare_semver;
using app::updater::parse_semver;

TEST(SemVer, OrderTable) {
    struct Case {
        const char* lower;
        const char* higher;
    };
    // Each pair in ascending order; the chain of 1.0.0-alpha ... 1.0.0 is
    // the standard's own example.
    const Case cases[] = {
        {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        {"1.0.0-alpha.beta", "1.0.0-beta"},
        {"1.0.0-beta", "1.0.0-beta.2"},
        {"1.0.0-beta.2", "1.0.0-beta.11"},  // numbers compare as numbers, not text
        {"1.0.0-beta.11", "1.0.0-rc.1"},
        {"1.0.0-rc.1", "1.0.0"},            // a pre-release is lower than its release
        {"1.0.0", "1.0.1"},
        {"1.0.9", "1.1.0"},
        {"1.1.0", "1.1.1-alpha"},           // a pre-release of a later version is newer
        {"1.1.0", "1.10.0"},
        {"1.9.9", "2.0.0"},
        {"1.0.0-9", "1.0.0-10"},
        {"1.0.0-99", "1.0.0-a"},            // a number orders before a word
        {"1.0.0-A", "1.0.0-a"},             // words compare by ASCII octets
        {"1.0.0-x-y", "1.0.0-x-z"},
        {"1.1.0", "18446744073709551615.0.0"},
    };
    for (const auto& c : cases) {
        const auto a = parse_semver(c.lower), b = parse_semver(c.higher);
        ASSERT_TRUE(a && b) << c.lower << " / " << c.higher;
        EXPECT_LT(compare_semver(*a, *b), 0) << c.lower << " < " << c.higher;
        EXPECT_GT(compare_semver(*b, *a), 0) << c.higher << " > " << c.lower;
    }
}

TEST(SemVer, EqualTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"1.1.0", "1.1.0"},
        {"1.1.0+build.7", "1.1.0"},  // build metadata does not order
        {"1.1.0-rc.1+a", "1.1.0-rc.1+b"},
    };
    for (const auto& [x, y] : cases) {
        EXPECT_EQ(compare_semver(*parse_semver(x), *parse_semver(y)), 0) << x << " = " << y;
    }
}

TEST(SemVer, RejectedTable) {
    for (const char* text : {"", "1", "1.1", "1.1.0.0", "v1.1.0", " 1.1.0", "1.1.0 ", "01.1.0", "1.01.0",
                             "1.1.00", "1.1.0-", "1.1.0-rc..1", "1.1.0-01", "1.1.0-rc_1", "1.1.0+", "1.1.0+a..b",
                             "1.-1.0", "1.1.x", "18446744073709551616.0.0", "1.1.0-ü"}) {
        EXPECT_FALSE(parse_semver(text)) << '"' << text << '"';
    }
}

TEST(SemVer, PartsAreKept) {
    const auto v = parse_semver("2.10.3-rc.1+sha.5114f85");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 2u);
    EXPECT_EQ(v->minor, 10u);
    EXPECT_EQ(v->patch, 3u);
    EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(v->build, "sha.5114f85");
}

}  // namespace
