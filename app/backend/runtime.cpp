#include "app/backend/runtime.h"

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

}  // namespace

ThreadPool::ThreadPool(Options options) : state_(std::make_shared<State>()) {
    state_->options = std::move(options);
    if (state_->options.max_threads == 0) state_->options.max_threads = 1;
}

ThreadPool::~ThreadPool() = default;

bool ThreadPool::submit(std::function<void()> work, std::string* why) {
    std::unique_lock<std::mutex> l(state_->mutex);
    state_->queue.push_back(std::move(work));
    // Waiting threads take queued work in turn; start one more only when the
    // queue holds more than they can take.
    if (state_->queue.size() > state_->waiting && state_->threads < state_->options.max_threads) {
        try {
            std::thread([st = state_] { worker_loop(st); }).detach();
            ++state_->threads;
        } catch (const std::system_error& e) {
            if (state_->threads == 0) {
                state_->queue.pop_back();
                if (why) *why = std::string("cannot start a thread: ") + e.what();
                return false;
            }
            // A running thread takes it when its current work ends.
        }
    }
    l.unlock();
    state_->work_cv.notify_one();
    return true;
}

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

bool Runtime::wait_idle(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto left = [&] {
        auto d = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return d.count() > 0 ? d : std::chrono::milliseconds(0);
    };
    // Tasks first (they may still hand out blocking jobs), then jobs, then
    // tasks again for any that a job's end let go on.
    bool idle = tasks_.wait_idle(left());
    idle = blocking_.wait_idle(left()) && idle;
    idle = tasks_.wait_idle(left()) && idle;
    return idle;
}

}  // namespace app
