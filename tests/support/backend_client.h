// The back end in-process, called as the front end calls it: a command name
// and its JSON argument text in, one answer out. BackendClient owns a back-end
// core (state, runtime, events) and a dispatcher over the application's
// commands or a table of the test's own; start/finish/call/outcome reach
// anything with the dispatcher's `invoke` (app::Backend among them).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <ostream>
#include <string>

#include "app/backend/commands/commands.h"
#include "app/backend/dispatcher.h"

namespace testsupport {

// One answer: the resolver's flag and text, and how long it took from the
// call. `taken` is false when the name is no command (and nothing answered).
struct Answer {
    bool ok = false;
    std::string text;
    std::chrono::milliseconds took{0};
    bool taken = true;

    // The time an answer took is never part of what it says.
    bool operator==(const Answer& o) const { return ok == o.ok && text == o.text && taken == o.taken; }
};

inline std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << (a.taken ? "" : "not taken ") << (a.ok ? "ok " : "err ") << a.text;
}

namespace detail {

struct Started {
    bool taken = false;
    std::future<Answer> answer;
};

template <class Target>
Started begin(Target& target, const std::string& name, const std::string& args) {
    using Clock = std::chrono::steady_clock;
    auto p = std::make_shared<std::promise<Answer>>();
    Started s{false, p->get_future()};
    const auto begun = Clock::now();
    s.taken = target.invoke(name, args, [p, begun](bool ok, std::string text) {
        p->set_value(Answer{ok, std::move(text),
                            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begun)});
    });
    if (s.taken) return s;
    // A name that is no command is answered by nobody, not even later.
    EXPECT_NE(s.answer.wait_for(std::chrono::milliseconds(50)), std::future_status::ready)
        << "an unknown name was answered: " << name;
    std::promise<Answer> none;
    none.set_value(Answer{false, "<not taken>", {}, false});
    s.answer = none.get_future();
    return s;
}

}  // namespace detail

// Starts one call; the future holds its answer, or at once a `taken` false
// one when the name is no command.
template <class Target>
std::future<Answer> start(Target& target, const std::string& name, const std::string& args) {
    return detail::begin(target, name, args).answer;
}

// The answer, or "<no answer>" when none came within `limit`.
inline Answer finish(std::future<Answer>& f, std::chrono::milliseconds limit) {
    if (f.wait_for(limit) != std::future_status::ready) return Answer{false, "<no answer>", limit};
    return f.get();
}

template <class Target>
Answer call(Target& target, const std::string& name, const std::string& args = "{}",
            std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto f = start(target, name, args);
    return finish(f, limit);
}

struct ClientOptions {
    app::Shell* shell = nullptr;  // null: no display
    // How long `call` and `outcome` wait for an answer.
    std::chrono::milliseconds answer_limit = std::chrono::seconds(20);
    // How long the end of the client waits for running tasks.
    std::chrono::milliseconds shutdown_limit = std::chrono::seconds(8);
};

// The command table behind its dispatcher, with the state in reach. Every
// name it is given must be a command.
class BackendClient {
public:
    explicit BackendClient(ClientOptions options = {}) : BackendClient(app::application_commands(), options) {}
    BackendClient(app::CommandTable table, ClientOptions options)
        : options_(options),
          core_(std::make_shared<app::BackendCore>(options.shell)),
          dispatcher_(std::move(table), core_) {}
    ~BackendClient() { shutdown(options_.shutdown_limit); }
    BackendClient(const BackendClient&) = delete;
    BackendClient& operator=(const BackendClient&) = delete;

    std::future<Answer> start(const std::string& name, const std::string& args) {
        auto s = detail::begin(dispatcher_, name, args);
        EXPECT_TRUE(s.taken) << name;
        return std::move(s.answer);
    }

    static Answer finish(std::future<Answer>& f, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return testsupport::finish(f, limit);
    }

    Answer call(const std::string& name, const std::string& args = "{}") {
        return call(name, args, options_.answer_limit);
    }
    Answer call(const std::string& name, const std::string& args, std::chrono::milliseconds limit) {
        auto f = start(name, args);
        return finish(f, limit);
    }

    // The outcome as one text: the JSON result, or "error: " and the text.
    std::string outcome(const std::string& name, const std::string& args = "{}") {
        Answer a = call(name, args);
        return a.ok ? a.text : "error: " + a.text;
    }

    // The connection as a successful connect leaves it, without any traffic.
    void set_connection(const std::string& ip, uint16_t port, uint32_t device_id = 100) {
        *core_->state.connection.lock() = app::ConnectionInfo{ip, port, device_id};
    }

    // Ends the back end as the application does; later calls are refused.
    void shutdown(std::chrono::milliseconds limit) { dispatcher_.shutdown(limit); }

    app::AppState& state() { return core_->state; }
    app::BackendCore& core() { return *core_; }
    app::Dispatcher& dispatcher() { return dispatcher_; }

private:
    ClientOptions options_;
    std::shared_ptr<app::BackendCore> core_;
    app::Dispatcher dispatcher_;
};

}  // namespace testsupport
