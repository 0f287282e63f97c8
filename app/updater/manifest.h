// The update server's answer to a check, and the endpoint it is asked at.
//
// The endpoint is an HTTPS URL with the path template
// "/update/{{target}}/{{arch}}/{{current_version}}". The server answers 204
// when it has nothing newer, or 200 with a JSON object
//   {"version", "notes", "pub_date", "url", "signature"}
// where `signature` is the whole minisign signature file of the download,
// as text or base64-encoded as a whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "bacnet/util/result.h"

namespace app::updater {

// The operating-system word of the path template, and this build's
// processor architecture ("x86_64", "aarch64", ...).
inline constexpr const char* kUpdateTarget = "linux";
const char* update_arch();

// The template with its three placeholders filled.
std::string endpoint_url(std::string_view url_template, std::string_view target, std::string_view arch,
                         std::string_view current_version);

struct UpdateManifest {
    std::string version;
    std::string notes;
    std::string pub_date;
    std::string url;        // an https:// URL of the new executable
    std::string signature;  // the minisign signature file's text (decoded when it came as base64)
};

// The largest answer to a check that is read.
inline constexpr std::size_t kMaxManifestBytes = 1u << 20;

// The manifest of a 200 answer. `version`, `url` and `signature` must be
// non-empty strings, `version` a semantic version, `url` an https:// URL;
// `notes` and `pub_date` are strings when present (missing or null give an
// empty text).
bacnet::Result<UpdateManifest, std::string> parse_manifest(std::string_view body);

// The check's answer: none for 204, the manifest for 200, an error for any
// other status.
bacnet::Result<std::optional<UpdateManifest>, std::string> parse_update_answer(long status, std::string_view body);

}  // namespace app::updater
