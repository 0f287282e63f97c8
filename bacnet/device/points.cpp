/*
 * Turns point definitions into the device thread's SimPoint records, fills in their values on each
 * generation tick, and builds the texts and status records they are shown with. build_sim_points
 * runs first and fixes each point's kind, period, state count and starting value.
 * generate_sim_values then rewrites the `value` of points that are neither overridden nor out of
 * service. All points in one tick share a seed taken from the elapsed whole milliseconds, and each
 * point's key is hashed into it. The panel's set_sim_point_value overrides a point, which stops
 * generation from changing its value again.
 */
#include "bacnet/device/points.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "bacnet/model/names.h"
#include "bacnet/codec/identifiers.h"

namespace bacnet {

namespace {

constexpr uint64_t kSeedMultiplier = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kSeedOffset = 0xCBF29CE484222325ull;
constexpr uint64_t kKeyPrime = 0x100000001B3ull;
constexpr double kTwoPi = 6.283185307179586;

// NaN and negative times give 0; anything at or above 2^64 saturates, because converting an
// out-of-range double to an integer is undefined.
uint64_t tick_millis(double elapsed_ms) {
    if (!(elapsed_ms >= 0)) return 0;
    if (elapsed_ms >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(elapsed_ms);
}

// Only whole milliseconds count, so two calls within the same millisecond get the same seed.
uint64_t tick_seed(double elapsed_ms) { return (tick_millis(elapsed_ms) * kSeedMultiplier) ^ kSeedOffset; }

// Adds a sine of the time, measured in periods, scaled by `variance` around `base`, to noise
// scaled by `noise`. Example: base 20, variance 5, period 4000, t 1000 gives a quarter turn, sin 1
// and 25; with noise 2 and h % 1000 = 750, r is 0.25 and v is 25.5.
double point_value(const SimPoint& p, double t, uint64_t seed) {
    double x = t / static_cast<double>(p.period);
    x = x * kTwoPi;
    const double s = std::sin(x);
    uint64_t h = seed;
    // Hashes the key's octets into the shared seed, so points with different keys get different
    // noise in the same tick.
    for (unsigned char b : p.key) {
        h = h * kKeyPrime;
        h = h ^ b;
    }
    // h % 1000 gives r from -0.5 to 0.499 in steps of 0.001.
    double r = static_cast<double>(h % 1000) / 1000.0;
    r = r + (-0.5);
    const double a = s * p.variance;
    const double base = p.base + a;
    const double n = r * p.noise;
    double v = n + base;
    // A NaN gets an explicit check because std::max and std::min would pass it through unchanged.
    if (p.min) v = std::isnan(v) ? *p.min : std::max(v, *p.min);
    if (p.max) v = std::isnan(v) ? *p.max : std::min(v, *p.max);
    return v;
}

std::string non_finite_text(double value) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-Infinity" : "Infinity";
}

struct UnitSymbol {
    std::string_view symbol;
    uint32_t code;
};

constexpr UnitSymbol kUnitSymbols[] = {
    {"%", 98},   {"°C", 62},   {"°F", 64},  {"W", 47},    {"kW", 48},   {"Pa", 53},
    {"kPa", 54}, {"bar", 55},  {"Hz", 27},  {"RPM", 104}, {"CFM", 84},  {"m³/s", 85},
};

// The standard object types decide the kind, and `is_bool` only matters for any other type.
SimPointKind point_kind(uint16_t object_type, bool is_bool) {
    using namespace codec::object_type;
    switch (object_type) {
        case AnalogInput:
        case AnalogOutput:
        case AnalogValue: return SimPointKind::Analog;
        case BinaryInput:
        case BinaryOutput:
        case BinaryValue: return SimPointKind::TwoState;
        case MultiStateInput:
        case MultiStateOutput:
        case MultiStateValue: return SimPointKind::MultiState;
        default: return is_bool ? SimPointKind::TwoState : SimPointKind::Analog;
    }
}

// One unit of the last digit shown: 10 to the power of minus `decimals`
// (0, any change, once that is too small for a double).
double display_step(uint32_t decimals) { return std::pow(10.0, -static_cast<double>(decimals)); }

// A whole number `v` held to 1..4294967295 (1 for not a number).
uint32_t whole_number_at_least_one(double v) {
    if (!(v >= 1)) return 1;
    if (v >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(v);
}

// Example: max 3.7 gives 3 states; with no max, a base of 2.5 rounds to 3.
uint32_t state_count(const SimPointDef& d) {
    if (d.max) return whole_number_at_least_one(std::floor(*d.max));
    return whole_number_at_least_one(std::round(d.base));
}

}  // namespace

SimPointRole sim_point_role(uint16_t object_type) {
    using namespace codec::object_type;
    switch (object_type) {
        case AnalogInput:
        case BinaryInput:
        case MultiStateInput: return SimPointRole::Input;
        case AnalogOutput:
        case BinaryOutput:
        case MultiStateOutput: return SimPointRole::Output;
        case AnalogValue:
        case BinaryValue:
        case MultiStateValue: return SimPointRole::Value;
        default: return SimPointRole::Other;
    }
}

uint16_t sim_object_type(std::string_view name) {
    auto type = parse_object_type(name);
    return static_cast<uint16_t>(type ? type->number() : uint32_t(BacnetObjectType::AnalogValue));
}

double sim_present_value(const SimPoint& point) {
    // Slots are scanned from priority 1, so the highest priority that holds a value wins.
    if (point.commandable) {
        for (const auto& slot : point.priority_array)
            if (slot) return *slot;
    }
    return point.value;
}

uint32_t lowest_sim_state(const SimPoint& point) {
    return point.min ? whole_number_at_least_one(std::ceil(*point.min)) : 1;
}

uint32_t sim_state_of(const SimPoint& point, double value) {
    const uint32_t lowest = lowest_sim_state(point);
    // Example: min 2.3 gives a lowest state of 3, and a value of 1.4 rounds to 1 and is raised to
    // 3. The cap of number_of_states is applied last, so it can end below the lowest state when
    // min exceeds max.
    const uint32_t state = std::isnan(value) ? lowest : std::max(whole_number_at_least_one(std::round(value)), lowest);
    return std::min(state, std::max<uint32_t>(point.number_of_states, 1));
}

std::vector<SimPoint> build_sim_points(const std::vector<SimPointDef>& defs) {
    std::vector<SimPoint> points;
    points.reserve(defs.size());
    for (const auto& d : defs) {
        SimPoint p;
        // Copies only the SimPointDescription base part of the definition.
        static_cast<SimPointDescription&>(p) = d;
        p.base = d.base;
        p.variance = d.variance;
        p.noise = d.noise;
        p.object_type = sim_object_type(d.object_type);
        // A period of 0 would make point_value divide by zero, so it becomes 1.
        p.period = d.period == 0 ? 1 : d.period;
        p.units = d.unit ? parse_unit_symbol(*d.unit) : 0;
        p.kind = point_kind(p.object_type, d.is_bool);
        p.value = d.base;
        const SimPointRole role = sim_point_role(p.object_type);
        p.commandable = role == SimPointRole::Output || (role == SimPointRole::Value && d.writable);
        if (p.kind == SimPointKind::Analog) p.cov_increment = display_step(std::min(d.decimals, kMaxSimDecimals));
        if (p.kind == SimPointKind::MultiState) {
            // number_of_states must be set before sim_state_of, which caps by it.
            p.number_of_states = state_count(d);
            p.value = sim_state_of(p, d.base);
        }
        // Taken after the multi-state snap, so a commandable multi-state point relinquishes to a
        // valid state.
        p.relinquish_default = p.value;
        points.push_back(std::move(p));
    }
    return points;
}

double generate_point_value(const SimPoint& point, double elapsed_ms) {
    return point_value(point, elapsed_ms, tick_seed(elapsed_ms));
}

void generate_sim_values(std::vector<SimPoint>& points, double elapsed_ms) {
    const uint64_t seed = tick_seed(elapsed_ms);
    for (auto& p : points) {
        if (p.overridden || p.out_of_service) continue;
        switch (p.kind) {
            // A two-state point is never swung; it keeps its base.
            case SimPointKind::TwoState: p.value = p.base; break;
            case SimPointKind::MultiState: p.value = sim_state_of(p, point_value(p, elapsed_ms, seed)); break;
            case SimPointKind::Analog: p.value = point_value(p, elapsed_ms, seed); break;
        }
    }
}

std::string format_point_value(double value, uint32_t decimals, const std::optional<std::string>& unit,
                               bool is_bool) {
    if (is_bool) return value >= 0.5 ? "Active" : "Inactive";
    std::string text;
    if (!std::isfinite(value)) {
        text = non_finite_text(value);
    } else {
        const int digits = static_cast<int>(std::min(decimals, kMaxSimDecimals));
        // The integer part of a double has at most 309 digits; sign and point
        // come on top.
        text.resize(static_cast<size_t>(digits) + 320);
        // Fixed notation with a precision rounds the exact binary value, an
        // exact tie to the even digit, and never writes an exponent.
        auto r = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, digits);
        // If to_chars fails, the text is left empty, but the unit is still appended.
        text.resize(r.ec == std::errc() ? static_cast<size_t>(r.ptr - text.data()) : 0);
    }
    if (unit) {
        text += ' ';
        text += *unit;
    }
    return text;
}

std::string format_point_value(const SimPoint& point) {
    return format_point_value(sim_present_value(point), point.decimals, point.unit, point.is_bool);
}

uint32_t parse_unit_symbol(std::string_view unit) {
    for (const auto& u : kUnitSymbols)
        if (u.symbol == unit) return u.code;
    return 0;
}

std::vector<SimPointStatus> build_sim_point_statuses(const std::vector<SimPoint>& points) {
    std::vector<SimPointStatus> out;
    out.reserve(points.size());
    for (const auto& p : points) {
        // The record shows the present value, which for a commanded point can differ from its own
        // `value`.
        out.push_back(SimPointStatus{p, object_type_name(BacnetObjectType::from_number(p.object_type)),
                                    sim_present_value(p), format_point_value(p)});
    }
    return out;
}

SimPoint* set_sim_point_value(std::vector<SimPoint>& points, std::string_view key, double value) {
    for (auto& p : points) {
        if (p.key == key) {
            p.value = value;
            p.relinquish_default = value;
            p.overridden = true;
            // Clearing every priority lets sim_present_value fall through to the new value, so a
            // commandable point shows it at once.
            p.priority_array = {};
            return &p;
        }
    }
    return nullptr;
}

}  // namespace bacnet
