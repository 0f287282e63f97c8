/*
 * Parses semantic versions by peeling off build metadata at the first "+", then the pre-release at
 * the first "-", and then requiring exactly three numeric core parts. compare_semver orders the
 * parsed values and ignores the build. signed_version finds the single "version:" field of a
 * trusted comment. check_signed_version requires that text to equal the offered version exactly
 * and to be greater than the running one.
 */
#include "app/updater/version.h"

#include <algorithm>
#include <charconv>

#include "bacnet/util/text_prefix.h"

namespace app::updater {

namespace {

bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// A number without leading zeros that fits in 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view s) {
    // Leading zeros are refused, so "0" parses but "01" does not. from_chars reports a value past
    // 64 bits, such as 18446744073709551616, as out of range.
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Always returns at least one part: "" gives one empty part and "a." gives "a" and "", which
// is_identifier later refuses.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto dot = s.find('.');
        parts.push_back(s.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        s.remove_prefix(dot + 1);
    }
}

int compare_identifier(const std::string& a, const std::string& b) {
    const bool an = is_digits(a), bn = is_digits(b);
    // Comparing lengths first orders numbers of any length without converting them, which holds
    // only because parse_semver refuses leading zeros. For example, "10" beats "9" by length
    // alone.
    if (an && bn) {
        // Both are numbers without leading zeros: the longer is the larger.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
    }
    // A number orders before a word, so "1" comes before "alpha".
    if (an != bn) return an ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    // Build metadata is split off first, so a "-" inside it is not taken for a pre-release:
    // "1.0.0-rc.1+build-5" keeps "build-5" as build and "rc.1" as pre-release. Build identifiers
    // may keep leading zeros.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        const auto build = text.substr(plus + 1);
        for (const auto part : split_dots(build)) {
            if (!is_identifier(part)) return std::nullopt;
        }
        v.build = std::string(build);
        text = text.substr(0, plus);
    }
    // The first "-" left after the core starts the pre-release, and later hyphens belong to
    // identifiers, so "1.0.0-rc-1" has the single identifier "rc-1".
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        for (const auto part : split_dots(text.substr(dash + 1))) {
            if (!is_identifier(part)) return std::nullopt;
            if (is_digits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
            v.pre_release.emplace_back(part);
        }
        text = text.substr(0, dash);
    }
    const auto core = split_dots(text);
    if (core.size() != 3) return std::nullopt;
    const auto major = parse_number(core[0]), minor = parse_number(core[1]), patch = parse_number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    // A release ranks above every pre-release of the same numbers, so 1.0.0-rc.1 orders before
    // 1.0.0.
    if (a.pre_release.empty() || b.pre_release.empty()) {
        if (a.pre_release.empty() == b.pre_release.empty()) return 0;
        return a.pre_release.empty() ? 1 : -1;
    }
    const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (const int c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
    }
    // When all shared identifiers are equal, the shorter list orders first, so "alpha" comes
    // before "alpha.1".
    if (a.pre_release.size() == b.pre_release.size()) return 0;
    return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

bacnet::Result<std::string, std::string> signed_version(std::string_view trusted_comment) {
    constexpr std::string_view kField = "version:";
    std::optional<std::string_view> found;
    std::string_view rest = trusted_comment;
    while (!rest.empty()) {
        const auto start = rest.find_first_not_of(" \t");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        // A field runs up to the next space or tab. Fields not starting with "version:" are
        // skipped, so "file:x version:2.0.0" gives "2.0.0".
        const auto field = rest.substr(0, rest.find_first_of(" \t"));
        rest.remove_prefix(field.size());
        if (field.substr(0, kField.size()) != kField) continue;
        // A second version field is refused even when it names the same version.
        if (found) return bacnet::fail(std::string("the signed comment names more than one version"));
        found = field.substr(kField.size());
    }
    if (!found) return bacnet::fail(std::string("the signed comment names no version"));
    if (!parse_semver(*found)) {
        return bacnet::fail("the signed comment's version is not a semantic version: " + bacnet::text_prefix(*found));
    }
    return std::string(*found);
}

bacnet::Result<void, std::string> check_signed_version(std::string_view trusted_comment, std::string_view offered,
                                                       std::string_view running) {
    auto version = signed_version(trusted_comment);
    if (!version) return bacnet::fail(std::move(version).error());
    // The very text: a release names one version, and build metadata that
    // the order ignores still tells two builds apart.
    if (*version != offered) {
        return bacnet::fail("the signed comment names version " + bacnet::text_prefix(*version) + ", not the offered " +
                            bacnet::text_prefix(offered));
    }
    // signed_version has already parsed this text, so the optional holds a value.
    const auto signed_semver = parse_semver(*version);
    const auto running_semver = parse_semver(running);
    if (!running_semver) {
        return bacnet::fail("the running version is not a semantic version: " + bacnet::text_prefix(running));
    }
    if (compare_semver(*signed_semver, *running_semver) <= 0) {
        return bacnet::fail("the signed version " + bacnet::text_prefix(*version) + " is not newer than the running " +
                            std::string(running));
    }
    return {};
}

}  // namespace app::updater
