/*
 * Looks up engineering-unit numbers in a constant table filled from an included list. The name and
 * symbol lookups share one search helper and give nothing for an unlisted number; the fallback
 * functions turn such a number into a "Custom(n)" or "Reserved(n)" label.
 */
#include "bacnet/codec/units.h"

#include "bacnet/codec/number_table.h"

namespace bacnet::codec {
namespace {

constexpr UnitEntry kUnits[] = {
#include "bacnet/codec/units_data.inc"
};

const UnitEntry* find(uint32_t number) { return find_number<UnitEntry>(kUnits, number); }

// For example, 300 is Custom(300), while 48000, which lies between the two ranges, is
// Reserved(48000).
bool vendor_range(uint32_t n) { return (n >= 256 && n <= 47807) || (n >= 50000 && n <= 65535); }

}  // namespace

std::span<const UnitEntry> unit_table() { return kUnits; }

std::optional<std::string_view> unit_name(uint32_t number) {
    if (const auto* e = find(number)) return e->name;
    return std::nullopt;
}

std::optional<std::string_view> unit_symbol(uint32_t number) {
    const auto* e = find(number);
    // An entry whose symbol is empty counts as having none.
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
