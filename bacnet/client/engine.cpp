#include "bacnet/client/engine.h"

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
InvokeIdCounter& alarm_invoke_ids() {
    static InvokeIdCounter c(100);
    return c;
}
InvokeIdCounter& trend_invoke_ids() {
    static InvokeIdCounter c(200);
    return c;
}
InvokeIdCounter& schedule_invoke_ids() {
    static InvokeIdCounter c(250);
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

struct EngineTexts {
    const char* timeout;
    const char* send;
    const char* recv;
    bool simple_ack_ends_wait;
};

constexpr EngineTexts kClient{"BACnet confirmed request timeout for ", "Send: ", "Recv: ", true};
constexpr EngineTexts kDiscovery{"BACnet confirmed request timeout for ", "Send: ", "Recv: ", false};
constexpr EngineTexts kAlarm{"BACnet alarm request timeout for ", "Alarm send: ", "Alarm recv: ", true};
constexpr EngineTexts kTrend{"BACnet trend log request timeout for ", "TrendLog send: ", "TrendLog recv: ", true};
constexpr EngineTexts kSchedule{"BACnet ReadProperty timeout for schedule at ", "Schedule send ReadProperty: ",
                                "Schedule recv: ", true};

enum class Verdict { Drop, Done, Segmented };

// Applies the acceptance rules to one received datagram.
Verdict examine(std::span<const uint8_t> d, uint8_t invoke_id, bool simple_ack_ends_wait, Octets& out) {
    auto apdu = received_apdu(d);
    if (!apdu || apdu->invoke_id != invoke_id) return Verdict::Drop;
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

BResult<Octets> run_request(const net::UdpSocket& socket, const net::SocketAddress& target, uint8_t invoke_id,
                            uint8_t service_choice, std::span<const uint8_t> request, nanoseconds deadline,
                            const EngineTexts& texts) {
    auto frame = codec::confirmed_request_datagram(invoke_id, service_choice, request);
    if (!frame.ok()) return fail(BacnetError::write_failed(texts.send + codec::codec_error_text(frame.error())));
    if (auto sent = socket.send_to(*frame, target); !sent.ok()) {
        return fail(BacnetError::write_failed(texts.send + net::system_error_text(sent.error())));
    }
    const auto start = steady_clock::now();
    uint8_t buf[kReceiveBufferSize];
    for (;;) {
        auto elapsed = steady_clock::now() - start;
        if (elapsed >= deadline) break;
        auto got = socket.recv_from_for(buf, deadline - elapsed);
        if (!got.ok()) {
            if (net::UdpSocket::is_expired_wait(got.error())) continue;
            return fail(BacnetError::read_failed(texts.recv + net::system_error_text(got.error())));
        }
        if (got->truncated() || !(got->from == target)) continue;
        Octets out;
        switch (examine(std::span<const uint8_t>(buf, got->size), invoke_id, texts.simple_ack_ends_wait, out)) {
            case Verdict::Drop: continue;
            case Verdict::Done: return out;
            case Verdict::Segmented:
                // Taking the first segment as the whole answer would hand the
                // caller truncated data; this client does not reassemble.
                return fail(BacnetError::protocol_error("Segmented response not supported"));
        }
    }
    return fail(BacnetError::timeout(texts.timeout + target.to_string()));
}

}  // namespace

BResult<Octets> send_confirmed_and_wait(const net::UdpSocket& socket, const net::SocketAddress& target,
                                        uint8_t service_choice, std::span<const uint8_t> request,
                                        nanoseconds deadline) {
    return run_request(socket, target, client_invoke_ids().take(), service_choice, request, deadline, kClient);
}

BResult<Octets> send_confirmed_with_id(const net::UdpSocket& socket, const net::SocketAddress& target,
                                       uint8_t invoke_id, uint8_t service_choice,
                                       std::span<const uint8_t> request) {
    return run_request(socket, target, invoke_id, service_choice, request, kRequestDeadline, kDiscovery);
}

BResult<Octets> send_alarm_request(const net::UdpSocket& socket, const net::SocketAddress& target,
                                   uint8_t service_choice, std::span<const uint8_t> request) {
    return run_request(socket, target, alarm_invoke_ids().take(), service_choice, request, kRequestDeadline,
                       kAlarm);
}

BResult<Octets> send_trend_request(const net::UdpSocket& socket, const net::SocketAddress& target,
                                   uint8_t service_choice, std::span<const uint8_t> request) {
    return run_request(socket, target, trend_invoke_ids().take(), service_choice, request, kRequestDeadline,
                       kTrend);
}

Octets schedule_read_property_request(uint32_t schedule_instance, uint32_t property) {
    const uint32_t oid = (uint32_t{codec::object_type::Schedule} << 22) | (schedule_instance & 0x3FFFFF);
    Octets r{0x0C, static_cast<uint8_t>(oid >> 24), static_cast<uint8_t>(oid >> 16), static_cast<uint8_t>(oid >> 8),
             static_cast<uint8_t>(oid)};
    // Context tag 1 holding the property number in its shortest form.
    int len = property <= 0xFF ? 1 : property <= 0xFFFF ? 2 : property <= 0xFFFFFF ? 3 : 4;
    r.push_back(static_cast<uint8_t>(0x18 | len));
    for (int i = len - 1; i >= 0; --i) r.push_back(static_cast<uint8_t>(property >> (8 * i)));
    return r;
}

BResult<Octets> read_schedule_property(const net::UdpSocket& socket, const net::SocketAddress& target,
                                       uint32_t schedule_instance, uint32_t property) {
    Octets request = schedule_read_property_request(schedule_instance, property);
    return run_request(socket, target, schedule_invoke_ids().take(), codec::service::kReadProperty, request,
                       kRequestDeadline, kSchedule);
}

}  // namespace bacnet
