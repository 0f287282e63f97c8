/*
 * Turns a value given for a tag write into the application-tagged octets of one WriteProperty, or
 * refuses it with InvalidConfig and a text. datatype_of picks the datatype from the property, and
 * from the object type for the present value and its kin. number_of reduces the value to one
 * double, and tag_write_value checks that double against the datatype's range before encoding it.
 * Null is taken apart first and encodes as itself.
 */
#include "bacnet/objects/write_value.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "bacnet/codec/tags.h"
#include "bacnet/util/overloaded.h"

namespace bacnet {

namespace {

namespace property = codec::property;

// BinaryState and MultiState are kept apart from Enumerated and Unsigned so that a refusal can say
// "a binary" or "a multi-state" value; they encode as Enumerated and Unsigned.
enum class Datatype { Real, Boolean, Enumerated, Unsigned, BinaryState, MultiState };

// The datatype of what the object's present value (and relinquish default) holds.
Datatype present_value_datatype(BacnetObjectType type) {
    // Only the binary and multi-state families change the datatype; analog objects and every other
    // type fall to Real.
    switch (type.number()) {
        case codec::object_type::BinaryInput:
        case codec::object_type::BinaryOutput:
        case codec::object_type::BinaryValue:
            return Datatype::BinaryState;
        case codec::object_type::MultiStateInput:
        case codec::object_type::MultiStateOutput:
        case codec::object_type::MultiStateValue:
            return Datatype::MultiState;
        default:
            return Datatype::Real;
    }
}

// The standard's datatype of the writable properties a tag names; Real for
// the rest (the limits, the increments, the set points).
Datatype datatype_of(BacnetObjectType type, BacnetPropertyId p) {
    switch (p.number()) {
        case property::PresentValue:
        case property::RelinquishDefault:
            return present_value_datatype(type);
        case property::OutOfService:
        case property::EventDetectionEnable:
        case property::ReliabilityEvaluationInhibit:
            return Datatype::Boolean;
        case property::Polarity:
        case property::Reliability:
        case property::Units:
        case property::NotifyType:
        case property::EventState:
        case property::ControlledVariableUnits:
            return Datatype::Enumerated;
        case property::FeedbackValue:
        case property::AlarmValue:
            // Only binary objects take these properties as Enumerated states; a multi-state
            // object's feedback or alarm value goes out as Real here.
            return present_value_datatype(type) == Datatype::BinaryState ? Datatype::BinaryState : Datatype::Real;
        case property::NotificationClass:
        case property::TimeDelay:
        case property::TimeDelayNormal:
        case property::NumberOfStates:
        case property::UpdateInterval:
        case property::ApduTimeout:
        case property::NumberOfApduRetries:
        case property::CovPeriod:
            return Datatype::Unsigned;
        default:
            return Datatype::Real;
    }
}

// The number as the user gave it, shortest form: 2, 0.5, -1, 1e+39.
std::string shown(double number) {
    char buf[32];
    // 32 characters hold the longest shortest form of any double, so the conversion does not run
    // out of room and r.ptr ends the text.
    auto r = std::to_chars(buf, buf + sizeof buf, number);
    return std::string(buf, r.ptr);
}

BResult<std::vector<uint8_t>> refused(const std::string& text) { return fail(BacnetError::invalid_config(text)); }

// Whole numbers a 32-bit unsigned holds: 3 passes, while 3.5, -1 and 4294967296 fail. A NaN fails
// every comparison, so it fails too.
bool whole_in_32_bits(double n) { return n >= 0 && n <= 4294967295.0 && std::floor(n) == n; }

// The number a value stands for (1 and 0 for a Boolean); none for a text or Null.
std::optional<double> number_of(const BacnetValue& value) {
    using Number = std::optional<double>;
    // Each alternative of BacnetValue needs a branch here, so a new alternative must be added
    // before this compiles.
    return std::visit(Overloaded{
                          [](const bv::Real& v) { return Number(v.value); },
                          [](const bv::Double& v) { return Number(v.value); },
                          [](const bv::Float64& v) { return Number(v.value); },
                          [](const bv::Unsigned& v) { return Number(static_cast<double>(v.value)); },
                          [](const bv::Enum& v) { return Number(static_cast<double>(v.value)); },
                          [](const bv::Boolean& v) { return Number(v.value ? 1.0 : 0.0); },
                          [](const bv::String&) { return Number(); },
                          [](const bv::Null&) { return Number(); },
                      },
                      value);
}

}  // namespace

BResult<std::vector<uint8_t>> tag_write_value(BacnetObjectType type, BacnetPropertyId property,
                                              const BacnetValue& value) {
    std::vector<uint8_t> out;
    const std::string name = property_id_name(property.number());
    // Null is checked before number_of, which gives no number for Null and would have it refused
    // as "Value is not a finite number".
    if (std::holds_alternative<bv::Null>(value)) {
        // Null frees the slot of the write's priority in the object's
        // priority array; no other property takes it.
        if (property != BacnetPropertyId::PresentValue) return refused("Null cannot be written to " + name);
        codec::encode_null(out);
        return out;
    }
    const auto number = number_of(value);
    // Infinities and NaN are refused here, so every check and cast below works on a finite double.
    if (!number || !std::isfinite(*number)) return refused("Value is not a finite number");
    const double n = *number;
    switch (datatype_of(type, property)) {
        case Datatype::BinaryState:
            // 0.5 and 2 are refused; 1 goes out as Enumerated 1 (active), 0 as Enumerated 0.
            if (n != 0 && n != 1) {
                return refused("A binary " + std::string(property == BacnetPropertyId::PresentValue ? "present value"
                                                                                                    : name) +
                               " is 0 (inactive) or 1 (active), not " + shown(n));
            }
            codec::encode_enumerated(out, n == 1 ? 1 : 0);
            return out;
        case Datatype::MultiState:
            // 0 is refused because state numbers start at 1; 2.0 goes out as Unsigned 2.
            if (n < 1 || !whole_in_32_bits(n)) {
                return refused("A multi-state " +
                               std::string(property == BacnetPropertyId::PresentValue ? "present value" : name) +
                               " is a state number from 1 to 4294967295, not " + shown(n));
            }
            // The cast is exact, since n is whole and at most 4294967295.
            codec::encode_unsigned(out, static_cast<uint64_t>(n));
            return out;
        case Datatype::Boolean:
            if (n != 0 && n != 1) return refused(name + " is true or false (1 or 0), not " + shown(n));
            codec::encode_boolean(out, n == 1);
            return out;
        case Datatype::Enumerated:
            // Unlike a multi-state value, 0 is a valid enumerated value here.
            if (!whole_in_32_bits(n)) return refused(name + " is an enumerated value from 0 to 4294967295, not " + shown(n));
            codec::encode_enumerated(out, static_cast<uint32_t>(n));
            return out;
        case Datatype::Unsigned:
            if (!whole_in_32_bits(n)) return refused(name + " is a whole number from 0 to 4294967295, not " + shown(n));
            codec::encode_unsigned(out, static_cast<uint64_t>(n));
            return out;
        case Datatype::Real:
            break;
    }
    // Checked before converting: a double beyond the float range has no float
    // value, and converting it anyway is undefined.
    if (std::fabs(n) > static_cast<double>(FLT_MAX)) {
        return refused(shown(n) + " is outside the range of a BACnet Real (-3.4028235e38 to 3.4028235e38)");
    }
    // n lies within the float range, so the cast only rounds to the nearest float: 0.1 goes out as
    // 0.100000001490116.
    codec::encode_real(out, static_cast<float>(n));
    return out;
}

}  // namespace bacnet
