// A UDP relay on 127.0.0.1 between a client and a device, that loses,
// duplicates and delays datagrams on the way, as a busy or lossy site does.
// The client sends to the relay's address and takes its answers from it; the
// device sees the relay as its client. What it does to each datagram is
// chosen by a Faults plan: by count (every n-th datagram of a direction, so
// that a test's outcome does not rest on chance) or at random from a seed
// (for benchmarks that count successes).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "bacnet/net/udp_socket.h"

namespace testsupport {

struct Faults {
    // Every n-th datagram of each direction (0: none) is lost, sent twice, or
    // held back by `delay` (so that later ones overtake it).
    unsigned lose_every = 0;
    unsigned duplicate_every = 0;
    unsigned delay_every = 0;
    std::chrono::milliseconds delay{40};
    // A copy sent twice goes out late: held back a random time of up to this
    // long (0: right after the first), as a relay or BBMD that duplicates
    // datagrams lets an old answer arrive seconds after its request ended.
    std::chrono::milliseconds duplicate_late{0};
    // Or at random, with these chances, from `seed`.
    double lose_chance = 0, duplicate_chance = 0, delay_chance = 0;
    // A chance of loss for the device's datagrams alone (its answers), beside
    // lose_chance.
    double lose_answer_chance = 0;
    uint32_t seed = 1;
};

class LossyRelay {
public:
    LossyRelay(bacnet::net::SocketAddress device, Faults faults)
        : device_(device),
          faults_(faults),
          random_(faults.seed),
          facing_client_(bind()),
          facing_device_(bind()),
          thread_([this] { run(); }) {}
    ~LossyRelay() {
        stop_ = true;
        thread_.join();
    }

    // Where the client sends.
    bacnet::net::SocketAddress address() const { return facing_client_.local_address().value(); }
    uint16_t port() const { return address().port(); }

    struct Counts {
        size_t passed = 0, lost = 0, duplicated = 0, delayed = 0;
    };
    Counts counts() const {
        std::lock_guard<std::mutex> l(mu_);
        return counts_;
    }

private:
    struct Held {
        std::chrono::steady_clock::time_point due;
        std::vector<uint8_t> bytes;
        bool to_device;
    };

    static bacnet::net::UdpSocket bind() {
        return bacnet::net::UdpSocket::bind(bacnet::net::SocketAddress::parse("127.0.0.1:0").value()).value();
    }

    bool by_count(unsigned every, size_t n) const { return every != 0 && n % every == every - 1; }
    bool by_chance(double chance) { return chance > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < chance; }

    void send(const std::vector<uint8_t>& bytes, bool to_device) {
        if (to_device) {
            (void)facing_device_.send_to(bytes, device_);
        } else if (client_) {
            (void)facing_client_.send_to(bytes, *client_);
        }
    }

    // One datagram on its way: lost, sent, sent twice, or held back.
    void pass(std::vector<uint8_t> bytes, bool to_device) {
        const size_t n = to_device ? to_device_++ : to_client_++;
        std::lock_guard<std::mutex> l(mu_);
        if (by_count(faults_.lose_every, n) || by_chance(faults_.lose_chance) ||
            (!to_device && by_chance(faults_.lose_answer_chance))) {
            ++counts_.lost;
            return;
        }
        if (by_count(faults_.delay_every, n) || by_chance(faults_.delay_chance)) {
            ++counts_.delayed;
            held_.push_back({std::chrono::steady_clock::now() + faults_.delay, std::move(bytes), to_device});
            return;
        }
        ++counts_.passed;
        send(bytes, to_device);
        if (by_count(faults_.duplicate_every, n) || by_chance(faults_.duplicate_chance)) {
            ++counts_.duplicated;
            if (faults_.duplicate_late.count() > 0) {
                const auto late = std::chrono::milliseconds(
                    std::uniform_int_distribution<int64_t>(0, faults_.duplicate_late.count())(random_));
                held_.push_back({std::chrono::steady_clock::now() + late, std::move(bytes), to_device});
            } else {
                send(bytes, to_device);
            }
        }
    }

    void release_due() {
        std::lock_guard<std::mutex> l(mu_);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = held_.begin(); it != held_.end();) {
            if (it->due > now) {
                ++it;
                continue;
            }
            send(it->bytes, it->to_device);
            it = held_.erase(it);
        }
    }

    void run() {
        uint8_t buf[2048];
        while (!stop_) {
            release_due();
            if (auto got = facing_client_.recv_from_for(buf, std::chrono::milliseconds(0)); got.ok()) {
                client_ = got->from;
                pass(std::vector<uint8_t>(buf, buf + got->size), true);
                continue;
            }
            if (auto got = facing_device_.recv_from_for(buf, std::chrono::milliseconds(2)); got.ok()) {
                pass(std::vector<uint8_t>(buf, buf + got->size), false);
            }
        }
    }

    bacnet::net::SocketAddress device_;
    Faults faults_;
    std::mt19937 random_;
    bacnet::net::UdpSocket facing_client_;
    bacnet::net::UdpSocket facing_device_;
    std::optional<bacnet::net::SocketAddress> client_;
    size_t to_device_ = 0, to_client_ = 0;
    mutable std::mutex mu_;
    Counts counts_;
    std::vector<Held> held_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testsupport
