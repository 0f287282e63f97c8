// The standard property identifiers and their hyphenated names ("present-value").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "bacnet/codec/number_table.h"

namespace bacnet::codec {

using PropertyNameEntry = NumberName;

// Every standard property identifier, sorted by number.
std::span<const PropertyNameEntry> property_table();

std::optional<std::string_view> property_standard_name(uint32_t number);

// The number of a standard hyphenated name, matched exactly.
std::optional<uint32_t> property_number(std::string_view standard_name);

}  // namespace bacnet::codec
