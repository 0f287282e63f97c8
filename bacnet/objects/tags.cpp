#include "bacnet/objects/tags.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <variant>

#include "bacnet/client/answer_match.h"
#include "bacnet/client/engine.h"
#include "bacnet/client/refusal.h"
#include "bacnet/codec/apdu.h"
#include "bacnet/codec/tags.h"
#include "bacnet/codec/write_property.h"
#include "bacnet/net/system_error.h"
#include "bacnet/util/overloaded.h"

namespace bacnet {

namespace {

// Octets of a ReadPropertyMultiple for tags. The request: its APDU header
// (4), then per tag the object identifier (5), the list's tags (2) and the
// property (at most 3). The answer: its APDU header (3), then per tag the
// object identifier (5), the list's tags (2), the property (3), the value's
// tags (2) and a value of up to 10 octets (a Real takes 5, a Double 9).
constexpr size_t kTagRequestFixed = 4, kTagRequestEach = 10;
constexpr size_t kTagAnswerFixed = 3, kTagAnswerEach = 22;

std::optional<double> number_of(const codec::ApplicationValue& v) {
    return std::visit(Overloaded{
                          [](const codec::Unsigned& u) -> std::optional<double> { return static_cast<double>(u.value); },
                          [](const codec::Signed& s) -> std::optional<double> { return static_cast<double>(s.value); },
                          [](const codec::Real& r) -> std::optional<double> { return static_cast<double>(r.value); },
                          [](const codec::Double& d) -> std::optional<double> { return d.value; },
                          // Binary and multi-state points answer with these: a
                          // fan status reads 1 or 0 rather than nothing.
                          [](const codec::Enumerated& e) -> std::optional<double> { return static_cast<double>(e.value); },
                          [](const codec::Boolean& b) -> std::optional<double> { return b.value ? 1.0 : 0.0; },
                          [](const auto&) -> std::optional<double> { return std::nullopt; },
                      },
                      v);
}

// The kinds of application value, in the order of codec::ApplicationValue.
constexpr const char* kValueKinds[] = {"Null",       "Boolean", "Unsigned", "Signed",
                                       "Real",       "Double",  "Octet String", "Character String",
                                       "Bit String", "Enumerated", "Date", "Time",
                                       "Object Identifier", "unknown tag"};
static_assert(std::size(kValueKinds) == std::variant_size_v<codec::ApplicationValue>);

// Why a result stores no number; none when it stores one.
std::optional<std::string> no_number_reason(const codec::PropertyResult& result) {
    if (result.error) return refusal_text(Refusal{Refusal::Pdu::Error, result.error->first, result.error->second});
    if (result.values.empty()) return "No value";
    if (auto n = number_of(result.values.front())) {
        if (std::isfinite(*n)) return std::nullopt;
        return "Not a finite number";
    }
    return std::string("Not a number: ") + kValueKinds[result.values.front().index()];
}

}  // namespace

std::vector<codec::ReadAccessSpec> tag_accesses(const std::vector<TagRequest>& entries) {
    std::vector<codec::ReadAccessSpec> accesses;
    accesses.reserve(entries.size());
    for (const auto& e : entries) {
        accesses.push_back(
            codec::ReadAccessSpec{codec::ObjectId{static_cast<uint16_t>(e.object_type.number()), e.object_instance},
                                  {codec::PropertyReference{e.property.number(), {}}}});
    }
    return accesses;
}

TagReadings numbers_from_answer(const std::vector<TagRequest>& entries,
                                const std::vector<codec::ReadAccessResult>& answer) {
    TagReadings out;
    const auto paired = pair_with_request(tag_accesses(entries), answer);
    for (size_t i = 0; i < entries.size(); ++i) {
        const TagRequest& entry = entries[i];
        const codec::PropertyResult* result = paired[i].result;
        if (result == nullptr) {
            out.reasons[entry.name] = paired[i].other.empty() ? "No answer for this tag" : paired[i].other;
            continue;
        }
        // A not-a-number stores too: it replaces an earlier number of the name.
        if (!result->error && !result->values.empty()) {
            if (auto n = number_of(result->values.front())) out.numbers[entry.name] = *n;
        }
        if (auto reason = no_number_reason(*result)) out.reasons[entry.name] = std::move(*reason);
    }
    return out;
}

size_t tags_per_request(size_t max_apdu) {
    max_apdu = std::clamp(max_apdu, kSmallestMaxApdu, kLargestMaxApdu);
    const size_t by_request = (max_apdu - kTagRequestFixed) / kTagRequestEach;
    const size_t by_answer = (max_apdu - kTagAnswerFixed) / kTagAnswerEach;
    return std::max<size_t>(1, std::min(by_request, by_answer));
}

BResult<TagReadings> read_tags(net::UdpSocket& socket, const net::SocketAddress& peer,
                              const std::vector<TagRequest>& entries, const StillCurrent& still_current,
                              size_t max_apdu, DeviceServices* services) {
    const std::vector<codec::ReadAccessSpec> accesses = tag_accesses(entries);
    // One request for the whole list, so that a tag that cannot be encoded
    // fails the read before anything is sent.
    std::vector<uint8_t> request;
    if (auto enc = codec::encode_read_property_multiple(accesses, request); !enc.ok()) {
        return fail(BacnetError::read_failed("RPM encode: " + codec::codec_error_text(enc.error())));
    }
    TagReadings readings;
    auto read = [&](size_t first, size_t count) -> BResult<void> {
        request.clear();
        const std::span<const codec::ReadAccessSpec> batch(accesses.data() + first, count);
        if (auto enc = codec::encode_read_property_multiple(batch, request); !enc.ok()) {
            return fail(BacnetError::read_failed("RPM encode: " + codec::codec_error_text(enc.error())));
        }
        if (!still_current()) return fail(BacnetError::not_connected());
        auto ack = [&]() -> BResult<std::vector<codec::ReadAccessResult>> {
            if (services && services->read_property_only.load()) return read_properties_one_by_one(socket, peer, batch);
            auto answer = send_confirmed_request(socket, peer, codec::service::kReadPropertyMultiple, request);
            if (!answer.ok() && learn_read_property_only(answer.error(), services)) {
                return read_properties_one_by_one(socket, peer, batch);
            }
            if (!answer.ok()) return fail(std::move(answer).error());
            auto decoded = codec::decode_read_property_multiple_ack(*answer);
            if (!decoded.ok()) {
                return fail(BacnetError::read_failed("RPM response decode: " + codec::codec_error_text(decoded.error())));
            }
            return std::move(decoded).value();
        }();
        if (!ack.ok()) return fail(std::move(ack).error());
        const std::vector<TagRequest> asked(entries.begin() + first, entries.begin() + first + count);
        auto got = numbers_from_answer(asked, *ack);
        for (auto& [name, number] : got.numbers) readings.numbers[name] = number;
        for (auto& [name, reason] : got.reasons) readings.reasons[name] = std::move(reason);
        return {};
    };
    // A tag whose answer the device cannot send even alone reads as nothing,
    // for the reason the device gave.
    auto lone = [&](size_t index, const BacnetError& refusal) -> BResult<void> {
        readings.reasons[entries[index].name] = refusal.message;
        return {};
    };
    if (auto done = read_in_batches(entries.size(), tags_per_request(max_apdu), read, lone); !done.ok()) {
        return fail(std::move(done).error());
    }
    return readings;
}

BResult<void> write_tag(net::UdpSocket& socket, const net::SocketAddress& peer, BacnetPropertyId property,
                        BacnetObjectType object_type, uint32_t object_instance, std::vector<uint8_t> value,
                        const StillCurrent& still_current) {
    codec::WritePropertyRequest write;
    write.object = codec::ObjectId{static_cast<uint16_t>(object_type.number()), object_instance};
    write.property = property.number();
    write.value = std::move(value);
    std::vector<uint8_t> request;
    if (auto enc = codec::encode_write_property(write, request); !enc.ok()) {
        return fail(BacnetError::write_failed("Encode: " + codec::codec_error_text(enc.error())));
    }
    if (!still_current()) return fail(BacnetError::not_connected());
    auto answer = send_confirmed_request(socket, peer, codec::service::kWriteProperty, request);
    if (!answer.ok()) return fail(std::move(answer).error());
    return {};
}

}  // namespace bacnet
