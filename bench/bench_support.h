// What the benchmarks that drive the back end share: a fatal stop, the wait
// for one answer of the dispatcher, a back end connected to a device, and the
// process's context switches.
#pragma once

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "app/backend/commands/commands.h"
#include "app/backend/dispatcher.h"

namespace benchsupport {

[[noreturn]] inline void die(const char* why) {
    std::fprintf(stderr, "bench: %s\n", why);
    std::abort();
}

// The context switches of every thread of this process so far, voluntary and
// not: the sum over /proc/self/task/*/status. A thread that has ended no
// longer counts, so a measurement is taken while the pools' threads live.
inline uint64_t context_switches() {
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                total += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
            }
        }
    }
    return total;
}

// Counts the context switches of the benchmark's loop, as "ctx_switches" per
// iteration: construct before the loop, call done() after it.
class SwitchCounter {
public:
    explicit SwitchCounter(benchmark::State& state) : state_(state), start_(context_switches()) {}
    void done() {
        state_.counters["ctx_switches"] =
            benchmark::Counter(double(context_switches() - start_), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& state_;
    uint64_t start_;
};

// Waits for one answer of the dispatcher.
struct AnswerSlot {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool ok = false;
    std::string text;

    app::Resolver resolver() {
        return [this](bool good, std::string t) {
            {
                std::lock_guard<std::mutex> l(m);
                ok = good;
                text = std::move(t);
                done = true;
            }
            // Notified after the unlock, so the woken waiter does not go
            // straight back to sleep on the mutex: the harness adds no
            // context switch of its own to what is measured.
            cv.notify_all();
        };
    }
    void wait() {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return done; });
        done = false;
    }
};

// The real command table behind its dispatcher, connected to the device on
// 127.0.0.1:`port` as `device_id`.
class ConnectedBackend {
public:
    ConnectedBackend(uint16_t port, uint32_t device_id)
        : core_(std::make_shared<app::BackendCore>(nullptr)), dispatcher_(app::application_commands(), core_) {
        call("connect", R"({"config":{"id":"bench","ip":"127.0.0.1","port":)" + std::to_string(port) +
                            R"(,"device_id":)" + std::to_string(device_id) + "}}");
    }
    ~ConnectedBackend() { dispatcher_.shutdown(std::chrono::seconds(2)); }

    // The command's answer; a failed command ends the benchmark.
    const std::string& call(const std::string& name, const std::string& args = "{}") {
        dispatcher_.invoke(name, args, slot_.resolver());
        slot_.wait();
        if (!slot_.ok) die((name + " failed: " + slot_.text).c_str());
        return slot_.text;
    }

private:
    std::shared_ptr<app::BackendCore> core_;
    app::Dispatcher dispatcher_;
    AnswerSlot slot_;
};

// A command's answer, whether it succeeded or failed.
struct Outcome {
    bool ok = false;
    std::string text;
};

// The real command table behind its dispatcher, for benchmarks that count
// the commands that fail instead of ending at the first.
class Backend {
public:
    Backend() : core_(std::make_shared<app::BackendCore>(nullptr)), dispatcher_(app::application_commands(), core_) {}
    ~Backend() { dispatcher_.shutdown(std::chrono::seconds(2)); }
    Outcome call(const std::string& name, const std::string& args) {
        dispatcher_.invoke(name, args, slot_.resolver());
        slot_.wait();
        return {slot_.ok, slot_.text};
    }

private:
    std::shared_ptr<app::BackendCore> core_;
    app::Dispatcher dispatcher_;
    AnswerSlot slot_;
};

// The arguments of connect to Device 100 on 127.0.0.1:`port`.
inline std::string connect_args(uint16_t port) {
    return R"({"config":{"id":"bench","ip":"127.0.0.1","port":)" + std::to_string(port) + R"(,"device_id":100}})";
}

}  // namespace benchsupport
