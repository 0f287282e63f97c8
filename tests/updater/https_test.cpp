// The updater plugin against the HTTPS test server on 127.0.0.1, whose
// self-signed certificate only this test trusts, with a throwaway key pair.
// Updates are installed into a copy of the application's executable in a
// temporary directory, never into the build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/config/app_context.h"
#include "app/updater/install.h"
#include "app/shell/updater_plugin.h"
#include "updater_fixture.h"

namespace {

using namespace updater_test;
using app::shell::CommandOutcome;
using app::shell::Plugin;
using app::shell::PluginReply;
using app::shell::ShellCall;
using nlohmann::json;

// One emit_to call: the window label, the event name and the parsed payload.
struct Event {
    std::string label, name;
    json payload;
};

// Stands in for the application: exit and restart requests are ignored, and every emitted event is
// kept. The mutex covers emit_to calls that run while the test thread reads the list.
struct RecordingControl : app::shell::AppControl {
    std::mutex mutex;
    std::vector<Event> events;
    void request_exit(int) override {}
    void request_restart() override {}
    void emit_to(const std::string& label, const std::string& event, const std::string& payload) override {
        std::lock_guard lk(mutex);
        // json::parse throws on a payload that is not JSON, so such a payload ends the test with
        // an exception.
        events.push_back({label, event, json::parse(payload)});
    }
    std::vector<Event> taken() {
        std::lock_guard lk(mutex);
        // Moving the vector out leaves `events` empty. Each call therefore returns only what
        // arrived since the previous call, which the tests use to drop earlier reports.
        return std::move(events);
    }
};

// Runs one async command and waits up to 60 s for its callback. A command that never answers
// becomes an error outcome with the text "timeout".
CommandOutcome call(const Plugin& p, const std::string& cmd, const std::string& args = "{}") {
    // Shared because the callback keeps the promise too. A late set_value then still has a promise
    // to write to after this function has returned.
    auto done = std::make_shared<std::promise<CommandOutcome>>();
    auto answer = done->get_future();
    // The window label "main" is what expect_progress requires of every progress event.
    p.async_commands.at(cmd)(ShellCall{cmd, args, "main"},
                             [done](CommandOutcome out) { done->set_value(std::move(out)); });
    if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return CommandOutcome::error("timeout");
    return answer.get();
}

// Answers the check of version 1.1.0 on linux x86_64. plugin() sets that version, and
// SetUpTestSuite requires the architecture.
constexpr const char* kCheckPath = "/update/linux/x86_64/1.1.0";

class UpdaterHttps : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_STREQ(app::updater::update_arch(), "x86_64") << "the routes below are written for x86_64";
        // Built once for the whole suite: certificates, key pairs, signed files and both servers.
        s_ = new Suite;
        // An empty image means the executable could not be read.
        ASSERT_FALSE(s_->app.empty()) << "cannot read " << QUARVEL_APP_BINARY;
    }
    static void TearDownTestSuite() { delete s_; }

    struct Suite {
        // Declared first, so it exists before the members below write into it and is destroyed
        // after them.
        TempDir dir;
        Certificate trusted = make_certificate(dir.path(), "trusted");
        Certificate untrusted = make_certificate(dir.path(), "untrusted");
        KeyPair key = make_key_pair(dir.path(), "key");
        KeyPair other = make_key_pair(dir.path(), "other");
        // Both servers read this one routes file, and serve() rewrites it.
        fs::path routes = dir / "routes.json";
        Bytes app = read_file(QUARVEL_APP_BINARY);
        Bytes update;
        Bytes flipped;
        Bytes trickle;
        Bytes old_release;
        std::string sig, legacy_sig, other_sig, wrong_id_sig, minisign_comment_sig, old_release_sig;
        // Optional, so they start only at the end of the constructor, once the routes file exists.
        std::optional<TestServer> server, stranger;

        Suite() {
            // The new version: the application's bytes and a trailer, so
            // that they differ from the installed ones.
            update = app;
            // The trailer makes the update differ from the installed image by a few octets only.
            const std::string trailer = "\nquarvel-test-update 2.0.0\n";
            update.insert(update.end(), trailer.begin(), trailer.end());
            write_file(dir / "bacnet-quarvel-2.0.0", update);
            flipped = update;
            // Flips one bit a third of the way in. `sig` covers the unflipped file, so
            // verification of this download must fail.
            flipped[flipped.size() / 3] ^= 0x04;
            write_file(dir / "flipped", flipped);
            // 64 KiB for the transfer limits: sent in 16 chunks 100 ms apart.
            trickle = Bytes(64 * 1024);
            // A fixed pattern, so the received body can be compared octet by octet with `trickle`.
            for (std::size_t i = 0; i < trickle.size(); ++i) trickle[i] = static_cast<std::uint8_t>(i * 7);
            write_file(dir / "trickle", trickle);
            // The signed comment "version:2.0.0" is what the plugin compares with the version a
            // manifest offers.
            sig = sign(key, dir / "bacnet-quarvel-2.0.0", "version:2.0.0");
            // The extra `true` asks sign() for the legacy form that the two-step test accepts.
            legacy_sig = sign(key, dir / "bacnet-quarvel-2.0.0", "version:2.0.0", true);
            other_sig = sign(other, dir / "bacnet-quarvel-2.0.0", "version:2.0.0");
            // A comment with timestamp, file and hashed fields but no version, which the refusal
            // table expects to be rejected.
            minisign_comment_sig =
                sign(key, dir / "bacnet-quarvel-2.0.0", "timestamp:1750000000\tfile:bacnet-quarvel-2.0.0\thashed");
            // An old release, signed with the real key as what it is.
            old_release = app;
            const std::string old_trailer = "\nquarvel-test-update 1.0.0\n";
            old_release.insert(old_release.end(), old_trailer.begin(), old_trailer.end());
            write_file(dir / "bacnet-quarvel-1.0.0", old_release);
            // Signed as 1.0.0, so offering it under another version must be refused.
            old_release_sig = sign(key, dir / "bacnet-quarvel-1.0.0", "version:1.0.0");
            // One octet more than a download may have, sent with and without its length.
            write_file(dir / "too-long", Bytes(app::updater::kMaxDownloadBytes + 1, 0x5A));
            // Our signature with one octet of its key id changed.
            std::istringstream in(sig);
            std::string l1, l2, rest, line;
            std::getline(in, l1);
            std::getline(in, l2);
            while (std::getline(in, line)) rest += line + "\n";
            // In the minisign layout the first two octets name the algorithm, so index 2 is the
            // first octet of the key id. Inverting it leaves the signature octets themselves
            // untouched.
            Bytes raw = unbase64(l2);
            raw[2] ^= 0xFF;
            wrong_id_sig = l1 + "\n" + base64(raw) + "\n" + rest;
            // Both servers need a valid routes file from the start. Each test then writes its own.
            write_text(routes, "{}");
            // Only `trusted`'s certificate is given to the HTTPS client, so every request to
            // `stranger` must fail its certificate check.
            server.emplace(trusted, routes);
            stranger.emplace(untrusted, routes);
        }
    };
    // Created in SetUpTestSuite and deleted in TearDownTestSuite. Tests reach the shared files and
    // servers only through it.
    static Suite* s_;

    // The check's answer and the download routes; `answer` is the route of
    // the check path.
    void serve(const json& answer) {
        // Each key is a path, and each value says how the server answers it. "length": false omits
        // the announced length, while "chunk" and "delay_ms" pace the body. Every test gets the
        // same download routes; only the check answer changes.
        const json routes = {
            {kCheckPath, answer},
            {"/files/bacnet-quarvel-2.0.0", {{"status", 200}, {"file", (s_->dir / "bacnet-quarvel-2.0.0").string()}}},
            {"/files/no-length",
             {{"status", 200}, {"file", (s_->dir / "bacnet-quarvel-2.0.0").string()}, {"length", false}}},
            {"/files/slow",
             {{"status", 200}, {"file", (s_->dir / "bacnet-quarvel-2.0.0").string()}, {"chunk", 16384},
              {"delay_ms", 50}}},
            {"/files/flipped", {{"status", 200}, {"file", (s_->dir / "flipped").string()}}},
            {"/files/bacnet-quarvel-1.0.0", {{"status", 200}, {"file", (s_->dir / "bacnet-quarvel-1.0.0").string()}}},
            {"/files/too-long", {{"status", 200}, {"file", (s_->dir / "too-long").string()}, {"chunk", 1 << 20}}},
            {"/files/too-long-no-length",
             {{"status", 200}, {"file", (s_->dir / "too-long").string()}, {"chunk", 1 << 20}, {"length", false}}},
            {"/files/trickle",
             {{"status", 200}, {"file", (s_->dir / "trickle").string()}, {"chunk", 4096}, {"delay_ms", 100}}},
            {"/files/trickle-no-length",
             {{"status", 200},
              {"file", (s_->dir / "trickle").string()},
              {"chunk", 4096},
              {"delay_ms", 100},
              {"length", false}}},
            // One chunk, then nothing for ten minutes.
            {"/files/stalled",
             {{"status", 200}, {"file", (s_->dir / "trickle").string()}, {"chunk", 4096}, {"delay_ms", 600000}}},
            {"/files/moved", {{"status", 302}, {"location", file_url("bacnet-quarvel-2.0.0")}}},
            {"/files/moved-to-http", {{"status", 302}, {"location", "http://" + s_->server->host() + "/files/x"}}},
        };
        // The servers answer the next request from the rewritten file, so serve() must run before
        // the plugin makes its first call.
        write_text(s_->routes, routes.dump());
    }

    // A 200 answer whose JSON body is the update offer. The check passes version, notes and
    // pub_date back to the caller.
    static json manifest(const std::string& version, const std::string& url, const std::string& signature) {
        return {{"status", 200},
                {"json",
                 {{"version", version},
                  {"notes", "Faster discovery"},
                  {"pub_date", "2025-06-01T12:00:00Z"},
                  {"url", url},
                  {"signature", signature}}}};
    }
    // A download URL on the trusted server.
    static std::string file_url(const std::string& name) { return s_->server->url("/files/" + name); }

    // A copy of the application's executable in a directory of its own.
    fs::path installed_copy() {
        // Numbered by the fixture's counter: install-1, install-2 and so on for each copy a test
        // makes.
        const fs::path dir = s_->dir / ("install-" + std::to_string(++copies_));
        fs::create_directory(dir);
        const fs::path exe = dir / "bacnet-quarvel";
        write_file(exe, s_->app);
        // 0755 is set, so the install test can check that the replaced file keeps these bits.
        fs::permissions(exe, fs::perms(0755));
        return exe;
    }

    // The version 1.1.0 set here is the one kCheckPath is written for. The client trusts only the
    // suite's `trusted` certificate.
    Plugin plugin(const fs::path& exe, const std::string& host, const std::string& pubkey,
                  const app::updater::TransferLimits& limits = {}) {
        app::updater::UpdaterConfig config;
        config.endpoints = app::config::update_endpoints(host);
        config.pubkey = pubkey;
        config.current_version = "1.1.0";
        config.executable = exe.string();
        config.download_limits = limits;
        return app::shell::make_updater_plugin(
            config, app::updater::make_curl_https_client("BACnet Quarvel/1.1.0", s_->trusted.cert.string()), control_);
    }
    // The usual plugin: trusted host, the real key and default limits.
    Plugin plugin(const fs::path& exe) { return plugin(exe, s_->server->host(), s_->key.pubkey_setting); }

    // Lists the names in a directory, so tests can show that nothing is left beside the executable
    // after an install or a refusal.
    static std::vector<std::string> files_in(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }

    // The progress events of one download: Started with `length`, chunks
    // that add up to the file, then Finished; all to the calling window.
    void expect_progress(const std::string& event, std::uint64_t length) {
        // Taking the events also clears them for the next check.
        const auto events = control_.taken();
        // At least Started, one Progress and Finished.
        ASSERT_GE(events.size(), 3u);
        // `length` is 0 for downloads sent without a length, as the two-step cases show.
        EXPECT_EQ(events.front().payload, (json{{"event", "Started"}, {"data", {{"contentLength", length}}}}));
        EXPECT_EQ(events.back().payload, (json{{"event", "Finished"}}));
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].label, "main");
            EXPECT_EQ(events[i].name, event);
            // The first and last events were checked above. Only the ones between must be
            // Progress.
            if (i == 0 || i + 1 == events.size()) continue;
            ASSERT_EQ(events[i].payload["event"], "Progress") << i;
            const auto n = events[i].payload["data"]["chunkLength"].get<std::uint64_t>();
            EXPECT_GT(n, 0u);
            sum += n;
        }
        // The chunk sizes must add up to the whole update, including after a redirect or without a
        // length.
        EXPECT_EQ(sum, s_->update.size());
    }

    // Handed to every plugin the test builds, and fresh for each test.
    RecordingControl control_;
    int copies_ = 0;
};

UpdaterHttps::Suite* UpdaterHttps::s_ = nullptr;

TEST_F(UpdaterHttps, NoContentIsNoUpdate) {
    // 204 means no update. The check answers "null" and there is nothing to download.
    serve({{"status", 204}});
    const auto exe = installed_copy();
    const auto p = plugin(exe);
    const auto checked = call(p, "check");
    ASSERT_TRUE(checked.ok) << checked.text;
    EXPECT_EQ(checked.text, "null");
    const auto download = call(p, "download_and_install", R"({"event":"dl"})");
    EXPECT_FALSE(download.ok);
    EXPECT_EQ(download.text, "Updater: there is no update to download");
    // No download ran, so no progress events were sent.
    EXPECT_TRUE(control_.taken().empty());
    EXPECT_EQ(read_file(exe), s_->app);
}

TEST_F(UpdaterHttps, ANewerSignedVersionIsOfferedDownloadedVerifiedAndInstalled) {
    // The full path: check, download with progress events, verify against `key`, then replace the
    // executable.
    serve(manifest("2.0.0", file_url("bacnet-quarvel-2.0.0"), s_->sig));
    const auto exe = installed_copy();
    const auto p = plugin(exe);
    const auto checked = call(p, "check");
    ASSERT_TRUE(checked.ok) << checked.text;
    EXPECT_EQ(json::parse(checked.text), (json{{"version", "2.0.0"},
                                               {"current_version", "1.1.0"},
                                               {"notes", "Faster discovery"},
                                               {"pub_date", "2025-06-01T12:00:00Z"}}));
    // Without an `event` argument the reports go out as "updater-download-progress".
    const auto done = call(p, "download_and_install");
    ASSERT_TRUE(done.ok) << done.text;
    EXPECT_EQ(done.text, "null");
    expect_progress("updater-download-progress", s_->update.size());
    EXPECT_EQ(read_file(exe), s_->update);
    // Masked with perms::all, so only the permission bits are compared.
    EXPECT_EQ(fs::status(exe).permissions() & fs::perms::all, fs::perms(0755));
    // The replacement leaves no temporary or backup file in the directory.
    EXPECT_EQ(files_in(exe.parent_path()), std::vector<std::string>{"bacnet-quarvel"});
    // The next restart starts the installed file, not the replaced image.
    EXPECT_EQ(app::updater::restart_image(), exe.string());
}

TEST_F(UpdaterHttps, DownloadAndInstallAsTwoStepsWithTheOtherSignatureForms) {
    struct Case {
        const char* what;
        std::string file;
        std::string signature;
        // The contentLength expected in the Started event: 0 when the server announces no length.
        std::uint64_t announced;
    };
    const Case cases[] = {
        {"legacy Ed signature, no announced length", "no-length", s_->legacy_sig, 0},
        {"signature base64-encoded as a whole", "bacnet-quarvel-2.0.0",
         base64(Bytes(s_->sig.begin(), s_->sig.end())), s_->update.size()},
        {"a download behind a redirect", "moved", s_->sig, s_->update.size()},
    };
    for (const auto& c : cases) {
        serve(manifest("2.0.0", file_url(c.file), c.signature));
        const auto exe = installed_copy();
        const auto p = plugin(exe);
        ASSERT_TRUE(call(p, "check").ok) << c.what;
        // Before a download there is nothing verified to install.
        const auto install_first = call(p, "install");
        EXPECT_EQ(install_first.text, "Updater: there is no verified update to install") << c.what;
        const auto got = call(p, "download", R"({"event":"dl"})");
        ASSERT_TRUE(got.ok) << c.what << ": " << got.text;
        expect_progress("dl", c.announced);
        EXPECT_EQ(read_file(exe), s_->app) << c.what << ": a download alone installs nothing";
        const auto installed = call(p, "install");
        ASSERT_TRUE(installed.ok) << c.what << ": " << installed.text;
        EXPECT_EQ(read_file(exe), s_->update) << c.what;
    }
}

TEST_F(UpdaterHttps, RefusalTable) {
    // Each case ends in a refused download and an untouched executable. Key-id and signed-version
    // mismatches are refused at check time already, while a body that fails verification or a
    // transfer error is refused only at download.
    const std::string prefix = "Updater: ";
    struct Case {
        const char* what;
        json answer;          // of the check path
        std::string checked;  // "update", "null", or the start of the check's error
        std::string refused;  // the start of download_and_install's error
        // The trusted server unless a case names another host. The last case points the check
        // itself at `stranger`.
        std::string host = s_->server->host();
    };
    const std::string refused = "Updater: the update was refused: ";
    // Versions equal to or older than 1.1.0, including a pre-release of 1.1.0, are no update.
    // 67108864 is the bound that the too-long file, kMaxDownloadBytes plus one octet, exceeds.
    // Error texts that end in a library message are compared by prefix only.
    const Case cases[] = {
        {"one flipped octet in the download", manifest("2.0.0", file_url("flipped"), s_->sig), "update",
         refused + "the signature does not verify for the downloaded file"},
        {"a wrong key id", manifest("2.0.0", file_url("bacnet-quarvel-2.0.0"), s_->wrong_id_sig),
         refused + "the signature was made with another key (the key ids differ)",
         "Updater: there is no update to download"},
        {"an older version, signed with the key", manifest("1.0.0", file_url("bacnet-quarvel-2.0.0"), s_->sig), "null",
         "Updater: there is no update to download"},
        {"the running version", manifest("1.1.0", file_url("bacnet-quarvel-2.0.0"), s_->sig), "null",
         "Updater: there is no update to download"},
        {"a pre-release of the running version", manifest("1.1.0-rc.1", file_url("bacnet-quarvel-2.0.0"), s_->sig),
         "null", "Updater: there is no update to download"},
        {"an old release signed as 1.0.0 offered as 9.9.9",
         manifest("9.9.9", file_url("bacnet-quarvel-1.0.0"), s_->old_release_sig),
         refused + "the signed comment names version 1.0.0, not the offered 9.9.9",
         "Updater: there is no update to download"},
        {"an old release signed as 1.0.0 offered as what it is",
         manifest("1.0.0", file_url("bacnet-quarvel-1.0.0"), s_->old_release_sig), "null",
         "Updater: there is no update to download"},
        {"a release signed as 2.0.0 offered as 2.0.1", manifest("2.0.1", file_url("bacnet-quarvel-2.0.0"), s_->sig),
         refused + "the signed comment names version 2.0.0, not the offered 2.0.1",
         "Updater: there is no update to download"},
        {"a signature whose comment names no version",
         manifest("2.0.0", file_url("bacnet-quarvel-2.0.0"), s_->minisign_comment_sig),
         refused + "the signed comment names no version", "Updater: there is no update to download"},
        {"a version signed with another key", manifest("2.0.0", file_url("bacnet-quarvel-2.0.0"), s_->other_sig),
         refused + "the signature was made with another key (the key ids differ)",
         "Updater: there is no update to download"},
        {"a download longer than the bound, with its length", manifest("2.0.0", file_url("too-long"), s_->sig),
         "update", "Updater: the answer from " + file_url("too-long") + " is longer than 67108864 octets"},
        {"a download longer than the bound, without a length",
         manifest("2.0.0", file_url("too-long-no-length"), s_->sig), "update",
         "Updater: the answer from " + file_url("too-long-no-length") + " is longer than 67108864 octets"},
        {"a download from a server whose certificate is not trusted",
         manifest("2.0.0", s_->stranger->url("/files/bacnet-quarvel-2.0.0"), s_->sig), "update",
         "Updater: HTTPS request to " + s_->stranger->url("/files/bacnet-quarvel-2.0.0") + " failed: "},
        {"a download that is not there", manifest("2.0.0", file_url("missing"), s_->sig), "update",
         "Updater: the download server answered HTTP 404"},
        {"a redirect to plain HTTP", manifest("2.0.0", file_url("moved-to-http"), s_->sig), "update",
         "Updater: HTTPS request to " + file_url("moved-to-http") + " failed: "},
        {"a download over plain HTTP", manifest("2.0.0", "http://" + s_->server->host() + "/files/x", s_->sig),
         "Updater: invalid update answer: `url` is not an https:// URL", "Updater: there is no update to download"},
        {"a server error", {{"status", 500}, {"json", json::object()}}, "Updater: the update server answered HTTP 500",
         "Updater: there is no update to download"},
        {"an update server whose certificate is not trusted",
         manifest("2.0.0", file_url("bacnet-quarvel-2.0.0"), s_->sig),
         "Updater: HTTPS request to " + s_->stranger->url(kCheckPath) + " failed: ",
         "Updater: there is no update to download", s_->stranger->host()},
    };
    for (const auto& c : cases) {
        serve(c.answer);
        const auto exe = installed_copy();
        const auto p = plugin(exe, c.host, s_->key.pubkey_setting);
        const auto checked = call(p, "check");
        // "update" means the check offered the manifest's version.
        if (c.checked == "update") {
            EXPECT_TRUE(checked.ok && json::parse(checked.text)["version"] == c.answer["json"]["version"])
                << c.what << ": " << checked.text;
        } else if (c.checked == "null") {
            EXPECT_TRUE(checked.ok && checked.text == "null") << c.what << ": " << checked.text;
        } else {
            EXPECT_FALSE(checked.ok) << c.what;
            // Compares only the start, since transport errors end with the HTTPS library's own
            // text.
            EXPECT_EQ(checked.text.substr(0, c.checked.size()), c.checked) << c.what << ": " << checked.text;
        }
        // Every case must refuse the download, whether the check already failed or not.
        const auto done = call(p, "download_and_install", R"({"event":"dl"})");
        EXPECT_FALSE(done.ok) << c.what;
        EXPECT_EQ(done.text.substr(0, c.refused.size()), c.refused) << c.what << ": " << done.text;
        // Drops any progress events, so the next case starts with none.
        control_.taken();
        EXPECT_EQ(read_file(exe), s_->app) << c.what << ": the executable must be left as it was";
        EXPECT_EQ(files_in(exe.parent_path()), std::vector<std::string>{"bacnet-quarvel"}) << c.what;
    }
}

// The error text must pass on the certificate-check message from the HTTPS library.
TEST_F(UpdaterHttps, TheCertificateErrorNamesTheCause) {
    serve({{"status", 204}});
    const auto p = plugin(installed_copy(), s_->stranger->host(), s_->key.pubkey_setting);
    const auto checked = call(p, "check");
    EXPECT_FALSE(checked.ok);
    EXPECT_NE(checked.text.find("SSL certificate problem: self-signed certificate"), std::string::npos)
        << checked.text;
}

// The URL comes from the update server: a failure quotes its prefix only. This
// one fails before any connection (a bracket that never closes).
TEST(UpdaterHttpsClient, AFailureNamesAPrefixOfAHugeUrl) {
    // 900000 characters after an opening bracket that never closes.
    const std::string url = "https://[" + std::string(900'000, 'a');
    const auto client = app::updater::make_curl_https_client("BACnet Quarvel/1.1.0");
    const auto got = client->get({url, "application/json", 1024, {}}, nullptr, nullptr);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().rfind("HTTPS request to https://[" + std::string(55, 'a') + "\u2026 failed: ", 0), 0u)
        << got.error().substr(0, 200);
    // The whole message stays under 400 octets, however long the URL is.
    EXPECT_LT(got.error().size(), 400u);
}

TEST_F(UpdaterHttps, WithoutHostOrKeyEveryCommandFailsQuietly) {
    const auto exe = installed_copy();
    // No host, no key, and a key that is not base64. Each must fail with its own text.
    const std::pair<std::string, std::string> settings[] = {
        {"", s_->key.pubkey_setting},
        {s_->server->host(), ""},
        {s_->server->host(), "not a key"},
    };
    const char* errors[] = {"Updater: no update endpoint is configured", "Updater: no public key is configured",
                            "Updater: the configured public key is invalid: the public key is not base64"};
    for (std::size_t i = 0; i < std::size(settings); ++i) {
        serve(manifest("2.0.0", file_url("bacnet-quarvel-2.0.0"), s_->sig));
        const auto p = plugin(exe, settings[i].first, settings[i].second);
        const auto checked = call(p, "check");
        EXPECT_FALSE(checked.ok);
        EXPECT_EQ(checked.text, errors[i]);
        // The download fails too, and the executable stays unchanged, as checked after the loop.
        EXPECT_FALSE(call(p, "download_and_install").ok);
    }
    EXPECT_EQ(read_file(exe), s_->app);
}

TEST_F(UpdaterHttps, AnEventNameMustBeAText) {
    serve(manifest("2.0.0", file_url("bacnet-quarvel-2.0.0"), s_->sig));
    const auto p = plugin(installed_copy());
    // Both a number and an empty string are rejected as event names.
    for (const char* args : {R"({"event":7})", R"({"event":""})"}) {
        const auto out = call(p, "download", args);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.text, "invalid args `event` for command `download`: expected an event name") << args;
    }
}

// Quitting the application drops the plugin: a running download ends at
// once, whether octets still flow or none have for a while.
TEST_F(UpdaterHttps, DroppingThePluginEndsARunningDownload) {
    // "slow" keeps sending 16 KiB every 50 ms, while "stalled" sends one chunk and then nothing
    // for ten minutes.
    for (const char* file : {"slow", "stalled"}) {
        serve(manifest("2.0.0", file_url(file), s_->sig));
        const auto exe = installed_copy();
        // Held in a unique_ptr, so it can be dropped while its download runs.
        auto p = std::make_unique<Plugin>(plugin(exe));
        ASSERT_TRUE(call(*p, "check").ok) << file;
        control_.taken();  // what an earlier case still reported
        auto done = std::make_shared<std::promise<CommandOutcome>>();
        auto answer = done->get_future();
        p->async_commands.at("download_and_install")(ShellCall{"download_and_install", "{}", "main"},
                                                     [done](CommandOutcome out) { done->set_value(std::move(out)); });
        // The download has begun once its first chunk was reported.
        for (int i = 0; i < 500; ++i) {
            // Polls every 20 ms, up to 500 times (10 s), for the first Progress event.
            const auto events = control_.taken();
            if (std::any_of(events.begin(), events.end(), [](const Event& e) { return e.payload["event"] == "Progress"; })) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const auto start = std::chrono::steady_clock::now();
        // Dropping the plugin must end the transfer within 5 s, and the callback must still get
        // the cancellation within 1 s after that.
        p.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << file;
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(1)), std::future_status::ready) << file;
        EXPECT_EQ(answer.get().text, "Updater: the transfer was cancelled") << file;
        EXPECT_EQ(read_file(exe), s_->app) << file;
    }
}

// The limits of one download against the test server, none of them from
// the announced length: a trickle that keeps the rate arrives whole, with
// its length or without; one below the rate ends after one window, with its
// length or without; the cap and a stall end a transfer whatever else.
TEST_F(UpdaterHttps, TransferLimitsTable) {
    using std::chrono::milliseconds;
    using app::updater::TransferLimits;
    // 204 for the check path. The call is needed for the /files routes, which the client below
    // fetches directly.
    serve({{"status", 204}});
    struct Case {
        const char* what;
        const char* file;
        TransferLimits limits;  // cap, stall, octets a second, rate window
        const char* ends;       // null: the whole file arrives; else the end of the error text
        milliseconds not_before;
    };
    // The trickle brings 4 KiB every 100 ms, some 40 KiB a second, for 1.6 s.
    const milliseconds long_cap(20000), long_stall(20000), window(500);
    // At about 40 KiB a second, the trickle keeps a 16 KiB rate and fails 1 MiB within one 500 ms
    // window. A 1 s cap ends a 1.6 s transfer. A 1 s stall limit ends "stalled" after its first
    // chunk.
    const Case cases[] = {
        {"a trickle above the rate", "trickle", {long_cap, long_stall, 16 * 1024, window}, nullptr, milliseconds(1000)},
        {"the same without a length", "trickle-no-length", {long_cap, long_stall, 16 * 1024, window}, nullptr,
         milliseconds(1000)},
        {"a trickle below the rate", "trickle", {long_cap, long_stall, 1 << 20, window},
         " was slower than 1048576 octets a second for 500 ms", window},
        {"the same without a length", "trickle-no-length", {long_cap, long_stall, 1 << 20, window},
         " was slower than 1048576 octets a second for 500 ms", window},
        {"the cap, with a length", "trickle", {milliseconds(1000), long_stall, 0, window},
         " did not finish within 1 s", milliseconds(1000)},
        {"the cap, without a length", "trickle-no-length", {milliseconds(1000), long_stall, 0, window},
         " did not finish within 1 s", milliseconds(1000)},
        {"a stall", "stalled", {milliseconds(60000), milliseconds(1000), 0, window},
         " stalled: nothing arrived for 1 s", milliseconds(1000)},
    };
    const auto client = app::updater::make_curl_https_client("BACnet Quarvel/1.1.0", s_->trusted.cert.string());
    for (const auto& c : cases) {
        app::updater::HttpsRequest request;
        request.url = file_url(c.file);
        // 1 MiB is well above the 64 KiB trickle, so only the limits can end a transfer.
        request.max_body_bytes = 1 << 20;
        request.limits = c.limits;
        const auto start = std::chrono::steady_clock::now();
        const auto got = client->get(request, nullptr, nullptr);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, c.not_before) << c.what;
        // 15 s of slack above the earliest end allows for a slow machine.
        EXPECT_LT(took, c.not_before + std::chrono::seconds(15)) << c.what;
        if (!c.ends) {
            ASSERT_TRUE(got.ok()) << c.what << ": " << got.error();
            EXPECT_EQ(got->body, s_->trickle) << c.what;
            continue;
        }
        ASSERT_FALSE(got.ok()) << c.what;
        // The error text names the URL and ends with the limit that was hit.
        EXPECT_EQ(got.error(), "the transfer from " + request.url + c.ends) << c.what;
    }
}

// A download that stalls fails quietly, as every updater step does, and
// the checks after it run as before.
TEST_F(UpdaterHttps, AStalledDownloadFailsAndLaterChecksStillAnswer) {
    serve(manifest("2.0.0", file_url("stalled"), s_->sig));
    const auto exe = installed_copy();
    const auto p = plugin(exe, s_->server->host(), s_->key.pubkey_setting,
                          {std::chrono::seconds(60), std::chrono::seconds(1), 0, std::chrono::seconds(30)});
    ASSERT_TRUE(call(p, "check").ok);
    const auto got = call(p, "download_and_install");
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.text, "Updater: the transfer from " + file_url("stalled") + " stalled: nothing arrived for 1 s");
    EXPECT_EQ(read_file(exe), s_->app);
    // A failed download leaves the plugin working, and the next check still offers 2.0.0.
    const auto again = call(p, "check");
    ASSERT_TRUE(again.ok) << again.text;
    EXPECT_EQ(json::parse(again.text)["version"], "2.0.0");
}

}  // namespace
