// A lock that a task can wait for without holding a thread. A task's wait
// (co_await acquire) suspends the task; the holder's release hands the lock to
// the first waiter and the task goes on on a worker. Threads can wait for the
// same lock too (lock, try_lock_for), for the blocking jobs and the tests.
// Waiters get the lock in the order they came.
//
// The lock belongs to no thread: a task that took it may resume on another
// worker and release it there.
#pragma once

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <mutex>
#include <optional>

#include "app/backend/runtime/task.h"

namespace app {

class TaskLock {
public:
    // One waiter, kept by the waiting task's awaiter or the waiting thread.
    struct Waiter {
        std::coroutine_handle<> task;     // a task's wait: resumed through `resume`
        TaskResumer resume;
        std::condition_variable* thread = nullptr;  // a thread's wait
        bool granted = false;
    };

    bool try_lock() {
        std::lock_guard<std::mutex> l(mutex_);
        if (held_) return false;
        held_ = true;
        return true;
    }

    // Blocks the calling thread until the lock is its own.
    void lock() { (void)wait_on_thread(std::nullopt); }

    // Blocks the calling thread at most `wait`; true when the lock is its own.
    bool try_lock_for(std::chrono::milliseconds wait) { return wait_on_thread(wait); }

    // For a task's awaiter: false when the lock was free and is now the
    // task's (it goes on at once); else the task waits as `waiter`.
    bool enqueue(Waiter& waiter, std::coroutine_handle<> task) {
        std::lock_guard<std::mutex> l(mutex_);
        if (!held_) {
            held_ = true;
            return false;
        }
        waiter.task = task;
        waiters_.push_back(&waiter);
        return true;
    }

    void unlock() {
        std::unique_lock<std::mutex> l(mutex_);
        if (waiters_.empty()) {
            held_ = false;
            return;
        }
        // The lock passes straight to the first waiter: it stays held.
        Waiter* next = waiters_.front();
        waiters_.pop_front();
        next->granted = true;
        if (next->thread != nullptr) {
            // Notified under the mutex: once it runs, the waiter may be gone.
            next->thread->notify_one();
            return;
        }
        std::coroutine_handle<> task = next->task;
        TaskResumer resume = next->resume;
        l.unlock();
        resume(task);
    }

private:
    bool wait_on_thread(std::optional<std::chrono::milliseconds> wait) {
        std::unique_lock<std::mutex> l(mutex_);
        if (!held_) {
            held_ = true;
            return true;
        }
        std::condition_variable cv;
        Waiter me;
        me.thread = &cv;
        waiters_.push_back(&me);
        auto granted = [&] { return me.granted; };
        if (!wait) {
            cv.wait(l, granted);
            return true;
        }
        if (cv.wait_for(l, *wait, granted)) return true;
        for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
            if (*it == &me) {
                waiters_.erase(it);
                break;
            }
        }
        return false;
    }

    std::mutex mutex_;
    bool held_ = false;
    std::deque<Waiter*> waiters_;
};

}  // namespace app
