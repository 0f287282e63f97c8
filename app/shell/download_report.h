// What the shell tells a page about a file the page saved: the page asked for
// one name, the shell may have written another (the download folder already
// held that name), and the page's status line must name the file really
// written. Sent to the page that started the download as the event
// "download-finished".
#pragma once

#include <string>
#include <string_view>

namespace app::shell {

inline constexpr const char* kDownloadFinishedEvent = "download-finished";

// `path` for a reader: "~/..." when it lies inside `home`, else unchanged.
std::string display_download_path(std::string_view path, std::string_view home);

// {"requested":NAME,"file":FINAL NAME,"path":SHOWN PATH,"error":null}
std::string download_saved_payload(std::string_view requested, std::string_view final_path, std::string_view home);

// {"requested":NAME,"file":null,"path":null,"error":TEXT}
std::string download_failed_payload(std::string_view requested, std::string_view error);

}  // namespace app::shell
