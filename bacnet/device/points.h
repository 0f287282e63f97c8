// The simulated device's points: the device thread's record of each point,
// the once-a-second value generation, and the texts a point is shown with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bacnet/device/records.h"

namespace bacnet {

// The most digits after the decimal point a display text carries; a point
// defined with more is shown with this many.
constexpr uint32_t kMaxSimDecimals = 65535;

// What a point's present value is on the network, by its object type alone:
// an analog input, output or value holds a Real, a binary one Enumerated 0
// or 1, a multi-state one a state from 1 to its number of states
// (Unsigned). A point of any other object type is two-state when defined so,
// else analog. `is_bool` otherwise only chooses the panel's control.
enum class SimPointKind : uint8_t { Analog, TwoState, MultiState };

// Which of the standard's three shapes an object type has: an input reads
// its process, an output drives one, a value holds one. Other object types
// have none of them.
enum class SimPointRole : uint8_t { Input, Output, Value, Other };
SimPointRole sim_point_role(uint16_t object_type);

// The standard number of the object type a point is defined with: its name
// as parse_object_type reads it, analog-value for a name it does not know.
uint16_t sim_object_type(std::string_view name);

// The sixteen command priorities of a commandable point, 1 (highest) first;
// none where no one commands at that priority.
constexpr size_t kSimPriorities = 16;
using SimPriorityArray = std::array<std::optional<double>, kSimPriorities>;

// One point as the device thread holds it, made from its SimPointDef.
struct SimPoint : SimPointDescription {
    double base = 0;
    double variance = 0;
    double noise = 0;
    uint16_t object_type = 2;   // the standard number; analog-value for a name not known
    uint64_t period = 1;        // ms, never 0
    uint32_t units = 0;         // parse_unit_symbol of `unit`
    SimPointKind kind = SimPointKind::Analog;
    // A multi-state point's states: `max` rounded down when it has one, else
    // `base` rounded; never fewer than 1. 0 for any other point.
    uint32_t number_of_states = 0;
    // The point's own value: generated, or set by the panel or by a write to
    // a point that is not commanded. `base` at the start. A commandable
    // point shows it when no priority commands it.
    double value = 0;
    // A commandable point's relinquish-default: a setting, not a reading, so
    // the generated value never moves it. Its starting value, until the
    // panel gives the point a value of its own.
    double relinquish_default = 0;
    // Set once the panel or a BACnet write gave the point its own value;
    // such a point is no longer generated.
    bool overridden = false;
    // Outputs, and values marked writable, are commanded through a priority
    // array; every other point is written directly.
    bool commandable = false;
    SimPriorityArray priority_array;
    // Set by a BACnet write: the point no longer follows its process (it is
    // not generated) and takes present-value writes even when not writable.
    bool out_of_service = false;
    // The least change of an analog point's present value that is reported
    // to COV subscribers: one unit of the last digit the panel shows.
    double cov_increment = 0;
};

// The present value: for a commandable point the value at the highest
// priority that holds one, else its own value; for any other point its own
// value.
double sim_present_value(const SimPoint& point);

// One SimPoint per definition, in the same order. A multi-state point
// starts at the state nearest its base.
std::vector<SimPoint> build_sim_points(const std::vector<SimPointDef>& defs);

// The lowest state a multi-state point takes: 1, or its `min` rounded up
// when that is larger.
uint32_t lowest_sim_state(const SimPoint& point);

// The state a multi-state point shows for `value`: the nearest whole number,
// held to its lowest state and then to its number of states (the lowest
// state for a value that is not a number).
uint32_t sim_state_of(const SimPoint& point, double value);

// One tick of value generation at `elapsed_ms` whole milliseconds after the
// device started. Overridden and out-of-service points keep their value,
// two-state points take
// their base, the others swing around their base with noise and clamps; a
// multi-state point then takes the state of that value.
void generate_sim_values(std::vector<SimPoint>& points, double elapsed_ms);

// The value an analog point that is not overridden gets at the tick
// `elapsed_ms` after the start.
double generate_point_value(const SimPoint& point, double elapsed_ms);

// "Active"/"Inactive" for a two-state point; otherwise the value with exactly
// `decimals` fraction digits (exact decimal rounding, ties to even, never an
// exponent), then a blank and the unit when the point has one.
std::string format_point_value(const SimPoint& point);
std::string format_point_value(double value, uint32_t decimals, const std::optional<std::string>& unit,
                               bool is_bool);

// The engineering-units number of a unit symbol, compared whole and case-
// sensitively ("°C" -> 62); 0 for any other text.
uint32_t parse_unit_symbol(std::string_view unit);

// The reported form of every point, in order, each with its present value.
std::vector<SimPointStatus> build_sim_point_statuses(const std::vector<SimPoint>& points);

// The panel's change: gives the first point with this key (octet-for-octet
// match) its own value; the point is then overridden. The panel is the
// device's own hand: it takes a commandable point back from every command
// (each priority is relinquished) and makes the value its
// relinquish-default, so the change shows at once and a later write at any
// priority commands the point again. Null when no point has the key.
SimPoint* set_sim_point_value(std::vector<SimPoint>& points, std::string_view key, double value);

}  // namespace bacnet
