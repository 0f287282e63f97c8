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
    size_t threads = 0;  // alive
    size_t waiting = 0;  // alive and waiting for work
    size_t running = 0;  // running a piece of work
};

namespace {

void worker_loop(const std::shared_ptr<ThreadPool::State>& st) {
    bacnet::net::set_current_thread_name(st->options.thread_name);
    std::unique_lock<std::mutex> l(st->mutex);
    for (;;) {
        if (!st->queue.empty()) {
            auto work = std::move(st->queue.front());
            st->queue.pop_front();
            ++st->running;
            l.unlock();
            try {
                work();
            } catch (...) {
                // Work is wrapped by its submitter; nothing may end this thread.
            }
            work = nullptr;  // its captures go before the pool counts it done
            l.lock();
            --st->running;
            if (st->running == 0 && st->queue.empty()) st->idle_cv.notify_all();
            continue;
        }
        ++st->waiting;
        const bool woke = st->work_cv.wait_for(l, st->options.idle, [&] { return !st->queue.empty(); });
        --st->waiting;
        if (!woke && st->threads > st->options.min_threads) break;
    }
    --st->threads;
}

bool submit_to(const std::shared_ptr<ThreadPool::State>& st, std::function<void()> work, std::string* why) {
    std::unique_lock<std::mutex> l(st->mutex);
    st->queue.push_back(std::move(work));
    // Waiting threads take queued work in turn; start one more only when the
    // queue holds more than they can take.
    if (st->queue.size() > st->waiting && st->threads < st->options.max_threads) {
        try {
            std::thread([st] { worker_loop(st); }).detach();
            ++st->threads;
        } catch (const std::system_error& e) {
            if (st->threads == 0) {
                st->queue.pop_back();
                if (why) *why = std::string("cannot start a thread: ") + e.what();
                return false;
            }
            // A running thread takes it when its current work ends.
        }
    }
    l.unlock();
    st->work_cv.notify_one();
    return true;
}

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

}  // namespace detail

Runtime::Runtime() : Runtime(Options{}) {}

Runtime::Runtime(Options o)
    : tasks_(ThreadPool::Options{"qv-task", o.task_threads_min, o.task_threads_max, o.idle}),
      blocking_(ThreadPool::Options{"qv-blocking", 0, o.blocking_threads_max, o.idle}) {}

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
