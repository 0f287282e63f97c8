// The confirmed-request engines: one datagram out, at most one answer taken.
// An engine frames the caller's service request as a BACnet/IP datagram,
// sends it to the target over the caller's socket and waits on that socket for
// the acknowledgement carrying the request's invoke id, until the deadline.
// There is no segmentation and no retry. The socket is the caller's: it is not
// closed and its options are left as they were.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bacnet/client/error.h"
#include "bacnet/codec/apdu.h"
#include "bacnet/net/socket_address.h"
#include "bacnet/net/udp_socket.h"

namespace bacnet {

using Octets = std::vector<uint8_t>;

// A module's one-octet invoke-id counter: take() gives the current value and
// advances it, wrapping from 255 to 0.
class InvokeIdCounter {
public:
    explicit constexpr InvokeIdCounter(uint8_t first) : next_(first) {}
    uint8_t take() { return next_.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<uint8_t> next_;
};

InvokeIdCounter& client_invoke_ids();    // first id 0
InvokeIdCounter& alarm_invoke_ids();     // first id 100
InvokeIdCounter& trend_invoke_ids();     // first id 200
InvokeIdCounter& schedule_invoke_ids();  // first id 250

constexpr size_t kReceiveBufferSize = 1500;
constexpr std::chrono::seconds kRequestDeadline{6};

// Client module: the caller's deadline; a Simple-ACK ends the wait.
BResult<Octets> send_confirmed_and_wait(const net::UdpSocket& socket, const net::SocketAddress& target,
                                        uint8_t service_choice, std::span<const uint8_t> request,
                                        std::chrono::nanoseconds deadline);
// Discovery module: the caller's invoke id, 6 s; only a Complex-ACK ends the wait.
BResult<Octets> send_confirmed_with_id(const net::UdpSocket& socket, const net::SocketAddress& target,
                                       uint8_t invoke_id, uint8_t service_choice,
                                       std::span<const uint8_t> request);
// Alarm module, 6 s.
BResult<Octets> send_alarm_request(const net::UdpSocket& socket, const net::SocketAddress& target,
                                   uint8_t service_choice, std::span<const uint8_t> request);
// Trend module, 6 s.
BResult<Octets> send_trend_request(const net::UdpSocket& socket, const net::SocketAddress& target,
                                   uint8_t service_choice, std::span<const uint8_t> request);
// Schedule module: a ReadProperty (no array index) of the given Schedule object, 6 s.
BResult<Octets> read_schedule_property(const net::UdpSocket& socket, const net::SocketAddress& target,
                                       uint32_t schedule_instance, uint32_t property);

// The ReadProperty service request that read_schedule_property sends.
Octets schedule_read_property_request(uint32_t schedule_instance, uint32_t property);

// The APDU of a received datagram that may answer a request: a whole
// BACnet/IP datagram (type 0x81, its length field equal to its size) carrying
// an application message. Nothing for any other datagram. The APDU's service
// data points into `datagram`.
std::optional<codec::Apdu> received_apdu(std::span<const uint8_t> datagram);

}  // namespace bacnet
