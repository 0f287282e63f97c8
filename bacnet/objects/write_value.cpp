#include "bacnet/objects/write_value.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

#include "bacnet/codec/tags.h"

namespace bacnet {

namespace {

enum class PresentValueKind { Binary, MultiState, Other };

PresentValueKind present_value_kind(BacnetObjectType type) {
    switch (type.number()) {
        case codec::object_type::BinaryInput:
        case codec::object_type::BinaryOutput:
        case codec::object_type::BinaryValue:
            return PresentValueKind::Binary;
        case codec::object_type::MultiStateInput:
        case codec::object_type::MultiStateOutput:
        case codec::object_type::MultiStateValue:
            return PresentValueKind::MultiState;
        default:
            return PresentValueKind::Other;
    }
}

// The number as the user gave it, shortest form: 2, 0.5, -1.
std::string shown(double number) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, number);
    return std::string(buf, r.ptr);
}

BResult<std::vector<uint8_t>> refused(const std::string& text) { return fail(BacnetError::invalid_config(text)); }

}  // namespace

BResult<std::vector<uint8_t>> tag_write_value(BacnetObjectType type, BacnetPropertyId property, double number) {
    if (!std::isfinite(number)) return refused("Value is not a finite number");
    std::vector<uint8_t> out;
    const PresentValueKind kind =
        property == BacnetPropertyId::PresentValue ? present_value_kind(type) : PresentValueKind::Other;
    switch (kind) {
        case PresentValueKind::Binary:
            if (number != 0 && number != 1) {
                return refused("A binary present value is 0 (inactive) or 1 (active), not " + shown(number));
            }
            codec::encode_enumerated(out, number == 1 ? 1 : 0);
            return out;
        case PresentValueKind::MultiState:
            if (number < 1 || number > 4294967295.0 || std::floor(number) != number) {
                return refused("A multi-state present value is a state number from 1 to 4294967295, not " +
                               shown(number));
            }
            codec::encode_unsigned(out, static_cast<uint64_t>(number));
            return out;
        case PresentValueKind::Other:
            break;
    }
    // Checked before converting: a double beyond the float range has no float
    // value, and converting it anyway is undefined.
    if (std::fabs(number) > static_cast<double>(FLT_MAX)) return refused("Value is not a finite number");
    codec::encode_real(out, static_cast<float>(number));
    return out;
}

}  // namespace bacnet
