/*
 * Runs an update in three steps that share two members. check fills offered_ with the manifest of
 * a newer version whose signed comment approves it. download fetches offered_->url into memory and
 * fills verified_ only after the minisign and signed-version checks pass. install writes verified_
 * over config_.executable. Each step parses the configured key again from config_.pubkey instead
 * of keeping it, and a new download clears verified_ first, so install only sees bytes verified
 * for the current offer.
 */
#include "app/updater/updater.h"

#include "app/updater/install.h"
#include "app/updater/minisign.h"
#include "app/updater/version.h"

namespace app::updater {

namespace {

// The update answer is small: it has 30 s in all, whatever its length.
constexpr TransferLimits kCheckLimits{std::chrono::seconds(30), std::chrono::seconds(30), 0,
                                      std::chrono::seconds(30)};

}  // namespace

// Why the signature's trusted comment does not allow installing `version`
// over the running one; empty when it does.
std::string Updater::signed_version_refusal(const std::string& signature, const std::string& version) const {
    // Returns the first failure as text: an invalid key, a comment signature that does not verify,
    // or a version the comment does not allow.
    const auto key = parse_public_key(config_.pubkey);
    if (!key) return "the configured public key is invalid: " + key.error();
    const auto comment = verify_trusted_comment(*key, signature);
    if (!comment) return comment.error();
    const auto allowed = check_signed_version(*comment, version, config_.current_version);
    return allowed ? std::string() : allowed.error();
}

Updater::Updater(UpdaterConfig config, std::unique_ptr<HttpsClient> http)
    : config_(std::move(config)), http_(std::move(http)) {}

bacnet::Result<std::optional<AvailableUpdate>, std::string> Updater::check(const std::atomic<bool>* cancel) {
    // Configuration is checked before any request, so a bad key or running version fails the same
    // way whatever the network does.
    if (config_.endpoints.empty()) return bacnet::fail(std::string("no update endpoint is configured"));
    if (config_.pubkey.empty()) return bacnet::fail(std::string("no public key is configured"));
    if (auto key = parse_public_key(config_.pubkey); !key) {
        return bacnet::fail("the configured public key is invalid: " + key.error());
    }
    const auto running = parse_semver(config_.current_version);
    if (!running) return bacnet::fail("the running version is not a semantic version: " + config_.current_version);

    // Keeps only the most recent endpoint failure, which is what is returned when every endpoint
    // fails.
    std::string last_error;
    for (const auto& endpoint : config_.endpoints) {
        HttpsRequest request;
        request.url = endpoint_url(endpoint, kUpdateTarget, update_arch(), config_.current_version);
        request.accept = "application/json";
        request.max_body_bytes = kMaxManifestBytes;
        request.limits = kCheckLimits;
        auto response = http_->get(request, nullptr, cancel);
        if (!response) {
            last_error = response.error();
            continue;
        }
        const std::string_view body(reinterpret_cast<const char*>(response->body.data()), response->body.size());
        auto answer = parse_update_answer(response->status, body);
        if (!answer) {
            last_error = answer.error();
            continue;
        }
        // Both are cleared only once an endpoint gave a parsable answer, so an earlier offer never
        // survives a newer answer, even one that offers nothing or is refused.
        offered_.reset();
        verified_.reset();
        if (!answer->has_value()) return std::optional<AvailableUpdate>{};
        // Only a newer version is an update; the same or an older one is not.
        const auto offered = parse_semver((*answer)->version);
        // An unparsable offered version counts as no update, not as an error. For example, with
        // 1.1.0 running, an offer of 1.1.0 gives none and 1.2.0-rc.1 goes on.
        if (!offered || compare_semver(*offered, *running) <= 0) return std::optional<AvailableUpdate>{};
        // The answer's version is not signed; the signature's trusted comment
        // is, and its signature can be checked before anything is fetched, so
        // an old release offered as a new one is not even offered.
        if (auto refused = signed_version_refusal((*answer)->signature, (*answer)->version); !refused.empty()) {
            // A refusal ends the check instead of trying the next endpoint, and offered_ stays
            // empty, so download() then has nothing to fetch.
            return bacnet::fail("the update was refused: " + refused);
        }
        offered_ = std::move(**answer);
        AvailableUpdate update;
        update.version = offered_->version;
        update.current_version = config_.current_version;
        update.notes = offered_->notes;
        update.pub_date = offered_->pub_date;
        return std::optional<AvailableUpdate>(std::move(update));
    }
    return bacnet::fail(std::move(last_error));
}

bacnet::Result<void, std::string> Updater::download(DownloadProgress* progress, const std::atomic<bool>* cancel) {
    if (!offered_) return bacnet::fail(std::string("there is no update to download"));
    // Cleared first so that a failed or cancelled download leaves nothing for install().
    verified_.reset();
    auto key = parse_public_key(config_.pubkey);
    if (!key) return bacnet::fail("the configured public key is invalid: " + key.error());

    HttpsRequest request;
    request.url = offered_->url;
    request.accept = "application/octet-stream";
    request.max_body_bytes = kMaxDownloadBytes;
    request.limits = config_.download_limits;
    auto response = http_->get(request, progress, cancel);
    if (!response) return bacnet::fail(response.error());
    if (response->status != 200) {
        return bacnet::fail("the download server answered HTTP " + std::to_string(response->status));
    }
    if (response->body.empty()) return bacnet::fail(std::string("the download is empty"));
    // The bytes are verified in memory against the signature from the answer. The trusted comment
    // returned is now bound to these bytes, so its version is checked again against the offer and
    // the running version.
    auto verified = verify_minisign(*key, offered_->signature, response->body);
    if (!verified) return bacnet::fail("the update was refused: " + verified.error());
    if (auto allowed = check_signed_version(*verified, offered_->version, config_.current_version); !allowed) {
        return bacnet::fail("the update was refused: " + allowed.error());
    }
    verified_ = std::move(response->body);
    return {};
}

bacnet::Result<void, std::string> Updater::install() {
    if (!verified_) return bacnet::fail(std::string("there is no verified update to install"));
    if (config_.executable.empty()) return bacnet::fail(std::string("the installed executable is not known"));
    if (auto installed = install_executable(config_.executable, *verified_); !installed) {
        return bacnet::fail(installed.error());
    }
    // Cleared only after a successful install, so a failed install can be retried with the same
    // verified bytes.
    verified_.reset();
    note_installed_executable(config_.executable);
    return {};
}

}  // namespace app::updater
