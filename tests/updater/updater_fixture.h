// What the updater's tests share: a temporary directory, child programs
// (openssl, minisign, node) with bounded waits, a throwaway minisign key pair
// and a self-signed certificate made at test time, and the HTTPS test server
// (update_server.mjs) on 127.0.0.1.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sodium.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Declared here so that Child can hand each program it starts the test's own environment,
// including variables the test set with setenv.
extern char** environ;

namespace updater_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as raw octets; a file that cannot be opened reads as no octets rather than
// throwing.
inline Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string read_text(const fs::path& path) {
    const auto b = read_file(path);
    return std::string(b.begin(), b.end());
}

// Replaces any earlier content; a failure to open or write is not reported, so the tests notice it
// only by what they read back.
inline void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(const fs::path& path, const std::string& text) {
    write_file(path, Bytes(text.begin(), text.end()));
}

inline std::string base64(const Bytes& bytes) {
    // The encoded length counts a terminating NUL: 3 octets give 4 characters plus the NUL, a
    // string of 5 that is then cut to 4.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

inline Bytes unbase64(const std::string& text) {
    // Decoding never yields more octets than there are characters, so the input's length is a
    // large enough buffer; `len` then holds the real count, e.g. "AAAA" fills 3 of the 4.
    Bytes out(text.size());
    std::size_t len = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        throw std::runtime_error("bad base64 in a test: " + text);
    }
    out.resize(len);
    return out;
}

// Owns a fresh directory under the system's temporary directory and removes it with everything in
// it when destroyed, ignoring errors; copying is deleted so only one owner removes it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "quarvel-updater-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place, which is why it is given the string's own
        // buffer.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    // Lets tests write `dir / "report"` for a path inside the directory.
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// A child program; its standard output is a pipe the test reads, its
// standard error goes to `err_file` (or nowhere).
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& err_file = {}) {
        int out[2];
        // Both ends are close-on-exec so no started program keeps them; the dup2 below gives the
        // child a copy on descriptor 1 without that flag, so its standard output is the only end
        // it inherits.
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, err_file.empty() ? "/dev/null" : err_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // posix_spawnp looks `args[0]` up in PATH, so "node", "openssl" and "minisign" need no
        // full path; it returns an error number rather than setting errno.
        const int rc = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
        if (rc != 0) {
            ::close(out_);
            throw std::runtime_error("cannot start " + argv[0]);
        }
    }
    // A child the test never waited for is killed and reaped here; `reaped_` keeps a process id
    // that was already collected, and may since belong to another process, from being signalled.
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // One line of standard output, waiting at most `timeout`.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Lines already buffered by an earlier read are handed out first, so text that arrived
            // with a previous line is not lost.
            if (const auto nl = buffered_.find('\n'); nl != std::string::npos) {
                std::string line = buffered_.substr(0, nl);
                buffered_.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            // A timeout or an interrupted poll loops back to the deadline check rather than
            // reading.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            // End of file or a read error ends with no line, even if part of one is buffered.
            if (n <= 0) return std::nullopt;
            buffered_.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Everything left on standard output and the exit status (-1 when the
    // program did not end within `timeout` and was killed).
    std::pair<std::string, int> finish(std::chrono::milliseconds timeout) {
        std::string out = buffered_;
        buffered_.clear();
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Reading and waiting share one deadline: time spent draining output is taken from the
        // time left for the exit.
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        int status = 0;
        for (;;) {
            // Without WNOHANG this would wait without a bound; instead it checks every 10 ms until
            // the deadline.
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) break;
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                reaped_ = true;
                return {out, -1};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        reaped_ = true;
        // A program ended by a signal also gives -1, the same as one killed here.
        return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

    // Asks the program to end with SIGTERM; finish falls back to SIGKILL if it has not ended
    // within 5 s.
    void stop() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGTERM);
            finish(std::chrono::seconds(5));
        }
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    std::string buffered_;
};

// Runs a program to its end (at most 60 s); its exit status.
inline int run(const std::vector<std::string>& argv) {
    // The program's standard output is read and dropped, its standard error goes to /dev/null;
    // only the status counts.
    Child c(argv);
    return c.finish(std::chrono::seconds(60)).second;
}

struct KeyPair {
    fs::path public_file;
    fs::path secret_file;
    std::string pubkey_setting;  // base64 of the public-key file, as the build setting holds it
};

// A throwaway minisign key pair without a password.
inline KeyPair make_key_pair(const fs::path& dir, const std::string& name) {
    KeyPair k{dir / (name + ".pub"), dir / (name + ".key"), {}};
    // -W makes the secret key usable without a password and -f allows the files to be overwritten.
    if (run({"minisign", "-G", "-f", "-W", "-p", k.public_file.string(), "-s", k.secret_file.string()}) != 0) {
        throw std::runtime_error("minisign -G failed");
    }
    k.pubkey_setting = base64(read_file(k.public_file));
    return k;
}

// The signature file's text of `file`, with `trusted_comment` as its signed
// comment ("version:X" names the release, as the updater requires):
// prehashed ("ED", minisign's default) or the legacy algorithm ("Ed", -l).
inline std::string sign(const KeyPair& key, const fs::path& file, const std::string& trusted_comment,
                        bool legacy = false) {
    // Each call gets its own numbered signature file, so signing the same file twice does not
    // overwrite the first signature: the first call on probe writes probe.1.minisig.
    static int signatures = 0;
    const fs::path sig = file.string() + "." + std::to_string(++signatures) + ".minisig";
    std::vector<std::string> argv = {"minisign", "-S", "-s", key.secret_file.string(), "-m", file.string(),
                                     "-x", sig.string(), "-t", trusted_comment};
    if (legacy) argv.push_back("-l");
    if (run(argv) != 0) throw std::runtime_error("minisign -S failed");
    return read_text(sig);
}

struct Certificate {
    fs::path cert;
    fs::path key;
};

// A self-signed certificate for 127.0.0.1.
inline Certificate make_certificate(const fs::path& dir, const std::string& name) {
    Certificate c{dir / (name + ".crt"), dir / (name + ".key")};
    if (run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
             c.key.string(), "-out", c.cert.string()}) != 0) {
        throw std::runtime_error("openssl req failed");
    }
    return c;
}

// update_server.mjs on 127.0.0.1 with the routes of `routes_file`.
class TestServer {
public:
    // Starts the server and waits up to 15 s for its first line, which must be "listening PORT";
    // anything else, or nothing, throws, and the Child member's destructor then kills the server.
    TestServer(const Certificate& cert, const fs::path& routes_file)
        : child_({"node", std::string(QUARVEL_UPDATER_TEST_DIR) + "/update_server.mjs", cert.cert.string(),
                  cert.key.string(), routes_file.string()}) {
        const auto line = child_.read_line(std::chrono::seconds(15));
        if (!line || line->rfind("listening ", 0) != 0) throw std::runtime_error("the test server did not start");
        // The 10 characters of "listening " are skipped: "listening 43127" gives port 43127.
        port_ = std::stoi(line->substr(10));
    }
    // Stops the server with SIGTERM and waits for it, so no server outlives the test.
    ~TestServer() { child_.stop(); }
    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return "https://" + host() + path; }

private:
    Child child_;
    int port_ = 0;
};

}  // namespace updater_test
