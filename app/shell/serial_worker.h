// One thread of its own that runs jobs one after the other, in the order they
// were handed in. The thread starts with the first job.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace app::shell {

class SerialWorker {
public:
    SerialWorker() = default;
    // Drops the jobs that have not started and waits for the running one.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // False once the worker is stopping; the job is then dropped.
    bool submit(std::function<void()> job);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace app::shell
