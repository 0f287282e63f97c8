// Reading and writing tags (named object/property pairs) over the connected
// device's shared client socket.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/backend/app_state.h"
#include "app/backend/records.h"
#include "bacnet/client/error.h"
#include "bacnet/client/names.h"
#include "bacnet/client/value.h"
#include "bacnet/codec/read_property_multiple.h"

namespace app {

constexpr std::chrono::seconds kTagRequestDeadline{6};

// One tag that can be requested.
struct TagRequest {
    std::string name;
    bacnet::BacnetObjectType object_type;
    uint32_t object_instance = 0;
    bacnet::BacnetPropertyId property;
};

// The numbers read, by tag name; a later number under the same name replaces
// an earlier one.
using TagNumbers = std::map<std::string, double, std::less<>>;

// One entry per tag whose object type parse_object_type knows, in order; the
// property goes through parse_property_id (an unknown name reads present-value).
std::vector<TagRequest> build_tag_requests(const std::vector<BacnetObject>& tags);

// One Float64 per tag, in order: the number stored under its name, or
// not-a-number when there is none.
std::vector<bacnet::BacnetValue> lookup_tags_by_name(const std::vector<BacnetObject>& tags, const TagNumbers& numbers);

// Pairs the property results of the answer, in answer order across all its
// read-access results, with the entries in order and stores each number one
// gives (Unsigned, Signed, Real or Double as its first value).
TagNumbers numbers_from_answer(const std::vector<TagRequest>& entries,
                               const std::vector<bacnet::codec::ReadAccessResult>& answer);

// Whether parse_property_id knows `name` as a property of its own rather
// than falling back to present-value for it.
bool property_name_known(std::string_view name);

// The number a write sends, as the 32-bit float that goes on the wire: none
// for String and Null, for a value that is not finite, and for one beyond
// the range of a 32-bit float.
std::optional<float> write_number(const bacnet::BacnetValue& value);

// Said by a job right before it sends: false when its link was revoked in
// the meantime, and then nothing is sent.
using StillCurrent = std::function<bool()>;

// One ReadPropertyMultiple with one read-access entry per request entry.
bacnet::BResult<TagNumbers> read_tags_blocking(const std::vector<TagRequest>& entries,
                                               const bacnet::net::SocketAddress& peer,
                                               const std::shared_ptr<ClientSocket>& socket,
                                               const StillCurrent& still_current);

// One WriteProperty of `number` as an application-tagged Real, no priority.
bacnet::BResult<void> write_tag_blocking(bacnet::BacnetPropertyId property, bacnet::BacnetObjectType object_type,
                                         uint32_t object_instance, float number,
                                         const bacnet::net::SocketAddress& peer,
                                         const std::shared_ptr<ClientSocket>& socket,
                                         const StillCurrent& still_current);

}  // namespace app
