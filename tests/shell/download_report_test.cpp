// What the page learns about a file it saved: the name really written and
// where, as the user reads it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

}  // namespace
