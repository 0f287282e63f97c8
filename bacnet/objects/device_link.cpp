/*
 * Reads properties of one object from a BACnet device over UDP, by ReadPropertyMultiple where the
 * device takes it and by ReadProperty where it does not. read_property_list binds or borrows a
 * socket and hands the planning to read_in_batches. Its `read` callback sends several
 * ReadPropertyMultiple bodies side by side through read_property_multiples, and any range not
 * answered that way goes to read_properties_one_by_one. Each batch's answer is kept in a map keyed
 * by its first property index, and the parts are joined in that order. The shared DeviceServices
 * carries what was learned (ReadProperty only, the count per request) from one read to the next.
 * probe_device and read_max_apdu are single ReadProperty requests under kProbeRules.
 */
#include "bacnet/objects/device_link.h"

#include <algorithm>
#include <map>
#include <optional>
#include <variant>

#include "bacnet/client/answer_match.h"
#include "bacnet/client/engine.h"
#include "bacnet/client/refusal.h"
#include "bacnet/codec/apdu.h"
#include "bacnet/codec/read_property.h"
#include "bacnet/net/system_error.h"

namespace bacnet {

// If the IPv6 wildcard does not parse, the IPv4 wildcard is returned even for an IPv6 peer.
net::SocketAddress any_address_for(const net::SocketAddress& peer) {
    if (peer.is_ipv6()) {
        if (auto any6 = net::SocketAddress::parse("[::]:0"); any6.ok()) return *any6;
    }
    return net::SocketAddress::any_ipv4(0);
}

BResult<net::UdpSocket> bind_request_socket(const net::SocketAddress& peer) {
    auto socket = net::UdpSocket::bind(any_address_for(peer));
    if (!socket.ok()) {
        return fail(BacnetError::connection_failed("Socket bind: " + net::system_error_text(socket.error())));
    }
    return std::move(socket).value();
}

// The spec has an empty array index for every property, so each property is asked whole.
codec::CodecResult<std::vector<uint8_t>> property_list_request(const codec::ObjectId& object,
                                                               std::span<const uint32_t> properties) {
    codec::ReadAccessSpec access{object, {}};
    access.properties.reserve(properties.size());
    for (uint32_t p : properties) access.properties.push_back({p, {}});
    std::vector<uint8_t> body;
    if (auto r = codec::encode_read_property_multiple({&access, 1}, body); !r.ok()) return fail(r.error());
    return body;
}

// Returns true for an unknown-service refusal even when `services` is null, so the caller still
// learns of it for this one read.
bool learn_read_property_only(const BacnetError& e, DeviceServices* services) {
    if (!refused_as_unknown_service(e)) return false;
    if (services) services->read_property_only.store(true);
    return true;
}

// Builds one ConfirmedRequest per body and sends them all in one send_confirmed_requests call. The
// k-th answer belongs to the k-th body, and `out` keeps that order.
std::vector<MultipleAnswer> read_property_multiples(net::UdpSocket& socket, const net::SocketAddress& device,
                                                    std::span<const std::vector<uint8_t>> bodies,
                                                    DeviceServices* services, const RequestRules& rules) {
    std::vector<ConfirmedRequest> requests;
    requests.reserve(bodies.size());
    for (const auto& body : bodies) requests.push_back({codec::service::kReadPropertyMultiple, body});
    auto answers = send_confirmed_requests(socket, device, requests, rules);
    std::vector<MultipleAnswer> out;
    out.reserve(answers.size());
    for (auto& answer : answers) {
        if (!answer.ok()) {
            const bool unknown_service = learn_read_property_only(answer.error(), services);
            // The failure is kept next to the flag, so the caller can drop it and ask the same
            // range by ReadProperty.
            out.push_back({fail(std::move(answer).error()), unknown_service});
            continue;
        }
        auto ack = codec::decode_read_property_multiple_ack(*answer);
        if (!ack.ok()) {
            // A decode failure leaves read_property_only false: the range fails and is not retried
            // by ReadProperty.
            out.push_back({fail(BacnetError::read_failed("RPM response decode: " + codec::codec_error_text(ack.error())))});
            continue;
        }
        out.push_back({std::move(ack).value()});
    }
    return out;
}

BResult<std::vector<codec::ReadAccessResult>> read_properties_one_by_one(
    net::UdpSocket& socket, const net::SocketAddress& device, std::span<const codec::ReadAccessSpec> accesses) {
    static constexpr RequestRules kRules{.simple_ack_ends_wait = false};
    std::vector<codec::ReadAccessResult> out;
    out.reserve(accesses.size());
    for (const auto& access : accesses) {
        // Each access opens its own result entry before its properties are read, and every later
        // push of a property goes to out.back().
        out.push_back(codec::ReadAccessResult{access.object, {}});
        for (const auto& reference : access.properties) {
            std::vector<uint8_t> request;
            const codec::ReadPropertyRequest read{access.object, reference.property, reference.array_index};
            if (auto enc = codec::encode_read_property(read, request); !enc.ok()) {
                return fail(BacnetError::read_failed("RP encode: " + codec::codec_error_text(enc.error())));
            }
            auto answer = send_confirmed_request(socket, device, codec::service::kReadProperty, request, kRules);
            codec::PropertyResult property{reference.property, reference.array_index, {}, {}};
            if (!answer.ok()) {
                // An Error names what is wrong with this property (or its
                // object): it stands in the answer, as in a
                // ReadPropertyMultiple-ACK. Anything else ends the read.
                const auto& why = answer.error();
                // Timeouts, Rejects, Aborts and local failures fail the whole read, and the
                // results gathered so far are dropped.
                if (!why.refusal || why.refusal->pdu != Refusal::Pdu::Error) return fail(std::move(answer).error());
                property.error = std::pair{why.refusal->error_class, why.refusal->code};
            } else {
                auto ack = codec::decode_read_property_ack(*answer);
                if (!ack.ok()) {
                    return fail(BacnetError::read_failed("RP response decode: " + codec::codec_error_text(ack.error())));
                }
                // Worked case: object A, property 77 is asked and the device answers about object
                // B. If A's entry is still empty it is removed, {B, [77]} is appended, and then a
                // fresh empty entry for A is appended, so that A's later properties still land
                // under A. The `continue` skips the normal push below.
                if (read_property_mismatch(read, *ack)) {
                    // Told as the device told it: an answer about what it
                    // named, in the place of the property asked, which the
                    // pairing by identity then reports as such.
                    codec::PropertyResult named{ack->property, ack->array_index, std::move(ack->values), {}};
                    if (out.back().results.empty()) out.pop_back();
                    out.push_back(codec::ReadAccessResult{ack->object, {std::move(named)}});
                    out.push_back(codec::ReadAccessResult{access.object, {}});
                    continue;
                }
                property.values = std::move(ack->values);
            }
            out.back().results.push_back(std::move(property));
        }
        // A mismatch on A's last property leaves an empty trailing entry, which this removes. An
        // access asked with no properties keeps its empty entry.
        if (out.back().results.empty() && !access.properties.empty()) out.pop_back();
    }
    return out;
}

// Scans accesses and their results in order. Each property error is rebuilt as an Error refusal so
// that refused_for_size can judge it, and the first one that qualifies is returned.
std::optional<BacnetError> size_refusal_inside(const std::vector<codec::ReadAccessResult>& ack) {
    for (const auto& access : ack) {
        for (const auto& result : access.results) {
            if (!result.error) continue;
            BacnetError e = refusal_error(Refusal{Refusal::Pdu::Error, result.error->first, result.error->second});
            if (refused_for_size(e)) return e;
        }
    }
    return std::nullopt;
}

namespace {

// Octets of a ReadPropertyMultiple-ACK for properties of one object: its
// APDU header (3), the object identifier (5) and the list's tags (2); per
// property its identifier (at most 3), the value's tags (2) and a value of
// up to 18 octets (a name of 15 characters, the bit string of the services
// supported): one property a request for a device of 50 octets, twenty (the
// inspector's) at 480.
constexpr size_t kPropertyAnswerFixed = 10, kPropertyAnswerEach = 23;

// The error a property stands with when the device cannot answer it even
// alone: its own Error, or the error code of the same refusal.
std::pair<uint32_t, uint32_t> error_of_lone_refusal(const BacnetError& e) {
    namespace code = codec::error_code;
    // A failure with no device refusal behind it, such as a timeout, is given
    // abort-buffer-overflow.
    if (!e.refusal) return {codec::error_class::Services, code::AbortBufferOverflow};
    const Refusal& r = *e.refusal;
    switch (r.pdu) {
        case Refusal::Pdu::Error: return {r.error_class, r.code};
        case Refusal::Pdu::Reject: return {codec::error_class::Services, code::RejectBufferOverflow};
        case Refusal::Pdu::Abort:
            if (r.code == codec::abort_reason::SegmentationNotSupported) {
                return {codec::error_class::Services, code::AbortSegmentationNotSupported};
            }
            if (r.code == codec::abort_reason::ApduTooLong) return {codec::error_class::Services, code::AbortApduTooLong};
            return {codec::error_class::Services, code::AbortBufferOverflow};
    }
    // Reached only for a pdu value outside the three handled cases.
    return {codec::error_class::Services, code::AbortBufferOverflow};
}

}  // namespace

// Clamps max_apdu, then divides what is left after the fixed part by the per-property size. For
// example, 1024 gives (1024 - 10) / 23 = 44.
size_t properties_per_request(size_t max_apdu) {
    max_apdu = std::clamp(max_apdu, kSmallestMaxApdu, kLargestMaxApdu);
    return std::max<size_t>(1, (max_apdu - kPropertyAnswerFixed) / kPropertyAnswerEach);
}

BResult<std::vector<codec::ReadAccessResult>> read_property_list(const net::SocketAddress& device,
                                                                 const codec::ObjectId& object,
                                                                 std::span<const uint32_t> properties,
                                                                 DeviceServices* services,
                                                                 net::UdpSocket* given) {
    // `own` lives until the function returns, so `socket` may point into it for the whole read.
    std::optional<net::UdpSocket> own;
    if (given == nullptr) {
        auto bound = bind_request_socket(device);
        if (!bound.ok()) return fail(std::move(bound).error());
        own.emplace(std::move(bound).value());
    }
    net::UdpSocket* socket = given ? given : &*own;
    auto access_of = [&](BatchRange r) {
        codec::ReadAccessSpec access{object, {}};
        for (uint32_t p : properties.subspan(r.first, r.count)) access.properties.push_back({p, {}});
        return access;
    };
    // A device already known to refuse ReadPropertyMultiple gets every property one by one, with
    // no batching.
    if (services && services->read_property_only.load()) {
        const auto access = access_of({0, properties.size()});
        return read_properties_one_by_one(*socket, device, {&access, 1});
    }
    // The whole list is encoded up front only so that an encoding failure is reported before
    // anything is sent; the encoded body itself is not used.
    if (auto body = property_list_request(object, properties); !body.ok()) {
        return fail(BacnetError::read_failed("RPM encode: " + codec::codec_error_text(body.error())));
    }
    static constexpr RequestRules kRules{.simple_ack_ends_wait = false};
    // The answers of the batches, by their first property.
    std::map<size_t, std::vector<codec::ReadAccessResult>> parts;
    // Replaces whatever parts held for that first index, including an earlier ReadPropertyMultiple
    // answer.
    auto one_by_one = [&](BatchRange r) -> BResult<void> {
        const auto access = access_of(r);
        auto got = read_properties_one_by_one(*socket, device, {&access, 1});
        if (!got.ok()) return fail(std::move(got).error());
        parts[r.first] = std::move(got).value();
        return {};
    };
    // Given the ranges of one round, returns one result per range, in the same order. Ranges that
    // are skipped or not refused stay ok, and the loop at the end sends them by ReadProperty.
    auto read = [&](std::span<const BatchRange> ranges) {
        std::vector<BResult<void>> out(ranges.size());
        std::vector<std::vector<uint8_t>> bodies;
        std::vector<size_t> asked;  // the ranges that go as ReadPropertyMultiple
        bodies.reserve(ranges.size());
        for (size_t i = 0; i < ranges.size(); ++i) {
            // One property is asked with a ReadProperty: the smaller request
            // and the smaller answer.
            if (ranges[i].count == 1 || (services && services->read_property_only.load())) continue;
            auto body = property_list_request(object, properties.subspan(ranges[i].first, ranges[i].count));
            if (!body.ok()) {
                out[i] = fail(BacnetError::read_failed("RPM encode: " + codec::codec_error_text(body.error())));
                continue;
            }
            bodies.push_back(std::move(body).value());
            asked.push_back(i);
        }
        auto answers = read_property_multiples(*socket, device, bodies, services, kRules);
        // Defaults to true, so every range not sent as ReadPropertyMultiple (one property,
        // ReadProperty only, or not encodable) is read by ReadProperty unless it already failed.
        std::vector<bool> by_read_property(ranges.size(), true);
        for (size_t k = 0; k < asked.size(); ++k) {
            const size_t i = asked[k];
            // answers[k] belongs to bodies[k] and so to ranges[asked[k]].
            auto& [ack, read_property_only] = answers[k];
            by_read_property[i] = read_property_only;
            if (read_property_only) continue;
            if (!ack.ok()) {
                out[i] = fail(std::move(ack).error());
            } else if (auto refused = size_refusal_inside(*ack)) {
                out[i] = fail(std::move(*refused));
            } else {
                parts[ranges[i].first] = std::move(ack).value();
            }
        }
        for (size_t i = 0; i < ranges.size(); ++i) {
            // The `out[i].ok()` test keeps encode and ReadPropertyMultiple failures from being
            // overwritten by a ReadProperty attempt.
            if (by_read_property[i] && out[i].ok()) out[i] = one_by_one(ranges[i]);
        }
        return out;
    };
    // Used for a single property that the device refuses even alone. It stores that property with
    // the refusal's error pair under its own index and reports success, so the rest of the read
    // goes on.
    auto lone = [&](size_t index, const BacnetError& refusal) -> BResult<void> {
        codec::PropertyResult refused{properties[index], {}, {}, error_of_lone_refusal(refusal)};
        parts[index] = {codec::ReadAccessResult{object, {std::move(refused)}}};
        return {};
    };
    const size_t max_apdu = services ? services->max_apdu : kDefaultMaxApdu;
    // `.fits` passes the count that DeviceServices keeps, so it is shared with later reads of the
    // same device; without `services` none is kept.
    const BatchPlan plan{.most = properties_per_request(max_apdu),
                         .side_by_side = kBatchesSideBySide,
                         .bound = kPropertyListBound,
                         .fits = services ? &services->properties_per_request : nullptr,
                         .split_also = {}};
    if (auto done = read_in_batches(properties.size(), plan, read, lone); !done.ok()) return fail(std::move(done).error());
    // Read in one request: the device's answer as it came.
    if (parts.size() == 1) return std::move(parts.begin()->second);
    codec::ReadAccessResult whole{object, {}};
    bool named = false;
    for (auto& [first, part] : parts) {
        // Parts about another object are not joined under the one asked.
        if (auto other = other_object_in(object, part)) return fail(std::move(*other));
        for (auto& access : part) {
            // The joined result takes the object named by the first entry of the lowest-keyed
            // part.
            if (!named) whole.object = access.object;
            named = true;
            for (auto& result : access.results) whole.results.push_back(std::move(result));
        }
    }
    return std::vector<codec::ReadAccessResult>{std::move(whole)};
}

namespace {
// Only the deadline is set; every other rule keeps its default.
constexpr RequestRules kProbeRules{.deadline = kProbeDeadline};
}  // namespace

BResult<void> probe_device(net::UdpSocket& socket, const net::SocketAddress& device, uint32_t device_id) {
    std::vector<uint8_t> request;
    const codec::ReadPropertyRequest read{
        {codec::object_type::Device, device_id}, codec::property::ObjectIdentifier, {}};
    if (auto enc = codec::encode_read_property(read, request); !enc.ok()) {
        return fail(BacnetError::connection_failed("Probe encode: " + codec::codec_error_text(enc.error())));
    }
    // What the device answered is not looked at: that it answered is the proof.
    auto answer = send_confirmed_request(socket, device, codec::service::kReadProperty, request, kProbeRules);
    if (!answer.ok()) return fail(std::move(answer).error());
    return {};
}

// Every failure path returns kDefaultMaxApdu instead of an error. Only the first value is read:
// for example, an Unsigned of 2000 is clamped to kLargestMaxApdu and 0 to kSmallestMaxApdu.
size_t read_max_apdu(net::UdpSocket& socket, const net::SocketAddress& device, uint32_t device_id) {
    std::vector<uint8_t> request;
    const codec::ReadPropertyRequest read{
        {codec::object_type::Device, device_id}, codec::property::MaxApduLengthAccepted, {}};
    if (!codec::encode_read_property(read, request).ok()) return kDefaultMaxApdu;
    auto answer = send_confirmed_request(socket, device, codec::service::kReadProperty, request, kProbeRules);
    if (!answer.ok()) return kDefaultMaxApdu;
    auto ack = codec::decode_read_property_ack(*answer);
    // Another object's or property's number is no answer to this question.
    if (!ack.ok() || ack->values.empty() || read_property_mismatch(read, *ack)) return kDefaultMaxApdu;
    const auto* octets = std::get_if<codec::Unsigned>(&ack->values.front());
    // A first value that is not an Unsigned, such as an Enumerated or a Real, counts as no answer.
    if (octets == nullptr) return kDefaultMaxApdu;
    return static_cast<size_t>(std::clamp<uint64_t>(octets->value, kSmallestMaxApdu, kLargestMaxApdu));
}

}  // namespace bacnet
