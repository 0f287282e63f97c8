/*
 * Declares the record discovery produces per device. parse_i_am fills instance, address, port and
 * vendor; the other optional fields stay empty there.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace bacnet {

// A device that answered Who-Is.
struct DiscoveredDevice {
    uint32_t device_instance = 0;
    std::string ip;
    uint16_t port = 0;
    std::optional<std::string> vendor_name;
    std::optional<std::string> model_name;
    std::optional<std::string> firmware_version;
    std::optional<uint32_t> object_list_count;
    bool operator==(const DiscoveredDevice&) const = default;
};

}  // namespace bacnet
