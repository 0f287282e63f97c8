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

struct ScheduleData {
    uint32_t object_instance = 0;
    std::vector<DaySchedule> weekly_schedule;
    std::optional<std::string> schedule_default;
    std::optional<std::string> effective_period_start;
    std::optional<std::string> effective_period_end;
    std::vector<std::string> object_property_references;
    bool operator==(const ScheduleData&) const = default;
};

}  // namespace bacnet
