#include "app/backend/cov/cov_listener.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/json/record_json.h"
#include "bacnet/client/engine.h"
#include "bacnet/cov/cov.h"
#include "bacnet/net/system_error.h"
#include "bacnet/net/udp_socket.h"

namespace app {

namespace net = bacnet::net;
using namespace std::chrono_literals;

std::optional<uint64_t> CovListenerControl::begin(std::atomic<bool>& flag) {
    std::lock_guard<std::mutex> l(mutex_);
    bool expected = false;
    if (!flag.compare_exchange_strong(expected, true)) return std::nullopt;
    return generation_.fetch_add(1) + 1;
}

void CovListenerControl::clear_if_current(std::atomic<bool>& flag, uint64_t generation) {
    std::lock_guard<std::mutex> l(mutex_);
    if (generation_.load() == generation) flag.store(false);
}

bool CovListenerControl::is_current(const std::atomic<bool>& flag, uint64_t generation) const {
    return flag.load() && generation_.load() == generation;
}

bool CovListenerControl::enter(const std::atomic<bool>& flag, uint64_t generation) {
    std::unique_lock<std::mutex> l(mutex_);
    // The earlier run ends within one of its turns once it is no longer
    // current; the flag is cleared without a notice, so look again often.
    while (running_) {
        if (!is_current(flag, generation)) return false;
        idle_.wait_for(l, 20ms);
    }
    if (!is_current(flag, generation)) return false;
    running_ = true;
    return true;
}

void CovListenerControl::leave() {
    {
        std::lock_guard<std::mutex> l(mutex_);
        running_ = false;
    }
    idle_.notify_all();
}

bool CovListenerControl::wait_until_idle(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> l(mutex_);
    return idle_.wait_for(l, limit, [&] { return !running_; });
}

namespace {

// A subscription key: the object type text as the caller gave it, and the instance.
using Key = std::pair<std::string, uint32_t>;

class Run {
public:
    Run(AppState& state, EventEmitter& events, net::UdpSocket& socket)
        : state_(state), events_(events), socket_(socket), buffer_(bacnet::kReceiveBufferSize, 0) {}

    void turn(std::chrono::milliseconds receive_timeout) {
        const auto address = device_address();
        if (address) reconcile(*address);
        receive(receive_timeout);
    }

private:
    // The device's address for this turn. A busy connection lock leaves the
    // turn without one, so nothing is reconciled; notifications are still
    // taken from the device that the last readable turn saw.
    std::optional<net::SocketAddress> device_address() {
        auto connection = state_.connection.try_lock();
        if (!connection) return std::nullopt;
        std::optional<net::SocketAddress> address;
        if (const auto& info = **connection) {
            auto parsed = net::SocketAddress::parse(info->ip + ":" + std::to_string(info->port));
            if (parsed) address = *parsed;
        }
        accept_from_ = address;
        return address;
    }

    void reconcile(const net::SocketAddress& address) {
        std::vector<CovSubscriptionInfo> wanted;
        {
            // A busy list is no empty list: cancelling everything on it would
            // only subscribe it all again a turn later.
            auto list = state_.cov_subscriptions.try_lock();
            if (!list) return;
            wanted = **list;
        }
        std::set<Key> wanted_keys;
        for (const auto& w : wanted) {
            Key key{w.object_type, w.object_instance};
            wanted_keys.insert(key);
            if (sent_.count(key)) continue;
            // Recorded whether or not it could be built or sent: a failed
            // entry is not tried again while it stays wanted in this run.
            auto datagram = bacnet::build_cov_subscribe(socket_.next_invoke_id(), w.subscriber_process_id, w.object_type,
                                                        w.object_instance, w.confirmed_notifications, w.lifetime);
            if (datagram) (void)socket_.send_to(*datagram, address);
            sent_[key] = w.subscriber_process_id;
        }
        for (auto it = sent_.begin(); it != sent_.end();) {
            if (wanted_keys.count(it->first)) {
                ++it;
                continue;
            }
            auto datagram =
                bacnet::build_cov_cancel(socket_.next_invoke_id(), it->second, it->first.first, it->first.second);
            if (datagram) (void)socket_.send_to(*datagram, address);
            it = sent_.erase(it);
        }
    }

    bool subscribed_with(uint32_t subscriber_process_id) const {
        for (const auto& [key, id] : sent_) {
            if (id == subscriber_process_id) return true;
        }
        return false;
    }

    void receive(std::chrono::milliseconds timeout) {
        auto got = socket_.recv_from_for(buffer_, timeout);
        if (!got || got->truncated()) return;
        // Only the connected device's notifications count: anyone else on
        // the network could otherwise feed the front end values.
        if (!accept_from_ || !(got->from == *accept_from_)) return;
        auto received = bacnet::recognise_cov_notification(std::span<const uint8_t>(buffer_.data(), got->size));
        if (!received) return;
        if (received->confirmed_invoke_id) {
            // A confirmed notification left unanswered is sent again and again.
            (void)socket_.send_to(bacnet::cov_notification_ack(*received->confirmed_invoke_id), got->from);
        }
        if (!subscribed_with(received->notification.subscriber_process_identifier)) return;
        events_.emit("cov-notification", json::to_json(received->notification));
    }

    AppState& state_;
    EventEmitter& events_;
    net::UdpSocket& socket_;
    std::vector<uint8_t> buffer_;
    std::map<Key, uint32_t> sent_;  // what this run has subscribed at the device
    std::optional<net::SocketAddress> accept_from_;
};

}  // namespace

void run_cov_listener(AppState& state, EventEmitter& events, CovListenerControl& control, uint64_t generation,
                      const CovListenerOptions& options) {
    std::atomic<bool>& flag = state.cov_listener_running;
    if (!control.enter(flag, generation)) return;
    struct Leave {
        CovListenerControl& control;
        ~Leave() { control.leave(); }
    } leave{control};

    auto socket = net::UdpSocket::bind_any(options.preferred_port);
    if (!socket) socket = net::UdpSocket::bind_any(0);
    if (!socket) {
        const std::string line = "COV listener bind failed: " + net::system_error_text(socket.error()) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        control.clear_if_current(flag, generation);
        return;
    }

    Run run(state, events, *socket);
    // The run sends nothing when it ends: the device keeps what it was sent
    // for as long as the lifetimes allow.
    while (control.is_current(flag, generation)) run.turn(options.receive_timeout);
}

}  // namespace app
