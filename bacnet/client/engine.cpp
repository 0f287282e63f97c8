#include "bacnet/client/engine.h"

#include "bacnet/client/refusal.h"
#include "bacnet/codec/apdu.h"
#include "bacnet/codec/datagram.h"
#include "bacnet/codec/npdu.h"
#include "bacnet/net/system_error.h"

namespace bacnet {

using namespace std::chrono;

InvokeIdCounter& client_invoke_ids() {
    static InvokeIdCounter c(0);
    return c;
}
std::optional<codec::Apdu> received_apdu(std::span<const uint8_t> d) {
    if (d.size() < 4 || d[0] != 0x81) return std::nullopt;
    if ((static_cast<size_t>(d[2]) << 8 | d[3]) != d.size()) return std::nullopt;
    auto npdu_part = d.subspan(4);
    codec::Npdu npdu;
    auto npdu_len = codec::decode_npdu(npdu_part, &npdu);
    if (!npdu_len.ok() || npdu.network_message) return std::nullopt;
    auto apdu = codec::decode_apdu(npdu_part.subspan(*npdu_len));
    if (!apdu.ok()) return std::nullopt;
    return *apdu;
}

namespace {

constexpr RequestRules kClient{"BACnet confirmed request timeout for ", "Send: ", "Recv: "};
constexpr RequestRules kWithId{"BACnet confirmed request timeout for ", "Send: ", "Recv: ", false};

enum class Verdict { Drop, Done, Segmented, Refused };

// Applies the acceptance rules to one received datagram.
Verdict examine(std::span<const uint8_t> d, uint8_t invoke_id, bool simple_ack_ends_wait, Octets& out,
                std::optional<Refusal>& refusal) {
    auto apdu = received_apdu(d);
    if (!apdu || apdu->invoke_id != invoke_id) return Verdict::Drop;
    // The target's Error, Reject or Abort is its whole answer: waiting on
    // would only turn a refusal the device gave at once into a timeout.
    if ((refusal = refusal_of(*apdu))) return Verdict::Refused;
    if (apdu->type == codec::PduType::ComplexAck) {
        if (apdu->segmented) return Verdict::Segmented;
        out.assign(apdu->service_data.begin(), apdu->service_data.end());
        return Verdict::Done;
    }
    if (apdu->type == codec::PduType::SimpleAck && simple_ack_ends_wait) {
        out.clear();
        return Verdict::Done;
    }
    return Verdict::Drop;
}

}  // namespace

BResult<Octets> send_confirmed_request(const net::UdpSocket& socket, const net::SocketAddress& target,
                                       uint8_t invoke_id, uint8_t service_choice, std::span<const uint8_t> request,
                                       const RequestRules& rules) {
    const nanoseconds deadline = rules.deadline;
    auto frame = codec::confirmed_request_datagram(invoke_id, service_choice, request);
    if (!frame.ok()) return fail(BacnetError::write_failed(rules.send + codec::codec_error_text(frame.error())));
    if (auto sent = socket.send_to(*frame, target); !sent.ok()) {
        return fail(BacnetError::write_failed(rules.send + net::system_error_text(sent.error())));
    }
    const auto start = steady_clock::now();
    uint8_t buf[kReceiveBufferSize];
    for (;;) {
        auto elapsed = steady_clock::now() - start;
        if (elapsed >= deadline) break;
        auto got = socket.recv_from_for(buf, deadline - elapsed);
        if (!got.ok()) {
            if (net::UdpSocket::is_expired_wait(got.error())) continue;
            return fail(BacnetError::read_failed(rules.recv + net::system_error_text(got.error())));
        }
        if (got->truncated() || !(got->from == target)) continue;
        Octets out;
        std::optional<Refusal> refusal;
        switch (examine(std::span<const uint8_t>(buf, got->size), invoke_id, rules.simple_ack_ends_wait, out,
                        refusal)) {
            case Verdict::Drop: continue;
            case Verdict::Done: return out;
            case Verdict::Refused: return fail(refusal_error(*refusal));
            case Verdict::Segmented:
                // Taking the first segment as the whole answer would hand the
                // caller truncated data; this client does not reassemble.
                return fail(BacnetError::protocol_error(kSegmentedAnswerTooLong));
        }
    }
    std::string text = rules.timeout;
    if (rules.timeout_names_target) text += target.to_string();
    return fail(BacnetError::timeout(std::move(text)));
}

BResult<Octets> send_confirmed_request(const net::UdpSocket& socket, const net::SocketAddress& target,
                                       InvokeIdCounter& invoke_ids, uint8_t service_choice,
                                       std::span<const uint8_t> request, const RequestRules& rules) {
    return send_confirmed_request(socket, target, invoke_ids.take(), service_choice, request, rules);
}

BResult<Octets> send_confirmed_and_wait(const net::UdpSocket& socket, const net::SocketAddress& target,
                                        uint8_t service_choice, std::span<const uint8_t> request,
                                        nanoseconds deadline) {
    RequestRules rules = kClient;
    rules.deadline = deadline;
    return send_confirmed_request(socket, target, client_invoke_ids(), service_choice, request, rules);
}

BResult<Octets> send_confirmed_with_id(const net::UdpSocket& socket, const net::SocketAddress& target,
                                       uint8_t invoke_id, uint8_t service_choice,
                                       std::span<const uint8_t> request) {
    return send_confirmed_request(socket, target, invoke_id, service_choice, request, kWithId);
}

}  // namespace bacnet
