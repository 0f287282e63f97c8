/*
 * Hands out 8-bit invoke ids round-robin from next_, all under one mutex. take marks an id
 * pending, waiting on the condition variable while none is free. end clears the pending mark and
 * starts the id's quarantine. take_and_end only starts a quarantine.
 */
#include "bacnet/net/invoke_ids.h"

namespace bacnet::net {

std::optional<uint8_t> InvokeIds::free_id(Clock::time_point now) const {
    for (unsigned step = 0; step < 256; ++step) {
        // The uint8_t cast wraps the scan: with next_ at 250, step 10 tests id 4.
        const auto id = uint8_t(next_ + step);
        if (!pending_[id] && free_at_[id] <= now) return id;
    }
    return std::nullopt;
}

std::optional<InvokeIds::Clock::time_point> InvokeIds::soonest_free() const {
    std::optional<Clock::time_point> soonest;
    for (unsigned id = 0; id < 256; ++id) {
        // Ids whose quarantine has already run out count too; take calls this only when no id is
        // free, so the earliest time found then lies in the future.
        if (!pending_[id] && (!soonest || free_at_[id] < *soonest)) soonest = free_at_[id];
    }
    return soonest;
}

std::optional<uint8_t> InvokeIds::take(std::chrono::nanoseconds wait) {
    // The deadline is fixed before locking, so time spent waiting for the mutex counts against
    // `wait`.
    const auto until = Clock::now() + wait;
    std::unique_lock<std::mutex> l(mu_);
    for (;;) {
        const auto now = Clock::now();
        if (auto id = free_id(now)) {
            pending_[*id] = true;
            next_ = uint8_t(*id + 1);
            return id;
        }
        if (now >= until) return std::nullopt;
        // Woken by an id that ends, or when a quarantine runs out.
        auto wake = until;
        if (auto soonest = soonest_free(); soonest && *soonest < wake) wake = *soonest;
        // A spurious or early wake just loops and rescans with a fresh `now`.
        freed_.wait_until(l, wake);
    }
}

void InvokeIds::end(uint8_t id) {
    {
        std::lock_guard<std::mutex> l(mu_);
        pending_[id] = false;
        free_at_[id] = Clock::now() + kInvokeIdQuarantine;
    }
    freed_.notify_all();
}

uint8_t InvokeIds::take_and_end() {
    std::lock_guard<std::mutex> l(mu_);
    const auto now = Clock::now();
    std::optional<uint8_t> id = free_id(now);
    if (!id) {
        for (unsigned step = 0; step < 256; ++step) {
            const auto candidate = uint8_t(next_ + step);
            if (pending_[candidate]) continue;
            // The strict < keeps the first id after next_ among ids whose quarantines end at the
            // same time.
            if (!id || free_at_[candidate] < free_at_[*id]) id = candidate;
        }
    }
    if (!id) id = next_;  // all 256 pending: nothing better to give
    next_ = uint8_t(*id + 1);
    free_at_[*id] = now + kInvokeIdQuarantine;
    return *id;
}

}  // namespace bacnet::net
