// The back end's task runtime: a worker pool on which every command runs as a
// task (a coroutine, task.h), and a blocking pool for the jobs that wait on
// sockets.
//
// The model in short: a task runs on a worker and never blocks it; it
// suspends while it waits for a lock or a job. A blocking job that its task
// awaits at once runs in place, on the task's own thread, which leaves the
// worker pool for that time and counts as a blocking thread instead, then
// resumes the task where it is. Every other job runs on a blocking-pool thread.
//
// What runs where:
// - A task runs on a worker ("qv-task" threads), one step at a time: from
//   where it is started or resumed to where it next suspends or ends. A task
//   that waits for an AppState lock, or for a blocking job that another
//   thread runs, suspends and gives its worker back, so however many commands
//   wait on a stalled device, the others find a worker at once. It goes on
//   on a worker again when the lock's holder lets go or the job ends.
// - A blocking job never runs on a thread that counts as a worker. A job
//   that a task hands out and awaits in the same step (run_blocking, then
//   co_await or wait()) runs on the task's own thread: for as long as the job
//   runs, that thread is out of the worker pool (the pool no longer counts it
//   and starts another worker for any task that comes meanwhile) and counts
//   as one of the blocking pool's threads, within that pool's limit; it keeps
//   its name. When the job ends the thread rejoins the worker pool and
//   resumes the task on the spot. So a command's request costs no hand-over
//   between threads, no worker ever blocks, and a task still only ever runs
//   on a worker (but for the one case below, when no thread can start).
// - Every other job goes to a blocking-pool thread ("qv-blocking"): one whose
//   handle the task drops (the COV listener's), one awaited only in a later
//   step, one handed out off the worker pool, and any job while the blocking
//   pool is at its limit. The task that waits for it is resumed on a worker.
// - A job that a task hands out starts when the task awaits it, or at the
//   latest when the task's step ends (or it hands out another job). So a task
//   must not block its thread on what its job does but through co_await or
//   wait().
//
// Blocking jobs get a thread whenever they need one (the COV listener keeps
// one for as long as it runs); idle threads of both pools end after a while.
//
// When the system refuses a new thread: a task or job that cannot be started
// fails (spawn gives false and the reason, a job ends with its JoinError). A
// task that is already under way and must go on when no worker exists and
// none can start goes on on the thread that wakes it (a lock's releaser, a
// job's thread): it cannot be failed halfway, and so it still answers. This
// is the one case in which a task runs off the worker pool.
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
// and shrinks to `min_threads` after `idle` without work. The worker pool's
// threads that are out running a job in place are not counted meanwhile; one
// that comes back to a full pool ends when its work does.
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
    // The threads the pool counts now (not those out for a job in place).
    size_t thread_count() const;

    struct State;

private:
    friend class Runtime;
    std::shared_ptr<State> state_;
};

namespace detail {

struct JobStateBase {
    virtual ~JobStateBase() = default;
    // Ends the job abnormally before it ran: no thread could be had for it.
    virtual void cancel(const std::string& why) = 0;
};

template <class T>
struct JobState : JobStateBase {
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
    void cancel(const std::string& why) override { finish(bacnet::fail(JoinError{"job was cancelled: " + why})); }
};

std::string describe_current_exception();

// When the calling thread runs a task step that holds back the job of
// `state`, runs that job here, the thread out of the worker pool meanwhile
// (or queues it when the blocking pool is at its limit). Otherwise nothing.
void start_if_held(const JobStateBase* state);

}  // namespace detail

// The handle of one blocking job. Dropping it leaves the job running. A task
// awaits it (`co_await job`) without holding a worker; a thread waits().
template <class T>
class BlockingJob {
public:
    explicit BlockingJob(std::shared_ptr<detail::JobState<T>> state) : state_(std::move(state)) {}

    // Waits until the job has ended: its value, or how it ended abnormally.
    JobResult<T> wait() {
        detail::start_if_held(state_.get());
        std::unique_lock<std::mutex> l(state_->mutex);
        state_->done_cv.wait(l, [&] { return state_->outcome.has_value(); });
        return std::move(*state_->outcome);
    }

    bool await_ready() {
        std::lock_guard<std::mutex> l(state_->mutex);
        return state_->outcome.has_value();
    }
    // A job held back for this step runs here first; the task then goes on
    // at once. A job that runs elsewhere resumes the task when it ends.
    bool await_suspend(std::coroutine_handle<> task) {
        detail::start_if_held(state_.get());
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

    // Hands `job` to the blocking pool; from a task step, holds it back for
    // that step so that the task's co_await runs it in place (see above). A
    // job that throws, or that cannot be started, ends abnormally: wait()
    // then gives its JoinError.
    template <class F>
    auto run_blocking(F job) -> BlockingJob<std::invoke_result_t<F&>> {
        using T = std::invoke_result_t<F&>;
        auto state = std::make_shared<detail::JobState<T>>();
        state->resume = tasks_.resumer();
        std::function<void()> run = [state, job = std::move(job)]() mutable {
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
        };
        if (!hold_for_step(run, state)) {
            std::string why;
            if (!blocking_.submit(std::move(run), &why)) state->cancel(why);
        }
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
    // True when the calling thread runs a step of one of this runtime's
    // tasks: the step then keeps `run` until the task awaits its job or the
    // step ends. An earlier job the step still holds is queued first.
    bool hold_for_step(std::function<void()>& run, std::shared_ptr<detail::JobStateBase> state);

    ThreadPool tasks_;
    ThreadPool blocking_;
    std::shared_ptr<TaskCount> count_ = std::make_shared<TaskCount>();
};

}  // namespace app
