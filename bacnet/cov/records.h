/*
 * Holds a decoded COV notification: its header fields and one CovValue per reported property,
 * which keeps both the converted value and its text. The decoder adds the receive time.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bacnet/model/value.h"

namespace bacnet {

struct CovValue {
    std::string property_name;
    BacnetValue value;
    std::string raw_value;
    bool operator==(const CovValue&) const = default;
};

struct CovNotification {
    uint32_t subscriber_process_identifier = 0;
    uint32_t initiating_device_identifier = 0;
    std::string monitored_object_type;
    uint32_t monitored_object_instance = 0;
    uint32_t time_remaining = 0;
    std::vector<CovValue> values;
    uint64_t timestamp = 0;  // receive time, ms since 1970-01-01 UTC
    bool operator==(const CovNotification&) const = default;
};

}  // namespace bacnet
