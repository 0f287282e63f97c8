/*
 * Turns the front end's tags into BACnet requests and runs the blocking jobs that read and write
 * them over the shared client socket. build_tag_requests parses the tags into TagRequests.
 * read_tags_blocking encodes them into one ReadPropertyMultiple, sends it under the socket's lock
 * and maps the acknowledgement back onto the entries by position. lookup_tags_by_name then lays
 * the numbers out in the tags' own order. write_tag_blocking sends one float that write_number
 * derived beforehand. Both jobs check still_current just before sending, so a link revoked while
 * they waited sends nothing.
 */
#include "app/backend/tag_requests.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <variant>

#include "bacnet/client/engine.h"
#include "bacnet/codec/apdu.h"
#include "bacnet/codec/tags.h"
#include "bacnet/codec/write_property.h"
#include "bacnet/net/system_error.h"

namespace app {

using bacnet::BacnetError;
namespace codec = bacnet::codec;
namespace bv = bacnet::bv;

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Each numeric alternative becomes a double; any other alternative gives nothing, so that tag
// stays out of the numbers.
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

std::optional<float> fitting_float(double d) {
    // Checked before converting: a double beyond the float range has no float
    // value, and converting it anyway is undefined.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(FLT_MAX)) return std::nullopt;
    // For example, 1e39 exceeds FLT_MAX (about 3.4e38) and gives nothing, while 0.1 narrows to the
    // nearest float.
    return static_cast<float>(d);
}

// The job's shared start: the socket's own lock and its 6 s read timeout.
bacnet::BResult<ClientSocket::Guard> take_socket(const std::shared_ptr<ClientSocket>& socket) {
    // Blocks this job's thread until any other job on the socket ends; a poisoned lock becomes a
    // protocol error whose text follows the "Socket lock poisoned: " prefix.
    auto guard = socket->lock();
    if (!guard.ok()) return bacnet::fail(BacnetError::protocol_error("Socket lock poisoned: " + guard.error()));
    // Set on every take because the socket is shared. On failure the guard is dropped without
    // unwinding, so the lock is released and not poisoned.
    if (auto set = (**guard).set_read_timeout(kTagRequestDeadline); !set.ok()) {
        return bacnet::fail(BacnetError::protocol_error("Set timeout: " + bacnet::net::system_error_text(set.error())));
    }
    return std::move(guard).value();
}

}  // namespace

std::vector<TagRequest> build_tag_requests(const std::vector<BacnetObject>& tags) {
    std::vector<TagRequest> out;
    out.reserve(tags.size());
    for (const auto& tag : tags) {
        auto type = bacnet::parse_object_type(tag.object_type);
        // A tag whose object type text does not parse is dropped, so the output can be shorter
        // than the input and positions need not match. The property goes in as parse_property_id
        // gives it, unchecked here.
        if (!type) continue;
        out.push_back(TagRequest{tag.name, *type, tag.object_instance, bacnet::parse_property_id(tag.property)});
    }
    return out;
}

std::vector<bacnet::BacnetValue> lookup_tags_by_name(const std::vector<BacnetObject>& tags, const TagNumbers& numbers) {
    std::vector<bacnet::BacnetValue> out;
    out.reserve(tags.size());
    for (const auto& tag : tags) {
        auto it = numbers.find(tag.name);
        // Looked up by name: a dropped or unread tag gets NaN, and two tags sharing a name get the
        // same number. There is always one value per input tag.
        const double n = it != numbers.end() ? it->second : std::numeric_limits<double>::quiet_NaN();
        out.emplace_back(std::in_place_type<bv::Float64>, bv::Float64{n});
    }
    return out;
}

TagNumbers numbers_from_answer(const std::vector<TagRequest>& entries,
                               const std::vector<codec::ReadAccessResult>& answer) {
    TagNumbers numbers;
    size_t next = 0;
    for (const auto& access : answer) {
        for (const auto& result : access.results) {
            // Results are matched to entries by position across all access results taken in
            // sequence; any results beyond the last entry are ignored.
            if (next >= entries.size()) return numbers;
            const TagRequest& entry = entries[next++];
            // An error or an empty result still uses up its entry, keeping later results aligned.
            // For entries A, B, C answered with a number, an error and 21.5, B is skipped and C
            // gets 21.5. A later entry with the same name overwrites an earlier one.
            if (result.error || result.values.empty()) continue;
            if (auto n = number_of(result.values.front())) numbers[entry.name] = *n;
        }
    }
    return numbers;
}

bool property_name_known(std::string_view name) {
    // A name that parses to PresentValue counts as known only when it spells present-value itself.
    // For example, "Present_Value" lowers to "present_value" and passes, while any other name that
    // parses to PresentValue fails.
    if (bacnet::parse_property_id(name) != bacnet::BacnetPropertyId::PresentValue) return true;
    // The names of present-value itself, in any ASCII letter case.
    std::string lowered(name);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered == "present_value" || lowered == "presentvalue";
}

std::optional<float> write_number(const bacnet::BacnetValue& value) {
    // Every numeric alternative goes through fitting_float, so a non-finite or out-of-range number
    // gives nothing, as do strings and null; a boolean becomes 1 or 0.
    return std::visit(Overloaded{
                          [](const bv::Real& v) { return fitting_float(v.value); },
                          [](const bv::Double& v) { return fitting_float(v.value); },
                          [](const bv::Float64& v) { return fitting_float(v.value); },
                          [](const bv::Unsigned& v) { return fitting_float(static_cast<double>(v.value)); },
                          [](const bv::Enum& v) { return fitting_float(static_cast<double>(v.value)); },
                          [](const bv::Boolean& v) { return std::optional<float>(v.value ? 1.0f : 0.0f); },
                          [](const bv::String&) { return std::optional<float>(); },
                          [](const bv::Null&) { return std::optional<float>(); },
                      },
                      value);
}

bacnet::BResult<TagNumbers> read_tags_blocking(const std::vector<TagRequest>& entries,
                                               const bacnet::net::SocketAddress& peer,
                                               const std::shared_ptr<ClientSocket>& socket,
                                               const StillCurrent& still_current) {
    // The guard lives until the function returns, so the socket's lock is held through the send
    // and the wait for the answer.
    auto guard = take_socket(socket);
    if (!guard.ok()) return bacnet::fail(std::move(guard).error());

    std::vector<codec::ReadAccessSpec> accesses;
    accesses.reserve(entries.size());
    for (const auto& e : entries) {
        // One access spec per entry with a single property reference, so the answer carries one
        // result per entry in entry order, which numbers_from_answer depends on.
        accesses.push_back(
            codec::ReadAccessSpec{codec::ObjectId{static_cast<uint16_t>(e.object_type.number()), e.object_instance},
                                  {codec::PropertyReference{e.property.number(), {}}}});
    }
    std::vector<uint8_t> request;
    if (auto enc = codec::encode_read_property_multiple(accesses, request); !enc.ok()) {
        return bacnet::fail(BacnetError::read_failed("RPM encode: " + codec::codec_error_text(enc.error())));
    }
    // Checked after the lock wait and the encoding, right before sending: a link revoked meanwhile
    // reports not connected instead of reaching the device.
    if (!still_current()) return bacnet::fail(BacnetError::not_connected());
    auto answer = bacnet::send_confirmed_and_wait(**guard, peer, codec::service::kReadPropertyMultiple, request,
                                                  kTagRequestDeadline);
    if (!answer.ok()) return bacnet::fail(std::move(answer).error());
    auto ack = codec::decode_read_property_multiple_ack(*answer);
    if (!ack.ok()) {
        return bacnet::fail(BacnetError::read_failed("RPM response decode: " + codec::codec_error_text(ack.error())));
    }
    return numbers_from_answer(entries, *ack);
}

bacnet::BResult<void> write_tag_blocking(bacnet::BacnetPropertyId property, bacnet::BacnetObjectType object_type,
                                         uint32_t object_instance, float number,
                                         const bacnet::net::SocketAddress& peer,
                                         const std::shared_ptr<ClientSocket>& socket,
                                         const StillCurrent& still_current) {
    auto guard = take_socket(socket);
    if (!guard.ok()) return bacnet::fail(std::move(guard).error());

    codec::WritePropertyRequest write;
    write.object = codec::ObjectId{static_cast<uint16_t>(object_type.number()), object_instance};
    write.property = property.number();
    // The value always goes out encoded as a Real, whatever the property's own type.
    codec::encode_real(write.value, number);
    std::vector<uint8_t> request;
    if (auto enc = codec::encode_write_property(write, request); !enc.ok()) {
        return bacnet::fail(BacnetError::write_failed("Encode: " + codec::codec_error_text(enc.error())));
    }
    if (!still_current()) return bacnet::fail(BacnetError::not_connected());
    auto answer = bacnet::send_confirmed_and_wait(**guard, peer, codec::service::kWriteProperty, request,
                                                  kTagRequestDeadline);
    if (!answer.ok()) return bacnet::fail(std::move(answer).error());
    // Any acknowledgement counts as success; its content is not decoded.
    return {};
}

}  // namespace app
