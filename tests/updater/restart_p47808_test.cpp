// Install and restart, end to end without a display: a stand-in for the
// application (update_flow), started from its installed copy in a temporary
// directory while it holds UDP port 47808, checks the HTTPS test server,
// downloads and installs a signed new version (restart_probe), and restarts
// into it. The new image must run as a new process, from the installed path,
// in a session of its own, with no descriptor, blocked or ignored signal
// inherited, and bind port 47808 once the old process, which exits with 0,
// lets it go. A refused update restarts the old image, again as a new process.
#include <gtest/gtest.h>

#include <signal.h>

#include <map>
#include <optional>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/updater/install.h"
#include "updater_fixture.h"

namespace {

using namespace updater_test;
using nlohmann::json;

std::map<std::string, std::string> read_report(const fs::path& path) {
    std::map<std::string, std::string> r;
    std::istringstream in(read_text(path));
    std::string line;
    while (std::getline(in, line)) {
        const auto sp = line.find(' ');
        r[line.substr(0, sp)] = sp == std::string::npos ? "" : line.substr(sp + 1);
    }
    return r;
}

// The report the restarted process writes (renamed into place whole), waited
// for at most `timeout`.
std::optional<std::map<std::string, std::string>> wait_for_report(const fs::path& path,
                                                                  std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return read_report(path);
}

// The process id the old process printed after starting the new one, or 0.
pid_t started_pid(const std::string& out) {
    const auto at = out.find("\nstarted ");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::atoi(out.c_str() + at + 9));
}

struct FlowRun {
    pid_t pid;
    std::string out;
    int status;
    pid_t restarted;  // the new process, 0 when none was started
};

class UpdaterRestart : public ::testing::Test {
protected:
    void SetUp() override {
        write_text(routes_, "{}");
        server_.emplace(cert_, routes_);
        fs::create_directory(dir_ / "app");
        write_file(exe_, read_file(QUARVEL_UPDATE_FLOW));
        fs::permissions(exe_, fs::perms(0755));
        write_file(dir_ / "probe", read_file(QUARVEL_RESTART_PROBE));
    }

    // The restarted process is not a child of the test: it is ended here
    // should it still run, once it is sure to be the one the test started.
    void TearDown() override {
        for (const pid_t pid : started_) {
            std::error_code ec;
            if (pid > 0 && fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == exe_) {
                ::kill(pid, SIGKILL);
            }
        }
    }

    void serve(const fs::path& file, const std::string& signature) {
        const json routes = {
            {"/update/linux/x86_64/1.1.0",
             {{"status", 200},
              {"json",
               {{"version", "2.0.0"}, {"notes", ""}, {"pub_date", ""}, {"url", server_->url("/files/new")},
                {"signature", signature}}}}},
            {"/files/new", {{"status", 200}, {"file", file.string()}}},
        };
        write_text(routes_, routes.dump());
    }

    FlowRun run_installed() {
        Child app({exe_.string(), (dir_ / "report").string(), server_->host(), key_.pubkey_setting,
                   cert_.cert.string()},
                  (dir_ / "stderr").string());
        auto [out, status] = app.finish(std::chrono::seconds(90));
        const pid_t restarted = started_pid(out);
        started_.push_back(restarted);
        return {app.pid(), out, status, restarted};
    }

    TempDir dir_;
    fs::path routes_ = dir_ / "routes.json";
    fs::path exe_ = dir_ / "app" / "bacnet-quarvel";
    Certificate cert_ = make_certificate(dir_.path(), "server");
    KeyPair key_ = make_key_pair(dir_.path(), "key");
    std::optional<TestServer> server_;
    std::vector<pid_t> started_;
};

TEST_F(UpdaterRestart, AVerifiedUpdateIsInstalledAndTheProcessRestartsIntoIt) {
    const Bytes probe = read_file(dir_ / "probe");
    serve(dir_ / "probe", sign(key_, dir_ / "probe", "version:2.0.0"));
    const FlowRun r = run_installed();
    ASSERT_EQ(r.status, 0) << r.out << read_text(dir_ / "stderr");
    EXPECT_NE(r.out.find("holding 47808"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"(check ok {"current_version":"1.1.0","notes":"","pub_date":"","version":"2.0.0"})"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(R"(event main dl {"data":{"contentLength":)" + std::to_string(probe.size()) +
                         R"(},"event":"Started"})"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(R"(event main dl {"event":"Finished"})"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("download_and_install ok null"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("restarting " + exe_.string()), std::string::npos) << r.out;

    EXPECT_EQ(read_file(exe_), probe);
    const auto report = wait_for_report(dir_ / "report", std::chrono::seconds(20));
    ASSERT_TRUE(report) << "the restarted process wrote no report\n" << r.out;
    const auto field = [&](const std::string& name) {
        const auto f = report->find(name);
        return f == report->end() ? std::string("(missing)") : f->second;
    };
    // A new process, the one the old one started, not the old one's image.
    EXPECT_NE(field("pid"), std::to_string(r.pid));
    EXPECT_EQ(field("pid"), std::to_string(r.restarted));
    EXPECT_EQ(field("session"), "own");
    EXPECT_EQ(field("exe"), exe_.string());
    EXPECT_EQ(field("inherited"), "none");
    EXPECT_EQ(field("blocked"), "0000000000000000");
    EXPECT_EQ(field("ignored"), "0000000000000000");
    EXPECT_EQ(field("port47808"), "free");
    EXPECT_EQ(field("restarted"), "yes");
}

TEST_F(UpdaterRestart, ARefusedUpdateIsNeverInstalledOrRun) {
    const Bytes old = read_file(exe_);
    Bytes flipped = read_file(dir_ / "probe");
    const std::string sig = sign(key_, dir_ / "probe", "version:2.0.0");
    flipped[100] ^= 0x01;
    write_file(dir_ / "flipped", flipped);
    serve(dir_ / "flipped", sig);
    const FlowRun r = run_installed();
    EXPECT_NE(r.out.find("download_and_install error Updater: the update was refused: the signature does not verify "
                         "for the downloaded file"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("restarting /proc/self/exe"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(exe_), old);
    const auto report = wait_for_report(dir_ / "report", std::chrono::seconds(20));
    ASSERT_TRUE(report) << "the restarted process wrote no report\n" << r.out;
    ASSERT_TRUE(report->contains("old"));
    EXPECT_EQ(report->at("old"), "image pid " + std::to_string(r.restarted));
    EXPECT_NE(r.restarted, r.pid);
}

// A restart that cannot start its image reports the system's reason, which
// the application prints after "Failed to restart: ".
TEST(UpdaterRestartFailure, AnImageThatCannotStartGivesTheSystemsReason) {
    TempDir dir;
    write_text(dir / "not-a-program", "neither a script nor an executable\n");
    fs::permissions(dir / "not-a-program", fs::perms(0644));
    const struct {
        std::string image;
        std::string reason;
    } cases[] = {
        {(dir / "missing").string(), "No such file or directory"},
        {(dir / "not-a-program").string(), "Permission denied"},
    };
    for (const auto& c : cases) {
        std::string name = c.image;
        char* argv[] = {name.data(), nullptr};
        const auto started = app::updater::spawn_restart(c.image, argv);
        ASSERT_FALSE(started) << c.image;
        EXPECT_EQ(started.error(), c.reason) << c.image;
    }
}

}  // namespace
