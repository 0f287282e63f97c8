/*
 * Runs queued jobs in submit order on one thread that starts with the first submit. submit appends
 * under the mutex and wakes the thread; work pops one job under the lock and runs it outside the
 * lock, so a job may submit further jobs. The destructor sets stopping_, empties the queue and
 * joins.
 */
#include "app/shell/serial_worker.h"

namespace app::shell {

SerialWorker::~SerialWorker() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lk(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    // `dropped` goes last, outside the lock: what the jobs hold may answer as
    // it is released.
}

bool SerialWorker::submit(std::function<void()> job) {
    std::lock_guard lk(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
    if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
    wake_.notify_one();
    return true;
}

void SerialWorker::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lk(mutex_);
            wake_.wait(lk, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping wins over queued work: once the flag is set, the thread returns without
            // running any job still in the queue.
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace app::shell
