#include "bacnet/codec/object_types.h"

#include "bacnet/codec/number_table.h"

namespace bacnet::codec {
namespace {

// The standard spells bitstring-value, characterstring-value, datepattern-value,
// datetimepattern-value, octetstring-value and timepattern-value with one word
// before "value"; the display names follow that spelling.
constexpr ObjectTypeEntry kObjectTypes[] = {
#include "bacnet/codec/object_type_names_data.inc"
};

const ObjectTypeEntry* find(uint32_t number) { return find_number<ObjectTypeEntry>(kObjectTypes, number); }

}  // namespace

std::span<const ObjectTypeEntry> object_type_table() { return kObjectTypes; }

std::optional<std::string_view> object_type_standard_name(uint32_t number) {
    if (const auto* e = find(number)) return e->name;
    return std::nullopt;
}

std::optional<std::string_view> object_type_display_name(uint32_t number) {
    if (const auto* e = find(number)) return e->display_name;
    return std::nullopt;
}

std::string object_type_display_text(uint32_t number) {
    if (const auto* e = find(number)) return std::string(e->display_name);
    bool proprietary = number >= kFirstProprietaryObjectType && number <= kLastProprietaryObjectType;
    return (proprietary ? "Custom(" : "Reserved(") + std::to_string(number) + ")";
}

}  // namespace bacnet::codec
