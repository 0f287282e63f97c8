#include "bacnet/device/device_object.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "bacnet/codec/i_am.h"
#include "bacnet/codec/identifiers.h"
#include "bacnet/codec/object_types.h"
#include "bacnet/codec/tags.h"

namespace bacnet {

namespace {

using namespace codec;


constexpr uint32_t kNoUnits = 95;
constexpr uint32_t kEventStateNormal = 0;
constexpr uint32_t kNoFaultDetected = 0;
constexpr uint32_t kOperational = 0;
constexpr uint32_t kProtocolVersionOne = 1;

constexpr uint32_t kDeviceProperties[] = {
    property::ObjectIdentifier,           property::ObjectName,
    property::ObjectType,                 property::Description,
    property::FirmwareRevision,           property::ModelName,
    property::ObjectList,                 property::ProtocolVersion,
    property::SystemStatus,               property::VendorIdentifier,
    property::VendorName,                 property::ApplicationSoftwareVersion,
    property::ProtocolRevision,           property::ProtocolServicesSupported,
    property::ProtocolObjectTypesSupported, property::MaxApduLengthAccepted,
    property::SegmentationSupported,      property::ApduTimeout,
    property::NumberOfApduRetries,        property::DeviceAddressBinding,
    property::DatabaseRevision,
};

// The services the device answers, by their bit in protocol-services-
// supported: a confirmed service below 26 has the bit of its service choice,
// Who-Is has bit 34.
constexpr size_t kServicesBitWhoIs = 34;
constexpr size_t kServicesSupportedBits[] = {service::kSubscribeCov, service::kReadProperty,
                                             service::kReadPropertyMultiple, service::kWriteProperty,
                                             kServicesBitWhoIs};
// The lengths of the two bit strings at the device's protocol revision.
constexpr size_t kServicesSupportedLength = 40;
constexpr size_t kObjectTypesSupportedLength = 51;

BitString bit_string(size_t length, std::span<const size_t> set) {
    BitString b;
    b.octets.assign((length + 7) / 8, 0);
    b.unused_bits = static_cast<uint8_t>(b.octets.size() * 8 - length);
    for (size_t bit : set) b.octets[bit / 8] |= static_cast<uint8_t>(0x80u >> (bit % 8));
    return b;
}

// The Device object's type and every type a point has, each once. A type
// beyond the string's length makes it longer; proprietary types have no bit.
BitString object_types_supported(const std::vector<SimPoint>& points) {
    std::vector<size_t> types = {kDeviceObjectType};
    size_t length = kObjectTypesSupportedLength;
    for (const auto& p : points) {
        if (p.object_type >= kFirstProprietaryObjectType) continue;
        types.push_back(p.object_type);
        length = std::max<size_t>(length, p.object_type + 1u);
    }
    return bit_string(length, types);
}

// Changes whenever the objects do: a hash (32-bit FNV-1a) of the device's
// instance and of each point's identifier and name, in order. A tool that
// keeps what it read by this number then reads again after the simulation
// was started with other points.
uint32_t database_revision(uint32_t device_id, const std::vector<SimPoint>& points) {
    uint32_t h = 2166136261u;
    auto mix = [&](uint8_t b) { h = (h ^ b) * 16777619u; };
    auto mix32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) mix(static_cast<uint8_t>(v >> shift));
    };
    mix32(device_id);
    for (const auto& p : points) {
        mix32(uint32_t(p.object_type) << 22 | (p.object_instance & 0x3FFFFFu));
        mix32(static_cast<uint32_t>(p.label.size()));
        for (unsigned char c : p.label) mix(c);
    }
    return h;
}

constexpr uint32_t kAnalogProperties[] = {
    property::ObjectIdentifier, property::ObjectName, property::ObjectType,  property::PresentValue, property::Description,
    property::StatusFlags,      property::EventState, property::OutOfService, property::Reliability,  property::Units,
};
// Two-state and multi-state points have no units.
constexpr uint32_t kTwoStateProperties[] = {
    property::ObjectIdentifier, property::ObjectName, property::ObjectType,  property::PresentValue, property::Description,
    property::StatusFlags,      property::EventState, property::OutOfService, property::Reliability,
};
constexpr uint32_t kMultiStateProperties[] = {
    property::ObjectIdentifier, property::ObjectName,   property::ObjectType,  property::PresentValue,
    property::Description,      property::StatusFlags,  property::EventState,  property::OutOfService,
    property::Reliability,      property::NumberOfStates,
};

SimValues one(ApplicationValue v) {
    SimValues out;
    out.push_back(std::move(v));
    return out;
}

CharacterString text(std::string s) { return CharacterString{0, std::move(s)}; }

Result<SimValues, SimError> read_object_list(uint32_t device_id, std::optional<uint32_t> index,
                                             const std::vector<SimPoint>& points) {
    const size_t count = points.size() + 1;
    if (!index) return sim_object_list_values(device_id, points);
    if (*index == 0) return one(Unsigned{count});
    if (*index > count) return fail(sim_error::kInvalidArrayIndex);
    if (*index == 1) return one(ObjectId{kDeviceObjectType, device_id});
    const SimPoint& p = points[*index - 2];
    return one(ObjectId{p.object_type, p.object_instance});
}

Result<SimValues, SimError> read_device_property(uint32_t device_id, uint32_t property,
                                                 std::optional<uint32_t> index, uint16_t vendor_id,
                                                 const std::vector<SimPoint>& points) {
    if (property == property::ObjectList) return read_object_list(device_id, index, points);
    SimValues v;
    switch (property) {
        case property::Description: v = one(text(sim_device::kDescription)); break;
        case property::FirmwareRevision: v = one(text(sim_device::kFirmwareRevision)); break;
        case property::ModelName: v = one(text(sim_device::kModelName)); break;
        case property::ObjectIdentifier: v = one(ObjectId{kDeviceObjectType, device_id}); break;
        case property::ObjectName:
            v = one(text(std::string(sim_device::kObjectNamePrefix) + std::to_string(device_id)));
            break;
        case property::ObjectType: v = one(Enumerated{kDeviceObjectType}); break;
        case property::ProtocolVersion: v = one(Unsigned{kProtocolVersionOne}); break;
        case property::SystemStatus: v = one(Enumerated{kOperational}); break;
        case property::VendorIdentifier: v = one(Unsigned{vendor_id}); break;
        case property::VendorName: v = one(text(sim_device::kVendorName)); break;
        case property::ApplicationSoftwareVersion: v = one(text(sim_device::kApplicationSoftwareVersion)); break;
        case property::ProtocolRevision: v = one(Unsigned{sim_device::kProtocolRevision}); break;
        case property::ProtocolServicesSupported:
            v = one(bit_string(kServicesSupportedLength, kServicesSupportedBits));
            break;
        case property::ProtocolObjectTypesSupported: v = one(object_types_supported(points)); break;
        case property::MaxApduLengthAccepted: v = one(Unsigned{sim_device::kMaxApduLengthAccepted}); break;
        case property::SegmentationSupported: v = one(Enumerated{segmentation::kNone}); break;
        case property::ApduTimeout: v = one(Unsigned{sim_device::kApduTimeoutMs}); break;
        case property::NumberOfApduRetries: v = one(Unsigned{sim_device::kApduRetries}); break;
        // No other device is bound: the device never sends a request.
        case property::DeviceAddressBinding: break;
        case property::DatabaseRevision: v = one(Unsigned{database_revision(device_id, points)}); break;
        default: return fail(sim_error::kUnknownProperty);
    }
    if (index) return fail(sim_error::kPropertyIsNotAnArray);
    return v;
}

Result<SimValues, SimError> read_point_property(const SimPoint& p, uint32_t property,
                                                std::optional<uint32_t> index) {
    SimValues v;
    switch (property) {
        case property::Description:
        case property::ObjectName: v = one(text(p.label)); break;
        case property::ObjectIdentifier: v = one(ObjectId{p.object_type, p.object_instance}); break;
        case property::ObjectType: v = one(Enumerated{p.object_type}); break;
        case property::StatusFlags: v = one(BitString{4, {0x00}}); break;
        case property::OutOfService: v = one(Boolean{false}); break;
        case property::EventState: v = one(Enumerated{kEventStateNormal}); break;
        case property::Reliability: v = one(Enumerated{kNoFaultDetected}); break;
        case property::Units:
            if (p.kind != SimPointKind::Analog) return fail(sim_error::kUnknownProperty);
            v = one(Enumerated{p.units == 0 ? kNoUnits : p.units});
            break;
        case property::NumberOfStates:
            if (p.kind != SimPointKind::MultiState) return fail(sim_error::kUnknownProperty);
            v = one(Unsigned{p.number_of_states});
            break;
        case property::PresentValue:
            switch (p.kind) {
                case SimPointKind::TwoState: v = one(Enumerated{p.value >= 0.5 ? 1u : 0u}); break;
                case SimPointKind::MultiState: v = one(Unsigned{sim_state_of(p, p.value)}); break;
                case SimPointKind::Analog: v = one(Real{static_cast<float>(p.value)}); break;
            }
            break;
        default: return fail(sim_error::kUnknownProperty);
    }
    if (index) return fail(sim_error::kPropertyIsNotAnArray);
    return v;
}

}  // namespace

bool is_sim_device_object(uint32_t device_id, const ObjectId& object) {
    return object.type == kDeviceObjectType && object.instance == device_id;
}

const SimPoint* find_sim_point(const std::vector<SimPoint>& points, const ObjectId& object) {
    for (const auto& p : points)
        if (p.object_type == object.type && p.object_instance == object.instance) return &p;
    return nullptr;
}

SimPoint* find_sim_point(std::vector<SimPoint>& points, const ObjectId& object) {
    return const_cast<SimPoint*>(find_sim_point(static_cast<const std::vector<SimPoint>&>(points), object));
}

Result<SimValues, SimError> read_sim_property(uint32_t device_id, const ObjectId& object, uint32_t property,
                                              std::optional<uint32_t> array_index, uint16_t vendor_id,
                                              const std::vector<SimPoint>& points) {
    if (is_sim_device_object(device_id, object))
        return read_device_property(device_id, property, array_index, vendor_id, points);
    const SimPoint* p = find_sim_point(points, object);
    if (p == nullptr) return fail(sim_error::kUnknownObject);
    return read_point_property(*p, property, array_index);
}

std::span<const uint32_t> sim_object_properties(uint32_t device_id, const ObjectId& object,
                                                const std::vector<SimPoint>& points) {
    if (is_sim_device_object(device_id, object)) return kDeviceProperties;
    const SimPoint* p = find_sim_point(points, object);
    if (p == nullptr) return {};
    switch (p->kind) {
        case SimPointKind::TwoState: return kTwoStateProperties;
        case SimPointKind::MultiState: return kMultiStateProperties;
        case SimPointKind::Analog: break;
    }
    return kAnalogProperties;
}

std::vector<ObjectId> collect_sim_object_ids(uint32_t device_id, const std::vector<SimPoint>& points) {
    std::vector<ObjectId> ids;
    ids.reserve(points.size() + 1);
    ids.push_back(ObjectId{kDeviceObjectType, device_id});
    for (const auto& p : points) ids.push_back(ObjectId{p.object_type, p.object_instance});
    return ids;
}

SimValues sim_object_list_values(uint32_t device_id, const std::vector<SimPoint>& points) {
    SimValues out;
    out.reserve(points.size() + 1);
    for (const auto& id : collect_sim_object_ids(device_id, points)) out.push_back(id);
    return out;
}

namespace {

// A Real for an analog point: a finite number within the point's range, the
// range taken in single precision as the value comes.
Result<double, SimError> analog_written(const SimPoint& point, float v) {
    if (!std::isfinite(v)) return fail(sim_error::kValueOutOfRange);
    if (point.min && v < static_cast<float>(*point.min)) return fail(sim_error::kValueOutOfRange);
    if (point.max && v > static_cast<float>(*point.max)) return fail(sim_error::kValueOutOfRange);
    return static_cast<double>(v);
}

Result<double, SimError> multi_state_written(const SimPoint& point, uint64_t state) {
    if (state < lowest_sim_state(point) || state > point.number_of_states) return fail(sim_error::kValueOutOfRange);
    return static_cast<double>(state);
}

}  // namespace

Result<double, SimError> sim_written_value(const SimPoint& point, std::span<const uint8_t> value_octets) {
    size_t pos = 0;
    auto decoded = decode_application_value(value_octets, pos);
    // One primitive value and nothing after it; a list or a context-tagged
    // item is not a present value.
    if (!decoded || pos != value_octets.size()) return fail(sim_error::kInvalidDataType);
    const ApplicationValue& v = *decoded;
    switch (point.kind) {
        case SimPointKind::Analog:
            if (auto* r = std::get_if<Real>(&v)) return analog_written(point, r->value);
            break;
        case SimPointKind::TwoState:
            if (auto* e = std::get_if<Enumerated>(&v)) {
                if (e->value > 1) return fail(sim_error::kValueOutOfRange);
                return static_cast<double>(e->value);
            }
            break;
        case SimPointKind::MultiState:
            if (auto* u = std::get_if<Unsigned>(&v)) return multi_state_written(point, u->value);
            break;
    }
    return fail(sim_error::kInvalidDataType);
}

}  // namespace bacnet
