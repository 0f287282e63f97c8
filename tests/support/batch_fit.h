// A planner of batches checked against what its worst batch encodes to: for
// each standard maximum APDU, the planned batch's request and answer (APDU
// headers included) both fit, and a batch twice as large would not.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>

namespace testsupport {

// `planned(max_apdu)`: the items a batch may carry; `octets(n)`: the request's
// and the answer's APDU sizes for the worst batch of n items.
inline void expect_planned_batches_fit(const std::function<size_t(size_t)>& planned,
                                       const std::function<std::pair<size_t, size_t>(size_t)>& octets) {
    for (size_t max_apdu : {50u, 128u, 206u, 480u, 1024u, 1476u}) {
        SCOPED_TRACE(max_apdu);
        const size_t n = planned(max_apdu);
        ASSERT_GE(n, 1u);
        const auto [request, answer] = octets(n);
        EXPECT_LE(request, max_apdu);
        EXPECT_LE(answer, max_apdu);
        const auto [twice_request, twice_answer] = octets(2 * n);
        EXPECT_GT(std::max(twice_request, twice_answer), max_apdu);
    }
    // A device that claims less than the least, or more than a datagram
    // holds, is planned for within those bounds.
    EXPECT_EQ(planned(0), planned(50));
    EXPECT_EQ(planned(65535), planned(1476));
}

}  // namespace testsupport
