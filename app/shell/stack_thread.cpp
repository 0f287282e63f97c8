/*
 * Runs a job synchronously on a new pthread whose stack size the caller chooses. The thread is
 * named first, and the caller blocks until the job ends.
 */
#include "app/shell/stack_thread.h"

#include <pthread.h>

#include <cstring>
#include <system_error>

namespace app::shell {

namespace {

struct Job {
    const std::function<void()>* fn;
    const char* name;
};

void* run_job(void* arg) {
    auto* job = static_cast<Job*>(arg);
    // Linux allows 15 characters; a failed rename is no reason to stop.
    char name[16] = {};
    // strncpy copies at most 15 characters and the zeroed array keeps the terminator; a
    // 20-character name is cut to its first 15.
    std::strncpy(name, job->name, sizeof(name) - 1);
    pthread_setname_np(pthread_self(), name);
    (*job->fn)();
    return nullptr;
}

}  // namespace

std::string run_on_thread_with_stack(std::size_t stack_size, const char* name, const std::function<void()>& job) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return std::system_category().message(rc);
    int rc = pthread_attr_setstacksize(&attr, stack_size);
    pthread_t thread{};
    // The job and the name live in this stack frame; the thread can use them because pthread_join
    // below waits for it.
    Job data{&job, name};
    // When setting the stack size fails, no thread is created and that error is returned.
    if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &data);
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::system_category().message(rc);
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace app::shell
