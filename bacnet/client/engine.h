// The confirmed-request engine: one request out, at most one answer taken.
// It frames the caller's service request as a BACnet/IP datagram with a free
// invoke id of the caller's socket (udp_socket.h: not pending, not in its
// quarantine after an earlier request), sends it to the target and waits on
// that socket for its answer until the deadline. An answer is the request's
// when it comes from the target's address, carries the id and, for a
// Complex-ACK (each segment too), a Simple-ACK or an Error, names the
// request's service; a Reject or an Abort names none and goes by the id and
// sender alone. Anything else is a stray and is dropped, and so is what
// waits on the socket when the request goes out (no answer comes before its
// request). A socket serves one call of the engine at a time. A request left unanswered is sent again
// with the same id after the APDU timeout, up to the retry count, inside the
// deadline. A segmented answer is taken in segment by segment, each window
// acknowledged (segments.h); the wait for each segment covers a device that
// resends it after its own timer. The figures are in figures.h. The socket is
// the caller's: it is not closed and its options are left as they were.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "bacnet/client/figures.h"
#include "bacnet/model/error.h"
#include "bacnet/net/socket_address.h"
#include "bacnet/net/udp_socket.h"
#include "bacnet/util/octets.h"

namespace bacnet {

// How one caller's requests wait and what their failures say.
struct RequestRules {
    // Timeout: this and the target's address ("BACnet alarm request timeout
    // for 10.0.0.5:47808"), or this alone when `timeout_names_target` is false.
    const char* timeout = "BACnet confirmed request timeout for ";
    const char* send = "Send: ";  // before the reason a send failed ("Alarm send: ")
    const char* recv = "Recv: ";  // before the reason a receive failed ("Alarm recv: ")
    // Which acknowledgements end the wait: a Complex-ACK always, a Simple-ACK
    // (as an empty answer) only when this is true. The target's refusal
    // always ends it.
    bool simple_ack_ends_wait = true;
    bool timeout_names_target = true;
    std::chrono::nanoseconds deadline = kRequestDeadline;
};

// Whether the requests of a command are still wanted: false once the link
// they were made for is gone (a disconnect, a newer connect).
using StillWanted = std::function<bool()>;

// While it lives, every request this thread sends asks `still_wanted` before
// it is sent and at each receive slice of its wait (figures.h), and ends with
// NotConnected once it says no: a command waiting on a device that stopped
// answering never holds up the disconnect or the connect that came after it.
// A blocking job sets one around its requests; scopes nest, the innermost
// deciding.
class RequestScope {
public:
    explicit RequestScope(StillWanted still_wanted);
    ~RequestScope();
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

    // False when the innermost scope of this thread says the requests are no
    // longer wanted; true without a scope.
    static bool wanted();

private:
    StillWanted still_wanted_;
    RequestScope* outer_;
};

// The one engine: frames `request` as a confirmed request with a free invoke
// id of the socket, sends it to `target` and waits, until the rules' deadline,
// for the answer from the target that carries the id and the service,
// sending it again while none comes. The id is given back to the socket when
// the request ends, into its quarantine. When none is free within
// kInvokeIdWait the request fails with ProtocolError "No invoke id free: ...". Failures: WriteFailed (send and the framing, a Segment-ACK),
// ReadFailed (receive), Timeout (also when the segments of an answer stop
// coming: the transfer is aborted with tsm-timeout), NotConnected when the
// thread's RequestScope no longer wants it (a transfer under way is aborted
// too), ProtocolError with the refusal (refusal.h) when the target
// answers with an Error, Reject or Abort, and ProtocolError "Segmented
// response not supported" (cause AnswerTooLong) when a segmented answer
// passes the bounds of figures.h (the transfer is aborted with
// buffer-overflow).
BResult<Octets> send_confirmed_request(net::UdpSocket& socket, const net::SocketAddress& target,
                                       uint8_t service_choice, std::span<const uint8_t> request,
                                       const RequestRules& rules = {});

// One confirmed request of several sent side by side.
struct ConfirmedRequest {
    uint8_t service_choice = 0;
    std::span<const uint8_t> request;
};

// Several requests to one target at once, each with an invoke id of its own,
// each resent while it goes unanswered, each ended as one request alone would
// end; they all wait within the one deadline, so a silent device costs
// one deadline, not one each. The outcomes in the order of `requests`.
std::vector<BResult<Octets>> send_confirmed_requests(net::UdpSocket& socket, const net::SocketAddress& target,
                                                     std::span<const ConfirmedRequest> requests,
                                                     const RequestRules& rules = {});

}  // namespace bacnet
