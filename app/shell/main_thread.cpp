/*
 * Runs jobs from any thread on the GLib default main context through idle sources, each job
 * wrapped in a shared Task that the idle callback and, for run_and_wait, the waiting thread both
 * hold. run_and_wait registers its task in waiting_ so that close() can wake it with cancelled
 * set, and run_task skips any job once the shared loop-closed flag is up. bind_to_current_thread
 * must run on the main thread first, or is_current never matches.
 */
#include "app/shell/main_thread.h"

#include <glib.h>

namespace app::shell {

void MainThread::bind_to_current_thread() { main_id_ = std::this_thread::get_id(); }

bool MainThread::is_current() const { return std::this_thread::get_id() == main_id_; }

int MainThread::run_task(void* data) {
    // data is the heap shared_ptr handed to g_idle_add_full, deleted by its destroy notify, so the
    // task outlives the source while a waiter still holds it.
    auto& task = **static_cast<std::shared_ptr<Task>*>(data);
    bool run;
    {
        std::lock_guard lk(task.mutex);
        // A job queued before close() but dispatched after it is skipped here.
        run = !task.cancelled && !*task.loop_closed;
    }
    if (run && task.job) task.job();
    {
        std::lock_guard lk(task.mutex);
        // done is true only when the job ran; a skipped waiter is released by the cancelled flag
        // that close() set.
        task.done = run;
    }
    task.done_cv.notify_all();
    return G_SOURCE_REMOVE;
}

bool MainThread::run_and_wait(std::function<void()> job) {
    if (is_current()) {
        job();
        return true;
    }
    auto task = make_task(std::move(job));
    {
        std::lock_guard lk(mutex_);
        // Checked under mutex_ together with the insert, so close() either cancels this task or
        // this call returns false.
        if (closed_) return false;
        waiting_.insert(task);
    }
    // An idle source always runs on the thread that turns the default main
    // context, which is the main thread; g_main_context_invoke could run the
    // job right here on a thread that happens to acquire the context.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::shared_ptr<Task>(task),
                    [](void* d) { delete static_cast<std::shared_ptr<Task>*>(d); });
    bool done;
    {
        std::unique_lock lk(task->mutex);
        task->done_cv.wait(lk, [&] { return task->done || task->cancelled; });
        done = task->done;
    }
    std::lock_guard lk(mutex_);
    waiting_.erase(task);
    return done;
}

void MainThread::post(std::function<void()> job) {
    {
        std::lock_guard lk(mutex_);
        // The job is queued after the lock is dropped; one that slips past a concurrent close() is
        // caught by loop_closed in run_task.
        if (closed_) return;
    }
    auto task = make_task(std::move(job));
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::shared_ptr<Task>(task),
                    [](void* d) { delete static_cast<std::shared_ptr<Task>*>(d); });
}

std::shared_ptr<MainThread::Task> MainThread::make_task(std::function<void()> job) {
    auto task = std::make_shared<Task>();
    task->job = std::move(job);
    // Each task shares the one flag, so it sees a close() that happens after it was queued.
    task->loop_closed = loop_closed_;
    return task;
}

void MainThread::close() {
    std::lock_guard lk(mutex_);
    closed_ = true;
    *loop_closed_ = true;
    for (const auto& task : waiting_) {
        std::lock_guard tk(task->mutex);
        if (!task->done) task->cancelled = true;
        task->done_cv.notify_all();
    }
}

}  // namespace app::shell
