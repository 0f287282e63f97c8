/*
 * Turns a device's object list into ObjectRefs for browsing. browse_objects_blocking opens an
 * ObjectListClient on a wildcard address of the device's family, reads the list, and maps its
 * failures to BacnetError kinds. build_object_refs then names each object's type.
 */
#include "bacnet/objects/object_browse.h"

#include "bacnet/model/names.h"
#include "bacnet/objects/object_list_client.h"
#include "bacnet/objects/device_link.h"

namespace bacnet {

std::vector<ObjectRef> build_object_refs(const std::vector<codec::ObjectId>& ids) {
    std::vector<ObjectRef> out;
    out.reserve(ids.size());
    for (const auto& id : ids) {
        // read_object_list already removes Device entries; this check covers ids that come from
        // anywhere else.
        if (id.type == BacnetObjectType::Device) continue;
        out.push_back(ObjectRef{object_type_name(BacnetObjectType::from_number(id.type)), id.instance, std::nullopt});
    }
    return out;
}

BResult<std::vector<ObjectRef>> browse_objects_blocking(const net::SocketAddress& device, uint32_t device_instance,
                                                        size_t max_apdu, DeviceServices* services) {
    auto client = ObjectListClient::open(any_address_for(device));
    if (!client.ok()) return fail(BacnetError::connection_failed("BACnet client: " + client.error()));
    auto ids = client->read_object_list(device, device_instance, max_apdu, services);
    // A not-connected failure becomes NotConnected without the client's text, so it stays apart
    // from read failures.
    if (!ids.ok() && ids.error().not_connected) return fail(BacnetError::not_connected());
    if (!ids.ok()) return fail(BacnetError::read_failed("Object list: " + ids.error().text));
    return build_object_refs(*ids);
}

}  // namespace bacnet
