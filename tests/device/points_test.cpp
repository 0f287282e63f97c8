// Value generation, display texts and unit symbols of the simulated points.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "bacnet/device/points.h"
#include "support/sim_device.h"

namespace {

using bacnet::SimPoint;
using bacnet::SimPointDef;
using testsupport::supply_temp_point;

// Three instants are checked through both entry points. The third instant lies before the second,
// and its expected value still holds, so each value depends only on the time passed in and not on
// an earlier call.
TEST(SimValueGeneration, WorkedExampleComesOutExactly) {
    struct Case {
        double t_ms;
        double value;
    };
    const Case cases[] = {
        {1000, 22.534864676327103},
        {2000, 22.67439465723032},
        {1001, 22.620246619604274},
    };
    auto points = bacnet::build_sim_points({supply_temp_point()});
    for (const auto& c : cases) {
        bacnet::generate_sim_values(points, c.t_ms);
        // The comparison is exact, not within a tolerance: generate_sim_values and
        // generate_point_value must each produce the listed double bit for bit.
        EXPECT_EQ(points[0].value, c.value) << "t = " << c.t_ms;
        EXPECT_EQ(bacnet::generate_point_value(points[0], c.t_ms), c.value);
    }
}

// A multi-state point swings like an analog one but takes the nearest of
// its states, whatever the swing.
TEST(SimValueGeneration, MultiStatePointsTakeStates) {
    SimPointDef mode;
    mode.key = "mode";
    mode.object_type = "multiStateValue";
    mode.base = 3;
    mode.variance = 10;  // swings far past both ends
    mode.noise = 1;
    mode.period = 7000;
    // With max 5 and min 2, the point gets five states and 2 as its lowest, as the two checks
    // after the build confirm.
    mode.max = 5;
    mode.min = 2;
    auto points = bacnet::build_sim_points({mode});
    ASSERT_EQ(points[0].kind, bacnet::SimPointKind::MultiState);
    EXPECT_EQ(points[0].number_of_states, 5u);
    EXPECT_EQ(bacnet::lowest_sim_state(points[0]), 2u);
    std::set<double> seen;
    // Seventy samples over one 7000 ms period. Each must be a whole number inside 2..5, and
    // together they must reach every state from 2 to 5, so a swing past both ends lands on the
    // ends rather than outside them.
    for (int t = 0; t < 7000; t += 100) {
        bacnet::generate_sim_values(points, t);
        const double v = points[0].value;
        EXPECT_EQ(v, std::floor(v)) << t;
        EXPECT_GE(v, 2) << t;
        EXPECT_LE(v, 5) << t;
        seen.insert(v);
    }
    EXPECT_EQ(seen, (std::set<double>{2, 3, 4, 5}));

    struct Case {
        double value;
        uint32_t state;
    };
    // Traced nearest-state rounding: 2.49 goes down to 2 and 2.5 goes up to 3. -7 lands on the
    // lowest state, 2, and 1e300 on the last state, 5. NaN also gives the lowest state.
    for (const auto& c : {Case{2.49, 2}, Case{2.5, 3}, Case{-7, 2}, Case{1e300, 5},
                          Case{std::numeric_limits<double>::quiet_NaN(), 2}})
        EXPECT_EQ(bacnet::sim_state_of(points[0], c.value), c.state) << c.value;
}

TEST(SimValueGeneration, OverriddenTwoStateAndClampedPoints) {
    SimPointDef two_state;
    two_state.key = "fan";
    two_state.object_type = "binaryValue";
    two_state.base = 1;
    two_state.variance = 5;
    two_state.noise = 5;
    two_state.is_bool = true;

    SimPointDef inverted = supply_temp_point();  // min above max: ends at max
    inverted.key = "inverted";
    inverted.min = 30;
    inverted.max = 10;

    SimPointDef fast = supply_temp_point();  // period 0 is a period of 1 ms
    fast.key = "fast";
    fast.period = 0;
    // With min and max reset and no noise, the value is just the base plus the sine term, which
    // the last check of this test spells out.
    fast.min.reset();
    fast.max.reset();
    fast.noise = 0;

    auto points = bacnet::build_sim_points({supply_temp_point(), two_state, inverted, fast});
    // set_sim_point_value finds the point by key and returns null for a key no point has. The
    // override set here must survive the generation step that follows.
    ASSERT_NE(bacnet::set_sim_point_value(points, "supply_temp", 40.0), nullptr);
    EXPECT_EQ(bacnet::set_sim_point_value(points, "no_such_key", 1.0), nullptr);
    bacnet::generate_sim_values(points, 1000);
    EXPECT_EQ(points[0].value, 40.0);  // overridden, not clamped, not generated
    // With base 1 and is_bool, the two-state point comes out 1.0 even with variance and noise of
    // 5.
    EXPECT_EQ(points[1].value, 1.0);
    EXPECT_EQ(points[2].value, 10.0);
    // A period of 0 is stored as 1 ms, so at 1000 ms the sine has gone round 1000 whole times. The
    // expectation repeats the same floating-point expression rather than a plain 22.5, since the
    // double sine of that angle need not be exactly zero.
    EXPECT_EQ(points[3].period, 1u);
    EXPECT_EQ(points[3].value, 22.5 + std::sin(1000.0 * 6.283185307179586) * 0.4);
}

TEST(SimPoints, BuiltFromDefinitions) {
    SimPointDef unknown = supply_temp_point();
    unknown.object_type = "thermostat";
    unknown.unit = "rpm";
    auto points = bacnet::build_sim_points({supply_temp_point(), unknown});
    EXPECT_EQ(points[0].object_type, 0);  // analog-input
    // 62 is the code for °C, as the ParseUnitSymbol table also lists.
    EXPECT_EQ(points[0].units, 62u);
    EXPECT_EQ(points[0].value, 22.5);
    EXPECT_FALSE(points[0].overridden);
    EXPECT_EQ(points[1].object_type, 2);  // analog-value for a name not known
    // The unit "rpm" matches no symbol, because the table only knows RPM in capitals, so units
    // stays 0.
    EXPECT_EQ(points[1].units, 0u);

    // Statuses map one to one onto the points and spell the object type in camel case. The display
    // text joins the value and its unit with a blank.
    auto statuses = bacnet::build_sim_point_statuses(points);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].object_type, "analogInput");
    EXPECT_EQ(statuses[1].object_type, "analogValue");
    EXPECT_EQ(statuses[0].display, "22.5 °C");
    EXPECT_STREQ(statuses[0].kind(), "analog");
    EXPECT_EQ(statuses[0].min, 18.0);
    // An empty point list gives an empty status list.
    EXPECT_EQ(bacnet::build_sim_point_statuses({}).size(), 0u);
}

TEST(FormatPointValue, Table) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        uint32_t decimals;
        std::optional<std::string> unit;
        bool is_bool;
        const char* text;
    };
    // Each row holds value, decimals, unit, two-state flag and the exact text. The two-state rows
    // show that decimals and unit are ignored, that 0.5 already counts as Active and 0.49 does
    // not, and that NaN is Inactive.
    const Case cases[] = {
        {21.456, 1, "°C", false, "21.5 °C"},
        {55.0, 0, std::nullopt, false, "55"},
        {-3.25, 2, "%", false, "-3.25 %"},
        // Exact ties go to the even digit; near-ties round by the double's
        // exact decimal value (0.15 is 0.1499999999999999944...).
        {0.125, 2, std::nullopt, false, "0.12"},
        {0.375, 2, std::nullopt, false, "0.38"},
        {2.5, 0, std::nullopt, false, "2"},
        {3.5, 0, std::nullopt, false, "4"},
        {0.15, 1, std::nullopt, false, "0.1"},
        {1.005, 2, std::nullopt, false, "1.00"},
        {2.675, 2, std::nullopt, false, "2.67"},
        // Never an exponent.
        {1e20, 0, std::nullopt, false, "100000000000000000000"},
        {1.5e-7, 3, std::nullopt, false, "0.000"},
        {1.5e-7, 8, std::nullopt, false, "0.00000015"},
        {7.0, 3, "", false, "7.000 "},  // an empty unit still adds the blank
        {nan, 1, "°C", false, "NaN °C"},
        {-inf, 1, std::nullopt, false, "-Infinity"},
        // Two-state points: no digits and no unit.
        {0.5, 0, std::nullopt, true, "Active"},
        {0.7, 2, "%", true, "Active"},
        {0.49, 0, std::nullopt, true, "Inactive"},
        {nan, 0, std::nullopt, true, "Inactive"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bacnet::format_point_value(c.value, c.decimals, c.unit, c.is_bool), c.text)
            << c.value << " with " << c.decimals << " decimals";
    }
}

TEST(FormatPointValue, DecimalsAboveTheLimitAreShownWithTheLimit) {
    // 65535 decimals give "1." followed by 65535 zeros, 2 + 65535 characters. A request for
    // 4000000000 decimals is held to the same 65535.
    EXPECT_EQ(bacnet::format_point_value(1.0, 65535, std::nullopt, false).size(), 2u + 65535u);
    EXPECT_EQ(bacnet::format_point_value(1.0, 4000000000u, std::nullopt, false).size(), 2u + 65535u);
}

TEST(ParseUnitSymbol, Table) {
    struct Case {
        const char* unit;
        uint32_t code;
    };
    const Case cases[] = {
        {"%", 98},   {"°C", 62},   {"°F", 64},   {"W", 47},   {"kW", 48},
        {"Pa", 53},  {"kPa", 54},  {"bar", 55},  {"Hz", 27},  {"RPM", 104},
        {"CFM", 84}, {"m³/s", 85}, {"rpm", 0},   {"°c", 0},   {"", 0},
        {" %", 0},   {"kW ", 0},   {"m3/s", 0},
    };
    // Matching is exact: a different case, surrounding blanks or the ASCII spelling m3/s each give
    // 0.
    for (const auto& c : cases) EXPECT_EQ(bacnet::parse_unit_symbol(c.unit), c.code) << c.unit;
}

}  // namespace
