// Semantic versions (major.minor.patch, an optional pre-release after "-",
// optional build metadata after "+") and their order: the updater offers a
// version only when it is greater than the running one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::updater {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
    std::string build;                     // ignored by the order
};

// None when `text` is not a semantic version (leading zeros, empty
// identifiers, characters outside [0-9A-Za-z-], numbers beyond 64 bits).
std::optional<SemVer> parse_semver(std::string_view text);

// Negative, zero or positive as `a` orders before, with or after `b`: the
// three numbers in turn; then a pre-release orders before its release;
// pre-release identifiers compare numerically when both are numbers, a
// number orders before a word, words compare by their ASCII octets, and a
// shorter list that is a prefix of a longer one orders first.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace app::updater
