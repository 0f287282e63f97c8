/*
 * Turns the front end's tag records into the library's read requests, maps the readings back onto
 * those records by tag name, and runs reads and writes on the shared client socket.
 * build_tag_requests drops records whose object type does not parse, so lookup_tags_by_name gives
 * such a record a reason of its own. Each blocking helper opens a RequestScope on still_current,
 * then holds the socket's lock for the whole exchange. A poisoned lock becomes a protocol error,
 * and nothing is sent.
 */
#include "app/backend/commands/tag_requests.h"

#include <cmath>
#include <limits>
#include <variant>

#include "bacnet/client/engine.h"
#include "bacnet/util/overloaded.h"

namespace app {

using bacnet::BacnetError;
namespace bv = bacnet::bv;
using bacnet::Overloaded;

std::vector<TagRequest> build_tag_requests(const std::vector<BacnetObject>& tags) {
    std::vector<TagRequest> out;
    out.reserve(tags.size());
    for (const auto& tag : tags) {
        auto type = bacnet::parse_object_type(tag.object_type);
        // A skipped tag shifts every later request, so the output no longer lines up with `tags`
        // by position. Readings are therefore matched by name.
        if (!type) continue;
        out.push_back(TagRequest{tag.name, *type, tag.object_instance, bacnet::parse_property_id(tag.property)});
    }
    return out;
}

std::vector<TagValue> lookup_tags_by_name(const std::vector<BacnetObject>& tags, const TagReadings& readings) {
    std::vector<TagValue> out;
    out.reserve(tags.size());
    for (const auto& tag : tags) {
        // The value starts as NaN, so a tag with no entry in readings.numbers takes the reason
        // branch. A stored NaN or infinity is handled the same way.
        TagValue v{std::numeric_limits<double>::quiet_NaN(), std::nullopt};
        if (auto it = readings.numbers.find(tag.name); it != readings.numbers.end()) v.number = it->second;
        // A stored reason comes first, then an unparsable type (such a tag was never requested),
        // then "No value". For example, type "foo" with no stored reason gives "Unknown object
        // type: foo".
        if (!std::isfinite(v.number)) {
            if (auto it = readings.reasons.find(tag.name); it != readings.reasons.end()) {
                v.reason = it->second;
            } else if (!bacnet::parse_object_type(tag.object_type)) {
                v.reason = "Unknown object type: " + tag.object_type;
            } else {
                v.reason = "No value";
            }
        }
        out.push_back(std::move(v));
    }
    return out;
}

bool property_name_known(std::string_view name) {
    // Any result other than PresentValue is a name the parser recognised. PresentValue is
    // ambiguous because it is also the fallback, so the text itself is compared.
    if (bacnet::parse_property_id(name) != bacnet::BacnetPropertyId::PresentValue) return true;
    // The names of present-value itself, in any ASCII letter case.
    std::string lowered(name);
    // Only A–Z are folded, whatever the locale. "Present_Value" becomes "present_value" and
    // matches; "present-value" does not.
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered == "present_value" || lowered == "presentvalue";
}


bacnet::BResult<TagReadings> read_tags_blocking(const std::vector<TagRequest>& entries,
                                               const bacnet::net::SocketAddress& peer,
                                               const std::shared_ptr<ClientSocket>& socket,
                                               const StillCurrent& still_current, size_t max_apdu,
                                               bacnet::DeviceServices* services) {
    // Declared before the guard, so the scope is destroyed after it and spans the whole read.
    bacnet::RequestScope scope(still_current);
    auto guard = socket->lock();
    if (!guard.ok()) return bacnet::fail(BacnetError::protocol_error("Socket lock poisoned: " + guard.error()));
    // The lock stays held until return, so other jobs' datagrams on this socket cannot interleave
    // with this read's requests and answers.
    return bacnet::read_tags(**guard, peer, entries, still_current, max_apdu, services);
}

bacnet::BResult<void> write_tag_blocking(bacnet::BacnetPropertyId property, bacnet::BacnetObjectType object_type,
                                         uint32_t object_instance, std::vector<uint8_t> value,
                                         const bacnet::net::SocketAddress& peer,
                                         const std::shared_ptr<ClientSocket>& socket,
                                         const StillCurrent& still_current) {
    bacnet::RequestScope scope(still_current);
    auto guard = socket->lock();
    if (!guard.ok()) return bacnet::fail(BacnetError::protocol_error("Socket lock poisoned: " + guard.error()));
    // The encoded value is moved into write_tag. The lock and scope rules are the same as for
    // reads.
    return bacnet::write_tag(**guard, peer, property, object_type, object_instance, std::move(value), still_current);
}

}  // namespace app
