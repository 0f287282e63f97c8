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
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/backend/backend.h"
#include "app/backend/json/json_dump.h"
#include "app/backend/json/json_reader.h"
#include "app/backend/json/json_writer.h"
#include "bacnet/util/text_prefix.h"

namespace {

using nlohmann::json;

// The longest any single wait of the driver lasts, whatever a line asks.
constexpr std::chrono::milliseconds kLongestWait{600000};
// A command that has not answered by then is reported instead of awaited.
constexpr std::chrono::seconds kCommandAnswerLimit{120};

// Every line goes out through one writer thread, fed by a queue, so that a
// thread that emits (the simulated device's, the COV listener's) never waits
// for the client to read: a client that stops reading holds up only the
// writer, and the device goes on answering the network meanwhile. Lines keep
// the order in which they were queued. What is queued is written before the
// driver exits.
class Output {
public:
    Output() : writer_([this] { write_all(); }) {}
    ~Output() {
        {
            std::lock_guard<std::mutex> l(mutex_);
            closing_ = true;
        }
        ready_.notify_one();
        writer_.join();
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void line(std::string_view text) { line(text, {}, {}); }
    // One line of three pieces (a head, an answer or a payload as it came,
    // and a tail).
    void line(std::string_view head, std::string_view body, std::string_view tail) {
        std::string text;
        text.reserve(head.size() + body.size() + tail.size() + 1);
        text.append(head).append(body).append(tail).push_back('\n');
        {
            std::lock_guard<std::mutex> l(mutex_);
            queue_.push_back(std::move(text));
        }
        ready_.notify_one();
    }

private:
    void write_all() {
        std::deque<std::string> batch;
        for (;;) {
            {
                std::unique_lock<std::mutex> l(mutex_);
                ready_.wait(l, [&] { return closing_ || !queue_.empty(); });
                if (queue_.empty()) return;  // closing, and all written
                batch.swap(queue_);
            }
            for (const std::string& text : batch) std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
            batch.clear();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> queue_;
    bool closing_ = false;
    std::thread writer_;  // last: it starts once the rest is in place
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
        w.begin_object().key("event").string(event).key("payload");
        out_.line(w.text(), payload_json, "}");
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
            w.key("ok");
            out.line(w.text(), a.text, "}");
            return;
        }
        w.key("err").string(a.text);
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
            args = app::json::dump_compact(*a);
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

// The input's lines, read in blocks of whatever has arrived (a client's line
// is taken as soon as it is there) and cut at each line feed.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd), buffer_(64 * 1024) {}

    // One line of at most `limit` octets; the rest of a longer one is skipped.
    LineRead next(std::string& line, std::size_t limit) {
        line.clear();
        bool too_long = false;
        bool any = false;
        for (;;) {
            if (begin_ == end_ && !fill()) {
                if (!any) return LineRead::End;
                break;
            }
            any = true;
            const char* start = buffer_.data() + begin_;
            const std::size_t available = end_ - begin_;
            const auto* feed = static_cast<const char*>(std::memchr(start, '\n', available));
            const std::size_t length = feed ? static_cast<std::size_t>(feed - start) : available;
            const std::size_t room = limit - std::min(limit, line.size());
            if (length > room) too_long = true;
            line.append(start, std::min(length, room));
            begin_ += length + (feed ? 1 : 0);
            if (feed) break;
        }
        return too_long ? LineRead::TooLong : LineRead::Line;
    }

private:
    // False at the end of input (or when it cannot be read).
    bool fill() {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            begin_ = 0;
            end_ = static_cast<std::size_t>(got);
            return true;
        }
    }

    int fd_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace

int main() {
    Output out;  // outlives the back end: what it emits while it shuts down is written too
    EventLog log;
    HeadlessShell shell(out, log);
    {
        app::Backend backend(&shell);
        LineReader input(STDIN_FILENO);
        std::string line;
        for (;;) {
            const LineRead got = input.next(line, app::json::kMaxMessageBytes);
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
