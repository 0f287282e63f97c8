#include "bacnet/objects/tags.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <variant>

#include "bacnet/client/answer_match.h"
#include "bacnet/client/engine.h"
#include "bacnet/client/figures.h"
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

namespace {

// A device that refuses a whole request for one tag of it (an object it does
// not have, a property the object lacks) answers each part alone: smaller
// requests give every tag its own value or reason.
bool refused_for_a_part(const BacnetError& e) {
    if (!e.refusal || e.refusal->pdu != Refusal::Pdu::Error) return false;
    return e.refusal->error_class == codec::error_class::Object || e.refusal->error_class == codec::error_class::Property;
}

}  // namespace

BResult<TagReadings> read_tags(net::UdpSocket& socket, const net::SocketAddress& peer,
                              const std::vector<TagRequest>& entries, const StillCurrent& still_current,
                              size_t max_apdu, DeviceServices* services) {
    const std::vector<codec::ReadAccessSpec> accesses = tag_accesses(entries);
    // One request for the whole list, so that a tag that cannot be encoded
    // fails the read before anything is sent.
    {
        std::vector<uint8_t> request;
        if (auto enc = codec::encode_read_property_multiple(accesses, request); !enc.ok()) {
            return fail(BacnetError::read_failed("RPM encode: " + codec::codec_error_text(enc.error())));
        }
    }
    // What each batch gave, by its first entry; taken in entry order at the
    // end, so that a name given twice keeps the later entry's number however
    // the batches came back.
    std::map<size_t, TagReadings> parts;
    auto batch_of = [&](BatchRange r) { return std::span<const codec::ReadAccessSpec>(accesses.data() + r.first, r.count); };
    auto take = [&](BatchRange r, const std::vector<codec::ReadAccessResult>& ack) {
        const std::vector<TagRequest> asked(entries.begin() + r.first, entries.begin() + r.first + r.count);
        parts[r.first] = numbers_from_answer(asked, ack);
    };
    auto one_by_one = [&](BatchRange r) -> BResult<void> {
        auto got = read_properties_one_by_one(socket, peer, batch_of(r));
        if (!got.ok()) return fail(std::move(got).error());
        take(r, *got);
        return {};
    };
    auto read = [&](std::span<const BatchRange> ranges) {
        std::vector<BResult<void>> out(ranges.size());
        if (!still_current()) {
            for (auto& o : out) o = fail(BacnetError::not_connected());
            return out;
        }
        std::vector<bool> by_read_property(ranges.size(), services && services->read_property_only.load());
        std::vector<std::vector<uint8_t>> bodies;
        std::vector<size_t> asked;  // the ranges that go as ReadPropertyMultiple
        for (size_t i = 0; i < ranges.size(); ++i) {
            if (by_read_property[i]) continue;
            std::vector<uint8_t> body;
            if (auto enc = codec::encode_read_property_multiple(batch_of(ranges[i]), body); !enc.ok()) {
                out[i] = fail(BacnetError::read_failed("RPM encode: " + codec::codec_error_text(enc.error())));
                continue;
            }
            bodies.push_back(std::move(body));
            asked.push_back(i);
        }
        auto answers = read_property_multiples(socket, peer, bodies, services);
        for (size_t k = 0; k < asked.size(); ++k) {
            const size_t i = asked[k];
            auto& [decoded, read_property_only] = answers[k];
            if (read_property_only) {
                by_read_property[i] = true;
                continue;
            }
            if (!decoded.ok()) {
                out[i] = fail(std::move(decoded).error());
                continue;
            }
            // The size refusal inside the ACK splits the batch like the same
            // Abort; a tag alone keeps it as its reason.
            if (ranges[i].count > 1) {
                if (auto refused = size_refusal_inside(*decoded)) {
                    out[i] = fail(std::move(*refused));
                    continue;
                }
            }
            take(ranges[i], *decoded);
        }
        for (size_t i = 0; i < ranges.size(); ++i) {
            if (by_read_property[i] && out[i].ok()) out[i] = one_by_one(ranges[i]);
        }
        return out;
    };
    // A tag whose answer the device cannot send even alone, or that it
    // refuses alone, reads as nothing, for the reason the device gave.
    auto lone = [&](size_t index, const BacnetError& refusal) -> BResult<void> {
        parts[index].reasons[entries[index].name] = refusal.message;
        return {};
    };
    const BatchPlan plan{.most = tags_per_request(max_apdu),
                         .side_by_side = kBatchesSideBySide,
                         .bound = kTagReadBound,
                         .fits = services ? &services->tags_per_request : nullptr,
                         .split_also = refused_for_a_part};
    if (auto done = read_in_batches(entries.size(), plan, read, lone); !done.ok()) {
        return fail(std::move(done).error());
    }
    TagReadings readings;
    for (auto& [first, got] : parts) {
        for (auto& [name, number] : got.numbers) readings.numbers[name] = number;
        for (auto& [name, reason] : got.reasons) readings.reasons[name] = std::move(reason);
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
