// What the simulated device's objects answer: the Device object and one
// object per point, property by property, and which of their properties a
// write may change.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bacnet/codec/identifiers.h"
#include "bacnet/codec/types.h"
#include "bacnet/device/points.h"
#include "bacnet/util/result.h"

namespace bacnet {

// An error class and code of the standard, as an Error PDU or a property
// access error carries them.
struct SimError {
    uint32_t error_class = 0;
    uint32_t error_code = 0;
    bool operator==(const SimError&) const = default;
};

namespace sim_error {
constexpr SimError kUnknownObject{codec::error_class::Object, codec::error_code::UnknownObject};
// An object the device has, but whose changes it does not report.
constexpr SimError kNoCovReporting{codec::error_class::Object, codec::error_code::OptionalFunctionalityNotSupported};
constexpr SimError kUnknownProperty{codec::error_class::Property, codec::error_code::UnknownProperty};
constexpr SimError kInvalidArrayIndex{codec::error_class::Property, codec::error_code::InvalidArrayIndex};
constexpr SimError kPropertyIsNotAnArray{codec::error_class::Property, codec::error_code::PropertyIsNotAnArray};
constexpr SimError kWriteAccessDenied{codec::error_class::Property, codec::error_code::WriteAccessDenied};
constexpr SimError kInvalidDataType{codec::error_class::Property, codec::error_code::InvalidDataType};
constexpr SimError kValueOutOfRange{codec::error_class::Property, codec::error_code::ValueOutOfRange};
// Every subscription the device can keep is taken.
constexpr SimError kNoSpaceForSubscription{codec::error_class::Resources, codec::error_code::NoSpaceToAddListElement};
}  // namespace sim_error

// What the Device object gives out.
namespace sim_device {
constexpr const char* kApplicationSoftwareVersion = "1.0.0";
constexpr const char* kDescription = "Pellwick BACnet Simulator";
constexpr const char* kFirmwareRevision = "1.0.0";
constexpr const char* kModelName = "Sim";
constexpr const char* kObjectNamePrefix = "SimDevice-";
constexpr const char* kVendorName = "Norvantic";
// The largest APDU it takes, as its I-Am announces it; it never segments.
constexpr uint32_t kMaxApduLengthAccepted = 480;
// The revision of the protocol whose required properties it has: the
// last before every object had to list its properties.
constexpr uint32_t kProtocolRevision = 12;
// How long it waits for the answer to a confirmed COV notification before
// it sends it again, and how many times it does: the protocol's defaults.
constexpr uint32_t kApduTimeoutMs = 3000;
constexpr uint32_t kApduRetries = 3;
}  // namespace sim_device

constexpr uint16_t kDeviceObjectType = codec::object_type::Device;
// The Device object's instance that names the device receiving the request,
// whatever its own instance.
constexpr uint32_t kWildcardDeviceInstance = codec::kMaxInstance;

using SimValues = std::vector<codec::ApplicationValue>;

// The value of one property: its application values, or the error the
// device answers for it.
Result<SimValues, SimError> read_sim_property(uint32_t device_id, const codec::ObjectId& object, uint32_t property,
                                              std::optional<uint32_t> array_index, uint16_t vendor_id,
                                              const std::vector<SimPoint>& points);

// The properties an object has, in the order a read of all of them lists
// them; empty when the device has no such object.
std::span<const uint32_t> sim_object_properties(uint32_t device_id, const codec::ObjectId& object,
                                                const std::vector<SimPoint>& points);

// The Device object first, then every point's object in definition order,
// duplicates kept.
std::vector<codec::ObjectId> collect_sim_object_ids(uint32_t device_id, const std::vector<SimPoint>& points);
SimValues sim_object_list_values(uint32_t device_id, const std::vector<SimPoint>& points);

// The first point with this object type and instance, or null.
const SimPoint* find_sim_point(const std::vector<SimPoint>& points, const codec::ObjectId& object);
SimPoint* find_sim_point(std::vector<SimPoint>& points, const codec::ObjectId& object);

bool is_sim_device_object(uint32_t device_id, const codec::ObjectId& object);

// The object a read names: the Device object's own identifier for the
// wildcard Device instance, else the object as given.
codec::ObjectId sim_addressed_object(uint32_t device_id, const codec::ObjectId& object);

// The bits of a point's status-flags (in-alarm, fault, overridden,
// out-of-service) as their one octet: only out-of-service is ever set.
uint8_t sim_status_flags(const SimPoint& point);

// What a COV subscriber is told of a point: its present value as served
// (the Real, the state or 0/1 as a number) and its status-flags octet.
struct SimCovValues {
    double present_value = 0;
    uint8_t status_flags = 0;
    bool operator==(const SimCovValues&) const = default;
};
SimCovValues sim_cov_values(const SimPoint& point);

// The number a write of present-value stores into `point`, from the value's
// encoded octets: one application-tagged value of the point's datatype, else
// invalid-data-type. An analog point takes a Real within its min and max, a
// two-state point Enumerated 0 or 1, a multi-state point an Unsigned from
// its lowest state to its number of states; any other value of that
// datatype is value-out-of-range.
Result<double, SimError> sim_written_value(const SimPoint& point, std::span<const uint8_t> value_octets);

// A WriteProperty of one of a point's properties, applied to it:
// - present-value: write-access-denied unless the point is commandable,
//   writable or out of service; a commandable point stores the value at
//   `priority` (16 when none) and a Null relinquishes that priority, except
//   at priority 6 (minimum on/off), which answers write-access-denied to
//   both; any other point takes the
//   value as its own (overridden, unless out of service), whatever the
//   priority. The value as sim_written_value reads it.
// - out-of-service: a Boolean, on every point.
// - any other property the point has (priority-array among them, which
//   changes through present-value only): write-access-denied; one it lacks:
//   unknown-property.
// An array index with present-value or out-of-service is
// property-is-not-an-array.
Result<void, SimError> write_sim_point_property(SimPoint& point, uint32_t property,
                                                std::optional<uint32_t> array_index,
                                                std::span<const uint8_t> value_octets,
                                                std::optional<uint8_t> priority);

}  // namespace bacnet
