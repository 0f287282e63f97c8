// The records of the object and device reads: the object browser's list, the
// object inspector's properties and the device inspector's details.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bacnet/model/value.h"

namespace bacnet {

// An object's type name and instance; object_name is optional and can be left unset.
struct ObjectRef {
    std::string object_type;
    uint32_t object_instance = 0;
    std::optional<std::string> object_name;
};

// raw_value is the display text (the error text for an error, the unit's name for units read as an
// Enum), while value holds the converted value, or Null for an error.
struct PropertyEntry {
    std::string property_name;
    uint32_t property_identifier = 0;
    BacnetValue value;
    std::string raw_value;
};

// The named optional fields repeat the text of the matching properties for quick display and stay
// unset when that property was not in the answer; properties keeps every result.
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

// Every field but device_instance is optional, so a detail can be left unset rather than shown as
// zero or empty text.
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

}  // namespace bacnet
