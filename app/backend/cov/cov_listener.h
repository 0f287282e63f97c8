// The COV listener: a long-running job on the blocking pool that owns one UDP
// socket, brings the device's subscriptions in line with the wanted list turn
// by turn and passes the COV notifications of the connected device on to the
// front end as "cov-notification". It never waits for a lock of AppState.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "app/backend/state/app_state.h"
#include "app/backend/events.h"
#include "bacnet/codec/bvlc.h"

namespace app {

// Tells the runs of the listener apart. Each start that sets the flag begins
// a new generation; a run lives only while the flag is set and its generation
// is the current one, so a run that was stopped ends even when a later start
// has set the flag again, and at most one run holds a socket at a time.
class CovListenerControl {
public:
    // Sets `flag` when it is clear, in one step with a new generation; none
    // when it was already set (a listener runs or is about to).
    std::optional<uint64_t> begin(std::atomic<bool>& flag);
    // Clears `flag` unless a later begin() has set it since.
    void clear_if_current(std::atomic<bool>& flag, uint64_t generation);
    bool is_current(const std::atomic<bool>& flag, uint64_t generation) const;

    // A run calls enter() before it binds its socket: it waits until an
    // earlier run has let go of its own, and gives false when this run was
    // stopped meanwhile. A run that entered calls leave() when it ends.
    bool enter(const std::atomic<bool>& flag, uint64_t generation);
    void leave();

    // Waits at most `limit` until no run holds a socket; true when none does.
    bool wait_until_idle(std::chrono::milliseconds limit);

private:
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::atomic<uint64_t> generation_{0};
    bool running_ = false;
};

struct CovListenerOptions {
    uint16_t preferred_port = bacnet::codec::kBacnetIpPort;  // tried first; an ephemeral port when it is held
    std::chrono::milliseconds receive_timeout{250};
};

// One run of the listener, on the calling thread, until its generation ends.
void run_cov_listener(AppState& state, EventEmitter& events, CovListenerControl& control, uint64_t generation,
                      const CovListenerOptions& options = {});

}  // namespace app
