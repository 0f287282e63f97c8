// The back end's task runtime: a worker pool on which every command runs as a
// task (a coroutine, task.h), and a blocking pool for the jobs that wait on
// sockets.
//
// A task that waits for an AppState lock or for its blocking job suspends and
// gives its worker thread back, so however many commands wait on a stalled
// device, the others find a worker at once. Blocking jobs get a thread
// whenever they need one (the COV listener keeps one for as long as it runs);
// idle threads of both pools end after a while.
//
// Threads are detached and share the pools' state, so a job still running when
// the process shuts down touches nothing that has gone away.
#pragma once

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "app/backend/runtime/task.h"
#include "bacnet/util/result.h"

namespace app {

// How a blocking job ended abnormally.
struct JoinError {
    std::string description;
    // The failure text the handlers pass on: "Task join: " and the description.
    std::string text() const { return "Task join: " + description; }
};

template <class T>
using JobResult = bacnet::Result<T, JoinError>;

// A pool of detached threads that grows up to `max_threads` while work waits
// and shrinks to `min_threads` after `idle` without work.
class ThreadPool {
public:
    struct Options {
        std::string thread_name;  // at most 15 characters are kept
        size_t min_threads = 0;
        size_t max_threads = 16;
        std::chrono::milliseconds idle{10000};
    };
    explicit ThreadPool(Options options);
    ~ThreadPool();  // does not wait; running work keeps the shared state alive
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues `work`. False (with the reason in *why) when no thread exists and
    // none can be started, so nothing would ever run it.
    bool submit(std::function<void()> work, std::string* why = nullptr);
    // Resumes a suspended task on one of the pool's threads (on the caller's
    // thread when none can be had). It shares the pool's state, so it stays
    // sound when the pool's owner has gone.
    TaskResumer resumer() const;
    // Waits until nothing runs or waits, at most `limit`; true when idle.
    bool wait_idle(std::chrono::milliseconds limit);
    size_t thread_count() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

namespace detail {

template <class T>
struct JobState {
    std::mutex mutex;
    std::condition_variable done_cv;
    std::optional<JobResult<T>> outcome;
    std::coroutine_handle<> waiting_task;  // a task suspended on the job
    TaskResumer resume;

    void finish(JobResult<T> r) {
        std::coroutine_handle<> task;
        {
            std::lock_guard<std::mutex> l(mutex);
            outcome.emplace(std::move(r));
            task = std::exchange(waiting_task, {});
        }
        done_cv.notify_all();
        if (task) resume(task);
    }
};

std::string describe_current_exception();

}  // namespace detail

// The handle of one blocking job. Dropping it leaves the job running. A task
// awaits it (`co_await job`) without holding a worker; a thread waits().
template <class T>
class BlockingJob {
public:
    explicit BlockingJob(std::shared_ptr<detail::JobState<T>> state) : state_(std::move(state)) {}

    // Waits until the job has ended: its value, or how it ended abnormally.
    JobResult<T> wait() {
        std::unique_lock<std::mutex> l(state_->mutex);
        state_->done_cv.wait(l, [&] { return state_->outcome.has_value(); });
        return std::move(*state_->outcome);
    }

    bool await_ready() {
        std::lock_guard<std::mutex> l(state_->mutex);
        return state_->outcome.has_value();
    }
    bool await_suspend(std::coroutine_handle<> task) {
        std::lock_guard<std::mutex> l(state_->mutex);
        if (state_->outcome) return false;
        state_->waiting_task = task;
        return true;
    }
    JobResult<T> await_resume() {
        std::lock_guard<std::mutex> l(state_->mutex);
        return std::move(*state_->outcome);
    }

private:
    std::shared_ptr<detail::JobState<T>> state_;
};

class Runtime {
public:
    struct Options {
        size_t task_threads_min = 2;
        size_t task_threads_max = 64;
        size_t blocking_threads_max = 512;
        std::chrono::milliseconds idle{10000};
    };
    Runtime();
    explicit Runtime(Options options);

    // Starts `task` on the worker pool; never runs it on the caller's thread.
    // False (reason in *why) when no worker can be started.
    bool spawn(std::function<void()> task, std::string* why = nullptr);
    // The same for a task that may wait: it holds a worker only while it runs.
    bool spawn(Task<void> task, std::string* why = nullptr);

    // Where the tasks of this runtime go on after a wait.
    TaskResumer resumer() const { return tasks_.resumer(); }

    // Hands `job` to the blocking pool. A job that throws, or that cannot be
    // started, ends abnormally: wait() then gives its JoinError.
    template <class F>
    auto run_blocking(F job) -> BlockingJob<std::invoke_result_t<F&>> {
        using T = std::invoke_result_t<F&>;
        auto state = std::make_shared<detail::JobState<T>>();
        state->resume = tasks_.resumer();
        std::string why;
        bool queued = blocking_.submit(
            [state, job = std::move(job)]() mutable {
                // The job, and whatever it holds (a shared socket, say), is
                // gone before its waiter wakes: what a command releases is
                // released when the command answers.
                auto outcome = [&]() -> JobResult<T> {
                    F own = std::move(job);
                    try {
                        if constexpr (std::is_void_v<T>) {
                            own();
                            return JobResult<void>{};
                        } else {
                            return JobResult<T>(own());
                        }
                    } catch (...) {
                        return bacnet::fail(JoinError{detail::describe_current_exception()});
                    }
                }();
                state->finish(std::move(outcome));
            },
            &why);
        if (!queued) state->finish(bacnet::fail(JoinError{"job was cancelled: " + why}));
        return BlockingJob<T>(state);
    }

    // Waits until no task runs or waits and no blocking job runs, at most
    // `limit` in all; true when all is idle.
    bool wait_idle(std::chrono::milliseconds limit);

    // The tasks started and not yet ended.
    struct TaskCount {
        std::mutex mutex;
        std::condition_variable ended;
        size_t running = 0;
    };

private:
    ThreadPool tasks_;
    ThreadPool blocking_;
    std::shared_ptr<TaskCount> count_ = std::make_shared<TaskCount>();
};

}  // namespace app
