#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bacnet {

struct ScheduleTimeValue {
    std::string time;
    std::string value;
    bool operator==(const ScheduleTimeValue&) const = default;
};

struct DaySchedule {
    std::string day_name;
    std::vector<ScheduleTimeValue> entries;
    bool operator==(const DaySchedule&) const = default;
};

// A part of a schedule that could not be read, and why.
struct ScheduleFailedPart {
    std::string part;    // "weekly_schedule", "schedule_default", "effective_period", "object_property_references"
    std::string reason;  // the failure's text ("Timeout: BACnet ReadProperty timeout for schedule at ...")
    bool operator==(const ScheduleFailedPart&) const = default;
};

struct ScheduleData {
    uint32_t object_instance = 0;
    std::vector<DaySchedule> weekly_schedule;
    std::optional<std::string> schedule_default;
    std::optional<std::string> effective_period_start;
    std::optional<std::string> effective_period_end;
    std::vector<std::string> object_property_references;
    // The parts not read, in the order above; their fields stay empty.
    std::vector<ScheduleFailedPart> failed_parts;
    bool operator==(const ScheduleData&) const = default;
};

}  // namespace bacnet
