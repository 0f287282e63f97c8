// The deadline of an update's download, from the announced length.
#include <gtest/gtest.h>

#include "app/updater/http.h"

namespace {

using app::updater::TransferLimits;
using app::updater::transfer_deadline;
using std::chrono::milliseconds;

TEST(TransferDeadline, Table) {
    const TransferLimits standard;  // 60 s, 64 KiB/s, at most 30 min
    const TransferLimits no_rate{milliseconds(60000), 0, milliseconds(1800000), milliseconds(30000)};
    struct Case {
        const char* what;
        const TransferLimits& limits;
        std::uint64_t length;
        milliseconds deadline;
    };
    const Case cases[] = {
        {"no announced length: the cap", standard, 0, milliseconds(1800000)},
        {"one octet: the floor and a millisecond", standard, 1, milliseconds(60001)},
        {"64 KiB: the floor and a second", standard, 64 * 1024, milliseconds(61000)},
        {"20 MiB: the floor and 320 s", standard, 20u << 20, milliseconds(380000)},
        {"just under the cap", standard, std::uint64_t{1740} * 64 * 1024 - 1024, milliseconds(1799985)},
        {"exactly at the cap", standard, std::uint64_t{1740} * 64 * 1024, milliseconds(1800000)},
        {"512 MiB: the cap", standard, std::uint64_t{512} << 20, milliseconds(1800000)},
        {"the largest length: the cap", standard, UINT64_MAX, milliseconds(1800000)},
        {"no rate: the cap", no_rate, 1000, milliseconds(1800000)},
    };
    for (const auto& c : cases) EXPECT_EQ(transfer_deadline(c.limits, c.length), c.deadline) << c.what;
}

TEST(TransferDeadline, TheDefaultsAreThoseOfAnUpdate) {
    const TransferLimits limits;
    EXPECT_EQ(limits.floor, milliseconds(60000));
    EXPECT_EQ(limits.bytes_per_second, 64u * 1024);
    EXPECT_EQ(limits.cap, milliseconds(30 * 60000));
    EXPECT_EQ(limits.stall, milliseconds(30000));
}

}  // namespace
