// Hands work from any thread to the GTK main thread. GTK and WebKit objects
// are only ever touched there.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace app::shell {

class MainThread {
public:
    // Records the calling thread as the main thread.
    void bind_to_current_thread();
    bool is_current() const;

    // Runs `job` on the main thread and waits for it; on the main thread
    // itself it runs at once. False when the loop has ended and the job did
    // not run, so no caller waits for a loop that will never turn again.
    bool run_and_wait(std::function<void()> job);

    // Queues `job` for the main thread without waiting; dropped once closed.
    void post(std::function<void()> job);

    // Called on the main thread when the loop has ended: releases every
    // waiter and drops every later job.
    void close();

private:
    struct Task {
        std::function<void()> job;
        std::mutex mutex;
        std::condition_variable done_cv;
        bool done = false;
        bool cancelled = false;
        std::shared_ptr<const bool> loop_closed;
    };
    std::shared_ptr<Task> make_task(std::function<void()> job);
    static int run_task(void* data);

    std::thread::id main_id_{};
    mutable std::mutex mutex_;
    bool closed_ = false;
    // Read and written on the main thread only: the loop has ended.
    std::shared_ptr<bool> loop_closed_ = std::make_shared<bool>(false);
    std::set<std::shared_ptr<Task>> waiting_;
};

}  // namespace app::shell
