// The runtime's pools, the AppState locks and the shared client socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/backend/state/app_state.h"
#include "app/backend/events.h"
#include "app/backend/runtime/runtime.h"

namespace {

using namespace std::chrono_literals;

TEST(Runtime, BlockingPoolGrowsForJobsThatWaitOnEachOther) {
    // Each job waits until all have started: only a pool that gives every job
    // its own thread lets them all see the others.
    constexpr int kJobs = 24;
    app::Runtime rt;
    std::mutex m;
    std::condition_variable cv;
    int started = 0;
    std::vector<app::BlockingJob<bool>> jobs;
    for (int i = 0; i < kJobs; ++i) {
        jobs.push_back(rt.run_blocking([&]() -> bool {
            std::unique_lock<std::mutex> l(m);
            ++started;
            cv.notify_all();
            return cv.wait_for(l, 5s, [&] { return started == kJobs; });
        }));
    }
    for (auto& j : jobs) {
        auto r = j.wait();
        ASSERT_TRUE(r);
        EXPECT_TRUE(r.value());
    }
    EXPECT_TRUE(rt.wait_idle(2s));
}

TEST(Runtime, JobOutcomes) {
    app::Runtime rt;
    auto value = rt.run_blocking([] { return 42; }).wait();
    ASSERT_TRUE(value);
    EXPECT_EQ(value.value(), 42);

    auto nothing = rt.run_blocking([] {}).wait();
    EXPECT_TRUE(nothing.ok());

    auto thrown = rt.run_blocking([]() -> int { throw std::runtime_error("socket gone"); }).wait();
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error().text(), "Task join: job ended abnormally: socket gone");

    auto odd = rt.run_blocking([]() -> int { throw 7; }).wait();
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().text(), "Task join: job ended abnormally");
}

TEST(Runtime, IdleThreadsEnd) {
    app::ThreadPool pool({"qv-test", 0, 8, 50ms});
    std::atomic<int> ran{0};
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool.submit([&] { ++ran; }));
    ASSERT_TRUE(pool.wait_idle(2s));
    EXPECT_EQ(ran.load(), 4);
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (pool.thread_count() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(pool.thread_count(), 0u);
}

// A task that waits, for a lock or for its blocking job, gives its worker
// back: with two workers, dozens of waiting tasks leave room for the rest.
app::Task<void> add_under_lock(app::Runtime& rt, app::Guarded<std::vector<int>>& part, int n,
                               std::atomic<int>& done) {
    auto list = co_await part.acquire(rt.resumer());
    list->push_back(n);
    ++done;
}

app::Task<void> await_gate(app::Runtime& rt, std::shared_future<void> gate, std::atomic<int>& done) {
    auto job = rt.run_blocking([gate] { return gate.wait_for(10s) == std::future_status::ready; });
    auto opened = co_await job;
    if (opened.ok() && opened.value()) ++done;
}

TEST(Runtime, WaitingTasksHoldNoWorker) {
    app::Runtime rt(app::Runtime::Options{1, 2, 512, std::chrono::milliseconds(10000)});
    constexpr int kTasks = 40;
    app::Guarded<std::vector<int>> part;
    std::promise<void> gate_promise;
    std::shared_future<void> gate = gate_promise.get_future().share();
    std::atomic<int> locked_done{0}, gated_done{0};
    {
        auto held = part.lock();
        for (int i = 0; i < kTasks; ++i) ASSERT_TRUE(rt.spawn(add_under_lock(rt, part, i, locked_done)));
        for (int i = 0; i < kTasks; ++i) ASSERT_TRUE(rt.spawn(await_gate(rt, gate, gated_done)));
        // A task that waits for nothing runs at once beside them.
        std::promise<void> ran;
        ASSERT_TRUE(rt.spawn([&ran] { ran.set_value(); }));
        EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
        EXPECT_EQ(locked_done.load(), 0);
        EXPECT_EQ(gated_done.load(), 0);
    }
    gate_promise.set_value();
    EXPECT_TRUE(rt.wait_idle(10s));
    EXPECT_EQ(locked_done.load(), kTasks);
    EXPECT_EQ(gated_done.load(), kTasks);
    // Each waiter had the lock once.
    std::vector<int> got = *part.lock();
    std::sort(got.begin(), got.end());
    std::vector<int> each(kTasks);
    for (int i = 0; i < kTasks; ++i) each[i] = i;
    EXPECT_EQ(got, each);
}

// A gate the jobs of a test wait at until the test opens it.
struct Gate {
    std::promise<void> promise;
    std::shared_future<void> opened = promise.get_future().share();
    void open() { promise.set_value(); }
};

// A job that a task hands out and awaits at once runs on the task's own
// thread, which leaves the worker pool meanwhile: with one worker, another
// task still runs while the job waits, and the task goes on where the job
// ended.
TEST(Runtime, AwaitedJobRunsOnTheTasksThreadOutsideThePool) {
    app::Runtime rt(app::Runtime::Options{1, 1, 512, std::chrono::milliseconds(10000)});
    Gate gate;
    std::promise<void> job_started;
    struct Seen {
        std::thread::id before, job, after;
    } seen;
    std::promise<void> done;
    auto task = [](app::Runtime& r, std::shared_future<void> g, std::promise<void>& started, Seen& s,
                   std::promise<void>& finished) -> app::Task<void> {
        s.before = std::this_thread::get_id();
        auto job = r.run_blocking([g, &started, &s] {
            s.job = std::this_thread::get_id();
            started.set_value();
            return g.wait_for(10s) == std::future_status::ready;
        });
        auto opened = co_await job;
        s.after = std::this_thread::get_id();
        if (opened.ok() && opened.value()) finished.set_value();
    };
    ASSERT_TRUE(rt.spawn(task(rt, gate.opened, job_started, seen, done)));
    ASSERT_EQ(job_started.get_future().wait_for(10s), std::future_status::ready);
    std::promise<void> other_ran;
    ASSERT_TRUE(rt.spawn([&other_ran] { other_ran.set_value(); }));
    EXPECT_EQ(other_ran.get_future().wait_for(10s), std::future_status::ready);
    gate.open();
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(seen.job, seen.before);
    EXPECT_EQ(seen.after, seen.job);
    EXPECT_TRUE(rt.wait_idle(5s));
}

// A task that holds a lock across its job, resumed where the job ended,
// hands the lock on to every waiting task in turn when it lets go.
app::Task<void> hold_across_job(app::Runtime& rt, app::Guarded<std::vector<int>>& part,
                                std::shared_future<void> gate, std::promise<void>& holding, std::atomic<int>& done) {
    auto list = co_await part.acquire(rt.resumer());
    holding.set_value();
    auto job = rt.run_blocking([gate] { return gate.wait_for(10s) == std::future_status::ready; });
    auto opened = co_await job;
    if (opened.ok() && opened.value()) list->push_back(-1);
    ++done;
}

TEST(Runtime, TaskResumedByItsJobReleasesLockWaiters) {
    app::Runtime rt(app::Runtime::Options{1, 2, 512, std::chrono::milliseconds(10000)});
    constexpr int kWaiters = 30;
    app::Guarded<std::vector<int>> part;
    Gate gate;
    std::promise<void> holding;
    std::atomic<int> holder_done{0}, waiters_done{0};
    ASSERT_TRUE(rt.spawn(hold_across_job(rt, part, gate.opened, holding, holder_done)));
    ASSERT_EQ(holding.get_future().wait_for(10s), std::future_status::ready);
    for (int i = 0; i < kWaiters; ++i) ASSERT_TRUE(rt.spawn(add_under_lock(rt, part, i, waiters_done)));
    std::promise<void> ran;
    ASSERT_TRUE(rt.spawn([&ran] { ran.set_value(); }));
    EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiters_done.load(), 0);
    gate.open();
    EXPECT_TRUE(rt.wait_idle(10s));
    EXPECT_EQ(holder_done.load(), 1);
    EXPECT_EQ(waiters_done.load(), kWaiters);
    std::vector<int> got = *part.lock();
    ASSERT_EQ(got.size(), size_t{kWaiters + 1});
    EXPECT_EQ(got.front(), -1);  // the holder first, then each waiter once
    std::sort(got.begin(), got.end());
    for (int i = 0; i < kWaiters; ++i) EXPECT_EQ(got[i + 1], i);
}

// Jobs that their task does not await at once still run: one whose handle
// is dropped, one awaited after another job, one awaited after a wait for a
// lock, and a job that waits for a job of its own.
app::Task<void> hand_out_jobs(app::Runtime& rt, app::Guarded<int>& part, std::promise<void>& dropped_ran,
                              std::promise<void>& before_lock_ran, std::atomic<int>& sum) {
    (void)rt.run_blocking([&dropped_ran] { dropped_ran.set_value(); });
    auto first = rt.run_blocking([] { return 1; });
    auto second = rt.run_blocking([] { return 10; });
    auto b = co_await second;
    auto a = co_await first;
    if (a.ok() && b.ok()) sum += a.value() + b.value();
    auto nested = rt.run_blocking([&rt] { return rt.run_blocking([] { return 100; }).wait(); });
    auto c = co_await nested;
    if (c.ok() && c.value().ok()) sum += c.value().value();
    auto early = rt.run_blocking([&before_lock_ran] {
        before_lock_ran.set_value();
        return 1000;
    });
    auto g = co_await part.acquire(rt.resumer());
    auto d = co_await early;
    if (d.ok()) sum += d.value() + *g;
}

TEST(Runtime, JobsNotAwaitedAtOnceStillRun) {
    app::Runtime rt(app::Runtime::Options{1, 2, 512, std::chrono::milliseconds(10000)});
    app::Guarded<int> part;
    std::promise<void> dropped_ran, before_lock_ran;
    std::atomic<int> sum{0};
    {
        auto held = part.lock();
        *held = 10000;
        ASSERT_TRUE(rt.spawn(hand_out_jobs(rt, part, dropped_ran, before_lock_ran, sum)));
        // The job the task handed out before it waited for the lock runs
        // while the lock is still held here.
        EXPECT_EQ(before_lock_ran.get_future().wait_for(10s), std::future_status::ready);
    }
    EXPECT_EQ(dropped_ran.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(rt.wait_idle(10s));
    EXPECT_EQ(sum.load(), 11111);
}

// A job run on its task's thread counts against the blocking pool's limit:
// with room for one job, the task's job waits for the running one.
TEST(Runtime, JobsOnTheTasksThreadKeepTheBlockingLimit) {
    app::Runtime rt(app::Runtime::Options{1, 4, 1, std::chrono::milliseconds(10000)});
    std::atomic<int> running{0}, most{0};
    auto count_in = [&] {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
    };
    Gate gate;
    std::promise<void> first_started;
    auto first = rt.run_blocking([&, opened_at = gate.opened] {
        count_in();
        first_started.set_value();
        const bool opened = opened_at.wait_for(10s) == std::future_status::ready;
        --running;
        return opened;
    });
    ASSERT_EQ(first_started.get_future().wait_for(10s), std::future_status::ready);
    std::atomic<bool> second_ran{false};
    std::promise<void> task_done;
    auto task = [](app::Runtime& r, std::function<void()> count, std::atomic<int>& run,
                   std::atomic<bool>& ran, std::promise<void>& finished) -> app::Task<void> {
        auto job = r.run_blocking([count, &run, &ran] {
            count();
            ran = true;
            --run;
        });
        (void)co_await job;
        finished.set_value();
    };
    ASSERT_TRUE(rt.spawn(task(rt, count_in, running, second_ran, task_done)));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(second_ran.load());
    gate.open();
    EXPECT_EQ(task_done.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(second_ran.load());
    EXPECT_EQ(most.load(), 1);
    auto r = first.wait();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r.value());
    EXPECT_TRUE(rt.wait_idle(5s));
}

// A lock taken by a task can be released on any thread, and a thread's timed
// wait and a task's wait share it.
TEST(AppStateLocks, TasksAndThreadsShareALock) {
    app::Runtime rt;
    app::Guarded<int> part;
    std::atomic<int> done{0};
    std::optional<app::Guarded<int>::Guard> held(part.lock());
    std::promise<void> task_ran;
    auto task = [](app::Runtime& r, app::Guarded<int>& p, std::promise<void>& ran) -> app::Task<void> {
        auto g = co_await p.acquire(r.resumer());
        *g += 1;
        ran.set_value();
    };
    ASSERT_TRUE(rt.spawn(task(rt, part, task_ran)));
    std::thread waiter([&] {
        if (auto g = part.try_lock_for(10000ms)) {
            **g += 10;
            ++done;
        }
    });
    // Released from another thread than the one that took it.
    std::thread([&] { held.reset(); }).join();
    EXPECT_EQ(task_ran.get_future().wait_for(10s), std::future_status::ready);
    waiter.join();
    EXPECT_EQ(done.load(), 1);
    EXPECT_EQ(*part.lock(), 11);
    EXPECT_TRUE(rt.wait_idle(5s));
}

TEST(AppStateLocks, TimedWaitGivesUp) {
    app::AppState state;
    std::promise<void> held, release;
    std::thread holder([&] {
        auto g = state.client_link.lock();
        held.set_value();
        release.get_future().wait_for(5s);
    });
    held.get_future().wait();
    EXPECT_FALSE(state.client_link.try_lock().has_value());
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(state.client_link.try_lock_for(100ms).has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 100ms);
    // The other parts have locks of their own.
    EXPECT_TRUE(state.connection.try_lock().has_value());
    release.set_value();
    holder.join();
    EXPECT_TRUE(state.client_link.try_lock_for(100ms).has_value());
}

TEST(AppStateLocks, ClientSocketPoisonedByAnAbnormalEnd) {
    auto bound = bacnet::net::UdpSocket::bind(bacnet::net::SocketAddress::ipv4(0x7F000001, 0));
    ASSERT_TRUE(bound);
    auto socket = std::make_shared<app::ClientSocket>(std::move(bound).value());
    app::Runtime rt;

    auto fine = rt.run_blocking([socket] {
        auto g = socket->lock();
        return g.ok();
    }).wait();
    ASSERT_TRUE(fine);
    EXPECT_TRUE(fine.value());

    auto broken = rt.run_blocking([socket] {
        auto g = socket->lock();
        if (g) throw std::runtime_error("mid-request");
    }).wait();
    EXPECT_FALSE(broken.ok());

    auto after = socket->lock();
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), "poisoned lock: another task failed inside");
}

TEST(CovSubscriptionList, RemoveMatchesTypeTextAndInstanceExactly) {
    std::vector<app::CovSubscriptionInfo> list = {
        {1, "analogInput", 1, 0, false, true}, {2, "ai", 1, 0, false, true},
        {3, "analogInput", 2, 0, false, true}, {4, "analogInput", 1, 0, false, true},
    };
    app::remove_cov_subscription(list, "analogInput", 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].subscriber_process_id, 2u);
    EXPECT_EQ(list[1].subscriber_process_id, 3u);
    const uint32_t a = app::next_cov_process_id();
    EXPECT_EQ(app::next_cov_process_id(), a + 1);
}

class RecordingShell : public app::Shell {
public:
    void emit(const std::string& e, const std::string& p) override { seen.push_back(e + " " + p); }
    bool window_exists(const std::string&) override { return false; }
    std::string create_window(const app::WindowSpec&) override { return "no display"; }
    void focus_window(const std::string&) override {}
    void close_window(const std::string&) override {}
    std::vector<std::string> seen;
};

TEST(Events, GoToShellAndObserversUntilClosed) {
    RecordingShell shell;
    app::EventEmitter events(&shell);
    std::vector<std::string> observed;
    const int id = events.add_observer([&](const std::string& e, const std::string& p) { observed.push_back(e + p); });
    events.emit("sim-written", R"({"key":"sp","value":1.0})");
    events.remove_observer(id);
    events.emit("sim-tick", "{}");
    events.close();
    events.emit("sim-tick", "{}");
    EXPECT_EQ(shell.seen, (std::vector<std::string>{R"(sim-written {"key":"sp","value":1.0})", "sim-tick {}"}));
    EXPECT_EQ(observed, (std::vector<std::string>{R"(sim-written{"key":"sp","value":1.0})"}));

    app::EventEmitter headless(nullptr);
    headless.emit("cov-notification", "{}");  // no shell: nothing to do, nothing fails
}

}  // namespace
