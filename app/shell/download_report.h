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

// The folder an export is written to: `named` (the user's download folder,
// when the desktop names one), made with its parents when it is missing;
// `home` when `named` cannot be made or written; else no folder, and `error`
// says why neither could take the file ("Cannot save to ~/Downloads: ...;
// nor to ~: ..."). A folder counts as writable when a file can be made in it.
struct DownloadFolder {
    std::string path;
    std::string error;
};
DownloadFolder choose_download_folder(const char* named, const char* home);

}  // namespace app::shell
