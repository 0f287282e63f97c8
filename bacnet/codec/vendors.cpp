/*
 * Maps vendor identifiers to names by binary search over a constant table filled from an included
 * list, which must stay sorted by identifier for lower_bound to find entries.
 */
#include "bacnet/codec/vendors.h"

#include <algorithm>
#include <iterator>

namespace bacnet::codec {
namespace {

constexpr VendorEntry kVendors[] = {
#include "bacnet/codec/vendor_names_data.inc"
};

}  // namespace

std::span<const VendorEntry> vendor_table() { return kVendors; }

std::optional<std::string_view> vendor_name(uint32_t id) {
    auto end = std::end(kVendors);
    auto it = std::lower_bound(std::begin(kVendors), end, id,
                               [](const VendorEntry& e, uint32_t n) { return e.id < n; });
    if (it != end && it->id == id) return it->name;
    return std::nullopt;
}

}  // namespace bacnet::codec
