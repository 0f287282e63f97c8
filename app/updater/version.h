// Semantic versions (major.minor.patch, an optional pre-release after "-",
// optional build metadata after "+") and their order: the updater offers a
// version only when it is greater than the running one. And the version a
// release's signature names, which is what decides whether it may be
// installed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bacnet/util/result.h"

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

// The version a release's trusted comment names. The comment is a list of
// fields separated by tabs or spaces, as minisign writes its own
// ("timestamp:1750000000\tfile:bacnet-quarvel\thashed"); exactly one field is
// "version:" followed by a semantic version, e.g. "version:2.0.0".
bacnet::Result<std::string, std::string> signed_version(std::string_view trusted_comment);

// Whether a release whose verified trusted comment is `trusted_comment` may
// replace the running version: the comment must name exactly the `offered`
// version (the update answer's, which no signature covers), and that version
// must be newer than `running`. An old release signed with the real key is
// thus never installed, whatever version the answer calls it.
bacnet::Result<void, std::string> check_signed_version(std::string_view trusted_comment, std::string_view offered,
                                                       std::string_view running);

}  // namespace app::updater
