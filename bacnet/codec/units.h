// The standard's engineering units: number, enumeration name ("degrees-celsius")
// and symbol ("°C").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bacnet::codec {

struct UnitEntry {
    uint32_t number;
    std::string_view name;    // lower case with hyphens
    std::string_view symbol;  // UTF-8; empty when the unit has none
};

// Every named unit, sorted by number.
std::span<const UnitEntry> unit_table();

std::optional<std::string_view> unit_name(uint32_t number);
std::optional<std::string_view> unit_symbol(uint32_t number);

// The name a number without a standard name is shown by: "Custom(n)" in the
// ranges the standard leaves to vendors (256..47807 and 50000..65535),
// "Reserved(n)" everywhere else.
std::string unit_fallback_name(uint32_t number);

// unit_name when there is one, else unit_fallback_name.
std::string unit_name_or_fallback(uint32_t number);

}  // namespace bacnet::codec
