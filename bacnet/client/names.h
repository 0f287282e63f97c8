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

#include "bacnet/client/value.h"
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
    enum Standard : uint16_t {
        AnalogInput = 0, AnalogOutput = 1, AnalogValue = 2, BinaryInput = 3, BinaryOutput = 4,
        BinaryValue = 5, Calendar = 6, Command = 7, Device = 8, EventEnrollment = 9, File = 10,
        Group = 11, Loop = 12, MultiStateInput = 13, MultiStateOutput = 14, NotificationClass = 15,
        Program = 16, Schedule = 17, Averaging = 18, MultiStateValue = 19, TrendLog = 20,
        LifeSafetyPoint = 21, LifeSafetyZone = 22, Accumulator = 23, PulseConverter = 24,
        EventLog = 25, GlobalGroup = 26, TrendLogMultiple = 27, LoadControl = 28,
        StructuredView = 29, AccessDoor = 30, Timer = 31, AccessCredential = 32, AccessPoint = 33,
        AccessRights = 34, AccessUser = 35, AccessZone = 36, CredentialDataInput = 37,
        BitstringValue = 39, CharacterstringValue = 40, DatepatternValue = 41, DateValue = 42,
        DatetimepatternValue = 43, DatetimeValue = 44, IntegerValue = 45, LargeAnalogValue = 46,
        OctetstringValue = 47, PositiveIntegerValue = 48, TimepatternValue = 49, TimeValue = 50,
        NotificationForwarder = 51, AlertEnrollment = 52, Channel = 53, LightingOutput = 54,
        BinaryLightingOutput = 55, NetworkPort = 56, ElevatorGroup = 57, Escalator = 58, Lift = 59,
        Staging = 60, AuditLog = 61, AuditReporter = 62, Color = 63, ColorTemperature = 64,
    };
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
    // Constants for the properties this system works with by name.
    enum Standard : uint32_t {
        AckedTransitions = 0, ApduTimeout = 11, ApplicationSoftwareVersion = 12,
        NotificationClass = 17, ControlledVariableReference = 19, ControlledVariableValue = 21,
        CovIncrement = 22, DerivativeConstant = 26, Description = 28, EffectivePeriod = 32,
        ErrorLimit = 34, EventEnable = 35, EventState = 36, FirmwareRevision = 44, HighLimit = 45,
        IntegralConstant = 49, ListOfObjectPropertyReferences = 54, LocalDate = 56, LocalTime = 57,
        Location = 58, LowLimit = 59, ManipulatedVariableReference = 60, MaxApduLengthAccepted = 62,
        ModelName = 70, NumberOfApduRetries = 73, NumberOfStates = 74, ObjectIdentifier = 75,
        ObjectList = 76, ObjectName = 77, ObjectType = 79, OutOfService = 81, PresentValue = 85,
        PriorityArray = 87, ProportionalConstant = 93, ProtocolObjectTypesSupported = 96,
        ProtocolServicesSupported = 97, ProtocolVersion = 98, Reliability = 103,
        RelinquishDefault = 104, SegmentationSupported = 107, SetpointReference = 109,
        StateText = 110, StatusFlags = 111, SystemStatus = 112, Units = 117,
        VendorIdentifier = 120, VendorName = 121, WeeklySchedule = 123, EventTimeStamps = 130,
        LogBuffer = 131, LogDeviceObjectProperty = 132, LogInterval = 134, ProtocolRevision = 139,
        RecordCount = 141, TotalRecordCount = 145, ActiveCovSubscriptions = 152,
        DatabaseRevision = 155, ScheduleDefault = 174,
    };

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

// Snake_case or run-together names of 54 properties in any ASCII letter case;
// any other name gives present-value (85).
BacnetPropertyId parse_property_id(std::string_view name);

// camelCase name of the twelve object properties this system reads by name,
// else "property-" and the number.
std::string property_id_name(uint32_t number);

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
