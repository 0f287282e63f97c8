#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bacnet {

// One simulated point as the front end defines it.
struct SimPointDef {
    std::string key;
    std::string label;
    std::string object_type;
    uint32_t object_instance = 0;
    double base = 0;
    double variance = 0;
    double noise = 0;
    uint64_t period = 0;  // ms
    std::optional<double> min;
    std::optional<double> max;
    uint32_t decimals = 0;
    std::optional<std::string> unit;
    bool is_bool = false;
    bool writable = false;
    bool operator==(const SimPointDef&) const = default;
};

struct SimPointStatus {
    std::string key;
    std::string label;
    std::string object_type;
    uint32_t object_instance = 0;
    std::optional<std::string> unit;
    double value = 0;
    std::string display;
    bool writable = false;
    std::string kind;  // "analog" or "bool"
    uint32_t decimals = 0;
    std::optional<double> min;
    std::optional<double> max;
};

struct SimStatus {
    uint32_t device_id = 0;
    uint16_t port = 0;
    bool running = false;
    std::vector<SimPointStatus> points;
};

}  // namespace bacnet
