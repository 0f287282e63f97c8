// Semantic-version order: which answers of the update server are updates;
// and the version rules of a release's signed comment: which updates may be
// installed.
#include <gtest/gtest.h>

#include "app/updater/version.h"

namespace {

using app::updater::check_signed_version;
using app::updater::compare_semver;
using app::updater::parse_semver;
using app::updater::signed_version;

// Tests the updater's version rules in two layers: parse_semver splits text into major, minor,
// patch, pre-release identifiers and a build string, and compare_semver orders two parsed
// versions. check_signed_version then uses these rules to decide whether an offered update may be
// installed, given the verified trusted comment and the running version. signed_version pulls out
// just the comment's version field. Each test walks a table, so a new case is one more row.
// Refusals are checked as exact message strings, so any change to their wording must be made here
// too.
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
        // ASSERT returns from the test at the first pair that fails to parse, before the
        // dereferences below.
        ASSERT_TRUE(a && b) << c.lower << " / " << c.higher;
        // Both directions are checked, which catches a comparison that ignores argument order or
        // returns a constant. For example, "1.0.0-rc.1" against "1.0.0" must be negative, and the
        // swapped call must be positive.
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
        // The parse results are dereferenced unchecked, so every row in this table must be a valid
        // version.
        EXPECT_EQ(compare_semver(*parse_semver(x), *parse_semver(y)), 0) << x << " = " << y;
    }
}

TEST(SemVer, RejectedTable) {
    // The rejected forms are missing or extra parts, blanks, a "v" prefix, and leading zeros in
    // numeric fields, including a numeric pre-release. Also rejected are empty identifiers,
    // characters other than letters, digits and hyphens, and a major one past the 64-bit unsigned
    // maximum. OrderTable accepts exactly that maximum, so the boundary is tested from both sides.
    for (const char* text : {"", "1", "1.1", "1.1.0.0", "v1.1.0", " 1.1.0", "1.1.0 ", "01.1.0", "1.01.0",
                             "1.1.00", "1.1.0-", "1.1.0-rc..1", "1.1.0-01", "1.1.0-rc_1", "1.1.0+", "1.1.0+a..b",
                             "1.-1.0", "1.1.x", "18446744073709551616.0.0", "1.1.0-ü"}) {
        EXPECT_FALSE(parse_semver(text)) << '"' << text << '"';
    }
}

TEST(SemVer, PartsAreKept) {
    // Pre-release text is split at dots into identifiers, with numeric ones kept as text ("1").
    // Build metadata is kept whole, dots included.
    const auto v = parse_semver("2.10.3-rc.1+sha.5114f85");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 2u);
    EXPECT_EQ(v->minor, 10u);
    EXPECT_EQ(v->patch, 3u);
    EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(v->build, "sha.5114f85");
}

// The comment that minisign writes itself, which names no version.
constexpr const char* kMinisignDefault = "timestamp:1750000000\tfile:bacnet-quarvel-2.0.0\thashed";

TEST(SignedVersion, RulesTable) {
    // An empty refused string means success is expected; otherwise it is the exact error text.
    struct Case {
        const char* what;
        std::string comment;  // the verified trusted comment
        const char* offered;  // the update answer's version
        const char* running;
        std::string refused;  // empty: the update may be installed
    };
    // 1000 characters is far past the quoting limit. The expected message holds only the first 64
    // and then an ellipsis.
    const std::string long_version(1000, 'x');
    // A comment that names no version, more than one version, or an invalid one is refused. The
    // field name must be the lowercase word "version" followed directly by a colon. The signed
    // text must equal the offered text exactly, build metadata included, even though build
    // metadata does not affect ordering. It must also be strictly newer than the running version,
    // so equal order with different builds is still refused.
    const Case cases[] = {
        {"newer", "version:2.0.0", "2.0.0", "1.1.0", ""},
        {"newer, among minisign's own fields", "timestamp:1750000000\tfile:bacnet-quarvel\tversion:1.1.1", "1.1.1",
         "1.1.0", ""},
        {"newer, among words", "BACnet Quarvel version:1.2.0 for linux", "1.2.0", "1.1.0", ""},
        {"a newer pre-release", "version:1.2.0-beta.1", "1.2.0-beta.1", "1.1.0", ""},
        {"newer than a running pre-release", "version:1.1.0", "1.1.0", "1.1.0-rc.2", ""},
        {"older", "version:1.0.0", "1.0.0", "1.1.0", "the signed version 1.0.0 is not newer than the running 1.1.0"},
        {"the same", "version:1.1.0", "1.1.0", "1.1.0", "the signed version 1.1.0 is not newer than the running 1.1.0"},
        {"a pre-release of the running version", "version:1.1.0-rc.1", "1.1.0-rc.1", "1.1.0",
         "the signed version 1.1.0-rc.1 is not newer than the running 1.1.0"},
        {"the same with other build metadata", "version:1.1.0+build.2", "1.1.0+build.2", "1.1.0+build.1",
         "the signed version 1.1.0+build.2 is not newer than the running 1.1.0+build.1"},
        {"an old release offered as a new one", "version:1.0.0", "9.9.9", "1.1.0",
         "the signed comment names version 1.0.0, not the offered 9.9.9"},
        {"a newer release offered as another newer one", "version:2.0.0", "2.0.1", "1.1.0",
         "the signed comment names version 2.0.0, not the offered 2.0.1"},
        {"the same version with build metadata the offer lacks", "version:2.0.0+build.1", "2.0.0", "1.1.0",
         "the signed comment names version 2.0.0+build.1, not the offered 2.0.0"},
        {"minisign's own comment", kMinisignDefault, "2.0.0", "1.1.0", "the signed comment names no version"},
        {"an empty comment", "", "2.0.0", "1.1.0", "the signed comment names no version"},
        {"the version after a blank, not a colon", "version 2.0.0", "2.0.0", "1.1.0",
         "the signed comment names no version"},
        {"the field name in capitals", "Version:2.0.0", "2.0.0", "1.1.0", "the signed comment names no version"},
        {"the field name inside a word", "myversion:2.0.0", "2.0.0", "1.1.0", "the signed comment names no version"},
        {"two versions", "version:2.0.0\tversion:3.0.0", "2.0.0", "1.1.0",
         "the signed comment names more than one version"},
        {"one version twice", "version:2.0.0 version:2.0.0", "2.0.0", "1.1.0",
         "the signed comment names more than one version"},
        {"a version with a v", "version:v2.0.0", "2.0.0", "1.1.0",
         "the signed comment's version is not a semantic version: v2.0.0"},
        {"an empty version", "version:", "2.0.0", "1.1.0", "the signed comment's version is not a semantic version: "},
        {"a long version is quoted by its start", "version:" + long_version, "2.0.0", "1.1.0",
         "the signed comment's version is not a semantic version: " + long_version.substr(0, 64) + "\u2026"},
    };
    for (const auto& c : cases) {
        const auto r = check_signed_version(c.comment, c.offered, c.running);
        if (c.refused.empty()) {
            // The ternary reads error() only when the check failed.
            EXPECT_TRUE(r) << c.what << ": " << (r ? "" : r.error());
        } else {
            // ASSERT ends the test here so that error() is never read from a success.
            ASSERT_FALSE(r) << c.what;
            EXPECT_EQ(r.error(), c.refused) << c.what;
        }
    }
}

// The field may stand at the start, between tab-separated fields or among blanks. The returned
// text stops at the next blank or tab and keeps pre-release and build parts.
TEST(SignedVersion, TheVersionFieldIsFoundAmongOthers) {
    const std::pair<const char*, const char*> cases[] = {
        {"version:2.0.0", "2.0.0"},
        {"  version:2.0.0  ", "2.0.0"},
        {"timestamp:1750000000\tfile:bacnet-quarvel\tversion:2.0.0-rc.1+b7", "2.0.0-rc.1+b7"},
        {"version:1.1.1\tfile:bacnet-quarvel", "1.1.1"},
    };
    for (const auto& [comment, version] : cases) {
        const auto got = signed_version(comment);
        ASSERT_TRUE(got) << comment;
        EXPECT_EQ(*got, version) << comment;
    }
}

}  // namespace
