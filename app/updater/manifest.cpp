/*
 * Builds the update-check URL from a template and turns the server's answer into an
 * UpdateManifest. parse_update_answer sorts by HTTP status, and parse_manifest then checks the
 * fields in a fixed order, returning the first failure it meets. required_text and optional_text
 * do the type checks, and signature_file_text turns the signature field into the text that is
 * stored. Values taken from the server are quoted in error texts only through text_prefix.
 */
#include "app/updater/manifest.h"

#include <nlohmann/json.hpp>

#include "app/updater/minisign.h"
#include "app/updater/version.h"
#include "bacnet/util/text_prefix.h"

namespace app::updater {

namespace {

using nlohmann::json;

// The search resumes after the inserted text, so a replacement that itself contains the
// placeholder is not expanded again; "{{arch}}/{{arch}}" with "x86_64" gives "x86_64/x86_64".
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// A key that must hold a non-empty string.
bacnet::Result<std::string, std::string> required_text(const json& object, const char* key) {
    // A null value counts as missing, so it gets the same error.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return bacnet::fail("invalid update answer: missing `" + std::string(key) + "`");
    if (!it->is_string()) return bacnet::fail("invalid update answer: `" + std::string(key) + "` is not a string");
    auto text = it->get<std::string>();
    if (text.empty()) return bacnet::fail("invalid update answer: `" + std::string(key) + "` is empty");
    return text;
}

// A key that may be missing or null; else it must hold a string.
bacnet::Result<std::string, std::string> optional_text(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::string{};
    if (!it->is_string()) return bacnet::fail("invalid update answer: `" + std::string(key) + "` is not a string");
    return it->get<std::string>();
}

}  // namespace

// Chosen by the preprocessor for the compile target; a build for any other processor reports
// "unknown".
const char* update_arch() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#elif defined(__arm__)
    return "armv7";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#else
    return "unknown";
#endif
}

std::string endpoint_url(std::string_view url_template, std::string_view target, std::string_view arch,
                         std::string_view current_version) {
    std::string url(url_template);
    replace_all(url, "{{target}}", target);
    replace_all(url, "{{arch}}", arch);
    replace_all(url, "{{current_version}}", current_version);
    return url;
}

bacnet::Result<UpdateManifest, std::string> parse_manifest(std::string_view body) {
    // Parsing with exceptions off turns malformed JSON into a discarded value instead of a throw.
    const json doc = json::parse(body.begin(), body.end(), nullptr, false);
    if (doc.is_discarded()) return bacnet::fail(std::string("invalid update answer: not JSON"));
    if (!doc.is_object()) return bacnet::fail(std::string("invalid update answer: not a JSON object"));

    UpdateManifest m;
    auto version = required_text(doc, "version");
    if (!version) return bacnet::fail(version.error());
    // parse_semver only validates; the version is stored as the server's exact text.
    if (!parse_semver(*version)) {
        return bacnet::fail("invalid update answer: `version` is not a semantic version: " +
                            bacnet::text_prefix(*version));
    }
    m.version = std::move(*version);

    auto url = required_text(doc, "url");
    if (!url) return bacnet::fail(url.error());
    // An update is only ever fetched over HTTPS.
    if (url->rfind("https://", 0) != 0 || url->size() == 8) {
        return bacnet::fail(std::string("invalid update answer: `url` is not an https:// URL"));
    }
    m.url = std::move(*url);

    auto signature = required_text(doc, "signature");
    if (!signature) return bacnet::fail(signature.error());
    // The stored signature is the result of signature_file_text, not the raw field, and its error
    // is prefixed with the field's name.
    auto text = signature_file_text(*signature);
    if (!text) return bacnet::fail("invalid update answer: `signature`: " + text.error());
    m.signature = std::move(*text);

    // notes and pub_date are checked only for type; their contents are stored unvalidated.
    auto notes = optional_text(doc, "notes");
    if (!notes) return bacnet::fail(notes.error());
    m.notes = std::move(*notes);
    auto pub_date = optional_text(doc, "pub_date");
    if (!pub_date) return bacnet::fail(pub_date.error());
    m.pub_date = std::move(*pub_date);
    return m;
}

bacnet::Result<std::optional<UpdateManifest>, std::string> parse_update_answer(long status, std::string_view body) {
    // 204 means nothing newer: an empty optional and no error, with the body ignored.
    if (status == 204) return std::optional<UpdateManifest>{};
    // Every other status fails, including other 2xx codes.
    if (status != 200) return bacnet::fail("the update server answered HTTP " + std::to_string(status));
    auto m = parse_manifest(body);
    if (!m) return bacnet::fail(m.error());
    return std::optional<UpdateManifest>(std::move(*m));
}

}  // namespace app::updater
