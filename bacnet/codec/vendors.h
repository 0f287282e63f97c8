// The published BACnet vendor-identifier registry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace bacnet::codec {

struct VendorEntry {
    uint32_t id;
    std::string_view name;  // UTF-8
};

// Every registered vendor, sorted by identifier.
std::span<const VendorEntry> vendor_table();

std::optional<std::string_view> vendor_name(uint32_t id);

}  // namespace bacnet::codec
