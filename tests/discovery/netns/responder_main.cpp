// discovery-responder: BACnet devices for the discovery namespace tests. It
// runs inside the peer namespace, listens on 0.0.0.0:47808 and answers every
// Who-Is with an I-Am for each device it plays, after that device's delay:
//   broadcast  Original-Broadcast-NPDU to the subnet's broadcast address, port 47808
//   unicast    Original-Unicast-NPDU back to the Who-Is's source, from port 47808
//   alt        as unicast, but from port 47901
//   forwarded  as a BBMD passes on a device of another subnet: a Forwarded-NPDU
//              broadcast to the subnet, port 47808, naming the device at
//              10.77.0.INSTANCE%256, port 47809, as its origin
// With --burst FIRST:COUNT it also plays COUNT devices, instances FIRST to
// FIRST+COUNT-1, that all answer each Who-Is at once: unicast I-Ams back to
// its source, from port 47808, sent as fast as the socket takes them.
// Before the I-Ams it sends the requester a datagram that is no I-Am, which
// discovery must pass over. It reports on stdout, one line each:
//   ready
//   who-is SRC DST HEX      (DST is the datagram's destination address)
//   i-am INSTANCE MODE
//   burst SENT              (I-Ams of one burst the socket took)
// and ends after --for-ms, whatever happens.
//
// usage: discovery-responder --for-ms N --broadcast A.B.C.D [--burst FIRST:COUNT]
//                            [--device INSTANCE:MODE:DELAY_MS ...]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bacnet/codec/apdu.h"
#include "bacnet/codec/bvlc.h"
#include "bacnet/codec/datagram.h"
#include "bacnet/codec/i_am.h"

namespace {

using namespace std::chrono;
using Clock = steady_clock;

struct Device {
    uint32_t instance = 0;
    std::string mode;
    milliseconds delay{0};
};

struct Pending {
    Clock::time_point due;
    const Device* device;
    sockaddr_in to;
};

int bind_udp(uint16_t port, bool pktinfo) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    if (pktinfo) ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string text(const sockaddr_in& a) {
    char ip[INET_ADDRSTRLEN] = {0};
    ::inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

std::string hex(const uint8_t* d, size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

bool is_who_is(const uint8_t* d, size_t n) {
    auto r = bacnet::codec::open_datagram(std::span<const uint8_t>(d, n));
    return r.ok() && r->apdu.type == bacnet::codec::PduType::UnconfirmedRequest &&
           r->apdu.service_choice == bacnet::codec::service::kWhoIs;
}

std::vector<uint8_t> i_am(uint32_t instance, bool broadcast) {
    std::vector<uint8_t> body;
    // Vendor 260, max APDU 1476, no segmentation.
    (void)bacnet::codec::encode_i_am({bacnet::codec::ObjectId{8, instance}, 1476, 3, 260}, body);
    return bacnet::codec::unconfirmed_request_datagram(bacnet::codec::service::kIAm, body, broadcast).value();
}

// The same I-Am as a BBMD forwards it: its NPDU and APDU after the origin.
std::vector<uint8_t> forwarded_i_am(uint32_t instance) {
    const auto original = i_am(instance, true);
    const std::span<const uint8_t> npdu(original.data() + 4, original.size() - 4);
    const bacnet::codec::BipAddress origin{{10, 77, 0, uint8_t(instance % 256)}, 47809};
    std::vector<uint8_t> out;
    (void)bacnet::codec::encode_bvlc_forwarded_npdu(origin, npdu, out);
    return out;
}

// One burst: every I-Am of `burst` to `to`, in batches of sendmmsg, until the
// socket took them all or refused one; the number it took.
size_t send_burst(int fd, const std::vector<std::vector<uint8_t>>& burst, const sockaddr_in& to) {
    constexpr size_t kBatch = 512;
    std::vector<iovec> iov(kBatch);
    std::vector<mmsghdr> msgs(kBatch);
    size_t sent = 0;
    while (sent < burst.size()) {
        const size_t n = std::min(kBatch, burst.size() - sent);
        for (size_t i = 0; i < n; ++i) {
            const auto& d = burst[sent + i];
            iov[i] = {const_cast<uint8_t*>(d.data()), d.size()};
            msgs[i] = {};
            msgs[i].msg_hdr.msg_name = const_cast<sockaddr_in*>(&to);
            msgs[i].msg_hdr.msg_namelen = sizeof to;
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        const int r = ::sendmmsg(fd, msgs.data(), unsigned(n), 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        sent += size_t(r);
    }
    return sent;
}

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    milliseconds run_for{5000};
    sockaddr_in broadcast{};
    broadcast.sin_family = AF_INET;
    broadcast.sin_port = htons(47808);
    std::vector<Device> devices;
    std::vector<std::vector<uint8_t>> burst;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i], value = argv[i + 1];
        if (key == "--for-ms") {
            run_for = milliseconds(std::atol(value.c_str()));
        } else if (key == "--broadcast") {
            if (::inet_pton(AF_INET, value.c_str(), &broadcast.sin_addr) != 1) return 2;
        } else if (key == "--burst") {
            const auto colon = value.find(':');
            if (colon == std::string::npos) return 2;
            const uint32_t first = uint32_t(std::atol(value.substr(0, colon).c_str()));
            const uint32_t count = uint32_t(std::atol(value.substr(colon + 1).c_str()));
            if (count > 1000000 || first + uint64_t(count) > 4194303) return 2;
            for (uint32_t k = 0; k < count; ++k) burst.push_back(i_am(first + k, false));
        } else if (key == "--device") {
            auto a = value.find(':'), b = value.rfind(':');
            if (a == std::string::npos || a == b) return 2;
            devices.push_back({uint32_t(std::atol(value.substr(0, a).c_str())), value.substr(a + 1, b - a - 1),
                               milliseconds(std::atol(value.substr(b + 1).c_str()))});
        } else {
            return 2;
        }
    }
    const int main_fd = bind_udp(47808, true);
    const int alt_fd = bind_udp(47901, false);
    if (main_fd < 0 || alt_fd < 0) {
        std::fprintf(stderr, "bind failed: %s\n", std::strerror(errno));
        return 3;
    }
    say("ready");

    const auto end = Clock::now() + run_for;
    std::vector<Pending> pending;
    while (Clock::now() < end) {
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->due > Clock::now()) {
                ++it;
                continue;
            }
            const Device& dev = *it->device;
            const bool forwarded = dev.mode == "forwarded";
            const bool bc = dev.mode == "broadcast" || forwarded;
            const auto datagram = forwarded ? forwarded_i_am(dev.instance) : i_am(dev.instance, bc);
            const sockaddr_in& to = bc ? broadcast : it->to;
            ::sendto(dev.mode == "alt" ? alt_fd : main_fd, datagram.data(), datagram.size(), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
            say("i-am " + std::to_string(dev.instance) + " " + dev.mode);
            it = pending.erase(it);
        }
        pollfd p{main_fd, POLLIN, 0};
        if (::poll(&p, 1, 5) <= 0) continue;
        uint8_t buf[1500];
        sockaddr_in from{};
        char control[256];
        iovec iov{buf, sizeof buf};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        ssize_t n = ::recvmsg(main_fd, &msg, MSG_DONTWAIT);
        if (n <= 0) continue;
        sockaddr_in dst{};
        dst.sin_family = AF_INET;
        dst.sin_port = htons(47808);
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                dst.sin_addr = reinterpret_cast<in_pktinfo*>(CMSG_DATA(c))->ipi_addr;
        }
        if (!is_who_is(buf, size_t(n))) continue;
        say("who-is " + text(from) + " " + text(dst) + " " + hex(buf, size_t(n)));
        // A BVLC-Result: BACnet/IP, but no I-Am.
        const uint8_t stray[] = {0x81, 0x00, 0x00, 0x06, 0x00, 0x00};
        ::sendto(main_fd, stray, sizeof stray, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        if (!burst.empty()) say("burst " + std::to_string(send_burst(main_fd, burst, from)));
        for (const auto& d : devices) pending.push_back({Clock::now() + d.delay, &d, from});
    }
    return 0;
}
