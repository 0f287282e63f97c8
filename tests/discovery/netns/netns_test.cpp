// Discovery on a real (virtual) network: this program runs inside the
// discovering namespace that discovery_netns.sh creates, joined by a veth
// pair to a peer namespace where discovery-responder plays the devices:
//   discovering side 10.213.0.1/24    peer side 10.213.0.2/24
// It refuses to run anywhere else, so discovery never broadcasts on this
// machine's own networks. The `discover` command is driven through
// backend-driver, a child of this program and so in the same namespace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bacnet/discovery/discovery.h"
#include "bacnet/net/log.h"
#include "bacnet/net/udp_socket.h"

extern char** environ;

namespace {

using namespace std::chrono;
using Clock = steady_clock;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The namespace of the calling thread, as (device, inode).
std::pair<dev_t, ino_t> net_namespace_of(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

// ---- Child processes ----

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

    // Waits for the child to end by itself, at most `limit`, then ends it.
    int wait(milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        int status = 0;
        while (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ADD_FAILURE() << "child did not end in time";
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

std::string write_temp(const std::string& content) {
    char path[] = "/tmp/qv-discovery-netns-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd >= 0) ::close(fd);
    std::ofstream(path) << content;
    return path;
}

// The devices of one test, played in the peer namespace.
class Responder {
public:
    explicit Responder(const std::vector<std::string>& devices, milliseconds run_for = 8000ms)
        : stdin_path_(write_temp("")), child_(argv(devices, run_for), stdin_path_) {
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
    static std::vector<std::string> argv(const std::vector<std::string>& devices, milliseconds run_for) {
        std::vector<std::string> a = {"ip", "netns", "exec", env("QUARVEL_NETNS_PEER"),
                                      env("QUARVEL_DISCOVERY_RESPONDER"), "--for-ms", std::to_string(run_for.count()),
                                      "--broadcast", "10.213.0.255"};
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

// backend-driver run on `input`; its output lines with the time each came.
std::vector<TimedLine> run_driver(const std::string& input, milliseconds limit = 20000ms) {
    const std::string path = write_temp(input);
    Child driver({QUARVEL_BACKEND_DRIVER}, path);
    EXPECT_TRUE(driver.started());
    auto lines = driver.rest(Clock::now() + limit);
    EXPECT_EQ(driver.wait(5000ms), 0);
    std::remove(path.c_str());
    return lines;
}

std::vector<std::string> texts(const std::vector<TimedLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
}

int count(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (const auto& l : lines) n += l == line;
    return n;
}

const std::string kWhoIsHex = "81 0B 00 0C 01 20 FF FF 00 FF 10 08";

std::string device_json(uint32_t instance, uint16_t port) {
    return "{\"device_instance\":" + std::to_string(instance) + ",\"ip\":\"10.213.0.2\",\"port\":" +
           std::to_string(port) +
           ",\"vendor_name\":\"BACnet Stack at SourceForge\",\"model_name\":null,\"firmware_version\":null,"
           "\"object_list_count\":null}";
}

// ---- Log events ----

struct Event {
    bacnet::log::Level level;
    std::string target;
    std::string message;
    bool operator==(const Event&) const = default;
};

std::mutex g_events_mutex;
std::vector<Event> g_events;

void record(bacnet::log::Level level, std::string_view target, std::string_view message) {
    std::lock_guard<std::mutex> l(g_events_mutex);
    g_events.push_back({level, std::string(target), std::string(message)});
}

// Captures the log events of one scope.
struct CapturedLog {
    CapturedLog() {
        std::lock_guard<std::mutex> l(g_events_mutex);
        g_events.clear();
        bacnet::log::set_receiver(record);
    }
    ~CapturedLog() { bacnet::log::set_receiver(nullptr); }
    std::vector<Event> events() {
        std::lock_guard<std::mutex> l(g_events_mutex);
        return g_events;
    }
};

using bacnet::log::Level;
const std::string kTarget = "pk_bacnet::discovery";

// ---- Through the `discover` command ----

TEST(DiscoverCommand, FindsBroadcastAndUnicastAnswerersOnceInOrderOfFirstAnswer) {
    // 1001 answers by broadcast 400 ms after each Who-Is, 1002 at once by
    // unicast from port 47901. Both hear two Who-Is (the subnet's broadcast
    // and 255.255.255.255), so each answers twice.
    Responder peer({"1001:broadcast:400", "1002:alt:0"});
    ASSERT_TRUE(peer.ready());
    auto lines = texts(run_driver("{\"cmd\":\"discover\",\"args\":{\"timeoutSecs\":2}}\n"));
    const std::vector<std::string> want = {"{\"cmd\":\"discover\",\"ok\":[" + device_json(1002, 47901) + "," +
                                           device_json(1001, 47808) + "]}"};
    EXPECT_EQ(lines, want);

    auto seen = peer.report();
    EXPECT_EQ(count(seen, "who-is 10.213.0.1:47808 10.213.0.255:47808 " + kWhoIsHex), 1);
    EXPECT_EQ(count(seen, "who-is 10.213.0.1:47808 255.255.255.255:47808 " + kWhoIsHex), 1);
    EXPECT_EQ(count(seen, "i-am 1001 broadcast"), 2);
    EXPECT_EQ(count(seen, "i-am 1002 alt"), 2);
}

// On a site with BBMDs a device of another subnet answers through its BBMD,
// which passes the I-Am on as a Forwarded-NPDU: the device is listed at the
// origin the datagram names, not at the BBMD (10.213.0.2) that sent it.
TEST(DiscoverCommand, ListsAForwardedIAmAtItsOrigin) {
    Responder peer({"1003:forwarded:0", "1001:unicast:100"});
    ASSERT_TRUE(peer.ready());
    auto lines = texts(run_driver("{\"cmd\":\"discover\",\"args\":{\"timeoutSecs\":2}}\n"));
    std::string forwarded = device_json(1003, 47809);
    forwarded.replace(forwarded.find("10.213.0.2"), 10, "10.77.0.235");
    const std::vector<std::string> want = {"{\"cmd\":\"discover\",\"ok\":[" + forwarded + "," +
                                           device_json(1001, 47808) + "]}"};
    EXPECT_EQ(lines, want);
    EXPECT_EQ(count(peer.report(), "i-am 1003 forwarded"), 2);
}

TEST(DiscoverCommand, TimeoutOfTwoSecondsEndsTheCollectionAfterTwoSeconds) {
    // The discovery cannot end sooner than 2 s after the driver started. The
    // unknown command answers just before the discovery begins, so the time
    // from that answer bounds it from above without the driver's start; that
    // answer may be read late on a busy machine, which only shortens it.
    const auto spawned = Clock::now();
    auto lines = run_driver(
        "{\"cmd\":\"ping\"}\n"
        "{\"cmd\":\"discover\",\"args\":{\"timeoutSecs\":2}}\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "{\"cmd\":\"ping\",\"err\":\"Command ping not found\"}");
    EXPECT_EQ(lines[1].text, "{\"cmd\":\"discover\",\"ok\":[]}");
    EXPECT_GE(duration_cast<milliseconds>(lines[1].at - spawned), 2000ms);
    EXPECT_LE(duration_cast<milliseconds>(lines[1].at - lines[0].at), 2600ms);
}

TEST(DiscoverCommand, FallsBackToAnEphemeralPortWhen47808IsHeld) {
    auto holder = bacnet::net::UdpSocket::bind_any(47808);
    ASSERT_TRUE(holder.ok());
    Responder peer({"1001:broadcast:0", "1002:unicast:0"});
    ASSERT_TRUE(peer.ready());
    auto lines = texts(run_driver("{\"cmd\":\"discover\",\"args\":{\"timeoutSecs\":1}}\n"));
    // The broadcast I-Am goes to port 47808, which discovery does not hold.
    const std::vector<std::string> want = {"{\"cmd\":\"discover\",\"ok\":[" + device_json(1002, 47808) + "]}"};
    EXPECT_EQ(lines, want);

    auto seen = peer.report();
    int from_ephemeral = 0;
    for (const auto& l : seen) {
        if (l.rfind("who-is 10.213.0.1:", 0) == 0 && l.find("10.213.0.1:47808") == std::string::npos)
            ++from_ephemeral;
    }
    EXPECT_EQ(from_ephemeral, 2);
    EXPECT_EQ(count(seen, "i-am 1001 broadcast"), 2);

    // ...and it reached the port's holder instead.
    uint8_t buf[1500];
    bool holder_heard_1001 = false;
    for (int i = 0; i < 10 && !holder_heard_1001; ++i) {
        auto d = holder->recv_from_for(buf, 0ms);
        if (!d) break;
        auto dev = bacnet::parse_i_am(std::span<const uint8_t>(buf, d->size), d->from);
        holder_heard_1001 = dev && dev->device_instance == 1001;
    }
    EXPECT_TRUE(holder_heard_1001);
}

// ---- The library call itself ----

TEST(DiscoverDevices, ReportsItsSocketAndTargetsThroughTheLog) {
    CapturedLog log;
    auto r = bacnet::discover_devices(0);
    ASSERT_TRUE(r.ok()) << bacnet::bacnet_error_text(r.error());
    EXPECT_TRUE(r->empty());
    const std::vector<Event> want = {
        {Level::Info, kTarget, "BACnet discovery socket bound to Some(0.0.0.0:47808)"},
        {Level::Info, kTarget, "BACnet Who-Is targets: [10.213.0.255, 255.255.255.255]"},
    };
    EXPECT_EQ(log.events(), want);
}

TEST(DiscoverDevices, AnEphemeralPortIsReportedToo) {
    auto holder = bacnet::net::UdpSocket::bind_any(47808);
    ASSERT_TRUE(holder.ok());
    CapturedLog log;
    ASSERT_TRUE(bacnet::discover_devices(0).ok());
    auto events = log.events();
    ASSERT_EQ(events.size(), 2u);
    const std::string prefix = "BACnet discovery socket bound to Some(0.0.0.0:";
    EXPECT_EQ(events[0].message.rfind(prefix, 0), 0u) << events[0].message;
    EXPECT_NE(events[0].message, prefix + "47808)");
}

TEST(DiscoverDevices, TimeoutsEndTheCollectionOnTheSecond) {
    const std::pair<uint64_t, milliseconds> cases[] = {{0, 0ms}, {1, 1000ms}, {2, 2000ms}};
    for (const auto& [secs, want] : cases) {
        SCOPED_TRACE(secs);
        const auto start = Clock::now();
        auto r = bacnet::discover_devices(secs);
        const auto took = duration_cast<milliseconds>(Clock::now() - start);
        ASSERT_TRUE(r.ok());
        EXPECT_GE(took, want);
        EXPECT_LE(took, want + 400ms);  // not a second more
    }
}

TEST(DiscoverDevices, EverySendFailingIsAWriteFailure) {
    // A thread of its own in a fresh namespace of its own, which has no
    // interface up and no route: the only target, 255.255.255.255, cannot
    // be reached. The namespace goes away with the thread.
    std::string outcome;
    std::vector<Event> events;
    bool isolated = false;
    std::thread t([&] {
        const auto before = net_namespace_of("/proc/thread-self/ns/net");
        if (::unshare(CLONE_NEWNET) != 0) return;
        isolated = net_namespace_of("/proc/thread-self/ns/net") != before;
        if (!isolated) return;
        CapturedLog log;
        auto r = bacnet::discover_devices(1);
        outcome = r.ok() ? "ok" : bacnet::bacnet_error_text(r.error());
        events = log.events();
    });
    t.join();
    ASSERT_TRUE(isolated);
    EXPECT_EQ(outcome, "Write failed: Who-Is send failed: Network is unreachable");
    const std::vector<Event> want = {
        {Level::Info, kTarget, "BACnet discovery socket bound to Some(0.0.0.0:47808)"},
        {Level::Info, kTarget, "BACnet Who-Is targets: [255.255.255.255]"},
        {Level::Warn, kTarget, "Who-Is send to 255.255.255.255 failed: Network is unreachable"},
    };
    EXPECT_EQ(events, want);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Discovery broadcasts: only ever inside the namespace made for this run.
    const std::string self = env("QUARVEL_NETNS_SELF");
    const auto here = net_namespace_of("/proc/self/ns/net");
    if (self.empty() || here.second == 0 || here != net_namespace_of("/run/netns/" + self) ||
        here == net_namespace_of("/proc/1/ns/net")) {
        std::fprintf(stderr, "not inside the test's network namespace: run this through discovery_netns.sh\n");
        return 2;
    }
    if (env("QUARVEL_NETNS_PEER").empty() || env("QUARVEL_DISCOVERY_RESPONDER").empty()) {
        std::fprintf(stderr, "QUARVEL_NETNS_PEER and QUARVEL_DISCOVERY_RESPONDER must be set\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}
