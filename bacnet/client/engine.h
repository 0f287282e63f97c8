// The confirmed-request engine: one request out, at most one answer taken.
// It frames the caller's service request as a BACnet/IP datagram,
// sends it to the target over the caller's socket and waits on that socket for
// the acknowledgement carrying the request's invoke id, or the target's
// refusal of it, until the deadline.
// A segmented answer is taken in segment by segment, each window acknowledged
// (segments.h), up to the bounds below. There is no retry. The socket is the
// caller's: it is not closed and its options are left as they were.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bacnet/model/error.h"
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

InvokeIdCounter& client_invoke_ids();  // first id 0

constexpr size_t kReceiveBufferSize = 1500;
constexpr std::chrono::seconds kRequestDeadline{6};

// What every request announces and takes of a segmented answer: at most 64
// segments (max-segments code 6) of at most 1476 octets, 256 KiB in all;
// windows of at most 16 segments; each segment within 2 s of the one before
// (never past the request's deadline).
constexpr uint8_t kMaxSegmentsCode = 6;
constexpr size_t kMaxAnswerSegments = 64;
constexpr size_t kMaxAnswerOctets = 256 * 1024;
constexpr uint8_t kMaxSegmentWindow = 16;
constexpr std::chrono::seconds kSegmentWait{2};

// How one module's requests wait and what their failures say.
struct RequestRules {
    // Timeout: this and the target's address ("BACnet alarm request timeout
    // for 10.0.0.5:47808"), or this alone when `timeout_names_target` is false.
    const char* timeout;
    const char* send;  // before the reason a send failed ("Alarm send: ")
    const char* recv;  // before the reason a receive failed ("Alarm recv: ")
    // Which acknowledgements end the wait: a Complex-ACK always, a Simple-ACK
    // (as an empty answer) only when this is true. The target's refusal
    // always ends it.
    bool simple_ack_ends_wait = true;
    bool timeout_names_target = true;
    std::chrono::nanoseconds deadline = kRequestDeadline;
};

// The one engine: frames `request` as a confirmed request with `invoke_id`,
// sends it to `target` and waits, until the rules' deadline, for the answer
// from the target that carries the id. Failures: WriteFailed (send and the
// framing, a Segment-ACK), ReadFailed (receive), Timeout (also when the
// segments of an answer stop coming: the transfer is aborted with
// tsm-timeout), ProtocolError with the refusal (refusal.h) when the target
// answers with an Error, Reject or Abort, and ProtocolError "Segmented
// response not supported" when a segmented answer passes the bounds above
// (the transfer is aborted with buffer-overflow).
BResult<Octets> send_confirmed_request(const net::UdpSocket& socket, const net::SocketAddress& target,
                                       uint8_t invoke_id, uint8_t service_choice, std::span<const uint8_t> request,
                                       const RequestRules& rules);

// The same with the next id of a module's counter.
BResult<Octets> send_confirmed_request(const net::UdpSocket& socket, const net::SocketAddress& target,
                                       InvokeIdCounter& invoke_ids, uint8_t service_choice,
                                       std::span<const uint8_t> request, const RequestRules& rules);

// Client module: its own counter, the caller's deadline; a Simple-ACK ends the wait.
BResult<Octets> send_confirmed_and_wait(const net::UdpSocket& socket, const net::SocketAddress& target,
                                        uint8_t service_choice, std::span<const uint8_t> request,
                                        std::chrono::nanoseconds deadline);
// The caller's invoke id, 6 s; only a Complex-ACK ends the wait.
BResult<Octets> send_confirmed_with_id(const net::UdpSocket& socket, const net::SocketAddress& target,
                                       uint8_t invoke_id, uint8_t service_choice,
                                       std::span<const uint8_t> request);

// The APDU of a received datagram that may answer a request: a whole
// BACnet/IP datagram (type 0x81, its length field equal to its size) carrying
// an application message. Nothing for any other datagram. The APDU's service
// data points into `datagram`.
std::optional<codec::Apdu> received_apdu(std::span<const uint8_t> datagram);

}  // namespace bacnet
