// The set-up hook and the two plugins it registers.
#include <gtest/gtest.h>

#include "app/shell/setup.h"
#include "app/shell/stack_thread.h"

#include <pthread.h>

#include <chrono>
#include <future>
#include <memory>

namespace {

using app::shell::CommandOutcome;
using app::shell::PluginRegistry;
using app::shell::ShellCall;

// Each request is stored as text, such as "exit 7" or "restart", so a test can compare both the
// order and the argument of what the plugins asked the application.
struct RecordingControl : app::shell::AppControl {
    std::vector<std::string> calls;
    void request_exit(int code) override { calls.push_back("exit " + std::to_string(code)); }
    void request_restart() override { calls.push_back("restart"); }
};

// The endpoints are derived from the host, so an empty host leaves the updater without an
// endpoint.
app::config::AppContext context_with_host(const std::string& host) {
    app::config::AppContext ctx;
    ctx.updater.host = host;
    ctx.updater.endpoints = app::config::update_endpoints(host);
    return ctx;
}

// Synchronous commands are looked up first, then asynchronous ones; a name in neither table
// answers "missing". The promise sits in a shared_ptr that the callback copies, so an answer that
// arrives after the wait has given up still writes to a live promise.
CommandOutcome call(const PluginRegistry& r, const char* plugin, const char* cmd, const char* args = "{}") {
    if (const auto* c = r.find(plugin, cmd)) return (*c)(ShellCall{cmd, args, "main"});
    // The updater's commands answer asynchronously.
    if (const auto* c = r.find_async(plugin, cmd)) {
        auto done = std::make_shared<std::promise<CommandOutcome>>();
        auto answer = done->get_future();
        (*c)(ShellCall{cmd, args, "main"}, [done](CommandOutcome out) { done->set_value(std::move(out)); });
        // A command that never answers fails the test with "no answer" after ten seconds instead
        // of hanging it.
        if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            return CommandOutcome::error("no answer");
        }
        return answer.get();
    }
    return CommandOutcome::error("missing");
}

// With no host, all four updater commands register but each fails with the endpoint message; the
// process plugin offers no "kill".
TEST(SetupHook, RegistersTheUpdaterThenTheProcessPlugin) {
    PluginRegistry registry;
    RecordingControl control;
    EXPECT_EQ(app::shell::setup_app(registry, control, context_with_host("")), "");
    EXPECT_TRUE(registry.has("updater"));
    EXPECT_TRUE(registry.has("process"));
    for (const char* cmd : {"check", "download", "install", "download_and_install"}) {
        const auto out = call(registry, "updater", cmd);
        EXPECT_FALSE(out.ok) << cmd;
        EXPECT_EQ(out.text, "Updater: no update endpoint is configured") << cmd;
    }
    EXPECT_EQ(registry.find("process", "kill"), nullptr);
}

// A plugin already registered as "updater" makes setup_app return the registry's error, and since
// the process plugin is still absent afterwards, the hook registers the updater first and stops at
// its failure.
TEST(SetupHook, AFailedUpdaterRegistrationIsTheErrorAndStopsTheHook) {
    PluginRegistry registry;
    RecordingControl control;
    ASSERT_EQ(registry.add(app::shell::Plugin{"updater", {}}), "");
    EXPECT_EQ(app::shell::setup_app(registry, control, context_with_host("")),
              "plugin `updater` is already registered");
    EXPECT_FALSE(registry.has("process"));
}

// A host gives endpoints, so the next missing piece, the public key, is what "check" reports.
TEST(SetupHook, WithAnUpdateHostButNoKeyTheUpdaterFailsQuietly) {
    PluginRegistry registry;
    RecordingControl control;
    ASSERT_EQ(app::shell::setup_app(registry, control, context_with_host("updates.example.test")), "");
    const auto out = call(registry, "updater", "check");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.text, "Updater: no public key is configured");
}

// The code must fit a signed 32-bit integer: 2147483647 passes, 2147483648 (2^31) is refused, and
// a missing or null code means 0. A fraction or a string is refused with the same text, and a
// refusal reaches the application not at all.
TEST(ProcessPlugin, ExitCodeArgumentTable) {
    struct Case {
        const char* args;
        const char* call;  // what the application was asked, or "" when refused
    };
    const Case cases[] = {
        {"{}", "exit 0"},
        {R"({"code":7})", "exit 7"},
        {R"({"code":-1})", "exit -1"},
        {R"({"code":null})", "exit 0"},
        {R"({"code":2147483647})", "exit 2147483647"},
        {R"({"code":2147483648})", ""},
        {R"({"code":18446744073709551615})", ""},
        {R"({"code":1.5})", ""},
        {R"({"code":"7"})", ""},
    };
    for (const auto& c : cases) {
        // A fresh registry and control for each case keep the recorded calls to that case's single
        // request.
        PluginRegistry registry;
        RecordingControl control;
        ASSERT_EQ(app::shell::setup_app(registry, control, context_with_host("")), "");
        const auto out = call(registry, "process", "exit", c.args);
        if (*c.call) {
            EXPECT_TRUE(out.ok) << c.args;
            EXPECT_EQ(out.text, "null") << c.args;
            EXPECT_EQ(control.calls, std::vector<std::string>{c.call}) << c.args;
        } else {
            EXPECT_FALSE(out.ok) << c.args;
            EXPECT_EQ(out.text, "invalid args `code` for command `exit`: expected a 32-bit integer") << c.args;
            EXPECT_TRUE(control.calls.empty()) << c.args;
        }
    }
    // Restart takes no arguments, so it is checked once, outside the table.
    PluginRegistry registry;
    RecordingControl control;
    ASSERT_EQ(app::shell::setup_app(registry, control, context_with_host("")), "");
    EXPECT_TRUE(call(registry, "process", "restart").ok);
    EXPECT_EQ(control.calls, std::vector<std::string>{"restart"});
}

// 8u << 20 is 8 MiB. The job reads its own thread's attributes, and the check is "at least" rather
// than equal, so a size the system rounds up still passes.
TEST(ContextThread, RunsTheJobOnAThreadWithTheRequestedStack) {
    std::size_t stack = 0;
    bool other_thread = false;
    const pthread_t caller = pthread_self();
    const auto err = app::shell::run_on_thread_with_stack(8u << 20, "quarvel-config-thread-name", [&] {
        other_thread = !pthread_equal(pthread_self(), caller);
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
    });
    EXPECT_EQ(err, "");
    EXPECT_TRUE(other_thread);
    EXPECT_GE(stack, 8u << 20);
}

// A stack of 2^62 bytes cannot be created; the error text is non-empty and the job never runs.
TEST(ContextThread, AThreadThatCannotBeMadeIsTheSystemsReasonAndNothingRuns) {
    bool ran = false;
    // More address space than the machine has: creating the thread fails.
    const auto err = app::shell::run_on_thread_with_stack(std::size_t{1} << 62, "huge", [&] { ran = true; });
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(ran);
}

}  // namespace
