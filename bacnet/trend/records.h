#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bacnet {

struct TrendRecord {
    std::string timestamp;
    std::string value;
    std::optional<std::string> status_flags;
    // "log-status" or "time-change" for the records that are no reading of
    // the logged property (their value is the log's status bits or the
    // clock's change in seconds); absent for readings.
    std::optional<std::string> kind;
    bool operator==(const TrendRecord&) const = default;
};

struct TrendLogData {
    uint32_t object_instance = 0;
    std::vector<TrendRecord> records;
    uint32_t total_count = 0;
    bool operator==(const TrendLogData&) const = default;
};

}  // namespace bacnet
