// What the COV listener's tests share: a device on 127.0.0.1 that records
// what reaches it and sends notifications (from its own port or from another
// one), the notifications' octets, and the UDP sockets this process holds on
// 0.0.0.0.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bacnet/net/udp_socket.h"
#include "support/hex.h"

namespace covtest {

using namespace std::chrono_literals;
using bacnet::net::SocketAddress;
using bacnet::net::UdpSocket;

struct Received {
    std::vector<uint8_t> bytes;
    SocketAddress from;
};

class CovDevice {
public:
    CovDevice() : socket_(bind_loopback()), other_(bind_loopback()), thread_([this] { run(); }) {}
    ~CovDevice() {
        stop_ = true;
        thread_.join();
    }

    SocketAddress address() const { return socket_.local_address().value(); }

    std::vector<Received> received() const {
        std::lock_guard<std::mutex> g(mu_);
        return received_;
    }
    // Waits until at least `n` datagrams have come in, at most `limit`.
    bool wait_for(size_t n, std::chrono::milliseconds limit = 3000ms) {
        std::unique_lock<std::mutex> g(mu_);
        return cv_.wait_for(g, limit, [&] { return received_.size() >= n; });
    }

    void send(const std::vector<uint8_t>& bytes, const SocketAddress& to) { (void)socket_.send_to(bytes, to); }
    void send_from_other_port(const std::vector<uint8_t>& bytes, const SocketAddress& to) {
        (void)other_.send_to(bytes, to);
    }

private:
    static UdpSocket bind_loopback() { return UdpSocket::bind(SocketAddress::parse("127.0.0.1:0").value()).value(); }

    void run() {
        uint8_t buf[2048];
        while (!stop_) {
            auto d = socket_.recv_from_for(buf, 20ms);
            if (!d.ok()) continue;
            {
                std::lock_guard<std::mutex> g(mu_);
                received_.push_back({std::vector<uint8_t>(buf, buf + d->size), d->from});
            }
            cv_.notify_all();
        }
    }

    UdpSocket socket_;
    UdpSocket other_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Received> received_;
    std::thread thread_;
};

// A SubscribeCOV datagram with its invoke id (octet 8) shown as "??": the
// module's counter is shared by every run in the process.
inline std::string without_invoke_id(const std::vector<uint8_t>& d) {
    std::string s = testsupport::to_hex(d);
    if (s.size() >= 26) s.replace(24, 2, "??");
    return s;
}

// An UnconfirmedCOVNotification of subscriber `spid`: device 100,
// analogInput 1, 60 s left, present value Real 72.5.
inline std::vector<uint8_t> unconfirmed_notification(uint8_t spid) {
    auto d = testsupport::hex("81 0A 00 21 01 00 10 02 09 00 1C 02 00 00 64 2C 00 00 00 01 39 3C "
                              "4E 09 55 2E 44 42 91 00 00 2F 4F");
    d[9] = spid;
    return d;
}

// The same as a ConfirmedCOVNotification with invoke id `invoke_id`.
inline std::vector<uint8_t> confirmed_notification(uint8_t spid, uint8_t invoke_id) {
    auto d = testsupport::hex("81 0A 00 23 01 04 00 05 00 01 09 00 1C 02 00 00 64 2C 00 00 00 01 39 3C "
                              "4E 09 55 2E 44 42 91 00 00 2F 4F");
    d[8] = invoke_id;
    d[11] = spid;
    return d;
}

// The local ports of the UDP sockets that this process holds on 0.0.0.0.
inline std::vector<uint16_t> own_ports_on_any() {
    std::set<std::string> inodes;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(dir)) {
            char target[128];
            const std::string path = std::string("/proc/self/fd/") + e->d_name;
            ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = 0;
            std::string t(target);
            if (t.rfind("socket:[", 0) == 0) inodes.insert(t.substr(8, t.size() - 9));
        }
        closedir(dir);
    }
    // The kernel lists the sockets page by page while others come and go: a
    // socket can be listed twice in one read. Each is counted once, by inode.
    std::map<std::string, uint16_t> ports_by_inode;
    std::ifstream udp("/proc/self/net/udp");
    std::string line;
    std::getline(udp, line);  // column names
    while (std::getline(udp, line)) {
        std::istringstream in(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        in >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (local.rfind("00000000:", 0) != 0 || !inodes.count(inode)) continue;
        ports_by_inode[inode] = static_cast<uint16_t>(std::stoul(local.substr(9), nullptr, 16));
    }
    std::vector<uint16_t> ports;
    for (const auto& [inode, port] : ports_by_inode) ports.push_back(port);
    return ports;
}

// Waits until `pred` holds, at most `limit`; true when it did.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace covtest
