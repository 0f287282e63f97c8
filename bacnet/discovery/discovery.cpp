#include "bacnet/discovery/discovery.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "bacnet/codec/apdu.h"
#include "bacnet/codec/bvlc.h"
#include "bacnet/codec/datagram.h"
#include "bacnet/codec/who_is.h"
#include "bacnet/discovery/who_is_targets.h"
#include "bacnet/net/interfaces.h"
#include "bacnet/net/log.h"
#include "bacnet/net/system_error.h"
#include "bacnet/net/udp_socket.h"

namespace bacnet {

using namespace std::chrono;

namespace {

constexpr milliseconds kReceiveWait{100};
constexpr size_t kReceiveBuffer = 1500;
// Beyond this many seconds the end of the collection is never reached in
// practice; the clock arithmetic below stays clear of overflow.
constexpr uint64_t kLongestTimeoutSecs = uint64_t(1) << 32;

std::string who_is_encode_text(const codec::CodecError& e) { return "WhoIs encode: " + codec::codec_error_text(e); }

}  // namespace

BResult<std::vector<uint8_t>> who_is_datagram() {
    std::vector<uint8_t> request;
    auto encoded = codec::encode_who_is(codec::WhoIs{}, request);
    if (!encoded) return fail(BacnetError::protocol_error(who_is_encode_text(encoded.error())));
    auto datagram = codec::unconfirmed_request_datagram(codec::service::kWhoIs, request, true);
    if (!datagram) return fail(BacnetError::protocol_error(who_is_encode_text(datagram.error())));
    return std::move(*datagram);
}

BResult<std::vector<DiscoveredDevice>> discover_devices(uint64_t timeout_secs) {
    auto who_is = who_is_datagram();
    if (!who_is) return fail(who_is.error());

    // Devices broadcast their I-Ams to 47808; when another program holds that
    // port, only answers sent straight back to our own port can reach us.
    auto socket = net::UdpSocket::bind_any(codec::kBacnetIpPort);
    if (!socket) socket = net::UdpSocket::bind_any(0);
    if (!socket) return fail(BacnetError::connection_failed("Socket bind: " + net::system_error_text(socket.error())));

    log::emit(log::Level::Info, kDiscoveryLogTarget, [&] {
        auto local = socket->local_address();
        return "BACnet discovery socket bound to " + (local ? "Some(" + local->to_string() + ")" : std::string("None"));
    });

    if (auto r = socket->set_broadcast(true); !r)
        return fail(BacnetError::connection_failed("set_broadcast: " + net::system_error_text(r.error())));

    auto interfaces = net::list_ipv4_interfaces();
    const std::vector<uint32_t> targets =
        interfaces ? who_is_targets(*interfaces) : who_is_targets(std::span<const net::Ipv4Interface>{});
    log::emit(log::Level::Info, kDiscoveryLogTarget,
              [&] { return "BACnet Who-Is targets: " + who_is_targets_text(targets); });

    size_t failed = 0;
    std::string last_failure;
    for (uint32_t target : targets) {
        auto sent = socket->send_to(*who_is, net::SocketAddress::ipv4(target, codec::kBacnetIpPort));
        if (sent) continue;
        ++failed;
        last_failure = net::system_error_text(sent.error());
        log::emit(log::Level::Warn, kDiscoveryLogTarget,
                  [&] { return "Who-Is send to " + ipv4_text(target) + " failed: " + last_failure; });
    }
    // Nothing went out, so no device was asked: that is a failure, not an
    // empty network.
    if (failed == targets.size()) return fail(BacnetError::write_failed("Who-Is send failed: " + last_failure));

    std::vector<DiscoveredDevice> devices;
    std::array<uint8_t, kReceiveBuffer> buf{};
    const auto start = steady_clock::now();
    for (;;) {
        const auto elapsed = steady_clock::now() - start;
        if (uint64_t(duration_cast<seconds>(elapsed).count()) >= timeout_secs) break;
        nanoseconds wait = kReceiveWait;
        if (timeout_secs < kLongestTimeoutSecs) {
            // The last receive ends with the timeout rather than a whole wait later.
            wait = std::min<nanoseconds>(wait, seconds(timeout_secs) - elapsed);
        }
        auto d = socket->recv_from_for(buf, wait);
        if (!d) {
            // A hard receive error would come back at once: keep the pace of
            // the receive waits instead of spinning until the timeout.
            if (!net::UdpSocket::is_expired_wait(d.error())) std::this_thread::sleep_for(wait);
            continue;
        }
        if (d->truncated()) continue;
        auto device = parse_i_am(std::span<const uint8_t>(buf.data(), d->size), d->from);
        if (!device) continue;
        const bool known = std::any_of(devices.begin(), devices.end(), [&](const DiscoveredDevice& k) {
            return k.device_instance == device->device_instance;
        });
        if (!known) devices.push_back(std::move(*device));
    }
    return devices;
}

BResult<std::vector<DiscoveredDevice>> discover_blocking(uint64_t timeout_secs) {
    return discover_devices(timeout_secs);
}

}  // namespace bacnet
