#include "bacnet/discovery/discovery.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "bacnet/client/figures.h"
#include "bacnet/codec/apdu.h"
#include "bacnet/codec/bvlc.h"
#include "bacnet/codec/datagram.h"
#include "bacnet/codec/who_is.h"
#include "bacnet/discovery/device_collector.h"
#include "bacnet/discovery/who_is_targets.h"
#include "bacnet/net/interfaces.h"
#include "bacnet/net/log.h"
#include "bacnet/net/system_error.h"
#include "bacnet/net/udp_socket.h"

namespace bacnet {

using namespace std::chrono;

namespace {

constexpr milliseconds kReceiveWait{100};
// Thousands of devices may answer one Who-Is at once. The socket's queue
// must hold such a burst while it is drained: the default one (about 208 KiB)
// overflows after a few hundred small datagrams. Where the system caps the
// size, the cap is kept, and the drain alone has to keep up.
constexpr size_t kSocketReceiveBuffer = size_t(8) << 20;
// Datagrams taken by one receive call while draining the queue.
constexpr size_t kDrainBatch = 64;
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
    // Before the Who-Is goes out, so that the first answers find the room.
    (void)socket->request_receive_buffer(kSocketReceiveBuffer);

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

    DeviceCollector devices;
    std::array<uint8_t, kReceiveBufferSize> buf{};
    net::DatagramBatch batch(kDrainBatch, kReceiveBufferSize);
    const auto start = steady_clock::now();
    const auto collecting = [&] {
        return uint64_t(duration_cast<seconds>(steady_clock::now() - start).count()) < timeout_secs;
    };
    while (collecting()) {
        const auto elapsed = steady_clock::now() - start;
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
        if (!d->truncated()) devices.take(std::span<const uint8_t>(buf.data(), d->size), d->from);
        // Whatever else already waits is taken before the next wait, batch
        // after batch, so that a burst of answers leaves the queue as fast as
        // it comes. A full batch means more may wait.
        while (collecting()) {
            auto n = socket->recv_queued(batch);
            if (!n) break;
            for (size_t i = 0; i < *n; ++i) {
                if (!batch[i].truncated()) devices.take(batch.data(i), batch[i].from);
            }
            if (*n < batch.capacity()) break;
        }
    }
    return devices.release();
}

BResult<std::vector<DiscoveredDevice>> discover_blocking(uint64_t timeout_secs) {
    return discover_devices(timeout_secs);
}

}  // namespace bacnet
