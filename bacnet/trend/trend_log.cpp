/*
 * Frames the trend module's two confirmed requests, sends them on the caller's socket and passes
 * the answers to the hand decoders. Both fetches check the instance before anything is built or
 * sent. The count comes from a ReadProperty of record-count whose decoded ACK must name the same
 * object and property. A window comes from a ReadRange of log-buffer by position, and decoding it
 * never fails.
 */
#include "bacnet/trend/trend_log.h"

#include <optional>
#include <string>

#include "bacnet/client/answer_match.h"
#include "bacnet/client/engine.h"
#include "bacnet/codec/identifiers.h"
#include "bacnet/codec/read_property.h"
#include "bacnet/codec/read_range.h"

namespace bacnet {

namespace {

namespace object_type = codec::object_type;
namespace property = codec::property;
namespace service = codec::service;

}  // namespace

BResult<Octets> send_trend_request(net::UdpSocket& socket, const net::SocketAddress& target,
                                   uint8_t service_choice, std::span<const uint8_t> request) {
    // Prefixes for the engine's timeout, send and receive failure texts; being static constexpr,
    // one object serves every call.
    static constexpr RequestRules kRules{
        .timeout = "BACnet trend log request timeout for ", .send = "TrendLog send: ", .recv = "TrendLog recv: "};
    return send_confirmed_request(socket, target, service_choice, request, kRules);
}

std::vector<uint8_t> trend_log_read_range_request(uint32_t instance, uint32_t reference_index, int32_t count) {
    // Masking with kMaxInstance keeps the encode from failing. fetch_trend_log rejects an
    // oversized instance before it gets here, but a direct caller gets the instance cut, not an
    // error.
    const codec::ReadRangeByPosition range{codec::ObjectId{object_type::TrendLog, instance & codec::kMaxInstance},
                                           property::LogBuffer, reference_index, count};
    std::vector<uint8_t> request;
    // Cannot fail: the type is a standard one and the instance is cut to 22 bits.
    (void)codec::encode_read_range(range, request);
    return request;
}

BResult<uint32_t> fetch_trend_log_count(net::UdpSocket& socket, const net::SocketAddress& target,
                                        uint32_t instance) {
    if (auto bad = check_object_instance(instance)) return fail(std::move(*bad));
    std::vector<uint8_t> request;
    codec::ReadPropertyRequest rp{codec::ObjectId{object_type::TrendLog, instance}, property::RecordCount, std::nullopt};
    if (auto enc = codec::encode_read_property(rp, request); !enc.ok()) {
        return fail(BacnetError::write_failed("ReadProperty encode: " + codec::codec_error_text(enc.error())));
    }
    auto answer = send_trend_request(socket, target, service::kReadProperty, request);
    if (!answer.ok()) return fail(std::move(answer).error());
    // Another object's or property's number is not this log's count.
    if (auto ack = codec::decode_read_property_ack(*answer); ack.ok()) {
        if (auto other = read_property_mismatch(rp, *ack)) return fail(std::move(*other));
    }
    // The count is read by hand from the raw service data, so an answer that the generic ACK
    // decode rejects still reaches this line and gets its own ReadFailed text.
    return decode_trend_log_count(*answer);
}

BResult<TrendLogData> fetch_trend_log(net::UdpSocket& socket, const net::SocketAddress& target,
                                      uint32_t instance, uint32_t reference_index, int32_t count) {
    if (auto bad = check_object_instance(instance)) return fail(std::move(*bad));
    const auto request = trend_log_read_range_request(instance, reference_index, count);
    auto answer = send_trend_request(socket, target, service::kReadRange, request);
    if (!answer.ok()) return fail(std::move(answer).error());
    return decode_trend_log(*answer, instance);
}

}  // namespace bacnet
