// The invoke ids of the confirmed requests sent from one socket. An answer is
// told from another by its invoke id (with its sender and service), so an id
// is not handed out again while its request is pending, nor for a while after
// it ended: a resent request draws two answers when the first was only slow,
// and a relay or BBMD may deliver a copy of an answer seconds late. Such a
// copy must find no newer request waiting under the same id.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace bacnet::net {

// How long an id stays out of use after its request ended: the whole time a
// device may still resend its answer (a request's deadline, 6 s).
constexpr std::chrono::seconds kInvokeIdQuarantine{6};

class InvokeIds {
public:
    using Clock = std::chrono::steady_clock;

    // An id neither pending nor ended within the quarantine, the first such
    // after the one handed out last, marked pending; waits at most `wait`
    // for one to come free. None when all 256 stay busy that long.
    std::optional<uint8_t> take(std::chrono::nanoseconds wait);

    // The request of `id` has ended: the id comes free after the quarantine.
    void end(uint8_t id);

    // For a request whose answer nobody waits for here: an id taken and
    // ended at once. When every id is busy, the one not pending that comes
    // free soonest (the id of the longest-ended request).
    uint8_t take_and_end();

private:
    std::optional<uint8_t> free_id(Clock::time_point now) const;
    std::optional<Clock::time_point> soonest_free() const;

    mutable std::mutex mu_;
    std::condition_variable freed_;
    uint8_t next_ = 0;
    std::array<bool, 256> pending_{};
    std::array<Clock::time_point, 256> free_at_{};  // the end of each id's quarantine
};

}  // namespace bacnet::net
