/*
 * Converts between object-type and property numbers and the names the front end uses, and formats
 * small pieces of decoded data as text. Parsing lower-cases only ASCII letters, then scans fixed
 * tables. Object types are matched against literal forms. Property names are matched against forms
 * derived from the codec's hyphenated standard names. Naming looks numbers up in camelCase tables
 * and falls back to the codec's display names or a prefixed number. The remaining helpers
 * title-case unit words (UTF-8 aware for the first character of each word), convert decoded
 * application values into BacnetValue, and print octets as hexadecimal or binary digits.
 */
#include "bacnet/model/names.h"

#include <algorithm>
#include <variant>

#include "bacnet/codec/number_table.h"
#include "bacnet/codec/object_types.h"
#include "bacnet/codec/properties.h"
#include "bacnet/util/overloaded.h"

namespace bacnet {
namespace {

// Names from the front end are matched without regard to ASCII letter case only:
// the process locale must not change which names are accepted, and no other
// character folds onto an accepted name.
std::string ascii_lower(std::string_view s) {
    // The copy is changed in place byte by byte, so UTF-8 multi-octet sequences pass through
    // unchanged: no byte of one falls in 'A'..'Z'.
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct ObjectTypeForm {
    std::string_view form;  // after lower-casing
    // The type that this literal form parses to; several forms may map to one type.
    BacnetObjectType::Standard type;
};

constexpr ObjectTypeForm kObjectTypeForms[] = {
    {"analoginput", BacnetObjectType::AnalogInput},
    {"ai", BacnetObjectType::AnalogInput},
    {"analogoutput", BacnetObjectType::AnalogOutput},
    {"ao", BacnetObjectType::AnalogOutput},
    {"analogvalue", BacnetObjectType::AnalogValue},
    {"av", BacnetObjectType::AnalogValue},
    {"binaryinput", BacnetObjectType::BinaryInput},
    {"bi", BacnetObjectType::BinaryInput},
    {"binaryoutput", BacnetObjectType::BinaryOutput},
    {"bo", BacnetObjectType::BinaryOutput},
    {"binaryvalue", BacnetObjectType::BinaryValue},
    {"bv", BacnetObjectType::BinaryValue},
    {"calendar", BacnetObjectType::Calendar},
    {"device", BacnetObjectType::Device},
    {"multistateinput", BacnetObjectType::MultiStateInput},
    {"mi", BacnetObjectType::MultiStateInput},
    {"multistateoutput", BacnetObjectType::MultiStateOutput},
    {"mo", BacnetObjectType::MultiStateOutput},
    {"notificationclass", BacnetObjectType::NotificationClass},
    {"notification_class", BacnetObjectType::NotificationClass},
    {"schedule", BacnetObjectType::Schedule},
    {"multistatevalue", BacnetObjectType::MultiStateValue},
    {"mv", BacnetObjectType::MultiStateValue},
    {"trendlog", BacnetObjectType::TrendLog},
    {"trend_log", BacnetObjectType::TrendLog},
    {"trendlogmultiple", BacnetObjectType::TrendLogMultiple},
    {"trend_log_multiple", BacnetObjectType::TrendLogMultiple},
};

// The camelCase names the front end uses, sorted by number: the fifteen object
// types it names, and the properties that the object inspector and COV
// notifications show by name.
constexpr codec::NumberName kCamelObjectTypes[] = {
    {BacnetObjectType::AnalogInput, "analogInput"},
    {BacnetObjectType::AnalogOutput, "analogOutput"},
    {BacnetObjectType::AnalogValue, "analogValue"},
    {BacnetObjectType::BinaryInput, "binaryInput"},
    {BacnetObjectType::BinaryOutput, "binaryOutput"},
    {BacnetObjectType::BinaryValue, "binaryValue"},
    {BacnetObjectType::Calendar, "calendar"},
    {BacnetObjectType::Device, "device"},
    {BacnetObjectType::MultiStateInput, "multiStateInput"},
    {BacnetObjectType::MultiStateOutput, "multiStateOutput"},
    {BacnetObjectType::NotificationClass, "notificationClass"},
    {BacnetObjectType::Schedule, "schedule"},
    {BacnetObjectType::MultiStateValue, "multiStateValue"},
    {BacnetObjectType::TrendLog, "trendLog"},
    {BacnetObjectType::TrendLogMultiple, "trendLogMultiple"},
};

constexpr codec::NumberName kCamelProperties[] = {
    {BacnetPropertyId::NotificationClass, "notificationClass"},
    {BacnetPropertyId::CovIncrement, "covIncrement"},
    {BacnetPropertyId::Description, "description"},
    {BacnetPropertyId::EventState, "eventState"},
    {BacnetPropertyId::HighLimit, "highLimit"},
    {BacnetPropertyId::LowLimit, "lowLimit"},
    {BacnetPropertyId::MaxPresValue, "maxPresValue"},
    {BacnetPropertyId::MinPresValue, "minPresValue"},
    {BacnetPropertyId::ObjectName, "objectName"},
    {BacnetPropertyId::OutOfService, "outOfService"},
    {BacnetPropertyId::PresentValue, "presentValue"},
    {BacnetPropertyId::PriorityArray, "priorityArray"},
    {BacnetPropertyId::Reliability, "reliability"},
    {BacnetPropertyId::RelinquishDefault, "relinquishDefault"},
    {BacnetPropertyId::StatusFlags, "statusFlags"},
    {BacnetPropertyId::Units, "units"},
};

// Looks the number up in `table` and otherwise builds a name from the prefix and the decimal
// number. For example, a number missing from kCamelProperties with prefix "property-" gives that
// prefix followed by its digits.
std::string name_or(std::span<const codec::NumberName> table, uint32_t number, std::string_view fallback_prefix) {
    if (auto name = codec::name_of(table, number)) return std::string(*name);
    return std::string(fallback_prefix) + std::to_string(number);
}

// How a property's accepted forms derive from its standard hyphenated name.
enum class Forms {
    SnakeAndRunTogether,  // present_value and presentvalue
    RunTogetherOnly,      // listofobjectpropertyreferences
    Explicit,             // exactly the two forms given
};

namespace property = codec::property;

// The standard's hyphenated name comes from the codec's generated table, so a
// property is spelt once, by its identifier.
struct PropertyForms {
    // Identifier whose standard hyphenated name is fetched from the codec at match time.
    property::Id property;
    Forms forms;
    // form1 and form2 are read only for Forms::Explicit and are compared exactly against the
    // already lower-cased input.
    std::string_view form1 = {};
    std::string_view form2 = {};
};

// Scanned in order by parse_property_id, so the first entry that accepts a name decides the
// result.
constexpr PropertyForms kPropertyForms[] = {
    {property::AckedTransitions, Forms::SnakeAndRunTogether},
    {property::NotificationClass, Forms::SnakeAndRunTogether},
    {property::ControlledVariableReference, Forms::RunTogetherOnly},
    {property::ControlledVariableValue, Forms::RunTogetherOnly},
    {property::CovIncrement, Forms::SnakeAndRunTogether},
    {property::DerivativeConstant, Forms::SnakeAndRunTogether},
    {property::Description, Forms::SnakeAndRunTogether},
    {property::EffectivePeriod, Forms::SnakeAndRunTogether},
    {property::ErrorLimit, Forms::SnakeAndRunTogether},
    {property::EventEnable, Forms::SnakeAndRunTogether},
    {property::EventState, Forms::SnakeAndRunTogether},
    {property::FirmwareRevision, Forms::SnakeAndRunTogether},
    {property::HighLimit, Forms::SnakeAndRunTogether},
    {property::IntegralConstant, Forms::SnakeAndRunTogether},
    {property::ListOfObjectPropertyReferences, Forms::RunTogetherOnly},
    {property::LocalDate, Forms::SnakeAndRunTogether},
    {property::LocalTime, Forms::SnakeAndRunTogether},
    {property::LowLimit, Forms::SnakeAndRunTogether},
    {property::ManipulatedVariableReference, Forms::RunTogetherOnly},
    {property::MaxApduLengthAccepted, Forms::SnakeAndRunTogether},
    {property::ModelName, Forms::SnakeAndRunTogether},
    {property::NumberOfStates, Forms::SnakeAndRunTogether},
    {property::ObjectIdentifier, Forms::SnakeAndRunTogether},
    {property::ObjectList, Forms::SnakeAndRunTogether},
    {property::ObjectName, Forms::SnakeAndRunTogether},
    {property::ObjectType, Forms::SnakeAndRunTogether},
    {property::OutOfService, Forms::SnakeAndRunTogether},
    {property::PresentValue, Forms::SnakeAndRunTogether},
    {property::PriorityArray, Forms::SnakeAndRunTogether},
    {property::ProportionalConstant, Forms::SnakeAndRunTogether},
    {property::ProtocolObjectTypesSupported, Forms::RunTogetherOnly},
    {property::ProtocolServicesSupported, Forms::SnakeAndRunTogether},
    {property::ProtocolVersion, Forms::SnakeAndRunTogether},
    {property::Reliability, Forms::SnakeAndRunTogether},
    {property::RelinquishDefault, Forms::SnakeAndRunTogether},
    {property::SegmentationSupported, Forms::SnakeAndRunTogether},
    {property::SetpointReference, Forms::SnakeAndRunTogether},
    {property::StateText, Forms::SnakeAndRunTogether},
    {property::StatusFlags, Forms::SnakeAndRunTogether},
    {property::SystemStatus, Forms::SnakeAndRunTogether},
    {property::Units, Forms::SnakeAndRunTogether},
    {property::VendorIdentifier, Forms::SnakeAndRunTogether},
    {property::VendorName, Forms::SnakeAndRunTogether},
    {property::WeeklySchedule, Forms::SnakeAndRunTogether},
    {property::EventTimeStamps, Forms::Explicit, "eventtimestamps", "event_timestamps"},
    {property::LogBuffer, Forms::SnakeAndRunTogether},
    {property::LogDeviceObjectProperty, Forms::RunTogetherOnly},
    {property::LogInterval, Forms::SnakeAndRunTogether},
    {property::ProtocolRevision, Forms::SnakeAndRunTogether},
    {property::RecordCount, Forms::SnakeAndRunTogether},
    {property::TotalRecordCount, Forms::SnakeAndRunTogether},
    // These two forms are what names this property, odd as they read.
    {property::ActiveCovSubscriptions, Forms::Explicit, "activatesafetables", "activate_safe_tables"},
    {property::DatabaseRevision, Forms::SnakeAndRunTogether},
    {property::ScheduleDefault, Forms::SnakeAndRunTogether},
};

// Whether `text` is `hyphenated` with each "-" replaced by `sep`, or dropped when
// `sep` is 0. Compares in place, without building the form.
bool matches_form(std::string_view text, std::string_view hyphenated, char sep) {
    // `i` counts the text characters matched so far; it advances only for characters actually
    // emitted, so a dropped hyphen consumes nothing.
    size_t i = 0;
    for (char c : hyphenated) {
        if (c == '-') {
            if (sep == 0) continue;
            c = sep;
        }
        // The bound check comes first, so a text shorter than the form is rejected without reading
        // past its end.
        if (i >= text.size() || text[i] != c) return false;
        ++i;
    }
    // Rejects a text that merely starts with the form. For "present-value" with sep '_',
    // "present_value" passes but "present_value2" does not; with sep 0, "presentvalue" passes.
    return i == text.size();
}

// `lowered` must already have gone through ascii_lower; every comparison here is exact and
// case-sensitive.
bool accepts(const PropertyForms& p, std::string_view lowered) {
    const auto name = codec::property_standard_name(p.property);
    // A property with no standard name in the codec accepts nothing, so its entry is skipped.
    if (!name) return false;
    const std::string_view standard_name = *name;
    switch (p.forms) {
        case Forms::SnakeAndRunTogether:
            return matches_form(lowered, standard_name, '_') || matches_form(lowered, standard_name, 0);
        case Forms::RunTogetherOnly:
            return matches_form(lowered, standard_name, 0);
        case Forms::Explicit:
            return lowered == p.form1 || lowered == p.form2;
    }
    // Reached only if `p.forms` holds a value outside the enumerators.
    return false;
}

// Encodes one code point as UTF-8 with one, two or three octets. For example, 0xC9 gives 0xC3
// (0xC0 | 3) followed by 0x89 (0x80 | 0x09).
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The upper-case form of a lower-case letter of Latin-1, Latin Extended-A, Greek
// or Cyrillic, as UTF-8; empty when the character has none in this table.
std::string upper_case_of(char32_t cp) {
    std::string out;
    // Appends the code point to `out` and returns a copy, so each single-character case is one
    // call.
    auto one = [&out](char32_t u) { append_utf8(out, u); return out; };
    // In the alternating ranges below, the parity of the code point tells a lower-case letter from
    // its capital neighbour. For example, 0x101 is odd and maps to 0x100.
    bool odd = cp & 1;
    // Latin-1 Supplement
    if (cp == 0xB5) return one(0x39C);  // micro sign -> Greek capital mu
    // Some letters upper-case to more than one character; those cases return a multi-character
    // string rather than a single code point.
    if (cp == 0xDF) return "SS";
    // Lower-case Latin-1 letters sit 0x20 above their capitals. For example, 0xE9 gives 0xC9; 0xF7
    // is excluded because it is not a letter.
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return one(cp - 0x20);
    if (cp == 0xFF) return one(0x178);
    // Latin Extended-A
    if (cp >= 0x100 && cp <= 0x137 && cp != 0x130 && cp != 0x131 && odd) return one(cp - 1);
    if (cp == 0x131) return "I";
    // In this range and the one at 0x179..0x17E the pairing is reversed: lower-case letters are
    // even. For example, 0x13A gives 0x139.
    if (cp >= 0x139 && cp <= 0x148 && !odd) return one(cp - 1);
    if (cp == 0x149) { append_utf8(out, 0x2BC); out += 'N'; return out; }
    if (cp >= 0x14A && cp <= 0x177 && odd) return one(cp - 1);
    if (cp >= 0x179 && cp <= 0x17E && !odd) return one(cp - 1);
    if (cp == 0x17F) return "S";
    // Greek
    if (cp == 0x3AC) return one(0x386);
    // Maps 0x3AD..0x3AF onto 0x388..0x38A.
    if (cp >= 0x3AD && cp <= 0x3AF) return one(cp - 0x25);
    if (cp == 0x390 || cp == 0x3B0) {
        append_utf8(out, cp == 0x390 ? 0x399 : 0x3A5);
        append_utf8(out, 0x308);
        append_utf8(out, 0x301);
        return out;
    }
    // The main Greek block is 0x20 above its capitals. Final sigma (0x3C2) is excluded here and
    // mapped to 0x3A3 on the next check, because 0x3C2 - 0x20 would land on 0x3A2.
    if (cp >= 0x3B1 && cp <= 0x3CB && cp != 0x3C2) return one(cp - 0x20);
    if (cp == 0x3C2) return one(0x3A3);  // final sigma
    if (cp == 0x3CC) return one(0x38C);
    // 0x3CD maps to 0x38E and 0x3CE to 0x38F.
    if (cp == 0x3CD || cp == 0x3CE) return one(cp - 0x3F);
    // Cyrillic and Cyrillic Supplement
    if (cp >= 0x430 && cp <= 0x44F) return one(cp - 0x20);
    // Maps 0x450..0x45F onto 0x400..0x40F.
    if (cp >= 0x450 && cp <= 0x45F) return one(cp - 0x50);
    if (((cp >= 0x460 && cp <= 0x481) || (cp >= 0x48A && cp <= 0x4BF) || (cp >= 0x4D0 && cp <= 0x52F)) && odd)
        return one(cp - 1);
    if (cp >= 0x4C1 && cp <= 0x4CE && !odd) return one(cp - 1);
    if (cp == 0x4CF) return one(0x4C0);
    // An empty result tells upper_first to keep the original octets.
    return out;
}

// The word with its first character upper-cased; characters outside the table,
// and bytes that do not start a valid two-octet UTF-8 sequence, stay as they are.
std::string upper_first(std::string_view word) {
    std::string out;
    if (word.empty()) return out;
    // Treats the first octet as unsigned so the 0x80 and 0xC2..0xDF range tests work whatever the
    // signedness of char.
    auto b0 = static_cast<unsigned char>(word[0]);
    if (b0 < 0x80) {
        // ASCII letters are upper-cased directly; other ASCII characters such as digits are copied
        // unchanged.
        out += (b0 >= 'a' && b0 <= 'z') ? static_cast<char>(b0 - 'a' + 'A') : static_cast<char>(b0);
        out.append(word.substr(1));
        return out;
    }
    // Every letter of the table is a two-octet sequence (U+0080..U+07FF).
    if (b0 >= 0xC2 && b0 <= 0xDF && word.size() >= 2) {
        auto b1 = static_cast<unsigned char>(word[1]);
        if ((b1 & 0xC0) == 0x80) {
            // Decodes two octets: for C3 A9 it computes (0x03 << 6) | 0x29 = 0xE9, which
            // upper_case_of turns into C3 89.
            char32_t cp = (char32_t(b0 & 0x1F) << 6) | (b1 & 0x3F);
            std::string up = upper_case_of(cp);
            if (!up.empty()) {
                up.append(word.substr(2));
                return up;
            }
        }
    }
    return std::string(word);
}

// Indexed by a nibble (0..15), so only the 16 digits are read and never the terminating null.
constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

// True exactly when the codec has a standard hyphenated name for the number, the same name that
// parse_property_id matches against.
bool BacnetPropertyId::is_named() const { return codec::property_standard_name(number_).has_value(); }

std::optional<BacnetObjectType> parse_object_type(std::string_view name) {
    // Matching is exact after ASCII lower-casing, so surrounding spaces or any extra character
    // give no match.
    std::string lowered = ascii_lower(name);
    for (const auto& f : kObjectTypeForms)
        if (lowered == f.form) return BacnetObjectType(f.type);
    return std::nullopt;
}

std::string object_type_name(BacnetObjectType type) {
    // The camel table is checked before the kind, so the fifteen types listed there get camelCase
    // even though they are also of the Named kind.
    if (auto camel = codec::name_of(kCamelObjectTypes, type.number())) return std::string(*camel);
    switch (type.kind()) {
        case BacnetObjectType::Kind::Named:
            // A Named type without a codec display name gives an empty string.
            return std::string(codec::object_type_display_name(type.number()).value_or(""));
        case BacnetObjectType::Kind::Custom:
            return "Custom(ObjectTypeValue { value: " + std::to_string(type.number()) + " })";
        case BacnetObjectType::Kind::Reserved:
            break;
    }
    return "Reserved(ObjectTypeValue { value: " + std::to_string(type.number()) + " })";
}

std::optional<BacnetObjectType> parse_shown_object_type(std::string_view name) {
    if (auto t = parse_object_type(name)) return t;
    // Falls back to a brute-force search: it builds object_type_name for each number from 0 to
    // kMaxObjectType and compares exactly. Unlike the first step, this match is case-sensitive,
    // and a number above kMaxObjectType is never found.
    for (uint32_t n = 0; n <= codec::kMaxObjectType; ++n) {
        auto type = BacnetObjectType::from_number(n);
        if (object_type_name(type) == name) return type;
    }
    return std::nullopt;
}

BacnetPropertyId parse_property_id(std::string_view name) {
    std::string lowered = ascii_lower(name);
    for (const auto& p : kPropertyForms)
        if (accepts(p, lowered)) return BacnetPropertyId(p.property);
    // Any unrecognised name, including an empty or misspelt one, reads as PresentValue, so callers
    // cannot tell a failed parse from a real "present_value".
    return BacnetPropertyId::PresentValue;
}

std::string object_type_camel_name(uint32_t number, std::string_view fallback_prefix) {
    return name_or(kCamelObjectTypes, number, fallback_prefix);
}

std::string property_id_name(uint32_t number, std::string_view fallback_prefix) {
    return name_or(kCamelProperties, number, fallback_prefix);
}

std::string title_case_words(std::string_view text) {
    std::string out;
    size_t start = 0;
    while (true) {
        size_t end = text.find_first_of("_-", start);
        // Each piece between separators goes through upper_first; only its first character
        // changes, so "DEGREES" stays upper case.
        out += upper_first(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        // One space per separator, including empty pieces: "a__b" gives "A  B", and a trailing "_"
        // gives a trailing space.
        out += ' ';
        start = end + 1;
    }
    return out;
}

BacnetValue convert_property_value(std::span<const codec::ApplicationValue> values) {
    // An empty list reads as Null; otherwise only the first value is converted and the rest are
    // ignored.
    if (values.empty()) return bv::Null{};
    return std::visit(
        Overloaded{
            [](const codec::Real& v) -> BacnetValue { return bv::Real{v.value}; },
            [](const codec::Double& v) -> BacnetValue { return bv::Double{v.value}; },
            [](const codec::Boolean& v) -> BacnetValue { return bv::Boolean{v.value}; },
            [](const codec::Enumerated& v) -> BacnetValue { return bv::Enum{v.value}; },
            [](const codec::CharacterString& v) -> BacnetValue { return bv::String{v.text}; },
            [](const codec::Unsigned& v) -> BacnetValue { return bv::Unsigned{static_cast<uint32_t>(v.value)}; },
            [](const codec::Signed& v) -> BacnetValue {
                // Going through uint64_t keeps the two's-complement pattern: -1 becomes
                // 4294967295.
                return bv::Unsigned{static_cast<uint32_t>(static_cast<uint64_t>(v.value))};
            },
            [](const auto&) -> BacnetValue { return bv::Null{}; },
        },
        values.front());
}

std::string octets_hex_text(std::span<const uint8_t> octets) { return octets_hex_text(octets, octets.size()); }

std::string octets_hex_text(std::span<const uint8_t> octets, size_t limit) {
    // `limit` only shortens the output; a limit beyond the data is clamped to its size.
    size_t n = std::min(limit, octets.size());
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        // The high nibble comes first: 0x0A gives '0' then 'A'.
        out += kHexDigits[octets[i] >> 4];
        out += kHexDigits[octets[i] & 0xF];
    }
    return out;
}

std::string octets_bits_text(std::span<const uint8_t> octets) {
    std::string out;
    out.reserve(octets.size() * 8);
    for (uint8_t o : octets)
        for (int bit = 7; bit >= 0; --bit) out += ((o >> bit) & 1) ? '1' : '0';
    return out;
}

}  // namespace bacnet
