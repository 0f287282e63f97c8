#include "app/shell/navigation.h"

#include <cctype>

namespace app::shell {

namespace {

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool is_app_uri(std::string_view uri) {
    const auto colon = uri.find(':');
    if (colon == std::string_view::npos || !iequals(uri.substr(0, colon), kAppScheme)) return false;
    const auto rest = uri.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return false;
    const auto authority_end = rest.find_first_of("/?#", 2);
    const auto authority = rest.substr(2, authority_end == std::string_view::npos ? rest.npos : authority_end - 2);
    // No user info and no port: the authority is the host alone.
    return iequals(authority, kAppHost);
}

std::string app_page_uri(std::string_view page) {
    if (is_app_uri(page)) return std::string(page);
    while (!page.empty() && page.front() == '/') page.remove_prefix(1);
    return std::string(kAppScheme) + "://" + std::string(kAppHost) + "/" + std::string(page);
}

bool is_export(std::string_view uri) {
    constexpr std::string_view blob = "blob:";
    // A data: URL is never a download: any page or frame could make one up,
    // and its text would become a file named after its own content.
    return uri.size() > blob.size() && iequals(uri.substr(0, blob.size()), blob) && is_app_uri(uri.substr(blob.size()));
}

NavigationVerdict classify_navigation(std::string_view uri, bool followed_link) {
    if (is_app_uri(uri)) return NavigationVerdict::Allow;
    // The page's exports are links with a download attribute; a blob: that
    // a script makes the address of the page is none.
    if (followed_link && is_export(uri)) return NavigationVerdict::Export;
    return NavigationVerdict::Refuse;
}

bool may_show_answer(std::string_view uri) { return is_app_uri(uri); }

std::string page_request_rules() {
    const std::string app = std::string(kAppScheme) + "://" + std::string(kAppHost) + "/";
    const auto allow = [](const std::string& prefix) {
        return R"({"trigger":{"url-filter":"^)" + prefix + R"("},"action":{"type":"ignore-previous-rules"}})";
    };
    return R"([{"trigger":{"url-filter":".*"},"action":{"type":"block"}},)" + allow(app) + "," +
           allow("blob:" + app) + "," + allow("data:") + "]";
}

std::string safe_download_name(std::string_view suggested) {
    const auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
    std::string name;
    for (char c : suggested) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name += c;
    }
    while (!name.empty() && (name.front() == ' ' || name.front() == '.')) name.erase(name.begin());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name.empty() ? "download" : name;
}

}  // namespace app::shell
