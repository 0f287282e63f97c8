#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bacnet {

// What a point is, the same in its definition, in the device thread's
// record of it and in its reported status.
struct SimPointDescription {
    std::string key;
    std::string label;
    uint32_t object_instance = 0;
    std::optional<double> min;
    std::optional<double> max;
    uint32_t decimals = 0;
    std::optional<std::string> unit;
    bool is_bool = false;
    bool writable = false;
    bool operator==(const SimPointDescription&) const = default;
};

// One simulated point as the front end defines it: its description, its
// object type by name and how its value is generated.
struct SimPointDef : SimPointDescription {
    std::string object_type;
    double base = 0;
    double variance = 0;
    double noise = 0;
    uint64_t period = 0;  // ms
    bool operator==(const SimPointDef&) const = default;
};

// One point as reported: its description, its object type's name, its
// current value and that value's display text.
struct SimPointStatus : SimPointDescription {
    std::string object_type;
    double value = 0;
    std::string display;
    const char* kind() const { return is_bool ? "bool" : "analog"; }
};

struct SimStatus {
    uint32_t device_id = 0;
    uint16_t port = 0;
    bool running = false;
    std::vector<SimPointStatus> points;
};

}  // namespace bacnet
