#include "bacnet/trend/trend_log.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "bacnet/client/engine.h"
#include "bacnet/codec/identifiers.h"
#include "bacnet/codec/read_property.h"

namespace bacnet {

namespace {

namespace object_type = codec::object_type;
namespace property = codec::property;
namespace service = codec::service;

void push_be(std::vector<uint8_t>& out, uint32_t v, int octets) {
    for (int i = octets - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> trend_log_read_range_request(uint32_t instance, uint32_t reference_index, int32_t count) {
    const uint32_t oid = uint32_t(object_type::TrendLog) << 22 | (instance & codec::kMaxInstance);
    std::vector<uint8_t> r{0x0C};
    push_be(r, oid, 4);
    r.push_back(0x19);
    r.push_back(static_cast<uint8_t>(property::LogBuffer));
    r.push_back(0x3E);  // range by position [3]
    const int index_octets = reference_index <= 0xFF ? 1 : reference_index <= 0xFFFF ? 2 : 4;
    r.push_back(static_cast<uint8_t>(0x20 | index_octets));
    push_be(r, reference_index, index_octets);
    const int64_t magnitude = std::llabs(static_cast<int64_t>(count));
    const int count_octets = magnitude <= 127 ? 1 : magnitude <= 32767 ? 2 : 4;
    r.push_back(static_cast<uint8_t>(0x30 | count_octets));
    push_be(r, static_cast<uint32_t>(count), count_octets);
    r.push_back(0x3F);
    return r;
}

BResult<uint32_t> fetch_trend_log_count(const net::UdpSocket& socket, const net::SocketAddress& target,
                                        uint32_t instance) {
    if (auto bad = check_object_instance(instance)) return fail(std::move(*bad));
    std::vector<uint8_t> request;
    codec::ReadPropertyRequest rp{codec::ObjectId{object_type::TrendLog, instance}, property::RecordCount, std::nullopt};
    if (auto enc = codec::encode_read_property(rp, request); !enc.ok()) {
        return fail(BacnetError::write_failed("ReadProperty encode: " + codec::codec_error_text(enc.error())));
    }
    auto answer = send_trend_request(socket, target, service::kReadProperty, request);
    if (!answer.ok()) return fail(std::move(answer).error());
    return decode_trend_log_count(*answer);
}

BResult<TrendLogData> fetch_trend_log(const net::UdpSocket& socket, const net::SocketAddress& target,
                                      uint32_t instance, uint32_t reference_index, int32_t count) {
    if (auto bad = check_object_instance(instance)) return fail(std::move(*bad));
    const auto request = trend_log_read_range_request(instance, reference_index, count);
    auto answer = send_trend_request(socket, target, service::kReadRange, request);
    if (!answer.ok()) return fail(std::move(answer).error());
    return decode_trend_log(*answer, instance);
}

}  // namespace bacnet
