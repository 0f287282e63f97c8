// A command's work as a coroutine. A task that waits for an AppState lock
// suspends and gives its worker thread back to the pool; the lock's releaser
// hands the task to a worker again through its TaskResumer. A blocking job
// that the task awaits right after handing it out runs on the task's own
// thread, which leaves the worker pool while the job runs, and the task goes
// on there when the job ends; any other job's end hands the task to a worker
// through the TaskResumer (runtime.h says which job runs where). So a stalled
// device holds only threads outside the worker pool, and every other command
// still finds a worker at once.
//
// Task<T> starts when it is awaited, runs on the awaiting task's thread until
// it first waits, and hands the awaiting task its value (or rethrows what it
// threw) when it ends.
//
// Mind the compiler (GCC 12): a lambda written inside a co_await expression
// has its captures destroyed twice. Make the lambda, or the job or task that
// takes it, in a statement of its own and co_await the named result.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace app {

// Hands a suspended task to a worker thread, which resumes it.
using TaskResumer = std::function<void(std::coroutine_handle<>)>;

namespace task_detail {

struct PromiseBase {
    std::coroutine_handle<> continuation = std::noop_coroutine();
    std::exception_ptr failure;

    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> done) noexcept {
            return done.promise().continuation;
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { failure = std::current_exception(); }
};

template <class T>
struct Promise;

}  // namespace task_detail

template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = task_detail::Promise<T>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        handle_.promise().continuation = awaiting;
        return handle_;
    }
    T await_resume() {
        auto& promise = handle_.promise();
        if (promise.failure) std::rethrow_exception(promise.failure);
        if constexpr (!std::is_void_v<T>) return std::move(*promise.value);
    }

private:
    friend promise_type;
    explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    std::coroutine_handle<promise_type> handle_;
};

namespace task_detail {

template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() { return Task<T>(std::coroutine_handle<Promise>::from_promise(*this)); }
    template <class U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() { return Task<void>(std::coroutine_handle<Promise>::from_promise(*this)); }
    void return_void() {}
};

}  // namespace task_detail

}  // namespace app
