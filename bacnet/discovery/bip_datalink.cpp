/*
 * Implements the data link over one UDP socket. Open parses the address and binds. The send
 * encodes Register-Foreign-Device into a fresh buffer and treats a partial send as failure. The
 * wait repeats receives until a BVLC-Result from the given address arrives or the deadline passes.
 * Every failed system call becomes text through datalink_io_error_text.
 */
#include "bacnet/discovery/bip_datalink.h"

#include <array>
#include <vector>

#include "bacnet/client/figures.h"
#include "bacnet/codec/bvlc.h"
#include "bacnet/net/system_error.h"

namespace bacnet {

using namespace std::chrono;

std::string datalink_io_error_text(int err) { return "I/O error: " + net::system_error_text(err); }

Result<BipDataLink, std::string> BipDataLink::open(std::string_view local_address) {
    auto local = net::SocketAddress::parse(local_address);
    if (!local) return fail("Invalid address: " + local.error());
    auto socket = net::UdpSocket::bind(*local);
    if (!socket) return fail(datalink_io_error_text(socket.error()));
    return BipDataLink(std::move(*socket));
}

Result<void, std::string> BipDataLink::send_register_foreign_device(uint16_t time_to_live_secs,
                                                                    const net::SocketAddress& bbmd) const {
    std::vector<uint8_t> message;
    codec::encode_bvlc_register_foreign_device(time_to_live_secs, message);
    auto sent = socket_.send_to(message, bbmd);
    if (!sent) return fail(datalink_io_error_text(sent.error()));
    // A partial datagram would reach the BBMD malformed, so a short byte count is a failure too.
    if (*sent != message.size()) return fail(std::string("I/O error: short send"));
    return {};
}

Result<std::optional<uint16_t>, std::string> BipDataLink::await_bvlc_result(const net::SocketAddress& from,
                                                                            milliseconds wait) const {
    // The deadline is fixed once, so skipped datagrams use up the same wait rather than restarting
    // it.
    const auto deadline = steady_clock::now() + wait;
    std::array<uint8_t, kReceiveBufferSize> buf{};
    for (;;) {
        const auto left = deadline - steady_clock::now();
        // Reaching the deadline is not an error: the empty optional tells the caller nothing came.
        if (left <= nanoseconds(0)) return std::optional<uint16_t>{};
        auto d = socket_.recv_from_for(buf, duration_cast<nanoseconds>(left));
        if (!d) {
            // An expired receive wait loops back, and the check above then ends the loop once the
            // deadline has passed.
            if (net::UdpSocket::is_expired_wait(d.error())) continue;
            return fail(datalink_io_error_text(d.error()));
        }
        // A truncated datagram is not decoded and is dropped, like one from another sender.
        if (d->truncated() || !(d->from == from)) continue;
        auto bvlc = codec::decode_bvlc(std::span<const uint8_t>(buf.data(), d->size));
        if (!bvlc || bvlc->function != codec::BvlcFunction::Result) continue;
        return std::optional<uint16_t>(bvlc->result_code);
    }
}

Result<net::SocketAddress, std::string> BipDataLink::local_address() const {
    auto a = socket_.local_address();
    if (!a) return fail(datalink_io_error_text(a.error()));
    return *a;
}

}  // namespace bacnet
