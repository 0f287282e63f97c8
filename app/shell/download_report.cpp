#include "app/shell/download_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/backend/json/json_dump.h"
namespace app::shell {

namespace {

using nlohmann::json;

// File names come from the page and the file system: never let a bad byte
// sequence stop the report.

std::string_view last_part(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string display_download_path(std::string_view path, std::string_view home) {
    while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
    if (home.empty() || home == "/") return std::string(path);
    if (path.size() > home.size() && path.substr(0, home.size()) == home && path[home.size()] == '/') {
        return "~" + std::string(path.substr(home.size()));
    }
    return std::string(path);
}

std::string download_saved_payload(std::string_view requested, std::string_view final_path, std::string_view home) {
    json j = json::object();
    j["requested"] = std::string(requested);
    j["file"] = std::string(last_part(final_path));
    j["path"] = display_download_path(final_path, home);
    j["error"] = nullptr;
    return app::json::dump_compact(j);
}

namespace {

// Why a file cannot be made in `folder` (made first when missing), or
// nothing when it can: a file is made there and removed at once, so the
// answer is the file system's own, whoever runs the program.
std::string unwritable_because(const std::string& folder) {
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) std::filesystem::create_directories(folder, ec);
    if (ec) return ec.message();
    if (!std::filesystem::is_directory(folder, ec)) return "Not a directory";
    const std::string probe = folder + "/.quarvel-write-check-XXXXXX";
    std::string name = probe;
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::system_category().message(errno);
    ::close(fd);
    ::unlink(name.c_str());
    return {};
}

}  // namespace

DownloadFolder choose_download_folder(const char* named, const char* home) {
    const std::string home_dir = home ? home : "";
    std::string why;
    if (named && *named) {
        const std::string reason = unwritable_because(named);
        if (reason.empty()) return {named, {}};
        why = "Cannot save to " + display_download_path(named, home_dir) + ": " + reason;
    }
    if (!home_dir.empty()) {
        const std::string reason = unwritable_because(home_dir);
        if (reason.empty()) return {home_dir, {}};
        why += (why.empty() ? "Cannot save to " : "; nor to ") + display_download_path(home_dir, home_dir) + ": " + reason;
    }
    if (why.empty()) why = "Cannot save: no download folder and no home folder";
    return {{}, why};
}

std::string download_failed_payload(std::string_view requested, std::string_view error) {
    json j = json::object();
    j["requested"] = std::string(requested);
    j["file"] = nullptr;
    j["path"] = nullptr;
    j["error"] = std::string(error);
    return app::json::dump_compact(j);
}

}  // namespace app::shell
