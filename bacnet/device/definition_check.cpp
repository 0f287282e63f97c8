#include "bacnet/device/definition_check.h"

#include <string_view>
#include <unordered_map>

#include "bacnet/codec/identifiers.h"
#include "bacnet/codec/types.h"
#include "bacnet/device/points.h"
#include "bacnet/model/names.h"

namespace bacnet {

namespace {

// 4194303 stands for "no instance" or "the device that receives this", so
// no object may have it.
constexpr uint32_t kWildcardInstance = codec::kMaxInstance;
constexpr const char* kUse = "; use 0 to 4194302";
constexpr const char* kServedTypes = "a point is an analog, binary or multi-state input, output or value";

// The fault of an instance, none when an object may have it.
std::optional<std::string> instance_fault(std::string_view what, uint32_t instance) {
    const std::string head = std::string(what) + " " + std::to_string(instance);
    if (instance == kWildcardInstance) return head + " is reserved as the wildcard" + kUse;
    if (instance > kWildcardInstance) return head + " is out of range" + kUse;
    return std::nullopt;
}

std::string type_name(uint16_t type) { return object_type_name(BacnetObjectType::from_number(type)); }

}  // namespace

std::optional<std::string> sim_definition_fault(uint32_t device_id, const std::vector<SimPointDef>& points) {
    if (auto fault = instance_fault("Device ID", device_id)) return fault;
    // Each identifier taken so far, with the number of the point that has it.
    std::unordered_map<uint32_t, size_t> taken;
    taken.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const SimPointDef& d = points[i];
        const std::string point = "Point " + std::to_string(i + 1) + ": ";
        const uint16_t type = sim_object_type(d.object_type);
        if (type == codec::object_type::Device)
            return point + "the object type device is the simulated device's own; " + kServedTypes;
        if (sim_point_role(type) == SimPointRole::Other)
            return point + "the object type " + type_name(type) + " cannot be simulated; " + kServedTypes;
        if (auto fault = instance_fault("object instance", d.object_instance)) return point + *fault;
        const uint32_t id = uint32_t(type) << 22 | d.object_instance;
        const auto [at, added] = taken.emplace(id, i + 1);
        if (!added)
            return point + type_name(type) + " " + std::to_string(d.object_instance) + " is already point " +
                   std::to_string(at->second) + "; give each point an object type and instance of its own";
    }
    return std::nullopt;
}

}  // namespace bacnet
