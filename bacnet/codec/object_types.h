// The standard object types: number, hyphenated name ("analog-input") and the
// display name shown to users ("AnalogInput").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bacnet::codec {

struct ObjectTypeEntry {
    uint16_t number;
    std::string_view name;          // the standard's hyphenated name
    std::string_view display_name;  // each word capitalised, hyphens dropped
};

// The proprietary range of object types.
constexpr uint32_t kFirstProprietaryObjectType = 128;
constexpr uint32_t kLastProprietaryObjectType = 1023;

// Every named type, 0 to 64; 38 (network-security) has no entry.
std::span<const ObjectTypeEntry> object_type_table();

std::optional<std::string_view> object_type_standard_name(uint32_t number);
std::optional<std::string_view> object_type_display_name(uint32_t number);

// The display name, or "Custom(n)" in the proprietary range and "Reserved(n)"
// for every other number without a name.
std::string object_type_display_text(uint32_t number);

}  // namespace bacnet::codec
