// What the connection, object and tag tests share: the back end in-process
// behind its dispatcher, our confirmed requests taken apart, the device's
// answers framed, and two scripted devices on 127.0.0.1 (the shared
// ScriptedPeer, and a TimedDevice that notes when each request arrived and
// sends delayed answers without pausing its reception).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "support/backend_client.h"
#include "support/hex.h"
#include "support/scripted_peer.h"

namespace conntest {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using testsupport::bip;
using testsupport::hex;
using testsupport::Reply;
using testsupport::to_hex;

constexpr uint8_t kReadProperty = 12, kReadPropertyMultiple = 14, kWriteProperty = 15;

// One of our confirmed requests: BVLC 81 0A, NPDU 01 04, then the APDU
// 02 65 (segmented answer accepted, up to 64 segments of up to 1476 octets),
// invoke id, service.
struct Request {
    uint8_t invoke_id = 0;
    uint8_t service = 0;
    Bytes body;
};

inline std::optional<Request> confirmed_request(std::span<const uint8_t> d) {
    if (d.size() < 10 || d[0] != 0x81 || d[1] != 0x0A || d[4] != 0x01 || d[5] != 0x04 || d[6] != 0x02 ||
        d[7] != 0x65) {
        return std::nullopt;
    }
    return Request{d[8], d[9], Bytes(d.begin() + 10, d.end())};
}

// The datagram again with its invoke id replaced, so that a test can compare
// it with wire bytes written out in full.
inline std::string with_invoke_id(std::span<const uint8_t> d, uint8_t id) {
    Bytes copy(d.begin(), d.end());
    if (copy.size() > 8) copy[8] = id;
    return to_hex(copy);
}

inline Bytes apdu(std::initializer_list<uint8_t> head, const Bytes& body = {}) {
    Bytes a(head);
    a.insert(a.end(), body.begin(), body.end());
    return bip(a);
}
inline Bytes complex_ack(const Request& r, const Bytes& body) { return apdu({0x30, r.invoke_id, r.service}, body); }
inline Bytes simple_ack(const Request& r) { return apdu({0x20, r.invoke_id, r.service}); }
// Error class and code as application Enumerated values.
inline Bytes error_pdu(const Request& r, uint8_t error_class, uint8_t error_code) {
    return apdu({0x50, r.invoke_id, r.service, 0x91, error_class, 0x91, error_code});
}
// The answer to the connection probe: the ReadProperty-ACK of the
// object-identifier it asked for, the identifier as the value.
inline Bytes probe_ack(const Request& r) {
    Bytes body = r.body;  // 0C <object identifier> 19 4B
    body.push_back(0x3E);
    body.push_back(0xC4);
    body.insert(body.end(), r.body.begin() + 1, r.body.begin() + 5);
    body.push_back(0x3F);
    return complex_ack(r, body);
}

// The ReadPropertyMultiple-ACK of an analog input's present value 21.5, for
// the object the request `r` names first (its body opens with 0C and the
// object identifier).
inline Bytes present_value_ack(const Request& r) {
    Bytes body{0x0C};
    if (r.body.size() >= 5) body.insert(body.end(), r.body.begin() + 1, r.body.begin() + 5);
    const Bytes rest = hex("1E 29 55 4E 44 41 AC 00 00 4F 1F");
    body.insert(body.end(), rest.begin(), rest.end());
    return complex_ack(r, body);
}

// The requests a device answers, besides the probe (answered at once).
using Handler = std::function<std::vector<Reply>(const Request&)>;

inline testsupport::ScriptedPeer::Script device_script(Handler handler,
                                                      std::chrono::milliseconds probe_delay = 0ms) {
    return [handler, probe_delay](std::span<const uint8_t> d) -> std::vector<Reply> {
        auto r = confirmed_request(d);
        if (!r) return {};
        if (r->service == kReadProperty) return {Reply{probe_ack(*r), false, probe_delay}};
        return handler ? handler(*r) : std::vector<Reply>{};
    };
}

// A ScriptedPeer answering the probe and handing the rest to `handler`.
inline std::unique_ptr<testsupport::ScriptedPeer> device(Handler handler = {}) {
    return std::make_unique<testsupport::ScriptedPeer>(device_script(std::move(handler)));
}

// The requests of one service that a device received, in order.
inline std::vector<Request> requests_of(const std::vector<Bytes>& received, uint8_t service) {
    std::vector<Request> out;
    for (const auto& d : received) {
        if (auto r = confirmed_request(d); r && r->service == service) out.push_back(*r);
    }
    return out;
}

// A device that notes the arrival time of every datagram and sends delayed
// answers from the same thread without pausing its reception.
class TimedDevice {
public:
    struct Arrival {
        Clock::time_point at;
        Bytes bytes;
    };

    explicit TimedDevice(Handler handler, uint16_t port = 0, std::chrono::milliseconds probe_delay = 0ms)
        : script_(device_script(std::move(handler), probe_delay)),
          socket_(bacnet::net::UdpSocket::bind(
                      bacnet::net::SocketAddress::parse("127.0.0.1:" + std::to_string(port)).value())
                      .value()),
          thread_([this] { run(); }) {}
    ~TimedDevice() {
        stop_ = true;
        thread_.join();
    }

    uint16_t port() const { return socket_.local_address().value().port(); }

    std::vector<Arrival> arrivals() const {
        std::lock_guard<std::mutex> g(mu_);
        return arrivals_;
    }
    bool wait_for_requests(size_t n, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> g(mu_);
        return cv_.wait_for(g, limit, [&] { return arrivals_.size() >= n; });
    }

private:
    struct Due {
        Clock::time_point at;
        Bytes bytes;
        bacnet::net::SocketAddress to;
    };

    void run() {
        uint8_t buf[2048];
        std::vector<Due> due;
        while (!stop_) {
            auto wait = std::chrono::nanoseconds(10ms);
            const auto now = Clock::now();
            for (const auto& d : due) wait = std::min<std::chrono::nanoseconds>(wait, d.at - now);
            if (wait.count() < 0) wait = {};
            if (auto got = socket_.recv_from_for(buf, wait); got.ok()) {
                const auto at = Clock::now();
                Bytes req(buf, buf + got->size);
                {
                    std::lock_guard<std::mutex> g(mu_);
                    arrivals_.push_back({at, req});
                }
                cv_.notify_all();
                for (auto& r : script_(req)) due.push_back({at + r.delay, std::move(r.bytes), got->from});
            }
            const auto later = Clock::now();
            for (auto it = due.begin(); it != due.end();) {
                if (it->at <= later) {
                    (void)socket_.send_to(it->bytes, it->to);
                    it = due.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    testsupport::ScriptedPeer::Script script_;
    bacnet::net::UdpSocket socket_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Arrival> arrivals_;
    std::thread thread_;
};

// The real command table behind its dispatcher, with the state in reach.
using testsupport::Answer;
using Client = testsupport::BackendClient;

inline std::string connect_args(uint16_t port, uint32_t device_id, const std::string& ip = "127.0.0.1") {
    return R"({"config":{"id":"test","ip":")" + ip + R"(","port":)" + std::to_string(port) + R"(,"device_id":)" +
           std::to_string(device_id) + "}}";
}

inline uint16_t port_of(const testsupport::ScriptedPeer& peer) { return peer.address().port(); }

// Connects `client` to `peer` as device `device_id`; the test fails unless it works.
inline void connect(Client& client, const testsupport::ScriptedPeer& peer, uint32_t device_id = 100) {
    ASSERT_EQ(client.outcome("connect", connect_args(port_of(peer), device_id)), "null");
}

}  // namespace conntest
