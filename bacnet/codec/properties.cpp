/*
 * Serves the compiled-in standard property table. Lookup by number goes through name_of's binary
 * search, so the table must stay sorted by number. Lookup by name scans the table and returns the
 * first exact match.
 */
#include "bacnet/codec/properties.h"

namespace bacnet::codec {
namespace {

constexpr PropertyNameEntry kProperties[] = {
#include "bacnet/codec/property_names_data.inc"
};

}  // namespace

std::span<const PropertyNameEntry> property_table() { return kProperties; }

std::optional<std::string_view> property_standard_name(uint32_t number) { return name_of(kProperties, number); }

std::optional<uint32_t> property_number(std::string_view standard_name) {
    for (const auto& e : kProperties)
        if (e.name == standard_name) return e.number;
    return std::nullopt;
}

}  // namespace bacnet::codec
