// A stand-in for the application in the restart test: started from a copy in
// a temporary directory, it holds UDP port 47808 (on a socket deliberately
// opened without close-on-exec, as the hardest case), runs the updater
// plugin of the application against the test server, and restarts the way
// the application does: a new process, then this one ends with 0. Before the
// restart it blocks SIGUSR1 and ignores SIGUSR2, which the new process must
// not inherit. It reports each step on standard output.
//
//   update_flow REPORT_FILE HOST PUBKEY CA_FILE
//
// Started again after a restart (the updater refused the update, so the old
// image runs), it writes "old image pid N" to REPORT_FILE and ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

#include "app/config/app_context.h"
#include "app/updater/install.h"
#include "app/shell/updater_plugin.h"

namespace {

struct PrintingControl : app::shell::AppControl {
    void request_exit(int) override {}
    void request_restart() override {}
    void emit_to(const std::string& label, const std::string& event, const std::string& payload) override {
        std::printf("event %s %s %s\n", label.c_str(), event.c_str(), payload.c_str());
    }
};

app::shell::CommandOutcome call(const app::shell::Plugin& p, const std::string& cmd, const std::string& args) {
    auto done = std::make_shared<std::promise<app::shell::CommandOutcome>>();
    auto answer = done->get_future();
    p.async_commands.at(cmd)(app::shell::ShellCall{cmd, args, "main"},
                             [done](app::shell::CommandOutcome out) { done->set_value(std::move(out)); });
    if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        return app::shell::CommandOutcome::error("timeout");
    }
    return answer.get();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: update_flow REPORT_FILE HOST PUBKEY CA_FILE\n");
        return 2;
    }
    if (std::getenv("QUARVEL_FLOW_RESTARTED")) {
        // Written aside and renamed, so the test never reads half a report.
        const std::string part = std::string(argv[1]) + ".part";
        if (FILE* f = std::fopen(part.c_str(), "w")) {
            std::fprintf(f, "old image pid %d\n", static_cast<int>(getpid()));
            std::fclose(f);
            std::rename(part.c_str(), argv[1]);
        }
        return 0;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("pid %d\n", static_cast<int>(getpid()));

    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(47808);
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (sock < 0 || bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::printf("cannot hold port 47808\n");
        return 3;
    }
    std::printf("holding 47808 on descriptor %d\n", sock);

    app::config::UpdaterSettings settings;
    settings.host = argv[2];
    settings.endpoints = app::config::update_endpoints(settings.host);
    settings.pubkey = argv[3];
    settings.ca_file = argv[4];
    PrintingControl control;
    int code = 0;
    {
        const auto plugin = app::shell::make_updater_plugin(settings, "1.1.0", control);
        const auto checked = call(plugin, "check", "{}");
        std::printf("check %s %s\n", checked.ok ? "ok" : "error", checked.text.c_str());
        const auto done = call(plugin, "download_and_install", R"({"event":"dl"})");
        std::printf("download_and_install %s %s\n", done.ok ? "ok" : "error", done.text.c_str());
        code = done.ok ? 0 : 1;
    }
    std::printf("restarting %s\n", app::updater::restart_image().c_str());
    std::fflush(stdout);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
    std::signal(SIGUSR2, SIG_IGN);
    setenv("QUARVEL_FLOW_RESTARTED", "1", 1);
    const auto started = app::updater::spawn_restart(app::updater::restart_image(), argv);
    if (!started) {
        std::printf("restart failed: %s\n", started.error().c_str());
        return 4 + code;
    }
    std::printf("started %d\n", static_cast<int>(*started));
    return 0;
}
