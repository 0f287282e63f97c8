/*
 * Serves the simulated device's objects: it answers reads of the Device object's properties and of
 * each point's, lists the properties each object has, and takes writes of present-value and
 * out-of-service. read_sim_property sends a read for the device's own instance to
 * read_device_property; for anything else it looks the point up with find_sim_point and answers
 * from its fields in read_point_property. A point's property list comes from a table built once,
 * keyed by kind, polarity and commandability, and point_has checks it so that reads and writes
 * both refuse a property the point lacks. A write decodes one application value and checks its
 * datatype and range against the point's kind, then fills a priority slot (commandable) or sets
 * the value itself. sim_cov_values reduces the served present value and status flags to the
 * numbers the COV code compares.
 */
#include "bacnet/device/device_object.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "bacnet/codec/i_am.h"
#include "bacnet/codec/identifiers.h"
#include "bacnet/codec/object_types.h"
#include "bacnet/codec/tags.h"
#include "bacnet/codec/write_property.h"

namespace bacnet {

namespace {

using namespace codec;


// Served as the units of any point whose own units field is 0.
constexpr uint32_t kNoUnits = 95;
constexpr uint32_t kEventStateNormal = 0;
constexpr uint32_t kNoFaultDetected = 0;
constexpr uint32_t kOperational = 0;
constexpr uint32_t kProtocolVersionOne = 1;

// The Device object's properties in the order sim_object_properties gives them. Each one has a
// case in read_device_property, so every listed property can be read without an array index.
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
// Bit positions handed to bit_string; each must stay below kServicesSupportedLength.
constexpr size_t kServicesSupportedBits[] = {service::kSubscribeCov, service::kReadProperty,
                                             service::kReadPropertyMultiple, service::kWriteProperty,
                                             kServicesBitWhoIs};
// The lengths of the two bit strings at the device's protocol revision.
constexpr size_t kServicesSupportedLength = 40;
constexpr size_t kObjectTypesSupportedLength = 51;

// Allocates just enough zeroed octets for `length` bits and numbers the bits from the top bit of
// the first octet. Example: length 51 gives 7 octets (56 bits) with unused_bits 5, and bit 34 sets
// 0x80 >> 2 = 0x20 in octet 4. Every bit in `set` must lie below the octet count times 8, because
// the octet is indexed without a check.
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
    // The Device type always comes first. A point whose type is 60 raises the length to 61 (8
    // octets, 3 unused). Two points of one type push it twice, which sets the same bit again and
    // changes nothing.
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
    // Each 32-bit value goes in most significant octet first, so the result depends on the device
    // instance, on every point's identifier and name, and on the points' order.
    uint32_t h = 2166136261u;
    auto mix = [&](uint8_t b) { h = (h ^ b) * 16777619u; };
    auto mix32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) mix(static_cast<uint8_t>(v >> shift));
    };
    mix32(device_id);
    for (const auto& p : points) {
        // Packs the type above bit 22 and the low 22 bits of the instance, the same layout as an
        // object identifier.
        mix32(uint32_t(p.object_type) << 22 | (p.object_instance & 0x3FFFFFu));
        // Putting the name's length ahead of its characters keeps names "ab" then "c" from hashing
        // the same as "a" then "bc" on neighbouring points.
        mix32(static_cast<uint32_t>(p.label.size()));
        for (unsigned char c : p.label) mix(c);
    }
    return h;
}

// Every point has these, in this order; description and reliability are
// the optional ones.
constexpr uint32_t kPointProperties[] = {
    property::ObjectIdentifier, property::ObjectName, property::ObjectType,  property::PresentValue, property::Description,
    property::StatusFlags,      property::EventState, property::OutOfService, property::Reliability,
};
// Then by the kind of value: an analog point has units and, since the
// device reports changes, a COV increment; a multi-state point its number
// of states.
constexpr uint32_t kAnalogProperties[] = {property::Units, property::CovIncrement};
constexpr uint32_t kMultiStateProperties[] = {property::NumberOfStates};
// A binary input or output says whether its process is inverted.
constexpr uint32_t kPolarityProperties[] = {property::Polarity};
// A commandable point last.
constexpr uint32_t kCommandProperties[] = {property::PriorityArray, property::RelinquishDefault};

// Only two-state inputs and outputs have polarity; a binary value never does, nor does an analog
// or multi-state point.
bool has_polarity(const SimPoint& p) {
    const SimPointRole role = sim_point_role(p.object_type);
    return p.kind == SimPointKind::TwoState && (role == SimPointRole::Input || role == SimPointRole::Output);
}

// The property lists, one for each combination of kind, polarity and
// commandability, made once.
struct PointPropertyLists {
    // Indexed by [int(kind)][polarity][commandable], which needs SimPointKind to run from 0 to 2.
    // Each list holds the common properties, then analog or multi-state extras, then polarity,
    // then the commanding pair, in that order. Combinations such as analog with polarity are built
    // too, but has_polarity never selects them.
    std::vector<uint32_t> lists[3][2][2];
    PointPropertyLists() {
        for (int kind = 0; kind < 3; ++kind)
            for (int polarity = 0; polarity < 2; ++polarity)
                for (int command = 0; command < 2; ++command) {
                    auto& l = lists[kind][polarity][command];
                    l.assign(std::begin(kPointProperties), std::end(kPointProperties));
                    if (kind == int(SimPointKind::Analog)) l.insert(l.end(), std::begin(kAnalogProperties), std::end(kAnalogProperties));
                    if (kind == int(SimPointKind::MultiState))
                        l.insert(l.end(), std::begin(kMultiStateProperties), std::end(kMultiStateProperties));
                    if (polarity) l.insert(l.end(), std::begin(kPolarityProperties), std::end(kPolarityProperties));
                    if (command) l.insert(l.end(), std::begin(kCommandProperties), std::end(kCommandProperties));
                }
    }
};

std::span<const uint32_t> point_properties(const SimPoint& p) {
    // Built on the first call; function-local static initialisation runs once even across threads.
    // The returned spans point into this object and stay valid for the rest of the program.
    static const PointPropertyLists lists;
    return lists.lists[int(p.kind)][has_polarity(p) ? 1 : 0][p.commandable ? 1 : 0];
}

// A linear search over one short list; this is the single gate deciding whether a point has a
// property, for reads and writes alike.
bool point_has(const SimPoint& p, uint32_t property) {
    const auto props = point_properties(p);
    return std::find(props.begin(), props.end(), property) != props.end();
}

constexpr uint32_t kPolarityNormal = 0;
// Writes at this priority are refused in write_present_value, relinquish included.
constexpr uint8_t kMinimumOnOffPriority = 6;

SimValues one(ApplicationValue v) {
    SimValues out;
    out.push_back(std::move(v));
    return out;
}

CharacterString text(std::string s) { return CharacterString{0, std::move(s)}; }

// Index 0 gives the count, the Device object included; index 1 is the Device object and index k ≥
// 2 is points[k − 2]. Example: with 3 points the count is 4, index 4 reads points[2] and index 5
// fails with invalid-array-index. With no index the whole list is read.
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
    // The object list is the device's only array, so it is handled before the switch and deals
    // with its own index.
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
        // No device is bound: COV notifications go to the address each
        // subscription came from, not to a device by its identifier.
        case property::DeviceAddressBinding: break;
        case property::DatabaseRevision: v = one(Unsigned{database_revision(device_id, points)}); break;
        // An unknown property is reported before any complaint about the index.
        default: return fail(sim_error::kUnknownProperty);
    }
    // Every property in the switch is a single value, so an index on any of them fails here, after
    // the property is known. Device-address-binding leaves `v` empty and is served as an empty
    // list.
    if (index) return fail(sim_error::kPropertyIsNotAnArray);
    return v;
}

// A value of the point's own datatype.
ApplicationValue point_value(const SimPoint& p, double value) {
    switch (p.kind) {
        case SimPointKind::TwoState: return Enumerated{value >= 0.5 ? 1u : 0u};
        case SimPointKind::MultiState: return Unsigned{sim_state_of(p, value)};
        case SimPointKind::Analog: break;
    }
    return Real{static_cast<float>(value)};
}

ApplicationValue priority_slot(const SimPoint& p, size_t slot) {
    // An empty slot is served as Null, which is how a relinquished priority reads.
    if (const auto& v = p.priority_array[slot]) return point_value(p, *v);
    return Null{};
}

// With no index, every slot is read in priority order. Index 0 gives the number of slots, index i
// from 1 up reads slot i − 1, and anything past the last slot fails.
Result<SimValues, SimError> read_priority_array(const SimPoint& p, std::optional<uint32_t> index) {
    if (!index) {
        SimValues v;
        v.reserve(kSimPriorities);
        for (size_t slot = 0; slot < kSimPriorities; ++slot) v.push_back(priority_slot(p, slot));
        return v;
    }
    if (*index == 0) return one(Unsigned{kSimPriorities});
    if (*index > kSimPriorities) return fail(sim_error::kInvalidArrayIndex);
    return one(priority_slot(p, *index - 1));
}

Result<SimValues, SimError> read_point_property(const SimPoint& p, uint32_t property,
                                                std::optional<uint32_t> index) {
    // Checked first, so a read of priority-array on a point that is not commandable is an unknown
    // property rather than an index fault.
    if (!point_has(p, property)) return fail(sim_error::kUnknownProperty);
    // The priority array is the one array a point has and takes its own index; every later
    // property refuses one.
    if (property == property::PriorityArray) return read_priority_array(p, index);
    if (index) return fail(sim_error::kPropertyIsNotAnArray);
    switch (property) {
        case property::Description:
        case property::ObjectName: return one(text(p.label));
        case property::ObjectIdentifier: return one(ObjectId{p.object_type, p.object_instance});
        case property::ObjectType: return one(Enumerated{p.object_type});
        // The four status flags sit in one octet; only out-of-service, from sim_status_flags, can
        // ever be set.
        case property::StatusFlags: return one(BitString{4, {sim_status_flags(p)}});
        case property::OutOfService: return one(Boolean{p.out_of_service});
        case property::EventState: return one(Enumerated{kEventStateNormal});
        case property::Reliability: return one(Enumerated{kNoFaultDetected});
        // A stored units value of 0 is served as kNoUnits.
        case property::Units: return one(Enumerated{p.units == 0 ? kNoUnits : p.units});
        case property::CovIncrement: return one(Real{static_cast<float>(p.cov_increment)});
        case property::NumberOfStates: return one(Unsigned{p.number_of_states});
        case property::Polarity: return one(Enumerated{kPolarityNormal});
        case property::RelinquishDefault: return one(point_value(p, p.relinquish_default));
        // The present value comes from sim_present_value and is narrowed to the point's datatype
        // by point_value.
        case property::PresentValue: return one(point_value(p, sim_present_value(p)));
        default: return fail(sim_error::kUnknownProperty);
    }
}

}  // namespace

bool is_sim_device_object(uint32_t device_id, const ObjectId& object) {
    return object.type == kDeviceObjectType && object.instance == device_id;
}

// Only the wildcard Device instance is replaced, by this device's own; any other identifier comes
// back unchanged.
ObjectId sim_addressed_object(uint32_t device_id, const ObjectId& object) {
    if (object.type == kDeviceObjectType && object.instance == kWildcardDeviceInstance)
        return ObjectId{kDeviceObjectType, device_id};
    return object;
}

uint8_t sim_status_flags(const SimPoint& point) {
    // The fourth bit from the top (0x10) is out-of-service. The other three flags are never set
    // here.
    constexpr uint8_t kOutOfServiceBit = 0x80u >> 3;
    return point.out_of_service ? kOutOfServiceBit : 0;
}

// Goes through point_value so that the COV code compares what a read would serve: an analog value
// after narrowing to float, a two-state 0 or 1, a multi-state state number. A change too small to
// survive narrowing therefore counts as no change.
SimCovValues sim_cov_values(const SimPoint& point) {
    SimCovValues v;
    const ApplicationValue served = point_value(point, sim_present_value(point));
    if (const auto* r = std::get_if<Real>(&served)) v.present_value = r->value;
    if (const auto* e = std::get_if<Enumerated>(&served)) v.present_value = e->value;
    if (const auto* u = std::get_if<Unsigned>(&served)) v.present_value = static_cast<double>(u->value);
    v.status_flags = sim_status_flags(point);
    return v;
}

// Returns the first point whose type and instance match, or null when none does.
const SimPoint* find_sim_point(const std::vector<SimPoint>& points, const ObjectId& object) {
    for (const auto& p : points)
        if (p.object_type == object.type && p.object_instance == object.instance) return &p;
    return nullptr;
}

SimPoint* find_sim_point(std::vector<SimPoint>& points, const ObjectId& object) {
    // Reuses the const search; removing const is sound because `points` itself is not const here.
    return const_cast<SimPoint*>(find_sim_point(static_cast<const std::vector<SimPoint>&>(points), object));
}

Result<SimValues, SimError> read_sim_property(uint32_t device_id, const ObjectId& object, uint32_t property,
                                              std::optional<uint32_t> array_index, uint16_t vendor_id,
                                              const std::vector<SimPoint>& points) {
    // The device is matched on its exact instance, so a read addressed to the wildcard instance
    // fails unless sim_addressed_object has mapped it first.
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
    // An unknown object has no properties: an empty span, not a failure.
    if (p == nullptr) return {};
    return point_properties(*p);
}

// The Device object first, then the points in definition order, the same order read_object_list
// indexes by.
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
    // NaN and the infinities are refused. The bounds are narrowed to float before comparing, so a
    // max of 100.0000001 becomes 100.0f, and a written 100.0f passes.
    if (!std::isfinite(v)) return fail(sim_error::kValueOutOfRange);
    if (point.min && v < static_cast<float>(*point.min)) return fail(sim_error::kValueOutOfRange);
    if (point.max && v > static_cast<float>(*point.max)) return fail(sim_error::kValueOutOfRange);
    return static_cast<double>(v);
}

Result<double, SimError> multi_state_written(const SimPoint& point, uint64_t state) {
    // Accepts a state from lowest_sim_state up to number_of_states, both ends included.
    if (state < lowest_sim_state(point) || state > point.number_of_states) return fail(sim_error::kValueOutOfRange);
    return static_cast<double>(state);
}

}  // namespace

// The datatype has to match the point's kind: Real for analog, Enumerated 0 or 1 for two-state,
// Unsigned for multi-state. A wrong type fails as invalid-datatype before any range check runs.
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

namespace {

// A lone octet 0x00 is an application-tagged Null, the value that relinquishes a priority.
bool is_null(std::span<const uint8_t> value_octets) { return value_octets.size() == 1 && value_octets[0] == 0x00; }

Result<void, SimError> write_present_value(SimPoint& point, std::span<const uint8_t> value_octets,
                                           std::optional<uint8_t> priority) {
    // Commandable points (every output among them) take commands; the
    // others only when writable, or once out of service.
    if (!point.commandable && !point.writable && !point.out_of_service) return fail(sim_error::kWriteAccessDenied);
    // A commandable point always goes through its priority array, even while out of service.
    if (point.commandable) {
        // A write with no priority is taken at the lowest priority.
        const uint8_t level = priority.value_or(kLowestPriority);
        // The request's reader refuses any other priority already.
        if (level < 1 || level > kSimPriorities) return fail(sim_error::kValueOutOfRange);
        // Priority 6 belongs to the minimum on/off time of the point itself:
        // no one else commands there, nor relinquishes it.
        if (level == kMinimumOnOffPriority) return fail(sim_error::kWriteAccessDenied);
        // Priority 1 is slot 0; the range check above keeps the index inside the array.
        auto& slot = point.priority_array[level - 1u];
        if (is_null(value_octets)) {
            slot.reset();
            return {};
        }
        // A commandable point's value is written only into its slot; what is served comes from
        // sim_present_value.
        auto value = sim_written_value(point, value_octets);
        if (!value) return fail(value.error());
        slot = *value;
        return {};
    }
    auto value = sim_written_value(point, value_octets);
    if (!value) return fail(value.error());
    // A point that is not commandable has its value replaced at once, with no priority kept.
    point.value = *value;
    // Out of service, the point goes back to its process once it is back in
    // service; written in service, it stays at the value written.
    if (!point.out_of_service) point.overridden = true;
    return {};
}

// Takes exactly one Boolean and nothing after it; any other content fails as invalid-datatype.
Result<void, SimError> write_out_of_service(SimPoint& point, std::span<const uint8_t> value_octets) {
    size_t pos = 0;
    auto decoded = decode_application_value(value_octets, pos);
    const auto* b = decoded ? std::get_if<Boolean>(&*decoded) : nullptr;
    if (b == nullptr || pos != value_octets.size()) return fail(sim_error::kInvalidDataType);
    point.out_of_service = b->value;
    return {};
}

}  // namespace

Result<void, SimError> write_sim_point_property(SimPoint& point, uint32_t property,
                                                std::optional<uint32_t> array_index,
                                                std::span<const uint8_t> value_octets,
                                                std::optional<uint8_t> priority) {
    // The checks run in a fixed order: unknown property, then a property that cannot be written,
    // then an array index. Example: writing units on an analog point is write-access-denied, while
    // on a binary point it is unknown-property.
    if (!point_has(point, property)) return fail(sim_error::kUnknownProperty);
    if (property != property::PresentValue && property != property::OutOfService)
        return fail(sim_error::kWriteAccessDenied);
    if (array_index) return fail(sim_error::kPropertyIsNotAnArray);
    if (property == property::OutOfService) return write_out_of_service(point, value_octets);
    return write_present_value(point, value_octets, priority);
}

}  // namespace bacnet
