// Records that the back end reads from or writes to the front end, besides
// those of the BACnet library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bacnet/client/value.h"

namespace app {

// The connection settings the front end sends to `connect`.
struct BacnetConfig {
    std::string id;
    std::string ip;
    // Defaults to 47808, the standard BACnet/IP UDP port.
    uint16_t port = 47808;
    uint32_t device_id = 0;
    // In milliseconds; the default of 1000 is one second.
    uint64_t poll_interval_ms = 1000;
};

// A tag: a named object/property pair.
struct BacnetObject {
    std::string name;
    std::string object_type;
    uint32_t object_instance = 0;
    // Unless set, a tag names the presentValue property of its object.
    std::string property = "presentValue";
};

// One entry of a device's object list. build_object_refs fills object_type with the type's display
// name and leaves object_name empty.
struct ObjectRef {
    std::string object_type;
    uint32_t object_instance = 0;
    std::optional<std::string> object_name;
};

struct PropertyEntry {
    std::string property_name;
    uint32_t property_identifier = 0;
    bacnet::BacnetValue value;
    std::string raw_value;
};

// The inspector's view of one object. build_object_properties makes one per read-access result of
// the ReadPropertyMultiple answer, in answer order.
struct ObjectProperties {
    std::string object_type;
    uint32_t object_instance = 0;
    std::optional<std::string> object_name;
    std::optional<std::string> description;
    std::optional<std::string> present_value;
    std::optional<std::string> units;
    std::optional<std::string> units_symbol;
    std::optional<std::string> status_flags;
    std::optional<std::string> reliability;
    std::optional<bool> out_of_service;
    std::vector<PropertyEntry> properties;
};

// Every field but device_instance is optional, so each one starts empty until it is set.
struct DeviceDetails {
    uint32_t device_instance = 0;
    std::optional<std::string> object_name;
    std::optional<std::string> vendor_name;
    std::optional<uint32_t> vendor_id;
    std::optional<std::string> model_name;
    std::optional<std::string> firmware_revision;
    std::optional<std::string> application_software_version;
    std::optional<std::string> description;
    std::optional<std::string> location;
    std::optional<uint32_t> protocol_version;
    std::optional<uint32_t> protocol_revision;
    std::optional<uint32_t> max_apdu_length;
    std::optional<std::string> segmentation_supported;
    std::optional<uint32_t> apdu_timeout;
    std::optional<uint32_t> number_of_apdu_retries;
    std::optional<std::string> device_address_binding;
    std::optional<uint32_t> object_count;
    std::optional<std::string> system_status;
    std::optional<std::string> local_time;
    std::optional<std::string> local_date;
    std::optional<uint32_t> database_revision;
    std::optional<std::string> services_supported;
    std::optional<std::string> object_types_supported;
};

// A subscription starts out active, with confirmed_notifications false.
struct CovSubscriptionInfo {
    uint32_t subscriber_process_id = 0;
    std::string object_type;
    uint32_t object_instance = 0;
    uint32_t lifetime = 0;
    bool confirmed_notifications = false;
    bool active = true;
};

struct SimValueWritten {
    std::string key;
    double value = 0;
};

// Both fields stay 0 until they are set.
struct SimStartResult {
    uint32_t device_id = 0;
    uint16_t port = 0;
};

}  // namespace app
