// The four parts of a schedule from their property-value octets.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "bacnet/schedule/schedule.h"
#include "support/hex.h"

using bacnet::DaySchedule;
using bacnet::ScheduleTimeValue;
using testsupport::hex;

namespace bacnet {
void PrintTo(const DaySchedule& d, std::ostream* os) {
    *os << d.day_name << "[";
    for (const auto& e : d.entries) *os << " " << e.time << "=" << e.value;
    *os << " ]";
}
}  // namespace bacnet

namespace {

using Week = std::vector<DaySchedule>;

// The seven day names with the entries of each day.
Week week(std::vector<std::vector<ScheduleTimeValue>> entries) {
    static const char* const names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    Week w;
    for (size_t i = 0; i < entries.size(); ++i) w.push_back({names[i], entries[i]});
    return w;
}

const std::string kSixEmptyDays = "0E 0F 0E 0F 0E 0F 0E 0F 0E 0F 0E 0F ";

}  // namespace

TEST(WeeklySchedule, Decodes) {
    struct Case {
        std::string value;
        Week expected;
    };
    const Case cases[] = {
        {"3E 0E B4 08 00 00 00 91 01 B4 11 00 00 00 91 00 0F " + kSixEmptyDays + "3F",
         week({{{"08:00:00", "1"}, {"17:00:00", "0"}}, {}, {}, {}, {}, {}, {}})},
        // Any time (FF FF FF FF) gives no entry; the scan goes on with the next item.
        {"3E 0E B4 FF FF FF FF 91 01 B4 11 00 00 00 91 00 0F " + kSixEmptyDays + "3F",
         week({{{"17:00:00", "0"}}, {}, {}, {}, {}, {}, {}})},
        // Values of several kinds; Sunday holds one entry.
        {"3E 0E B4 06 1E 00 00 44 41 AC 00 00 B4 16 00 00 00 00 0F 0E 0F 0E 0F 0E 0F 0E 0F 0E 0F "
         "0E B4 0C 00 00 00 11 0F 3F",
         week({{{"06:30:00", "21.5000"}, {"22:00:00", "Null"}}, {}, {}, {}, {}, {}, {{"12:00:00", "true"}}})},
        // Fewer than seven days: as many as there are.
        {"3E 0E B4 08 00 00 00 21 05 0F 0E 0F 3F", week({{{"08:00:00", "5"}}, {}})},
        {"3E 3F", {}},
        {"", {}},
        // Days without their own tags, each entry inside a context tag.
        {"3E 0E B4 08 00 00 00 91 01 0F 3F", week({{{"08:00:00", "1"}}})},
        {"0E B4 08 00 00 00 91 01 0F", week({{{"08:00:00", "1"}}})},
        {"3E B4 08 00 00 00 91 01 3F", week({{{"08:00:00", "1"}}})},
        {"3E B4 08 00 00 00 91 01 0E B4 09 00 00 00 91 02 0F B4 0A 00 00 00 91 03 3F",
         week({{{"08:00:00", "1"}, {"09:00:00", "2"}, {"10:00:00", "3"}}})},
        // A day ends where the next enclosed day opens.
        {"3E 0E B4 08 00 00 00 91 01 0E B4 09 00 00 00 91 02 0F 3F",
         week({{{"08:00:00", "1"}}, {{"09:00:00", "2"}}})},
        // A value held in a context tag.
        {"3E 0E B4 08 00 00 00 09 11 0F 3F", week({{{"08:00:00", "true"}}})},
        // Items that are no time are stepped over.
        {"3E 0E 21 07 B4 08 00 00 00 91 01 0F 3F", week({{{"08:00:00", "1"}}})},
        // An entry cut short keeps its time.
        {"3E 0E B4 08 00 00 00 44 41", week({{{"08:00:00", ""}}})},
        // Eight days: the eighth is not read.
        {"3E " + kSixEmptyDays + "0E 0F 0E B4 08 00 00 00 91 01 0F 3F", week({{}, {}, {}, {}, {}, {}, {}})},
    };
    for (const auto& c : cases) EXPECT_EQ(bacnet::decode_weekly_schedule(hex(c.value)), c.expected) << c.value;
}

TEST(ScheduleDefault, Decodes) {
    struct Case {
        const char* value;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"3E 44 41 AC 00 00 3F", "21.5000"},
        {"3E 00 3F", std::nullopt},  // Null: no default
        {"3E 11 3F", "true"},
        {"3E 91 02 3F", "2"},
        {"3E 3F", std::nullopt},
        {"3E 09 01 3F", std::nullopt},  // a context item renders empty
        {"21 05", "5"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(bacnet::decode_schedule_default(hex(c.value)), c.expected) << c.value;
}

TEST(EffectivePeriod, Decodes) {
    struct Case {
        const char* value;
        std::optional<std::string> start, end;
    };
    const Case cases[] = {
        {"3E A4 7C 01 01 FF A4 7C 0C 1F FF 3F", "2024-01-01", "2024-12-31"},
        {"3E A4 FF FF FF FF A4 FF FF FF FF 3F", "*-*-*", "*-*-*"},
        // BACnet's "unspecified" (255) in one field: that field reads as open.
        {"3E A4 FF 01 01 FF A4 7C FF 1F FF 3F", "*-01-01", "2024-*-31"},
        {"3E A4 7C 01 FF FF A4 FE 0C 1F 02 3F", "2024-01-*", "2154-12-31"},
        {"3E A4 7C 01 01 FF 3F", "2024-01-01", std::nullopt},
        {"3E 21 00 A4 7C 0C 1F FF 3F", std::nullopt, "2024-12-31"},  // the second item is still read
        {"3E A3 7C 01 01 A4 7C 0C 1F FF 3F", std::nullopt, "2024-12-31"},
        {"3E A4 7C 01 01", std::nullopt, std::nullopt},  // cut short
        {"3E 3F", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto p = bacnet::decode_effective_period(hex(c.value));
        EXPECT_EQ(p.start, c.start) << c.value;
        EXPECT_EQ(p.end, c.end) << c.value;
    }
}

TEST(ObjectPropertyReferences, Decodes) {
    struct Case {
        const char* value;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"3E 0C 00 00 00 01 19 55 0C 02 00 00 05 3F", {"object_0:1.85", "object_8:5"}},
        // Array index [2] and device identifier [3] are stepped over.
        {"3E 0C 00 80 00 02 19 55 29 03 3C 02 00 00 07 0C 00 00 00 04 3F", {"object_2:2.85", "object_0:4"}},
        {"3E 0C 00 00 00 01 1A 01 5E 3F", {"object_0:1.350"}},
        {"3E 0C 00 00 00 01 1B 01 11 70 3F", {"object_0:1.70000"}},  // three octets: read as such
        {"3E 0C 00 00 00 01 18 3F", {"object_0:1.0"}},
        {"3E 0C 00 00 00 01 1D 05 00 00 00 00 01 3F", {"object_0:1.0"}},
        {"3E 0C 00 00 00 01 1A 01", {"object_0:1"}},  // property cut short: none read
        {"3E 0B 00 00 01 19 55 3F", {}},                   // not four octets
        {"3E 0E 0C 00 00 00 01 19 55 0F 0E 0C 00 00 00 02 0F 3F", {"object_0:1.85", "object_0:2"}},
        {"3E 3F", {}},
        {"", {}},
        {"0C 00 00 00 01", {"object_0:1"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bacnet::decode_object_property_references(hex(c.value)), c.expected) << c.value;
    }
}
