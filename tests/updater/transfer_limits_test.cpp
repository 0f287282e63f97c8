// The limits of an update's download, from the clock and the octets that
// arrived: the server's announced length plays no part.
#include <gtest/gtest.h>

#include <vector>

#include "app/updater/http.h"

namespace {

using app::updater::TransferLimits;
using app::updater::TransferWatch;
using std::chrono::milliseconds;

struct Step {
    long at_ms;              // since the start
    std::uint64_t arrived;   // octets in all by then
};

// Runs the steps; the first text the watch gives, with the step it came at
// (-1: none came).
std::pair<std::string, int> watch(const TransferLimits& limits, const std::vector<Step>& steps) {
    const auto start = TransferWatch::Clock::time_point{} + std::chrono::hours(1);
    TransferWatch w(limits, start);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        auto text = w.overrun(start + milliseconds(steps[i].at_ms), steps[i].arrived);
        if (!text.empty()) return {text, static_cast<int>(i)};
    }
    return {"", -1};
}

TEST(TransferWatch, Table) {
    // cap, stall, octets a second, rate window
    const TransferLimits rate{milliseconds(10000), milliseconds(3000), 1000, milliseconds(2000)};
    const TransferLimits quick_stall{milliseconds(10000), milliseconds(1000), 1000, milliseconds(5000)};
    const TransferLimits no_rate{milliseconds(10000), milliseconds(3000), 0, milliseconds(2000)};
    constexpr const char* kSlow = "was slower than 1000 octets a second for 2 s";
    struct Case {
        const char* what;
        const TransferLimits& limits;
        std::vector<Step> steps;
        std::string ends;  // empty: the transfer goes on
        int at_step;       // the step it ends at
    };
    const Case cases[] = {
        {"a steady transfer above the rate", rate,
         {{500, 600}, {1000, 1200}, {2000, 2400}, {3000, 3600}, {4000, 4800}, {6000, 7200}}, "", -1},
        {"exactly the rate, window after window", rate, {{1000, 1000}, {2000, 2000}, {3000, 3000}, {4000, 4000}}, "",
         -1},
        {"a trickle of 2 octets a second ends after one window", rate, {{1000, 2}, {2000, 4}}, kSlow, 1},
        {"one octet short of the rate in the first window", rate, {{1000, 1500}, {2000, 1999}}, kSlow, 1},
        {"a fast start earns no credit: each window must keep the rate", rate,
         {{1000, 5000}, {2000, 10000}, {3000, 10002}, {4000, 10004}}, kSlow, 3},
        {"a window is measured as long as it really lasted", rate, {{1000, 1000}, {2600, 2599}}, kSlow, 1},
        {"the same late call with enough octets", rate, {{1000, 1000}, {2600, 2600}, {4600, 4600}}, "", -1},
        {"nothing at all: the rate ends it after one window", rate, {{1000, 0}, {2000, 0}}, kSlow, 1},
        {"a gap longer than the stall ends it", quick_stall, {{500, 600}, {1400, 600}, {1600, 600}},
         "stalled: nothing arrived for 1 s", 2},
        {"the cap ends a transfer that keeps the rate", rate,
         {{2000, 2000}, {4000, 4000}, {6000, 6000}, {8000, 8000}, {9999, 9999}, {10000, 10000}},
         "did not finish within 10 s", 5},
        {"without a rate rule a trickle runs on to the cap", no_rate,
         {{1000, 2}, {2000, 4}, {3000, 6}, {5000, 10}, {9000, 18}, {10000, 20}}, "did not finish within 10 s", 5},
    };
    for (const auto& c : cases) {
        const auto [text, step] = watch(c.limits, c.steps);
        EXPECT_EQ(text, c.ends) << c.what;
        EXPECT_EQ(step, c.at_step) << c.what;
    }
}

TEST(TransferWatch, TheDefaultsAreThoseOfAnUpdate) {
    const TransferLimits limits;
    EXPECT_EQ(limits.cap, milliseconds(30 * 60000));
    EXPECT_EQ(limits.stall, milliseconds(30000));
    EXPECT_EQ(limits.min_bytes_per_second, 16u * 1024);
    EXPECT_EQ(limits.rate_window, milliseconds(30000));
    // A trickle of 2 octets a second, with or without an announced length,
    // ends after its first 30 s rather than at the 30-minute cap.
    std::vector<Step> trickle;
    for (long s = 1; s <= 40; ++s) trickle.push_back({s * 1000, static_cast<std::uint64_t>(2 * s)});
    const auto [text, step] = watch(limits, trickle);
    EXPECT_EQ(text, "was slower than 16384 octets a second for 30 s");
    EXPECT_EQ(step, 29);
}

}  // namespace
