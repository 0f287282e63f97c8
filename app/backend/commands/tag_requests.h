// The tag commands' side of reading and writing tags (named object/property
// pairs): the front end's records as requests, the numbers as its values, and
// the library's reads and writes on the connected device's shared socket.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/backend/state/app_state.h"
#include "app/backend/state/records.h"
#include "bacnet/model/error.h"
#include "bacnet/model/names.h"
#include "bacnet/model/value.h"
#include "bacnet/objects/tags.h"

namespace app {

using bacnet::TagNumbers;
using bacnet::TagReadings;
using bacnet::StillCurrent;
using bacnet::TagRequest;

// One entry per tag whose object type parse_object_type knows, in order; the
// property goes through parse_property_id (an unknown name reads present-value).
std::vector<TagRequest> build_tag_requests(const std::vector<BacnetObject>& tags);

// One value per tag, in order: the number stored under its name, or
// not-a-number with the reason stored under it ("Unknown object type: " and
// the type for a tag that could not be requested).
std::vector<TagValue> lookup_tags_by_name(const std::vector<BacnetObject>& tags, const TagReadings& readings);

// Whether parse_property_id knows `name` as a property of its own rather
// than falling back to present-value for it.
bool property_name_known(std::string_view name);

// bacnet::read_tags (in requests that fit `max_apdu`, the device's maximum
// APDU, by ReadProperty where `services` says so) and bacnet::write_tag on the
// shared socket, under the socket's own lock; their requests end early once
// `still_current` says no (bacnet::RequestScope).
bacnet::BResult<TagReadings> read_tags_blocking(const std::vector<TagRequest>& entries,
                                               const bacnet::net::SocketAddress& peer,
                                               const std::shared_ptr<ClientSocket>& socket,
                                               const StillCurrent& still_current,
                                               size_t max_apdu = bacnet::kDefaultMaxApdu,
                                               bacnet::DeviceServices* services = nullptr);

bacnet::BResult<void> write_tag_blocking(bacnet::BacnetPropertyId property, bacnet::BacnetObjectType object_type,
                                         uint32_t object_instance, std::vector<uint8_t> value,
                                         const bacnet::net::SocketAddress& peer,
                                         const std::shared_ptr<ClientSocket>& socket,
                                         const StillCurrent& still_current);

}  // namespace app
