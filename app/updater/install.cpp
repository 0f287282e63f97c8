/*
 * Replaces the executable on disk and starts the application anew. install_executable writes the
 * new bytes to a hidden file in the executable's directory, flushes it and renames it over the old
 * file; a NewFile guard removes that file on every early return until the rename succeeds.
 * note_installed_executable and restart_image share a path under a mutex, so a restart after an
 * update launches the installed file rather than /proc/self/exe. spawn_restart then starts that
 * image in a new session, with no extra descriptors inherited and signals reset.
 */
#include "app/updater/install.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <system_error>

// The process environment, passed unchanged to the restarted process by posix_spawn.
extern char** environ;

namespace app::updater {

namespace {

// Turns an errno value, or the error number that posix_spawn returns directly, into the system's
// message.
std::string system_text(int err) { return std::system_category().message(err); }

// Guards installed_path, which note_installed_executable writes and restart_image reads, possibly
// on different threads.
std::mutex installed_mutex;
std::string installed_path;

// Removes the new file unless it was renamed into place.
struct NewFile {
    std::string path;
    int fd = -1;
    bool kept = false;
    // Closes the descriptor only while it is still open; install_executable sets fd to -1 before
    // its own close so the file is never closed twice.
    ~NewFile() {
        if (fd >= 0) ::close(fd);
        if (!kept && !path.empty()) ::unlink(path.c_str());
    }
};

// A write may take fewer bytes than asked: with 10000 bytes and a first write of 4096, the subspan
// leaves 5904 for the next pass. EINTR retries; any other error returns false with errno left for
// the caller's message.
bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bacnet::Result<std::string, std::string> running_executable_path() {
    char buf[PATH_MAX + 1];
    // readlink adds no terminating zero, so the string is built from the returned length n.
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n < 0) return bacnet::fail("the running executable cannot be found: " + system_text(errno));
    std::string path(buf, static_cast<std::size_t>(n));
    // Linux appends this suffix to the link's target once the running file has been unlinked or
    // renamed over.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        return bacnet::fail(std::string("the running executable has been removed or replaced"));
    }
    return path;
}

bacnet::Result<void, std::string> install_executable(const std::string& executable,
                                                     std::span<const std::uint8_t> bytes) {
    struct stat current{};
    if (::stat(executable.c_str(), &current) != 0) {
        return bacnet::fail("cannot install over " + executable + ": " + system_text(errno));
    }
    if (!S_ISREG(current.st_mode)) return bacnet::fail("cannot install over " + executable + ": not a regular file");
    if (bytes.empty()) return bacnet::fail(std::string("cannot install an empty file"));

    const auto slash = executable.rfind('/');
    // "app" gives dir "." and base "app", "/app" gives "/" and "app", "/opt/q/app" gives "/opt/q"
    // and "app".
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : executable.substr(0, slash);
    const std::string base = slash == std::string::npos ? executable : executable.substr(slash + 1);

    NewFile file;
    // The same directory keeps the rename on one filesystem, where it replaces the file in one
    // step; mkostemp fills in the XXXXXX in place, so the final name is read back from pattern.
    std::string pattern = dir + "/." + base + ".update-XXXXXX";
    file.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (file.fd < 0) return bacnet::fail("cannot write next to " + executable + ": " + system_text(errno));
    file.path = pattern;

    if (!write_all(file.fd, bytes)) return bacnet::fail("cannot write the update: " + system_text(errno));
    // Only the permission bits are copied; setuid, setgid and sticky bits are dropped.
    if (::fchmod(file.fd, current.st_mode & 0777) != 0) {
        return bacnet::fail("cannot set the update's permissions: " + system_text(errno));
    }
    // Flushing before the rename keeps the executable's name from ever pointing at a file whose
    // contents are not yet on disk.
    if (::fsync(file.fd) != 0) return bacnet::fail("cannot flush the update to disk: " + system_text(errno));
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) return bacnet::fail("cannot write the update: " + system_text(errno));

    if (::rename(file.path.c_str(), executable.c_str()) != 0) {
        return bacnet::fail("cannot replace " + executable + ": " + system_text(errno));
    }
    // The temporary name no longer exists; from here the guard must not unlink anything.
    file.kept = true;
    // The rename is on disk once the directory is flushed; a failure here
    // leaves a complete file in place either way.
    if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

std::string restart_image() {
    std::lock_guard lk(installed_mutex);
    return installed_path.empty() ? std::string("/proc/self/exe") : installed_path;
}

void note_installed_executable(const std::string& path) {
    std::lock_guard lk(installed_mutex);
    installed_path = path;
}

bacnet::Result<pid_t, std::string> spawn_restart(const std::string& image, char** argv) {
    // CLOSE_RANGE_CLOEXEC marks descriptors 3 and up without closing them, so this process can
    // keep using them until it ends.
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
        // Without close_range (kernels before 5.11) mark each descriptor.
        const long max = ::sysconf(_SC_OPEN_MAX);
        // 1024 is the bound when sysconf reports no limit.
        for (int fd = 3; fd < (max > 0 ? max : 1024); ++fd) {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }

    // A signal blocked or ignored here would stay so in the new process
    // (both survive an exec): the new one starts with the defaults.
    posix_spawnattr_t attr;
    if (const int rc = ::posix_spawnattr_init(&attr); rc != 0) return bacnet::fail(system_text(rc));
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    int rc = ::posix_spawnattr_setsigmask(&attr, &none);
    if (rc == 0) rc = ::posix_spawnattr_setsigdefault(&attr, &all);
    if (rc == 0) {
        // The attributes set above only take effect with these flags; SETSID gives the new process
        // its own session.
        rc = ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    }
    pid_t pid = -1;
    if (rc == 0) rc = ::posix_spawn(&pid, image.c_str(), nullptr, &attr, argv, environ);
    ::posix_spawnattr_destroy(&attr);
    // The attributes are destroyed before both the failing and the successful return.
    if (rc != 0) return bacnet::fail(system_text(rc));
    return pid;
}

}  // namespace app::updater
