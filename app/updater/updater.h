// The self-updater's logic, without GTK: ask the update endpoint whether a
// newer version exists, download it with progress, verify its minisign
// signature against the configured key, and install it over the installed
// executable. Nothing that failed verification is ever written to disk.
//
// One operation at a time: the caller serialises the calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/updater/http.h"
#include "app/updater/manifest.h"
#include "bacnet/util/result.h"

namespace app::updater {

// The largest download that is accepted, and so the most memory a download
// holds (it is verified in memory before anything is written): the
// executable is about 2 MiB stripped and some 55 MiB with its debugging
// information.
inline constexpr std::size_t kMaxDownloadBytes = std::size_t{64} << 20;

struct UpdaterConfig {
    std::vector<std::string> endpoints;  // URLs with the path template; none: no update server
    std::string pubkey;                  // the configured minisign public key; empty: none
    std::string current_version;         // the running version, e.g. "1.1.0"
    std::string executable;              // the installed executable that an update replaces
    TransferLimits download_limits;      // of the update's download (tests make them short)
};

// What a check offers.
struct AvailableUpdate {
    std::string version;
    std::string current_version;
    std::string notes;
    std::string pub_date;
};

class Updater {
public:
    Updater(UpdaterConfig config, std::unique_ptr<HttpsClient> http);

    // Asks each endpoint in turn until one answers. None when there is
    // nothing newer than the running version (204, or a version that is not
    // greater). A newer version whose signature's trusted comment does not
    // name it is refused with an error. A found update is kept for download().
    bacnet::Result<std::optional<AvailableUpdate>, std::string> check(const std::atomic<bool>* cancel = nullptr);

    // Downloads the update of the last check and verifies it, the version
    // its trusted comment names included; the verified bytes are kept for
    // install(). `progress` hears of the body as it
    // arrives; its finish is the return.
    bacnet::Result<void, std::string> download(DownloadProgress* progress, const std::atomic<bool>* cancel = nullptr);

    // Installs the verified download over the executable and makes it the
    // image the next restart starts.
    bacnet::Result<void, std::string> install();

    const UpdaterConfig& config() const { return config_; }

private:
    std::string signed_version_refusal(const std::string& signature, const std::string& version) const;

    UpdaterConfig config_;
    std::unique_ptr<HttpsClient> http_;
    std::optional<UpdateManifest> offered_;
    std::optional<std::vector<std::uint8_t>> verified_;
};

}  // namespace app::updater
