// Lookups in the codec's tables of numbers and names, each sorted by number.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace bacnet::codec {

// One entry of a table that names numbers.
struct NumberName {
    uint32_t number;
    std::string_view name;
};

// The entry for `number` in `table` (sorted by its `number` field), or null.
template <class Entry>
const Entry* find_number(std::span<const Entry> table, uint32_t number) {
    auto it = std::lower_bound(table.begin(), table.end(), number,
                               [](const Entry& e, uint32_t n) { return e.number < n; });
    return it != table.end() && it->number == number ? &*it : nullptr;
}

// The name of `number` in `table`, or none.
inline std::optional<std::string_view> name_of(std::span<const NumberName> table, uint32_t number) {
    if (const auto* e = find_number(table, number)) return e->name;
    return std::nullopt;
}

}  // namespace bacnet::codec
