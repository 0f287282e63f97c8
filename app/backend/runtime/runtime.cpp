#include "app/backend/runtime/runtime.h"

#include <deque>
#include <system_error>
#include <thread>

#include "bacnet/net/thread_name.h"

namespace app {

struct ThreadPool::State {
    Options options;
    mutable std::mutex mutex;
    std::condition_variable work_cv;
    std::condition_variable idle_cv;
    std::deque<std::function<void()>> queue;
    size_t threads = 0;   // alive and counted: this pool's own threads, less those away
    size_t waiting = 0;   // alive and waiting for work
    size_t running = 0;   // running a piece of work (borrowed threads included)
    size_t away = 0;      // own threads out of the pool for a while; they come back
    size_t borrowed = 0;  // other pools' threads running this pool's work in place
    // For the worker pool: the blocking pool its tasks hand their jobs to.
    // Each piece of work then runs as a task step (see runtime.h).
    std::shared_ptr<State> jobs;
};

namespace {

using PoolState = std::shared_ptr<ThreadPool::State>;

// What the thread that runs a task step knows of it: its own pool, the
// blocking pool of its jobs, and the job it holds back for its co_await.
struct TaskStep {
    const PoolState& tasks;
    const PoolState& jobs;
    std::function<void()> held;
    std::shared_ptr<detail::JobStateBase> held_state;
};

thread_local TaskStep* current_step = nullptr;

bool submit_to(const PoolState& st, std::function<void()> work, std::string* why);

// Queues the job the step holds, if any: the step ends, or another job
// takes its place, before anyone awaited it.
void release_held(TaskStep& step) {
    if (!step.held) return;
    std::function<void()> run = std::move(step.held);
    step.held = nullptr;
    std::shared_ptr<detail::JobStateBase> state = std::move(step.held_state);
    std::string why;
    if (!submit_to(step.jobs, std::move(run), &why)) state->cancel(why);
}

// One piece of the worker pool's work as a task step.
class StepScope {
public:
    StepScope(const PoolState& tasks, const PoolState& jobs) : step_{tasks, jobs, {}, {}}, outer_(current_step) {
        current_step = &step_;
    }
    ~StepScope() {
        release_held(step_);
        current_step = outer_;
    }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

private:
    TaskStep step_;
    TaskStep* outer_;
};

void worker_loop(const PoolState& st);

// With st->mutex held: starts one more thread when the queue holds more than
// the waiting threads take and the pool is below its limit. False, with the
// reason, when a thread was wanted and none could start.
bool add_thread_if_wanted(const PoolState& st, std::string* why) {
    if (st->queue.size() <= st->waiting || st->threads + st->borrowed >= st->options.max_threads) return true;
    try {
        std::thread([st] { worker_loop(st); }).detach();
        ++st->threads;
        return true;
    } catch (const std::system_error& e) {
        if (why) *why = std::string("cannot start a thread: ") + e.what();
        return false;
    }
}

void note_if_idle(ThreadPool::State& st) {
    if (st.running == 0 && st.queue.empty()) st.idle_cv.notify_all();
}

void worker_loop(const PoolState& st) {
    bacnet::net::set_current_thread_name(st->options.thread_name);
    std::unique_lock<std::mutex> l(st->mutex);
    for (;;) {
        if (!st->queue.empty()) {
            auto work = std::move(st->queue.front());
            st->queue.pop_front();
            ++st->running;
            l.unlock();
            try {
                if (st->jobs) {
                    StepScope step(st, st->jobs);
                    work();
                } else {
                    work();
                }
            } catch (...) {
                // Work is wrapped by its submitter; nothing may end this thread.
            }
            work = nullptr;  // its captures go before the pool counts it done
            l.lock();
            --st->running;
            note_if_idle(*st);
            // A thread that came back from a job run in place may find the
            // pool full meanwhile: it ends rather than stay above the limit.
            if (st->threads > st->options.max_threads) break;
            continue;
        }
        ++st->waiting;
        const bool woke = st->work_cv.wait_for(l, st->options.idle, [&] { return !st->queue.empty(); });
        --st->waiting;
        if (!woke && st->threads > st->options.min_threads) break;
    }
    --st->threads;
}

bool submit_to(const PoolState& st, std::function<void()> work, std::string* why) {
    std::unique_lock<std::mutex> l(st->mutex);
    st->queue.push_back(std::move(work));
    // Waiting threads take queued work in turn; start one more only when the
    // queue holds more than they can take.
    std::string failure;
    if (!add_thread_if_wanted(st, &failure) && st->threads == 0 && st->away == 0) {
        // No thread exists and none comes back: nothing would ever run it.
        st->queue.pop_back();
        if (why) *why = failure;
        return false;
    }
    l.unlock();
    st->work_cv.notify_one();
    return true;
}

// The worker's thread leaves its pool for a job: no longer counted, so the
// pool starts another thread for queued work that no waiting thread takes.
void step_out(const PoolState& tasks) {
    std::lock_guard<std::mutex> l(tasks->mutex);
    --tasks->threads;
    --tasks->running;
    ++tasks->away;
    note_if_idle(*tasks);
    (void)add_thread_if_wanted(tasks, nullptr);  // else a running thread takes it when its work ends
}

void step_in(const PoolState& tasks) {
    std::lock_guard<std::mutex> l(tasks->mutex);
    ++tasks->threads;
    ++tasks->running;
    --tasks->away;
}

// Counts a thread of another pool as one of `jobs`' running threads; false
// when the pool is at its limit.
bool borrow_thread(const PoolState& jobs) {
    std::lock_guard<std::mutex> l(jobs->mutex);
    if (jobs->threads + jobs->borrowed >= jobs->options.max_threads) return false;
    ++jobs->borrowed;
    ++jobs->running;
    return true;
}

void return_thread(const PoolState& jobs) {
    std::lock_guard<std::mutex> l(jobs->mutex);
    --jobs->borrowed;
    --jobs->running;
    note_if_idle(*jobs);
    // Work queued while the pool was at its limit gets the place given back.
    (void)add_thread_if_wanted(jobs, nullptr);
}

// For as long as it lives, the calling worker's thread counts as one of the
// blocking pool's and is out of the worker pool, and no task step is current
// on it: what the job hands out is queued at once, as from any blocking-pool
// thread.
class InPlaceJob {
public:
    explicit InPlaceJob(TaskStep& step) : step_(step) {
        step_out(step_.tasks);
        current_step = nullptr;
    }
    ~InPlaceJob() {
        current_step = &step_;
        return_thread(step_.jobs);
        step_in(step_.tasks);
    }
    InPlaceJob(const InPlaceJob&) = delete;
    InPlaceJob& operator=(const InPlaceJob&) = delete;

private:
    TaskStep& step_;
};

// A task started by Runtime::spawn: runs `task` to its end, lets its frame
// go, then counts it ended. It destroys itself when it ends.
struct RootTask {
    struct promise_type {
        RootTask get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() noexcept {}
    };
    std::coroutine_handle<promise_type> handle;
};

RootTask run_root(Task<void> task, std::shared_ptr<Runtime::TaskCount> count) {
    {
        Task<void> own = std::move(task);
        try {
            co_await own;
        } catch (...) {
            // A task answers its own failures; nothing may end a worker.
        }
    }
    // A job the task handed out last and never awaited is queued before the
    // task counts as ended, so a wait for idleness sees it.
    if (current_step != nullptr) release_held(*current_step);
    {
        std::lock_guard<std::mutex> l(count->mutex);
        --count->running;
    }
    count->ended.notify_all();
}

}  // namespace

bool ThreadPool::submit(std::function<void()> work, std::string* why) {
    return submit_to(state_, std::move(work), why);
}

TaskResumer ThreadPool::resumer() const {
    return [st = state_](std::coroutine_handle<> task) {
        // No worker exists and none can start: the task goes on here rather
        // than never (runtime.h, "When the system refuses a new thread").
        if (!submit_to(st, [task] { task.resume(); }, nullptr)) task.resume();
    };
}

ThreadPool::ThreadPool(Options options) : state_(std::make_shared<State>()) {
    state_->options = std::move(options);
    if (state_->options.max_threads == 0) state_->options.max_threads = 1;
}

ThreadPool::~ThreadPool() = default;

bool ThreadPool::wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> l(state_->mutex);
    return state_->idle_cv.wait_for(l, limit, [&] { return state_->running == 0 && state_->queue.empty(); });
}

size_t ThreadPool::thread_count() const {
    std::lock_guard<std::mutex> l(state_->mutex);
    return state_->threads;
}

namespace detail {

std::string describe_current_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        return std::string("job ended abnormally: ") + e.what();
    } catch (...) {
        return "job ended abnormally";
    }
}

void start_if_held(const JobStateBase* state) {
    TaskStep* step = current_step;
    if (step == nullptr || !step->held || step->held_state.get() != state) return;
    if (!borrow_thread(step->jobs)) {
        // The blocking pool is at its limit: the job waits its turn there.
        release_held(*step);
        return;
    }
    std::function<void()> run = std::move(step->held);
    step->held = nullptr;
    const std::shared_ptr<JobStateBase> keep = std::move(step->held_state);
    InPlaceJob here(*step);
    run();  // ends the job's state; the job catches what it throws
    run = nullptr;  // its captures go before the thread rejoins the worker pool
}

}  // namespace detail

Runtime::Runtime() : Runtime(Options{}) {}

Runtime::Runtime(Options o)
    : tasks_(ThreadPool::Options{"qv-task", o.task_threads_min, o.task_threads_max, o.idle}),
      blocking_(ThreadPool::Options{"qv-blocking", 0, o.blocking_threads_max, o.idle}) {
    tasks_.state_->jobs = blocking_.state_;
}

bool Runtime::hold_for_step(std::function<void()>& run, std::shared_ptr<detail::JobStateBase> state) {
    TaskStep* step = current_step;
    if (step == nullptr || step->jobs != blocking_.state_) return false;
    release_held(*step);
    step->held = std::move(run);
    step->held_state = std::move(state);
    return true;
}

bool Runtime::spawn(std::function<void()> task, std::string* why) { return tasks_.submit(std::move(task), why); }

bool Runtime::spawn(Task<void> task, std::string* why) {
    {
        std::lock_guard<std::mutex> l(count_->mutex);
        ++count_->running;
    }
    auto root = run_root(std::move(task), count_).handle;
    if (tasks_.submit([root] { root.resume(); }, why)) return true;
    root.destroy();
    {
        std::lock_guard<std::mutex> l(count_->mutex);
        --count_->running;
    }
    count_->ended.notify_all();
    return false;
}

bool Runtime::wait_idle(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto left = [&] {
        auto d = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return d.count() > 0 ? d : std::chrono::milliseconds(0);
    };
    // Tasks first, running or waiting (they may still hand out blocking
    // jobs), then jobs, then the pool again for work a job's end let go on.
    bool idle = tasks_.wait_idle(left());
    {
        std::unique_lock<std::mutex> l(count_->mutex);
        idle = count_->ended.wait_for(l, left(), [&] { return count_->running == 0; }) && idle;
    }
    idle = blocking_.wait_idle(left()) && idle;
    idle = tasks_.wait_idle(left()) && idle;
    return idle;
}

}  // namespace app
