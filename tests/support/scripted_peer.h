// A scripted UDP peer on 127.0.0.1: it answers every datagram it receives with
// what the script returns, optionally from a second socket (another port) or
// after a delay. Tests use it as the device a client talks to.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "bacnet/net/udp_socket.h"

namespace testsupport {

// The socket a client under test talks to the peer from: 0.0.0.0, a port the
// system picks.
inline bacnet::net::UdpSocket client_socket() { return bacnet::net::UdpSocket::bind_any(0).value(); }

struct Reply {
    std::vector<uint8_t> bytes;
    bool from_other_port = false;
    std::chrono::milliseconds delay{0};
};

class ScriptedPeer {
public:
    using Script = std::function<std::vector<Reply>(std::span<const uint8_t> request)>;

    explicit ScriptedPeer(Script script)
        : script_(std::move(script)),
          socket_(bind_loopback()),
          other_(bind_loopback()),
          thread_([this] { run(); }) {}

    ~ScriptedPeer() {
        stop_ = true;
        thread_.join();
    }

    bacnet::net::SocketAddress address() const { return socket_.local_address().value(); }

    std::vector<std::vector<uint8_t>> received() const {
        std::lock_guard<std::mutex> g(mu_);
        return received_;
    }

    // Where each received datagram came from, in order.
    std::vector<bacnet::net::SocketAddress> senders() const {
        std::lock_guard<std::mutex> g(mu_);
        return senders_;
    }

    // Sends `bytes` to `to` from the peer's address, outside any script: a
    // datagram of the test's choosing at a moment of its choosing.
    void send(const std::vector<uint8_t>& bytes, const bacnet::net::SocketAddress& to) const {
        (void)socket_.send_to(bytes, to);
    }

    bool wait_for_requests(size_t n, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> g(mu_);
        return cv_.wait_for(g, timeout, [&] { return received_.size() >= n; });
    }

private:
    static bacnet::net::UdpSocket bind_loopback() {
        return bacnet::net::UdpSocket::bind(bacnet::net::SocketAddress::parse("127.0.0.1:0").value()).value();
    }

    void run() {
        uint8_t buf[2048];
        while (!stop_) {
            auto d = socket_.recv_from_for(buf, std::chrono::milliseconds(20));
            if (!d.ok()) continue;
            std::vector<uint8_t> req(buf, buf + d->size);
            {
                std::lock_guard<std::mutex> g(mu_);
                received_.push_back(req);
                senders_.push_back(d->from);
            }
            cv_.notify_all();
            for (const auto& r : script_(req)) {
                if (r.delay.count() > 0) std::this_thread::sleep_for(r.delay);
                (void)(r.from_other_port ? other_ : socket_).send_to(r.bytes, d->from);
            }
        }
    }

    Script script_;
    bacnet::net::UdpSocket socket_;
    bacnet::net::UdpSocket other_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::vector<uint8_t>> received_;
    std::vector<bacnet::net::SocketAddress> senders_;
    std::thread thread_;
};

}  // namespace testsupport
