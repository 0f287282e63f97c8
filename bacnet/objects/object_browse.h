// The object browser's read: the connected device's object list.
#pragma once

#include <cstdint>
#include <vector>

#include "bacnet/client/batches.h"
#include "bacnet/model/error.h"
#include "bacnet/codec/types.h"
#include "bacnet/net/socket_address.h"
#include "bacnet/objects/device_link.h"
#include "bacnet/objects/records.h"

namespace bacnet {

// An ObjectRef per identifier, in order, without the Device-type ones; no names.
std::vector<ObjectRef> build_object_refs(const std::vector<codec::ObjectId>& ids);

// The object list through the library's object-list client (5 s at most for
// each request), read by index in requests planned within `max_apdu` when it
// does not come whole.
BResult<std::vector<ObjectRef>> browse_objects_blocking(const net::SocketAddress& device, uint32_t device_instance,
                                                        size_t max_apdu = kDefaultMaxApdu,
                                                        DeviceServices* services = nullptr);

}  // namespace bacnet
