// The object-type and property enumerations and the conversions between them
// and the camelCase names in which objects and properties travel to and from
// the front end ("analogInput", "presentValue"), plus the small text helpers
// the decoders share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bacnet/model/value.h"
#include "bacnet/codec/identifiers.h"
#include "bacnet/codec/types.h"

namespace bacnet {

// The number held by the catch-all object types; it shows in their text form.
struct ObjectTypeValue {
    uint32_t value = 0;
    bool operator==(const ObjectTypeValue&) const = default;
};

// An object type: a named standard type (0..64 except 38), `Custom` for the
// proprietary range 128..1023, or `Reserved` for any other number. Any number
// converts to a value and back unchanged.
class BacnetObjectType {
public:
    using Standard = codec::object_type::Id;
    using enum codec::object_type::Id;  // BacnetObjectType::AnalogInput and the others
    enum class Kind { Named, Custom, Reserved };

    constexpr BacnetObjectType(Standard t) : number_(t) {}
    static constexpr BacnetObjectType from_number(uint32_t n) { return BacnetObjectType(n); }

    constexpr uint32_t number() const { return number_; }
    constexpr Kind kind() const {
        if (number_ <= 64 && number_ != 38) return Kind::Named;
        if (number_ >= 128 && number_ <= 1023) return Kind::Custom;
        return Kind::Reserved;
    }
    // The number as the catch-alls hold it.
    constexpr ObjectTypeValue value() const { return ObjectTypeValue{number_}; }

    constexpr bool operator==(const BacnetObjectType&) const = default;

private:
    explicit constexpr BacnetObjectType(uint32_t n) : number_(n) {}
    uint32_t number_;
};

// A property identifier: named for every standard number, a catch-all for any
// other; any number converts to a value and back unchanged.
class BacnetPropertyId {
public:
    using Standard = codec::property::Id;
    using enum codec::property::Id;  // BacnetPropertyId::PresentValue and the others

    constexpr BacnetPropertyId(Standard p) : number_(p) {}
    static constexpr BacnetPropertyId from_number(uint32_t n) { return BacnetPropertyId(n); }

    constexpr uint32_t number() const { return number_; }
    // True for a standard property identifier, false for the catch-all.
    bool is_named() const;

    constexpr bool operator==(const BacnetPropertyId&) const = default;

private:
    explicit constexpr BacnetPropertyId(uint32_t n) : number_(n) {}
    uint32_t number_;
};

// camelCase, run-together lower case, the short forms (ai, ao, ...) and three
// snake_case names, in any ASCII letter case; anything else gives none.
std::optional<BacnetObjectType> parse_object_type(std::string_view name);

// "analogInput" for the fifteen types parse_object_type accepts, the display
// name ("Command") for the other named types, and
// "Custom(ObjectTypeValue { value: 300 })" / "Reserved(ObjectTypeValue { value: 38 })".
std::string object_type_name(BacnetObjectType type);

// A type named by the front end: every name parse_object_type accepts, and
// every name object_type_name gives for a type an object identifier can carry
// (0 to 1023), so that what the object browser and the alarm panel show ("NetworkPort",
// "Custom(ObjectTypeValue { value: 300 })") travels back. Anything else gives none.
std::optional<BacnetObjectType> parse_shown_object_type(std::string_view name);

// Snake_case or run-together names of 54 properties in any ASCII letter case;
// any other name gives present-value (85).
BacnetPropertyId parse_property_id(std::string_view name);

// The camelCase name of one of those fifteen types; for any other number
// `fallback_prefix` and the number ("object_21").
std::string object_type_camel_name(uint32_t number, std::string_view fallback_prefix);

// The camelCase name of the sixteen properties this system shows by name
// ("presentValue"), else `fallback_prefix` and the number ("property-34").
std::string property_id_name(uint32_t number, std::string_view fallback_prefix = "property-");

// "degrees-fahrenheit" -> "Degrees Fahrenheit": split at "_" and "-", upper-case
// the first character of each word, join with one space.
std::string title_case_words(std::string_view text);

// The value of one property from its decoded values: the first value counts,
// integers are cut to their low 32 bits, kinds BacnetValue cannot hold give Null.
BacnetValue convert_property_value(std::span<const codec::ApplicationValue> values);

// Two upper-case hexadecimal digits per octet, no separator: 0A FF -> "0AFF".
std::string octets_hex_text(std::span<const uint8_t> octets);
// The same for the first `limit` octets only.
std::string octets_hex_text(std::span<const uint8_t> octets, size_t limit);

// Eight binary digits per octet, most significant bit first: 0A -> "00001010".
std::string octets_bits_text(std::span<const uint8_t> octets);

}  // namespace bacnet
