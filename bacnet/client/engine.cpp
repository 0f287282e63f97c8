#include "bacnet/client/engine.h"

#include <algorithm>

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
BResult<void> send_apdu(const net::UdpSocket& socket, const net::SocketAddress& target, const Octets& apdu,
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
void abort_transfer(const net::UdpSocket& socket, const net::SocketAddress& target, uint8_t invoke_id,
                    uint8_t reason, const RequestRules& rules) {
    Octets apdu;
    codec::encode_abort(apdu, invoke_id, reason, false);
    (void)send_apdu(socket, target, apdu, rules);
}

}  // namespace

BResult<Octets> send_confirmed_request(const net::UdpSocket& socket, const net::SocketAddress& target,
                                       uint8_t service_choice, std::span<const uint8_t> request,
                                       const RequestRules& rules) {
    const uint8_t invoke_id = socket.next_invoke_id();
    auto frame = codec::confirmed_request_datagram(invoke_id, service_choice, request, kMaxSegmentsCode);
    if (!frame.ok()) return fail(BacnetError::write_failed(rules.send + codec::codec_error_text(frame.error())));
    if (auto sent = socket.send_to(*frame, target); !sent.ok()) {
        return fail(BacnetError::write_failed(rules.send + net::system_error_text(sent.error())));
    }
    const auto end = steady_clock::now() + rules.deadline;
    SegmentedAnswer segments;
    // While a segmented answer comes in, each segment must follow the last
    // one within the segment wait (and the whole within the deadline).
    auto segment_due = end;
    uint8_t buf[kReceiveBufferSize];
    for (;;) {
        const auto now = steady_clock::now();
        if (now >= end || now >= segment_due) break;
        auto got = socket.recv_from_for(buf, std::min(end, segment_due) - now);
        if (!got.ok()) {
            if (net::UdpSocket::is_expired_wait(got.error())) continue;
            return fail(BacnetError::read_failed(rules.recv + net::system_error_text(got.error())));
        }
        if (got->truncated() || !(got->from == target)) continue;
        auto opened = codec::open_datagram(std::span<const uint8_t>(buf, got->size));
        if (!opened.ok() || opened->apdu.invoke_id != invoke_id) continue;
        const codec::Apdu* apdu = &opened->apdu;
        // The target's Error, Reject or Abort is its whole answer: waiting on
        // would only turn a refusal the device gave at once into a timeout.
        if (auto refusal = refusal_of(*apdu)) return fail(refusal_error(*refusal));
        if (apdu->type == codec::PduType::ComplexAck && apdu->segmented) {
            const auto taken = segments.take(*apdu);
            if (taken.step == SegmentedAnswer::Step::TooLong) {
                abort_transfer(socket, target, invoke_id, codec::abort_reason::BufferOverflow, rules);
                return fail(answer_too_long_error());
            }
            if (taken.ack) {
                Octets ack;
                codec::encode_segment_ack(ack, invoke_id, taken.ack->sequence_number, taken.ack->window_size,
                                          taken.ack->negative, false);
                if (auto sent = send_apdu(socket, target, ack, rules); !sent.ok()) return fail(std::move(sent).error());
            }
            if (taken.step == SegmentedAnswer::Step::Whole) return segments.data();
            if (segments.started()) segment_due = std::min(end, steady_clock::now() + kSegmentWait);
            continue;
        }
        // Once segments come, only more of them (or a refusal) belong to the answer.
        if (segments.started()) continue;
        if (apdu->type == codec::PduType::ComplexAck) return Octets(apdu->service_data.begin(), apdu->service_data.end());
        if (apdu->type == codec::PduType::SimpleAck && rules.simple_ack_ends_wait) return Octets{};
    }
    // Silence, before the answer or in the middle of it.
    if (segments.started()) abort_transfer(socket, target, invoke_id, codec::abort_reason::TsmTimeout, rules);
    std::string text = rules.timeout;
    if (rules.timeout_names_target) text += target.to_string();
    return fail(BacnetError::timeout(std::move(text)));
}

}  // namespace bacnet
