// backend-driver: the real back end without a display, for tests.
//
// Reads JSON lines on stdin:
//   {"cmd": NAME, "args": {...}}          runs one command and waits for its answer
//   {"sleep_ms": N}                       waits N ms
//   {"wait_event": NAME, "timeout_ms": N} waits for the next event of that name
// Writes JSON lines on stdout, one whole line at a time:
//   {"cmd":NAME,"ok":RESULT} or {"cmd":NAME,"err":TEXT}
//   {"event":NAME,"payload":PAYLOAD}      as each event is emitted
//   {"wait_event":NAME,"timeout":false}   the awaited event came
//   {"wait_event":NAME,"timeout":true}    the wait ran out
//   {"error":TEXT}                        a line that is not one of the above (the
//                                         text quotes only the line's first 64 octets)
// A line longer than 16 MiB, or nested deeper than 512 levels, is answered
// {"error":"Invalid IPC message: ..."} and otherwise ignored.
// Events of one name are taken one per wait, in the order they were emitted,
// so an event that came before its wait began still ends that wait.
// At the end of input the back end shuts down and the driver exits 0.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/backend/backend.h"
#include "app/backend/json/json_reader.h"
#include "app/backend/json/json_writer.h"
#include "bacnet/util/text_prefix.h"

namespace {

using nlohmann::json;

// The longest any single wait of the driver lasts, whatever a line asks.
constexpr std::chrono::milliseconds kLongestWait{600000};
// A command that has not answered by then is reported instead of awaited.
constexpr std::chrono::seconds kCommandAnswerLimit{120};

class Output {
public:
    void line(const std::string& text) {
        std::lock_guard<std::mutex> l(mutex_);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

private:
    std::mutex mutex_;
};

class EventLog {
public:
    void record(const std::string& name) {
        {
            std::lock_guard<std::mutex> l(mutex_);
            ++emitted_[name];
        }
        cv_.notify_all();
    }

    // True when an event of `name` not yet taken by an earlier wait came in time.
    bool wait(const std::string& name, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> l(mutex_);
        const bool came = cv_.wait_for(l, timeout, [&] { return emitted_[name] > taken_[name]; });
        if (came) ++taken_[name];
        return came;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::string, uint64_t> emitted_;
    std::map<std::string, uint64_t> taken_;
};

class HeadlessShell : public app::Shell {
public:
    HeadlessShell(Output& out, EventLog& log) : out_(out), log_(log) {}

    void emit(const std::string& event, const std::string& payload_json) override {
        app::json::Writer w;
        w.begin_object().key("event").string(event).key("payload").raw(payload_json).end_object();
        out_.line(w.text());
        log_.record(event);
    }
    bool window_exists(const std::string&) override { return false; }
    std::string create_window(const app::WindowSpec&) override { return "no display"; }
    void focus_window(const std::string&) override {}
    void close_window(const std::string&) override {}

private:
    Output& out_;
    EventLog& log_;
};

std::string error_line(const std::string& text) {
    app::json::Writer w;
    w.begin_object().key("error").string(text).end_object();
    return w.take();
}

std::chrono::milliseconds read_ms(const json& v, std::chrono::milliseconds fallback) {
    if (!v.is_number_unsigned()) return fallback;
    const uint64_t n = v.get<uint64_t>();
    return n > static_cast<uint64_t>(kLongestWait.count()) ? kLongestWait : std::chrono::milliseconds(n);
}

void run_command(app::Backend& backend, Output& out, const std::string& name, const std::string& args) {
    struct Answer {
        bool ok;
        std::string text;
    };
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answer = promise->get_future();
    const bool taken = backend.invoke(name, args, [promise](bool ok, std::string text) {
        promise->set_value(Answer{ok, std::move(text)});
    });
    app::json::Writer w;
    w.begin_object().key("cmd").string(name);
    if (!taken) {
        w.key("err").string("Command " + bacnet::text_prefix(name) + " not found");
    } else if (answer.wait_for(kCommandAnswerLimit) != std::future_status::ready) {
        w.key("err").string("no answer within " + std::to_string(kCommandAnswerLimit.count()) + " s");
    } else {
        Answer a = answer.get();
        if (a.ok) {
            w.key("ok").raw(a.text);
        } else {
            w.key("err").string(a.text);
        }
    }
    w.end_object();
    out.line(w.text());
}

void run_line(app::Backend& backend, Output& out, EventLog& log, const std::string& line) {
    auto parsed = app::json::parse_message(line);
    if (!parsed && parsed.error().out_of_bounds) {
        out.line(error_line("Invalid IPC message: " + parsed.error().text));
        return;
    }
    if (!parsed || !parsed->is_object()) {
        out.line(error_line("not a JSON object: " + bacnet::text_prefix(line)));
        return;
    }
    json& j = *parsed;
    if (auto it = j.find("cmd"); it != j.end()) {
        if (!it->is_string()) {
            out.line(error_line("`cmd` is not a string"));
            return;
        }
        std::string args = "{}";
        if (auto a = j.find("args"); a != j.end()) {
            args = a->dump(-1, ' ', false, json::error_handler_t::replace);
        }
        run_command(backend, out, it->get<std::string>(), args);
        return;
    }
    if (auto it = j.find("sleep_ms"); it != j.end()) {
        std::this_thread::sleep_for(read_ms(*it, std::chrono::milliseconds(0)));
        return;
    }
    if (auto it = j.find("wait_event"); it != j.end()) {
        if (!it->is_string()) {
            out.line(error_line("`wait_event` is not a string"));
            return;
        }
        const std::string name = it->get<std::string>();
        auto timeout = std::chrono::milliseconds(5000);
        if (auto t = j.find("timeout_ms"); t != j.end()) timeout = read_ms(*t, timeout);
        const bool came = log.wait(name, timeout);
        app::json::Writer w;
        w.begin_object().key("wait_event").string(name).key("timeout").boolean(!came).end_object();
        out.line(w.text());
        return;
    }
    out.line(error_line("no `cmd`, `sleep_ms` or `wait_event` in: " + bacnet::text_prefix(line)));
}

enum class LineRead { Line, TooLong, End };

// One line of at most `limit` octets; the rest of a longer one is skipped.
LineRead read_line(std::istream& in, std::string& line, std::size_t limit) {
    line.clear();
    std::streambuf* buf = in.rdbuf();
    bool too_long = false;
    for (;;) {
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            if (line.empty() && !too_long) return LineRead::End;
            break;
        }
        if (c == '\n') break;
        if (line.size() < limit) {
            line.push_back(static_cast<char>(c));
        } else {
            too_long = true;
        }
    }
    return too_long ? LineRead::TooLong : LineRead::Line;
}

}  // namespace

int main() {
    Output out;
    EventLog log;
    HeadlessShell shell(out, log);
    {
        app::Backend backend(&shell);
        std::string line;
        for (;;) {
            const LineRead got = read_line(std::cin, line, app::json::kMaxMessageBytes);
            if (got == LineRead::End) break;
            if (got == LineRead::TooLong) {
                out.line(error_line("Invalid IPC message: longer than " +
                                    std::to_string(app::json::kMaxMessageBytes) + " octets"));
                continue;
            }
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            run_line(backend, out, log, line);
        }
        backend.shutdown();
    }
    return 0;
}
