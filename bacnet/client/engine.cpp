#include "bacnet/client/engine.h"

#include <algorithm>
#include <optional>

#include "bacnet/client/refusal.h"
#include "bacnet/client/segments.h"
#include "bacnet/codec/apdu.h"
#include "bacnet/codec/datagram.h"
#include "bacnet/net/system_error.h"

namespace bacnet {

using namespace std::chrono;

namespace {

// One APDU this side sends about a transfer under way (a Segment-ACK or an
// Abort), framed for the target without asking for a reply.
BResult<void> send_apdu(net::UdpSocket& socket, const net::SocketAddress& target, const Octets& apdu,
                        const RequestRules& rules) {
    auto frame = codec::frame_datagram(codec::Npdu{}, apdu);
    if (!frame.ok()) return fail(BacnetError::write_failed(rules.send + codec::codec_error_text(frame.error())));
    if (auto sent = socket.send_to(*frame, target); !sent.ok()) {
        return fail(BacnetError::write_failed(rules.send + net::system_error_text(sent.error())));
    }
    return {};
}

// Ends a segmented transfer towards the server, so that it stops sending
// and frees what it holds for it. A failure to send changes nothing here.
void abort_transfer(net::UdpSocket& socket, const net::SocketAddress& target, uint8_t invoke_id,
                    uint8_t reason, const RequestRules& rules) {
    Octets apdu;
    codec::encode_abort(apdu, invoke_id, reason, false);
    (void)send_apdu(socket, target, apdu, rules);
}

}  // namespace

namespace {

thread_local RequestScope* t_innermost_scope = nullptr;

}  // namespace

RequestScope::RequestScope(StillWanted still_wanted)
    : still_wanted_(std::move(still_wanted)), outer_(t_innermost_scope) {
    t_innermost_scope = this;
}

RequestScope::~RequestScope() { t_innermost_scope = outer_; }

bool RequestScope::wanted() {
    const RequestScope* scope = t_innermost_scope;
    return scope == nullptr || !scope->still_wanted_ || scope->still_wanted_();
}

namespace {

// One request of a call and how far it has come.
struct Transaction {
    uint8_t invoke_id = 0;
    bool has_id = false;  // an id of the socket is held for it
    uint8_t service_choice = 0;
    Octets frame;
    unsigned resends_left = 0;
    SegmentedAnswer segments;
    steady_clock::time_point segment_due{};
    std::optional<BResult<Octets>> outcome;  // set once it has ended

    bool open() const { return !outcome.has_value(); }
};

// Whether an answer from the target with the transaction's invoke id is its
// answer: the acknowledgements and the Error name the service they answer,
// which must be the request's; a Reject or an Abort names none, and its
// invoke id and sender are all there is to go by. A Segment-ACK or a
// request from the device answers nothing of ours.
bool answers(const codec::Apdu& apdu, const Transaction& t) {
    switch (apdu.type) {
        case codec::PduType::ComplexAck:
        case codec::PduType::SimpleAck:
        case codec::PduType::Error: return apdu.service_choice == t.service_choice;
        case codec::PduType::Reject: return true;
        case codec::PduType::Abort: return apdu.server;
        default: return false;
    }
}

// The socket's invoke ids held by one call, given back (into their
// quarantine) however the call ends.
class HeldIds {
public:
    HeldIds(net::UdpSocket& socket, std::vector<Transaction>& open) : socket_(socket), open_(open) {}
    ~HeldIds() {
        for (const auto& t : open_) {
            if (t.has_id) socket_.end_invoke_id(t.invoke_id);
        }
    }
    HeldIds(const HeldIds&) = delete;
    HeldIds& operator=(const HeldIds&) = delete;

    // An id for `t`, waiting (bounded, in slices so that a request no longer
    // wanted stops) while all 256 are pending or in quarantine. The failure
    // when none comes free.
    std::optional<BacnetError> take(Transaction& t) {
        const auto until = steady_clock::now() + kInvokeIdWait;
        for (;;) {
            if (!RequestScope::wanted()) return BacnetError::not_connected();
            if (auto id = socket_.take_invoke_id(kReceiveSlice)) {
                t.invoke_id = *id;
                t.has_id = true;
                return std::nullopt;
            }
            if (steady_clock::now() >= until) {
                return BacnetError::protocol_error("No invoke id free: all 256 of this socket are in use or "
                                                   "may still be answered");
            }
        }
    }

private:
    net::UdpSocket& socket_;
    std::vector<Transaction>& open_;
};

std::string timeout_text(const net::SocketAddress& target, const RequestRules& rules) {
    std::string text = rules.timeout;
    if (rules.timeout_names_target) text += target.to_string();
    return text;
}

}  // namespace

std::vector<BResult<Octets>> send_confirmed_requests(net::UdpSocket& socket, const net::SocketAddress& target,
                                                     std::span<const ConfirmedRequest> requests,
                                                     const RequestRules& rules) {
    std::vector<Transaction> open(requests.size());
    auto finish_all = [&](const BacnetError& why) {
        for (auto& t : open) {
            if (t.open()) t.outcome.emplace(fail(why));
        }
    };
    auto outcomes = [&] {
        std::vector<BResult<Octets>> out;
        out.reserve(open.size());
        for (auto& t : open) out.push_back(std::move(*t.outcome));
        return out;
    };
    if (!RequestScope::wanted()) {
        finish_all(BacnetError::not_connected());
        return outcomes();
    }
    auto send_frame = [&](Transaction& t) {
        if (auto sent = socket.send_to(t.frame, target); !sent.ok()) {
            t.outcome.emplace(fail(BacnetError::write_failed(rules.send + net::system_error_text(sent.error()))));
        }
    };
    size_t pending = 0;
    HeldIds ids(socket, open);
    for (size_t i = 0; i < requests.size(); ++i) {
        Transaction& t = open[i];
        t.service_choice = requests[i].service_choice;
        if (auto none = ids.take(t)) {
            t.outcome.emplace(fail(std::move(*none)));
            continue;
        }
        auto frame = codec::confirmed_request_datagram(t.invoke_id, requests[i].service_choice, requests[i].request,
                                                       kMaxSegmentsCode);
        if (!frame.ok()) {
            t.outcome.emplace(fail(BacnetError::write_failed(rules.send + codec::codec_error_text(frame.error()))));
            continue;
        }
        t.frame = std::move(frame).value();
    }
    uint8_t buf[kReceiveBufferSize];
    // What waits on the socket before the requests go out cannot answer
    // them: a late copy of an answer to a request that has ended. It is
    // taken off, so that it never meets a newer request under its id.
    for (size_t n = 0; n < kStaleDatagramsDropped; ++n) {
        if (!socket.recv_from_for(buf, nanoseconds::zero()).ok()) break;
    }
    for (auto& t : open) {
        if (t.open()) send_frame(t);
    }

    const auto start = steady_clock::now();
    const auto deadline = std::max(rules.deadline, nanoseconds::zero());
    const auto end = start + deadline;
    // Resends inside the deadline: at the APDU timeout, or closer together
    // when the deadline is too short for all of them at that pace.
    const nanoseconds resend_every =
        std::min<nanoseconds>(kApduTimeout, deadline / static_cast<int>(kApduRetries + 1));
    for (auto& t : open) {
        t.resends_left = resend_every > nanoseconds::zero() ? kApduRetries : 0;
        if (t.open()) ++pending;
    }
    auto next_resend = start + resend_every;
    // A segmented answer may take the segment wait for each segment (begun
    // again with every one), the whole of it the segmented-answer bound.
    const auto transfer_end = start + std::max<nanoseconds>(deadline, kSegmentedAnswerBound);
    auto end_open = [&](Transaction& t, BResult<Octets> r) {
        t.outcome.emplace(std::move(r));
        --pending;
    };
    while (pending > 0) {
        auto now = steady_clock::now();
        // Those whose time is up: silence before the answer or in the middle of it.
        bool resend_due = false;
        for (auto& t : open) {
            if (!t.open()) continue;
            const bool segmented = t.segments.started();
            if (now >= (segmented ? std::min(t.segment_due, transfer_end) : end)) {
                if (segmented) abort_transfer(socket, target, t.invoke_id, codec::abort_reason::TsmTimeout, rules);
                end_open(t, fail(BacnetError::timeout(timeout_text(target, rules))));
            } else if (!segmented && t.resends_left > 0 && now >= next_resend) {
                resend_due = true;
            }
        }
        if (pending == 0) break;
        if (!RequestScope::wanted()) {
            for (auto& t : open) {
                if (t.open() && t.segments.started())
                    abort_transfer(socket, target, t.invoke_id, codec::abort_reason::Other, rules);
            }
            finish_all(BacnetError::not_connected());
            break;
        }
        if (resend_due) {
            // The same datagram, the same invoke id: a device that did answer
            // and lost its answer takes it for the request it already has.
            for (auto& t : open) {
                if (!t.open() || t.segments.started() || t.resends_left == 0) continue;
                --t.resends_left;
                send_frame(t);
                if (!t.open()) --pending;
            }
            next_resend += resend_every;
            continue;
        }
        // The next thing to do: a slice's end, a resend, or a wait that runs out.
        auto wake = now + kReceiveSlice;
        for (const auto& t : open) {
            if (!t.open()) continue;
            if (t.segments.started()) {
                wake = std::min({wake, t.segment_due, transfer_end});
            } else {
                wake = std::min(wake, end);
                if (t.resends_left > 0) wake = std::min(wake, next_resend);
            }
        }
        auto got = socket.recv_from_for(buf, std::max(wake - now, nanoseconds::zero()));
        if (!got.ok()) {
            if (net::UdpSocket::is_expired_wait(got.error())) continue;
            finish_all(BacnetError::read_failed(rules.recv + net::system_error_text(got.error())));
            break;
        }
        if (got->truncated() || !(got->from == target)) continue;
        auto opened = codec::open_datagram(std::span<const uint8_t>(buf, got->size));
        if (!opened.ok()) continue;
        const codec::Apdu& apdu = opened->apdu;
        auto it = std::find_if(open.begin(), open.end(),
                               [&](const Transaction& t) { return t.open() && t.invoke_id == apdu.invoke_id; });
        // Another service's answer under the id is a stray (a device's slip,
        // or a copy from long ago): the request waits on for its own.
        if (it == open.end() || !answers(apdu, *it)) continue;
        Transaction& t = *it;
        // The target's Error, Reject or Abort is its whole answer: waiting on
        // would only turn a refusal the device gave at once into a timeout.
        if (auto refusal = refusal_of(apdu)) {
            end_open(t, fail(refusal_error(*refusal)));
            continue;
        }
        if (apdu.type == codec::PduType::ComplexAck && apdu.segmented) {
            const auto taken = t.segments.take(apdu);
            if (taken.step == SegmentedAnswer::Step::TooLong) {
                abort_transfer(socket, target, t.invoke_id, codec::abort_reason::BufferOverflow, rules);
                end_open(t, fail(answer_too_long_error()));
                continue;
            }
            if (taken.ack) {
                Octets ack;
                codec::encode_segment_ack(ack, t.invoke_id, taken.ack->sequence_number, taken.ack->window_size,
                                          taken.ack->negative, false);
                if (auto sent = send_apdu(socket, target, ack, rules); !sent.ok()) {
                    end_open(t, fail(std::move(sent).error()));
                    continue;
                }
            }
            if (taken.step == SegmentedAnswer::Step::Whole) {
                end_open(t, t.segments.data());
                continue;
            }
            if (t.segments.started()) t.segment_due = steady_clock::now() + kSegmentWait;
            continue;
        }
        // Once segments come, only more of them (or a refusal) belong to the answer.
        if (t.segments.started()) continue;
        if (apdu.type == codec::PduType::ComplexAck) {
            end_open(t, Octets(apdu.service_data.begin(), apdu.service_data.end()));
        } else if (apdu.type == codec::PduType::SimpleAck && rules.simple_ack_ends_wait) {
            end_open(t, Octets{});
        }
    }
    return outcomes();
}

BResult<Octets> send_confirmed_request(net::UdpSocket& socket, const net::SocketAddress& target,
                                       uint8_t service_choice, std::span<const uint8_t> request,
                                       const RequestRules& rules) {
    const ConfirmedRequest one{service_choice, request};
    return std::move(send_confirmed_requests(socket, target, {&one, 1}, rules).front());
}

}  // namespace bacnet
