/*
 * Turns a device's object list into browsable object references. browse_objects_blocking opens an
 * ObjectListClient on the address any_address_for gives for the device and reads the list, then
 * hands the ids to build_object_refs.
 */
#include "app/backend/object_browse.h"

#include "app/backend/connection_link.h"
#include "bacnet/client/names.h"
#include "bacnet/client/object_list_client.h"

namespace app {

using bacnet::BacnetError;

std::vector<ObjectRef> build_object_refs(const std::vector<bacnet::codec::ObjectId>& ids) {
    std::vector<ObjectRef> out;
    out.reserve(ids.size());
    for (const auto& id : ids) {
        // The device's own Device object is skipped, so it never appears among its objects.
        if (id.type == bacnet::BacnetObjectType::Device) continue;
        out.push_back(ObjectRef{bacnet::object_type_name(bacnet::BacnetObjectType::from_number(id.type)), id.instance,
                                std::nullopt});
    }
    return out;
}

bacnet::BResult<std::vector<ObjectRef>> browse_objects_blocking(const bacnet::net::SocketAddress& device,
                                                                uint32_t device_instance) {
    auto client = bacnet::ObjectListClient::open(any_address_for(device));
    if (!client.ok()) return bacnet::fail(BacnetError::connection_failed("BACnet client: " + client.error()));
    auto ids = client->read_object_list(device, device_instance);
    if (!ids.ok()) {
        // A Segmented failure becomes a protocol error with its text as it is; any other failure
        // becomes a read failure prefixed "Object list: ".
        if (ids.error().kind == bacnet::ObjectListFailure::Kind::Segmented) {
            return bacnet::fail(BacnetError::protocol_error(ids.error().text));
        }
        return bacnet::fail(BacnetError::read_failed("Object list: " + ids.error().text));
    }
    return build_object_refs(*ids);
}

}  // namespace app
