// A small BACnet/IP data link: one UDP socket and the BVLC messages that
// talk to a BBMD (Register-Foreign-Device out, BVLC-Result back). Its errors
// are texts; a failed system call reads "I/O error: " and the system's text.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bacnet/net/socket_address.h"
#include "bacnet/net/udp_socket.h"
#include "bacnet/util/result.h"

namespace bacnet {

class BipDataLink {
public:
    // Binds a UDP socket to `local_address` ("0.0.0.0:0" for an ephemeral port).
    static Result<BipDataLink, std::string> open(std::string_view local_address);

    // Sends Register-Foreign-Device (81 05 00 06, then the time-to-live in
    // seconds, big-endian) to the BBMD.
    Result<void, std::string> send_register_foreign_device(uint16_t time_to_live_secs,
                                                           const net::SocketAddress& bbmd) const;

    // Waits at most `wait` for a BVLC-Result from `from` and gives its result
    // code; none when nothing such came in time. Every other datagram, and a
    // BVLC-Result from any other address, is passed over.
    Result<std::optional<uint16_t>, std::string> await_bvlc_result(const net::SocketAddress& from,
                                                                   std::chrono::milliseconds wait) const;

    Result<net::SocketAddress, std::string> local_address() const;

private:
    explicit BipDataLink(net::UdpSocket socket) : socket_(std::move(socket)) {}
    net::UdpSocket socket_;
};

// The data link's text for a failed system call.
std::string datalink_io_error_text(int err);

}  // namespace bacnet
