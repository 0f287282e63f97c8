/*
 * Builds the "updater" plugin. With no endpoint or no key, every command answers a fixed error.
 * Otherwise one UpdaterService is shared by the four command lambdas and lives until the last of
 * them is dropped. Each command queues a job on the service's SerialWorker, so check, download and
 * install never overlap and run in arrival order. Each job answers through its PluginReply, and
 * downloads report progress to the calling window through PageProgress and AppControl::emit_to.
 */
#include "app/shell/updater_plugin.h"

#include <atomic>

#include <nlohmann/json.hpp>

#include "app/backend/json/json_dump.h"
#include "app/shell/serial_worker.h"
#include "app/updater/install.h"

namespace app::shell {

namespace {

using nlohmann::json;

constexpr const char* kPrefix = "Updater: ";
constexpr const char* kProgressEvent = "updater-download-progress";

// Sends the download's progress to the calling page.
class PageProgress final : public updater::DownloadProgress {
public:
    // Bound to one window label and one event name, so every payload goes only to that window's
    // page.
    PageProgress(AppControl& control, std::string label, std::string event)
        : control_(control), label_(std::move(label)), event_(std::move(event)) {}

    void started(std::uint64_t content_length) override {
        send(json{{"event", "Started"}, {"data", {{"contentLength", content_length}}}});
    }
    void received(std::size_t chunk_length) override {
        send(json{{"event", "Progress"}, {"data", {{"chunkLength", chunk_length}}}});
    }
    // Called by the download job after the updater's download succeeded, not by the updater
    // itself.
    void finished() { send(json{{"event", "Finished"}}); }

private:
    void send(const json& payload) { control_.emit_to(label_, event_, app::json::dump_compact(payload)); }
    AppControl& control_;
    std::string label_;
    std::string event_;
};

// The updater and the one thread its operations run on. The thread starts
// with the first operation and ends (a running transfer cancelled) when the
// plugin is dropped.
class UpdaterService {
public:
    UpdaterService(updater::UpdaterConfig config, std::unique_ptr<updater::HttpsClient> http, AppControl& control)
        : updater_(std::move(config), std::move(http)), control_(control) {}

    // A running transfer sees the flag within its progress callback and ends;
    // the worker then drops what is queued.
    ~UpdaterService() { cancel_ = true; }

    UpdaterService(const UpdaterService&) = delete;
    UpdaterService& operator=(const UpdaterService&) = delete;

    void check(PluginReply reply) {
        submit([this, reply = std::move(reply)] {
            // The result is either an error text or an optional update; an empty optional means no
            // newer version and answers null.
            auto found = updater_.check(&cancel_);
            if (!found) return reply(CommandOutcome::error(kPrefix + found.error()));
            if (!found->has_value()) return reply(CommandOutcome::null());
            const auto& u = **found;
            reply(CommandOutcome::json(app::json::dump_compact(json{{"version", u.version},
                                                 {"current_version", u.current_version},
                                                 {"notes", u.notes},
                                                 {"pub_date", u.pub_date}})));
        });
    }

    // Arguments are checked on the calling thread before anything is queued, so a bad `event`
    // answers at once. Only the download modes read them. For example, {"event":""} or {"event":5}
    // is refused, while an absent or null event keeps the default name.
    void run(const ShellCall& call, bool download, bool install, PluginReply reply) {
        std::string event = kProgressEvent;
        if (download) {
            const auto args = json::parse(call.args_json, nullptr, false);
            if (args.is_object() && args.contains("event") && !args["event"].is_null()) {
                if (!args["event"].is_string() || args["event"].get<std::string>().empty()) {
                    return reply(CommandOutcome::error("invalid args `event` for command `" + call.command +
                                                       "`: expected an event name"));
                }
                event = args["event"].get<std::string>();
            }
        }
        // The label and event are captured by value, so the queued job does not depend on `call`
        // after this returns.
        submit([this, download, install, label = call.window_label, event = std::move(event),
                reply = std::move(reply)] {
            if (download) {
                // progress lives only for this job; a failed download answers its error, and
                // Finished is then never sent.
                PageProgress progress(control_, label, event);
                auto got = updater_.download(&progress, &cancel_);
                if (!got) return reply(CommandOutcome::error(kPrefix + got.error()));
                progress.finished();
            }
            // In download_and_install, install runs only after the download succeeded, since each
            // failure returns early.
            if (install) {
                auto done = updater_.install();
                if (!done) return reply(CommandOutcome::error(kPrefix + done.error()));
            }
            reply(CommandOutcome::null());
        });
    }

private:
    void submit(std::function<void()> job) { worker_.submit(std::move(job)); }

    updater::Updater updater_;
    AppControl& control_;
    // The updater's operations read this through a pointer; only the destructor sets it.
    std::atomic<bool> cancel_{false};
    SerialWorker worker_;  // last: it stops first, while the rest still exists
};

// Offers the same four async command names as the working plugin, each answering `text` at once on
// the calling thread with no worker.
Plugin unavailable_plugin(const std::string& text) {
    Plugin p;
    p.name = "updater";
    for (const char* cmd : {"check", "download", "install", "download_and_install"}) {
        p.async_commands[cmd] = [text](const ShellCall&, PluginReply reply) {
            reply(CommandOutcome::error(text));
        };
    }
    return p;
}

}  // namespace

Plugin make_updater_plugin(updater::UpdaterConfig config, std::unique_ptr<updater::HttpsClient> http,
                           AppControl& control) {
    // Without an update server or a key the updater fails quietly: every
    // command answers an error, which the front end ignores.
    if (config.endpoints.empty()) return unavailable_plugin(std::string(kPrefix) + "no update endpoint is configured");
    if (config.pubkey.empty()) return unavailable_plugin(std::string(kPrefix) + "no public key is configured");

    // Shared because four lambdas capture the service. It is destroyed when the plugin's last
    // command goes, which sets the cancel flag and then stops the worker.
    auto service = std::make_shared<UpdaterService>(std::move(config), std::move(http), control);
    Plugin p;
    p.name = "updater";
    p.async_commands["check"] = [service](const ShellCall&, PluginReply reply) { service->check(std::move(reply)); };
    p.async_commands["download"] = [service](const ShellCall& call, PluginReply reply) {
        service->run(call, true, false, std::move(reply));
    };
    p.async_commands["install"] = [service](const ShellCall& call, PluginReply reply) {
        service->run(call, false, true, std::move(reply));
    };
    p.async_commands["download_and_install"] = [service](const ShellCall& call, PluginReply reply) {
        service->run(call, true, true, std::move(reply));
    };
    return p;
}

Plugin make_updater_plugin(const config::UpdaterSettings& settings, const std::string& current_version,
                           AppControl& control) {
    updater::UpdaterConfig config;
    config.endpoints = settings.endpoints;
    config.pubkey = settings.pubkey;
    // An empty endpoint list or key is passed on as is; the overload called below turns it into
    // the unavailable plugin.
    config.current_version = current_version;
    // The executable this process was started from; an update replaces it.
    // When it cannot be known, install() says so and nothing is written.
    if (auto exe = updater::running_executable_path()) config.executable = std::move(*exe);
    // The HTTPS client is built with a user agent carrying the current version and with the
    // configured CA file.
    return make_updater_plugin(
        std::move(config),
        updater::make_curl_https_client(std::string("BACnet Quarvel/") + current_version, settings.ca_file), control);
}

}  // namespace app::shell
