/*
 * Plain records filled from the alarm answers: one AlarmSummaryEntry per summary item, one
 * EventInfoEntry per event information item, and EventInformation holding the entries with a flag
 * for more events; each record compares field by field through its defaulted ==.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bacnet {

struct AlarmSummaryEntry {
    std::string object_identifier;
    std::string object_type;
    uint32_t object_instance = 0;
    std::string alarm_state;
    std::string acked_transitions;
    bool operator==(const AlarmSummaryEntry&) const = default;
};

struct EventInfoEntry {
    std::string object_identifier;
    std::string object_type;
    uint32_t object_instance = 0;
    std::string event_state;
    std::string acknowledged_transitions;
    std::string event_enable;
    std::vector<std::string> event_time_stamps;
    bool operator==(const EventInfoEntry&) const = default;
};

struct EventInformation {
    std::vector<EventInfoEntry> entries;
    bool more_events = false;
    bool operator==(const EventInformation&) const = default;
};

}  // namespace bacnet
