// The texts in which decoded property values are shown to the user.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "bacnet/codec/types.h"

namespace bacnet::codec {

// One decoded application value: "Null", "True", "21.50", "OctetString([A, FF])",
// "Bits(0100)", "Enum(62)", "2024-03-15 (DoW:5)" ("*" for an unspecified date
// field: "*-*-* (DoW:*)"), "14:05:09.00",
// "Object(AnalogInput, 3)", the text of a character string, "Unknown".
std::string display_text(const ApplicationValue& value);

// The text of a property's values: their display texts joined with ", ".
std::string result_text(std::span<const ApplicationValue> values);

// The text of a property the device answered with an error: "Error(2, 32)".
std::string error_result_text(uint32_t error_class, uint32_t error_code);

// A float with exactly two fraction digits; "NaN", "inf" and "-inf" when not finite.
std::string fixed2_text(double value);

}  // namespace bacnet::codec
