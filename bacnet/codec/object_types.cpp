#include "bacnet/codec/object_types.h"

#include <algorithm>
#include <iterator>

namespace bacnet::codec {
namespace {

// The standard spells bitstring-value, characterstring-value, datepattern-value,
// datetimepattern-value, octetstring-value and timepattern-value with one word
// before "value"; the display names follow that spelling.
constexpr ObjectTypeEntry kObjectTypes[] = {
    {0, "analog-input", "AnalogInput"},
    {1, "analog-output", "AnalogOutput"},
    {2, "analog-value", "AnalogValue"},
    {3, "binary-input", "BinaryInput"},
    {4, "binary-output", "BinaryOutput"},
    {5, "binary-value", "BinaryValue"},
    {6, "calendar", "Calendar"},
    {7, "command", "Command"},
    {8, "device", "Device"},
    {9, "event-enrollment", "EventEnrollment"},
    {10, "file", "File"},
    {11, "group", "Group"},
    {12, "loop", "Loop"},
    {13, "multi-state-input", "MultiStateInput"},
    {14, "multi-state-output", "MultiStateOutput"},
    {15, "notification-class", "NotificationClass"},
    {16, "program", "Program"},
    {17, "schedule", "Schedule"},
    {18, "averaging", "Averaging"},
    {19, "multi-state-value", "MultiStateValue"},
    {20, "trend-log", "TrendLog"},
    {21, "life-safety-point", "LifeSafetyPoint"},
    {22, "life-safety-zone", "LifeSafetyZone"},
    {23, "accumulator", "Accumulator"},
    {24, "pulse-converter", "PulseConverter"},
    {25, "event-log", "EventLog"},
    {26, "global-group", "GlobalGroup"},
    {27, "trend-log-multiple", "TrendLogMultiple"},
    {28, "load-control", "LoadControl"},
    {29, "structured-view", "StructuredView"},
    {30, "access-door", "AccessDoor"},
    {31, "timer", "Timer"},
    {32, "access-credential", "AccessCredential"},
    {33, "access-point", "AccessPoint"},
    {34, "access-rights", "AccessRights"},
    {35, "access-user", "AccessUser"},
    {36, "access-zone", "AccessZone"},
    {37, "credential-data-input", "CredentialDataInput"},
    {39, "bitstring-value", "BitstringValue"},
    {40, "characterstring-value", "CharacterstringValue"},
    {41, "datepattern-value", "DatepatternValue"},
    {42, "date-value", "DateValue"},
    {43, "datetimepattern-value", "DatetimepatternValue"},
    {44, "datetime-value", "DatetimeValue"},
    {45, "integer-value", "IntegerValue"},
    {46, "large-analog-value", "LargeAnalogValue"},
    {47, "octetstring-value", "OctetstringValue"},
    {48, "positive-integer-value", "PositiveIntegerValue"},
    {49, "timepattern-value", "TimepatternValue"},
    {50, "time-value", "TimeValue"},
    {51, "notification-forwarder", "NotificationForwarder"},
    {52, "alert-enrollment", "AlertEnrollment"},
    {53, "channel", "Channel"},
    {54, "lighting-output", "LightingOutput"},
    {55, "binary-lighting-output", "BinaryLightingOutput"},
    {56, "network-port", "NetworkPort"},
    {57, "elevator-group", "ElevatorGroup"},
    {58, "escalator", "Escalator"},
    {59, "lift", "Lift"},
    {60, "staging", "Staging"},
    {61, "audit-log", "AuditLog"},
    {62, "audit-reporter", "AuditReporter"},
    {63, "color", "Color"},
    {64, "color-temperature", "ColorTemperature"},
};

const ObjectTypeEntry* find(uint32_t number) {
    auto end = std::end(kObjectTypes);
    auto it = std::lower_bound(std::begin(kObjectTypes), end, number,
                               [](const ObjectTypeEntry& e, uint32_t n) { return e.number < n; });
    return it != end && it->number == number ? &*it : nullptr;
}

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
