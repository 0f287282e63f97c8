// Commands waiting on a stalled device hold no worker thread: while a crowd of
// reads waits for the device, the commands that do not share its locks answer
// at once; and a device that stops answering costs each command one deadline
// of its own, however many reads wait on it already.
#include <atomic>
#include <mutex>
#include <utility>

#include "harness.h"

namespace conntest {
namespace {

// A device that answers the connection probe and holds every other request
// until open() is called; then it answers all it holds, and what comes after,
// with an empty Complex-ACK.
class GatedDevice {
public:
    GatedDevice()
        : socket_(bacnet::net::UdpSocket::bind(bacnet::net::SocketAddress::parse("127.0.0.1:0").value()).value()),
          thread_([this] { run(); }) {}
    ~GatedDevice() {
        stop_ = true;
        thread_.join();
    }
    uint16_t port() const { return socket_.local_address().value().port(); }
    void open() { open_ = true; }
    // Waits until the device holds `n` requests at once, at most `limit`.
    bool wait_holding(size_t n, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> l(mutex_);
        return cv_.wait_for(l, limit, [&] { return holding_ >= n; });
    }

private:
    void run() {
        uint8_t buf[2048];
        std::vector<std::pair<Request, bacnet::net::SocketAddress>> held;
        while (!stop_) {
            if (auto got = socket_.recv_from_for(buf, 10ms); got.ok()) {
                if (auto r = confirmed_request(std::span<const uint8_t>(buf, got->size))) {
                    if (r->service == kReadProperty) {
                        (void)socket_.send_to(probe_ack(*r), got->from);
                    } else {
                        held.emplace_back(*r, got->from);
                    }
                }
            }
            if (open_) {
                for (const auto& [r, to] : held) (void)socket_.send_to(complex_ack(r, {}), to);
                held.clear();
            }
            {
                std::lock_guard<std::mutex> l(mutex_);
                holding_ = held.size();
            }
            cv_.notify_all();
        }
    }

    bacnet::net::UdpSocket socket_;
    std::atomic<bool> stop_{false}, open_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    size_t holding_ = 0;
    std::thread thread_;
};

TEST(StalledDevice, UnrelatedCommandsAnswerAtOnceWhileReadsWait) {
    GatedDevice dev;
    Client client;
    ASSERT_EQ(client.outcome("connect", connect_args(dev.port(), 100)), "null");
    // More waiting commands than the worker pool has threads (64): the object
    // reads wait for the device side by side, and each tag read for
    // `client_link`, behind the one that waits for the device.
    std::vector<std::future<Answer>> waiting;
    for (int i = 0; i < 100; ++i) {
        waiting.push_back(client.start("read_object_properties", R"({"objectType":"ai","objectInstance":1})"));
    }
    for (int i = 0; i < 40; ++i) waiting.push_back(client.start("read_tags", R"({"tags":[["a","ai",1]]})"));
    ASSERT_TRUE(dev.wait_holding(2, 10s));

    // The stalled requests' deadline is 6 s: an answer within 2 s came at once.
    const std::pair<const char*, const char*> unrelated[] = {{"sim_status", "false"},
                                                              {"get_cov_subscriptions", "[]"},
                                                              {"subscribe_cov_cmd", "null"}};
    for (const auto& [name, text] : unrelated) {
        Answer a = client.call(name, std::string(name) == "subscribe_cov_cmd"
                                         ? R"({"objectType":"ai","objectInstance":1,"lifetime":60,"confirmed":false})"
                                         : "{}");
        EXPECT_TRUE(a.ok) << name << ": " << a.text;
        EXPECT_EQ(a.text, text) << name;
        EXPECT_LT(a.took, 2000ms) << name;
    }

    // The device comes back: every waiting command ends.
    dev.open();
    for (auto& f : waiting) {
        Answer a = Client::finish(f, 120s);
        EXPECT_NE(a.text, "<no answer>");
    }
}

// A device that answers until it is stopped, and then nothing at all.
class StoppingDevice {
public:
    StoppingDevice()
        : peer_([this](std::span<const uint8_t> d) -> std::vector<Reply> {
              if (stopped_) return {};
              return device_script([](const Request& r) { return std::vector<Reply>{{present_value_ack(r)}}; })(d);
          }) {}
    uint16_t port() const { return port_of(peer_); }
    void stop() { stopped_ = true; }
    void resume() { stopped_ = false; }
    size_t received() const { return peer_.received().size(); }
    bool wait_for_requests(size_t n, std::chrono::milliseconds limit) { return peer_.wait_for_requests(n, limit); }

private:
    std::atomic<bool> stopped_{false};
    testsupport::ScriptedPeer peer_;
};

// Six trend polls wait on a device that stopped answering; a click on an
// object, a browse and an inspection started after them each fail with the
// timeout of their own request, within one deadline (6 s) of their own start,
// not behind the six. A device that answers again is read at once, and a
// disconnect still ends what waits.
TEST(StalledDevice, EachCommandAnswersWithinItsOwnDeadline) {
    StoppingDevice dev;
    Client client;
    ASSERT_EQ(client.outcome("connect", connect_args(dev.port(), 100)), "null");
    const std::string poll = R"({"objectType":"ai","objectInstance":1})";
    ASSERT_TRUE(client.call("read_object_properties", poll).ok);
    dev.stop();

    auto start_polls = [&] {
        std::vector<std::future<Answer>> polls;
        for (int i = 0; i < 6; ++i) polls.push_back(client.start("read_object_properties", poll));
        return polls;
    };
    const size_t before = dev.received();
    auto polls = start_polls();
    // All six went out at once: none waits for another.
    ASSERT_TRUE(dev.wait_for_requests(before + 6, 2s));
    std::this_thread::sleep_for(1s);

    const std::pair<const char*, const char*> clicks[] = {
        {"read_object_properties", R"({"objectType":"ai","objectInstance":2})"},
        {"browse_objects", "{}"},
        {"inspect_device_cmd", "{}"},
    };
    std::vector<std::future<Answer>> answers;
    for (const auto& [name, args] : clicks) answers.push_back(client.start(name, args));
    for (size_t i = 0; i < answers.size(); ++i) {
        Answer a = Client::finish(answers[i], 30s);
        const std::string name = clicks[i].first;
        EXPECT_FALSE(a.ok) << name << ": " << a.text;
        EXPECT_NE(a.text.find("imeout"), std::string::npos) << name << ": " << a.text;
        // Its own deadline and some slack on a busy machine; behind even one
        // of the polls it would take 11 s, behind all six 36 s.
        EXPECT_LT(a.took, 8s) << name;
    }
    for (auto& p : polls) EXPECT_EQ(Client::finish(p, 10s).text.rfind("Timeout: ", 0), 0u);

    // The device answers again: so does the next read, at once.
    dev.resume();
    Answer back = client.call("read_object_properties", poll);
    EXPECT_TRUE(back.ok) << back.text;
    EXPECT_LT(back.took, 1s);

    // It stops again and six more wait; a disconnect ends them at once.
    dev.stop();
    const size_t waiting = dev.received();
    polls = start_polls();
    ASSERT_TRUE(dev.wait_for_requests(waiting + 6, 2s));
    Answer gone = client.call("disconnect");
    EXPECT_EQ(gone.text, "null");
    EXPECT_LT(gone.took, 1s);
    for (auto& p : polls) {
        Answer a = Client::finish(p, 5s);
        EXPECT_EQ(a.text, "Not connected");
        EXPECT_LT(a.took, 2s);
    }
}

}  // namespace
}  // namespace conntest
