// The simulated BACnet/IP device: started, driven and stopped through a
// handle; its points, socket and subscriptions live on a device thread of
// its own, which reports through two callbacks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bacnet/device/records.h"
#include "bacnet/util/result.h"

namespace bacnet {

namespace detail {
class SimCommandQueue;
}

// The state the handle and the device thread share. Only `stop_simulator`
// ends the device thread: releasing every handle does not.
struct SimulatorShared {
    SimulatorShared(uint32_t device_id, uint16_t port);
    ~SimulatorShared();
    SimulatorShared(const SimulatorShared&) = delete;
    SimulatorShared& operator=(const SimulatorShared&) = delete;

    const uint32_t device_id;
    const uint16_t port;  // the port the socket really bound
    std::atomic<bool> running{false};

    // The sending end of the command queue, present until stop takes it.
    std::mutex sender_mutex;
    std::shared_ptr<detail::SimCommandQueue> sender;

    // Held by the device thread while a callback runs, and taken by stop: once
    // stop has returned, no callback runs and none starts.
    std::mutex callback_mutex;
    std::atomic<std::thread::id> device_thread{};

    // Set when the device thread has closed its socket and released its
    // callbacks.
    std::mutex ended_mutex;
    std::condition_variable ended_cv;
    bool ended = false;
};

using SimulatorHandle = std::shared_ptr<SimulatorShared>;

using OnTick = std::function<void(const SimStatus& status)>;
using OnWritten = std::function<void(const std::string& key, double value)>;

// Where the device thread takes "now" from: the steady clock unless a test
// sets its own.
using SimClock = std::function<std::chrono::steady_clock::time_point()>;

struct SimulatorOptions {
    SimClock clock;
};

// Binds 0.0.0.0:`port` (an ephemeral port when that one is taken) and starts
// the device thread. Errors: the definition's fault (sim_definition_fault),
// or "Sim socket bind: ", "local_addr: " or "spawn device thread: " with the
// system's text. On failure nothing runs.
Result<SimulatorHandle, std::string> start_simulator(uint32_t device_id, uint16_t port, uint16_t vendor_id,
                                                     std::vector<SimPointDef> points, OnTick on_tick,
                                                     OnWritten on_written, SimulatorOptions options = {});

bool simulator_is_running(const SimulatorHandle& handle);

// Clears the running flag and closes the command queue; returns without
// waiting for the device thread to end, but after any callback in progress
// has returned, and no callback comes after it (unless called from a
// callback itself, which then is the last).
void stop_simulator(const SimulatorHandle& handle);

// Queue a command for the device thread; nothing happens once stopped.
void simulator_set_value(const SimulatorHandle& handle, const std::string& key, double value);
void simulator_set_bool(const SimulatorHandle& handle, const std::string& key, bool active);

// Waits at most `timeout` for the device thread to have closed its socket
// and released its callbacks; true when it has. A handle that never ran a
// thread counts as ended.
bool wait_simulator_ended(const SimulatorHandle& handle, std::chrono::milliseconds timeout);

}  // namespace bacnet
