// What the discovery namespace test and the burst benchmark share: the check
// that this process runs in the discovering namespace that discovery_netns.sh
// made, child processes read line by line, the devices that
// discovery-responder plays in the peer namespace, and the namespace's count
// of datagrams dropped for want of receive-buffer room.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace netns_peer {

using namespace std::chrono;
using Clock = steady_clock;

inline std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The network namespace at `path`, as (device, inode).
inline std::pair<dev_t, ino_t> net_namespace_of(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

// Empty when this process runs inside the discovering namespace of this run
// with its peer and responder named; else why not. Discovery broadcasts, so
// nothing may run it anywhere else.
inline std::string outside_test_namespace() {
    const std::string self = env("QUARVEL_NETNS_SELF");
    const auto here = net_namespace_of("/proc/self/ns/net");
    if (self.empty() || here.second == 0 || here != net_namespace_of("/run/netns/" + self) ||
        here == net_namespace_of("/proc/1/ns/net")) {
        return "not inside the test's network namespace: run this through discovery_netns.sh";
    }
    if (env("QUARVEL_NETNS_PEER").empty() || env("QUARVEL_DISCOVERY_RESPONDER").empty())
        return "QUARVEL_NETNS_PEER and QUARVEL_DISCOVERY_RESPONDER must be set";
    return "";
}

struct TimedLine {
    std::string text;
    Clock::time_point at;
};

// A child whose standard output is read line by line as it comes.
class Child {
public:
    Child(std::vector<std::string> argv, const std::string& stdin_path) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Child() {
        stop();
        if (out_ >= 0) ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }

    // The next whole line, waiting at most until `deadline`; false at the end
    // of output or when the time is up.
    bool next_line(TimedLine& line, Clock::time_point deadline) {
        for (;;) {
            auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                line = {buffer_.substr(0, nl), Clock::now()};
                buffer_.erase(0, nl + 1);
                return true;
            }
            auto left = duration_cast<milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || out_ < 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0) return false;
            char buf[4096];
            ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return false;
            buffer_.append(buf, size_t(n));
        }
    }

    // Every line until the output ends, at most until `deadline`.
    std::vector<TimedLine> rest(Clock::time_point deadline) {
        std::vector<TimedLine> lines;
        TimedLine l;
        while (next_line(l, deadline)) lines.push_back(l);
        return lines;
    }

    // Ends the child (it is ours: we spawned it) and reaps it.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    // Waits for the child to end by itself, at most `limit`, then ends it:
    // its exit code, or -1 when it had to be ended or died of a signal.
    int wait(milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        int status = 0;
        while (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                stop();
                return -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

inline std::string write_temp(const std::string& content) {
    char path[] = "/tmp/qv-discovery-netns-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd >= 0) ::close(fd);
    std::ofstream(path) << content;
    return path;
}

// The devices of one test, played in the peer namespace: `devices` as
// discovery-responder's --device takes them, and `burst` ("FIRST:COUNT"), when
// given, as its --burst.
class Responder {
public:
    explicit Responder(const std::vector<std::string>& devices, milliseconds run_for = 8000ms,
                       const std::string& burst = "")
        : stdin_path_(write_temp("")), child_(argv(devices, run_for, burst), stdin_path_) {
        TimedLine l;
        ready_ = child_.started() && child_.next_line(l, Clock::now() + 5s) && l.text == "ready";
    }
    ~Responder() { std::remove(stdin_path_.c_str()); }

    bool ready() const { return ready_; }

    // Everything it reported after "ready", once it is ended.
    std::vector<std::string> report() {
        // Let the last answers and their lines out before the end.
        std::this_thread::sleep_for(100ms);
        child_.stop();
        std::vector<std::string> lines;
        for (auto& l : child_.rest(Clock::now() + 2s)) lines.push_back(l.text);
        return lines;
    }

private:
    static std::vector<std::string> argv(const std::vector<std::string>& devices, milliseconds run_for,
                                         const std::string& burst) {
        std::vector<std::string> a = {"ip", "netns", "exec", env("QUARVEL_NETNS_PEER"),
                                      env("QUARVEL_DISCOVERY_RESPONDER"), "--for-ms", std::to_string(run_for.count()),
                                      "--broadcast", "10.213.0.255"};
        if (!burst.empty()) {
            a.push_back("--burst");
            a.push_back(burst);
        }
        for (const auto& d : devices) {
            a.push_back("--device");
            a.push_back(d);
        }
        return a;
    }

    std::string stdin_path_;
    Child child_;
    bool ready_ = false;
};

// I-Ams the responder's bursts sent, from the "burst SENT" lines of its report.
inline uint64_t burst_sent(const std::vector<std::string>& report) {
    uint64_t sent = 0;
    for (const auto& l : report) {
        if (l.rfind("burst ", 0) == 0) sent += std::strtoull(l.c_str() + 6, nullptr, 10);
    }
    return sent;
}

// This namespace's count of UDP datagrams dropped because a socket's receive
// buffer was full (Udp: RcvbufErrors in /proc/net/snmp); none when it cannot
// be read.
inline std::optional<uint64_t> udp_rcvbuf_errors() {
    std::ifstream snmp("/proc/net/snmp");
    std::string names, values, line;
    while (std::getline(snmp, line)) {
        if (line.rfind("Udp: ", 0) != 0) continue;
        if (names.empty()) {
            names = line;
        } else {
            values = line;
            break;
        }
    }
    std::istringstream n(names), v(values);
    std::string name, value;
    while (n >> name && v >> value) {
        if (name == "RcvbufErrors") return std::strtoull(value.c_str(), nullptr, 10);
    }
    return std::nullopt;
}

}  // namespace netns_peer
