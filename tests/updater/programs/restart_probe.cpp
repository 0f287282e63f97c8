// The "new version" of the restart test: what the restarted process finds.
// It writes to REPORT_FILE (the first argument, the same argument list the
// old image was started with) its process id, whether it leads a session of
// its own, its executable, the descriptors above 2 it inherited, the signals
// it has blocked and ignored (the SigBlk and SigIgn masks of
// /proc/self/status, without the C library's own signals), and whether it can bind UDP port 47808 while or after
// the old process ends (tried for at most 10 s). The report is written aside
// and renamed into place, so the test never reads half of one.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The value of one "Name:\tvalue" line of /proc/self/status.
std::string status_field(const std::string& name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            const auto v = line.find_first_not_of(" \t", name.size() + 1);
            return v == std::string::npos ? "" : line.substr(v);
        }
    }
    return "?";
}

// A signal mask of /proc/self/status without the signals between 31 and
// SIGRTMIN, which the C library keeps for itself: its posix_spawn leaves
// them ignored in every new process, whatever the caller asks.
std::string program_signals(const std::string& mask) {
    std::uint64_t bits = std::strtoull(mask.c_str(), nullptr, 16);
    for (int sig = 32; sig < SIGRTMIN; ++sig) bits &= ~(std::uint64_t{1} << (sig - 1));
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(bits));
    return out;
}

// Binds 127.0.0.1:47808, retrying while the old process still holds it.
std::string bind_47808() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (sock < 0) return std::strerror(errno);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(47808);
        inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        if (bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            close(sock);
            return "free";
        }
        const int err = errno;
        close(sock);
        if (err != EADDRINUSE || std::chrono::steady_clock::now() >= deadline) return std::strerror(err);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string part = std::string(argv[1]) + ".part";
    FILE* report = std::fopen(part.c_str(), "w");
    if (!report) return 2;
    std::fprintf(report, "pid %d\n", static_cast<int>(getpid()));
    std::fprintf(report, "session %s\n", getsid(0) == getpid() ? "own" : "inherited");
    char exe[PATH_MAX + 1] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, PATH_MAX);
    std::fprintf(report, "exe %s\n", n > 0 ? std::string(exe, static_cast<std::size_t>(n)).c_str() : "?");

    std::string inherited;
    if (DIR* d = opendir("/proc/self/fd")) {
        const int own = dirfd(d);
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const int fd = std::atoi(e->d_name);
            if (fd <= 2 || fd == own || fd == fileno(report)) continue;
            inherited += std::to_string(fd) + ",";
        }
        closedir(d);
    }
    std::fprintf(report, "inherited %s\n", inherited.empty() ? "none" : inherited.c_str());
    std::fprintf(report, "blocked %s\n", program_signals(status_field("SigBlk")).c_str());
    std::fprintf(report, "ignored %s\n", program_signals(status_field("SigIgn")).c_str());
    std::fprintf(report, "port47808 %s\n", bind_47808().c_str());
    std::fprintf(report, "restarted %s\n", std::getenv("QUARVEL_FLOW_RESTARTED") ? "yes" : "no");
    std::fclose(report);
    std::rename(part.c_str(), argv[1]);
    return 0;
}
