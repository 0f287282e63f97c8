// What the page learns about a file it saved: the name really written and
// where, as the user reads it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/shell/download_report.h"

namespace {

using nlohmann::json;

TEST(DownloadReport, DisplayPathTable) {
    const struct {
        const char* path;
        const char* home;
        const char* shown;
    } cases[] = {
        {"/home/ann/Downloads/modbus-log-2026-03-01T09-15-42.csv", "/home/ann",
         "~/Downloads/modbus-log-2026-03-01T09-15-42.csv"},
        {"/home/ann/Downloads/x.csv", "/home/ann/", "~/Downloads/x.csv"},
        {"/home/ann/x.csv", "/home/ann", "~/x.csv"},
        {"/home/anna/x.csv", "/home/ann", "/home/anna/x.csv"},  // a sibling, not inside
        {"/home/ann", "/home/ann", "/home/ann"},
        {"/tmp/x.csv", "/home/ann", "/tmp/x.csv"},
        {"/x.csv", "/", "/x.csv"},
        {"/x.csv", "", "/x.csv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::shell::display_download_path(c.path, c.home), c.shown) << c.path << " in " << c.home;
    }
}

TEST(DownloadReport, SavedNamesTheFileReallyWritten) {
    const auto j = json::parse(
        app::shell::download_saved_payload("log.csv", "/home/ann/Downloads/log (1).csv", "/home/ann"));
    EXPECT_EQ(j, json({{"requested", "log.csv"},
                       {"file", "log (1).csv"},
                       {"path", "~/Downloads/log (1).csv"},
                       {"error", nullptr}}));
}

TEST(DownloadReport, FailedCarriesTheError) {
    const auto j = json::parse(app::shell::download_failed_payload("log.csv", "No space left on device"));
    EXPECT_EQ(j, json({{"requested", "log.csv"}, {"file", nullptr}, {"path", nullptr},
                       {"error", "No space left on device"}}));
}

TEST(DownloadReport, BadBytesInANameNeverStopTheReport) {
    const std::string name = "log\xff\xfe.csv";
    const auto j = json::parse(app::shell::download_saved_payload(name, "/home/ann/Downloads/" + name, "/home/ann"));
    EXPECT_EQ(j["file"], "log\xEF\xBF\xBD\xEF\xBF\xBD.csv");
    EXPECT_EQ(j["path"], "~/Downloads/log\xEF\xBF\xBD\xEF\xBF\xBD.csv");
}

// Where an export goes, in a scratch folder: the download folder when it can
// take the file (made when missing), else the home folder, else the reason.
// A regular file where a folder should be cannot take a file whoever runs
// the test, root included.
TEST(DownloadFolder, NamedMissingUnwritableTable) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("quarvel-download-folder-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home" / "Downloads");
    std::ofstream(root / "file") << "x";
    const std::string home = (root / "home").string();
    const std::string file = (root / "file").string();
    const struct {
        const char* what;
        std::string named;
        std::string home;
        std::string path;
        std::string error;
    } cases[] = {
        {"named and there", home + "/Downloads", home, home + "/Downloads", ""},
        {"named but missing: made", home + "/Fetched/Today", home, home + "/Fetched/Today", ""},
        {"named a file: the home folder", file, home, home, ""},
        {"named under a file: the home folder", file + "/Downloads", home, home, ""},
        {"not named: the home folder", "", home, home, ""},
        {"neither takes it", file, file, "",
         "Cannot save to " + file + ": Not a directory; nor to " + file + ": Not a directory"},
        {"no home and nothing named", "", "", "", "Cannot save: no download folder and no home folder"},
    };
    for (const auto& c : cases) {
        const auto chosen = app::shell::choose_download_folder(c.named.c_str(), c.home.c_str());
        EXPECT_EQ(chosen.path, c.path) << c.what;
        EXPECT_EQ(chosen.error, c.error) << c.what;
    }
    EXPECT_TRUE(fs::is_directory(home + "/Fetched/Today"));
    // The write check leaves nothing behind.
    EXPECT_TRUE(fs::is_empty(home + "/Downloads"));
    // Without a home folder, only the download folder's reason.
    const auto shown = app::shell::choose_download_folder((file + "/x").c_str(), nullptr);
    EXPECT_EQ(shown.error, "Cannot save to " + file + "/x: Not a directory");
    fs::remove_all(root);
}

}  // namespace
