#include "app/shell/download_report.h"

#include <nlohmann/json.hpp>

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

std::string download_failed_payload(std::string_view requested, std::string_view error) {
    json j = json::object();
    j["requested"] = std::string(requested);
    j["file"] = nullptr;
    j["path"] = nullptr;
    j["error"] = std::string(error);
    return app::json::dump_compact(j);
}

}  // namespace app::shell
