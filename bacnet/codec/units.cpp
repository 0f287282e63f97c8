#include "bacnet/codec/units.h"

#include <algorithm>
#include <iterator>

namespace bacnet::codec {
namespace {

constexpr UnitEntry kUnits[] = {
#include "bacnet/codec/units_data.inc"
};

const UnitEntry* find(uint32_t number) {
    auto end = std::end(kUnits);
    auto it = std::lower_bound(std::begin(kUnits), end, number,
                               [](const UnitEntry& e, uint32_t n) { return e.number < n; });
    return it != end && it->number == number ? &*it : nullptr;
}

bool vendor_range(uint32_t n) { return (n >= 256 && n <= 47807) || (n >= 50000 && n <= 65535); }

}  // namespace

std::span<const UnitEntry> unit_table() { return kUnits; }

std::optional<std::string_view> unit_name(uint32_t number) {
    if (const auto* e = find(number)) return e->name;
    return std::nullopt;
}

std::optional<std::string_view> unit_symbol(uint32_t number) {
    const auto* e = find(number);
    if (e && !e->symbol.empty()) return e->symbol;
    return std::nullopt;
}

std::string unit_fallback_name(uint32_t number) {
    return (vendor_range(number) ? "Custom(" : "Reserved(") + std::to_string(number) + ")";
}

std::string unit_name_or_fallback(uint32_t number) {
    if (const auto* e = find(number)) return std::string(e->name);
    return unit_fallback_name(number);
}

}  // namespace bacnet::codec
