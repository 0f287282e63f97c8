// Commands waiting on a stalled device hold no worker thread: while a crowd of
// reads waits for the device and for the locks it holds, the commands that do
// not share those locks answer at once.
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
    // More waiting commands than the worker pool has threads (64): each read
    // waits for the `connection` lock and each tag read for `client_link`,
    // behind the one of its kind that waits for the device.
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

}  // namespace
}  // namespace conntest
