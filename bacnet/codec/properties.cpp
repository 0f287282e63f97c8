#include "bacnet/codec/properties.h"

#include <algorithm>
#include <iterator>

namespace bacnet::codec {
namespace {

constexpr PropertyNameEntry kProperties[] = {
#include "bacnet/codec/property_names_data.inc"
};

}  // namespace

std::span<const PropertyNameEntry> property_table() { return kProperties; }

std::optional<std::string_view> property_standard_name(uint32_t number) {
    auto end = std::end(kProperties);
    auto it = std::lower_bound(std::begin(kProperties), end, number,
                               [](const PropertyNameEntry& e, uint32_t n) { return e.number < n; });
    if (it != end && it->number == number) return it->name;
    return std::nullopt;
}

std::optional<uint32_t> property_number(std::string_view standard_name) {
    for (const auto& e : kProperties)
        if (e.name == standard_name) return e.number;
    return std::nullopt;
}

}  // namespace bacnet::codec
