// The dispatcher: names, argument failures, the state-only commands, and
// commands running side by side.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/backend/backend.h"
#include "support/backend_client.h"

namespace {

using namespace std::chrono_literals;

using testsupport::Answer;

// Through app::Backend, or a dispatcher, without taking every name for a
// command: an unknown one is an answer whose `taken` is false.
template <class Target>
Answer call(Target& target, const std::string& name, const std::string& args) {
    // Every call in this file waits at most 5 seconds for its answer.
    return testsupport::call(target, name, args, 5s);
}

// The names the back end must take. Their count is compared with the table of application
// commands, so a name added there but missing here fails the test.
const char* const kCommands[] = {
    "discover", "connect", "disconnect", "browse_objects", "read_object_properties", "inspect_device_cmd",
    "read_tags", "write_tag", "read_trend_log_count", "read_trend_log", "read_schedule", "get_alarm_summary",
    "get_event_information", "acknowledge_alarm_cmd", "register_bbmd", "subscribe_cov_cmd",
    "unsubscribe_cov_cmd", "get_cov_subscriptions", "start_cov_listener", "stop_cov_listener", "sim_start",
    "sim_stop", "sim_status", "sim_set_value", "sim_set_bool", "open_device_panel",
};

TEST(Dispatcher, TakesExactlyTheTwentySixNames) {
    app::Backend backend(nullptr);
    // A name is taken even when "{}" then fails its argument check. This loop checks names only,
    // not answers.
    for (const char* name : kCommands) {
        EXPECT_TRUE(call(backend, name, "{}").taken) << name;
    }
    // Equal sizes together with the loop above mean the table holds these names and no others.
    EXPECT_EQ(app::application_commands().all().size(), std::size(kCommands));
    // Matching is exact: a different case, spaces before or after, a trailing newline, a suffix,
    // or the empty name all give an answer that is not taken.
    for (const char* name : {"Discover", "discover ", " discover", "DISCOVER", "", "sim_status\n", "connect_cmd"}) {
        EXPECT_FALSE(call(backend, name, "{}").taken) << '"' << name << '"';
    }
}

// Each text has the form "invalid args `key` for command `cmd`: reason". The reason is either a
// missing required key or a type or range failure of that key's value.
TEST(Dispatcher, ArgumentFailureTexts) {
    struct Case {
        const char* command;
        const char* args;
        const char* text;
    };
    // Keys are checked in order and the first failure is reported. In {"objectInstance":"x"}, the
    // missing objectType is named, not the bad instance. A snake_case key such as object_instance
    // does not count as objectInstance. 2147483648 is one past the largest i32 and 65536 one past
    // the largest u16. The float forms 60.0 and 47808.0 are refused for integer kinds. Even the
    // largest u64 gets the "at most 3600" text.
    const Case cases[] = {
        {"read_trend_log_count", "{}",
         "invalid args `objectInstance` for command `read_trend_log_count`: "
         "command read_trend_log_count missing required key objectInstance"},
        {"read_trend_log_count", R"({"object_instance":1})",
         "invalid args `objectInstance` for command `read_trend_log_count`: "
         "command read_trend_log_count missing required key objectInstance"},
        {"read_trend_log", R"({"objectInstance":1})",
         "invalid args `startIndex` for command `read_trend_log`: "
         "command read_trend_log missing required key startIndex"},
        {"read_trend_log", R"({"objectInstance":1,"startIndex":0,"count":2147483648})",
         "invalid args `count` for command `read_trend_log`: invalid value: integer `2147483648`, expected i32"},
        {"read_object_properties", R"({"objectInstance":"x"})",
         "invalid args `objectType` for command `read_object_properties`: "
         "command read_object_properties missing required key objectType"},
        {"read_object_properties", R"({"objectType":5,"objectInstance":1})",
         "invalid args `objectType` for command `read_object_properties`: "
         "invalid type: integer `5`, expected a string"},
        {"read_object_properties", R"({"objectType":"analogInput","objectInstance":"abc"})",
         "invalid args `objectInstance` for command `read_object_properties`: "
         "invalid type: string \"abc\", expected u32"},
        {"register_bbmd", R"({"bbmdIp":"192.168.1.1","bbmdPort":65536,"ttl":60})",
         "invalid args `bbmdPort` for command `register_bbmd`: invalid value: integer `65536`, expected u16"},
        {"register_bbmd", R"({"bbmdIp":"192.168.1.1","bbmdPort":47808,"ttl":60.0})",
         "invalid args `ttl` for command `register_bbmd`: invalid type: floating point `60.0`, expected u16"},
        {"discover", R"({"timeoutSecs":-1})",
         "invalid args `timeoutSecs` for command `discover`: invalid value: integer `-1`, expected u64"},
        // Longer than an hour is no discovery anyone wants.
        {"discover", R"({"timeoutSecs":3601})",
         "invalid args `timeoutSecs` for command `discover`: invalid value: integer `3601`, expected u64 of at most 3600"},
        {"discover", R"({"timeoutSecs":18446744073709551615})",
         "invalid args `timeoutSecs` for command `discover`: "
         "invalid value: integer `18446744073709551615`, expected u64 of at most 3600"},
        {"sim_set_value", R"({"key":"sp","value":"21"})",
         "invalid args `value` for command `sim_set_value`: invalid type: string \"21\", expected f64"},
        {"sim_set_bool", R"({"key":"fan","active":null})",
         "invalid args `active` for command `sim_set_bool`: invalid type: null, expected a boolean"},
        {"connect", R"({"config":{"ip":"192.168.1.10"}})",
         "invalid args `config` for command `connect`: missing field `id`"},
        {"connect", R"({"config":{"id":"a","ip":"192.168.1.10","port":47808.0}})",
         "invalid args `config` for command `connect`: invalid type: floating point `47808.0`, expected u16"},
        {"write_tag", R"({"tag":["t","analogValue",1],"value":"Real"})",
         "invalid args `value` for command `write_tag`: invalid type: unit variant, expected newtype variant"},
        {"write_tag", R"({"value":{"Real":1}})",
         "invalid args `tag` for command `write_tag`: command write_tag missing required key tag"},
        {"read_tags", R"({"tags":{}})",
         "invalid args `tags` for command `read_tags`: invalid type: map, expected a sequence"},
        {"sim_start", R"({"points":[{"key":"k"}],"deviceId":1,"port":47808})",
         "invalid args `points` for command `sim_start`: missing field `label`"},
        {"sim_start", R"({"points":[],"deviceId":1})",
         "invalid args `port` for command `sim_start`: command sim_start missing required key port"},
        {"subscribe_cov_cmd", R"({"objectType":"ai","objectInstance":1,"lifetime":0,"confirmed":1})",
         "invalid args `confirmed` for command `subscribe_cov_cmd`: invalid type: integer `1`, expected a boolean"},
        // An argument text that is not an object has no keys.
        {"read_schedule", "[1]",
         "invalid args `objectInstance` for command `read_schedule`: "
         "command read_schedule missing required key objectInstance"},
    };
    app::Backend backend(nullptr);
    for (const auto& c : cases) {
        Answer a = call(backend, c.command, c.args);
        EXPECT_TRUE(a.taken);
        EXPECT_FALSE(a.ok) << c.command << " " << c.args;
        // The text must match word for word; the arguments are printed with any mismatch.
        EXPECT_EQ(a.text, c.text) << c.args;
    }
}

TEST(Dispatcher, EmptyArgumentsNameTheFirstKeyOfEachCommand) {
    // For each command, the key that an empty argument object reports missing, that is, its first
    // declared key.
    const std::pair<const char*, const char*> cases[] = {
        {"discover", "timeoutSecs"},        {"connect", "config"},
        {"read_object_properties", "objectType"}, {"read_tags", "tags"},
        {"write_tag", "tag"},               {"read_trend_log_count", "objectInstance"},
        {"read_trend_log", "objectInstance"}, {"read_schedule", "objectInstance"},
        {"acknowledge_alarm_cmd", "objectType"}, {"register_bbmd", "bbmdIp"},
        {"subscribe_cov_cmd", "objectType"}, {"unsubscribe_cov_cmd", "objectType"},
        {"sim_start", "points"},            {"sim_set_value", "key"},
        {"sim_set_bool", "key"},
    };
    app::Backend backend(nullptr);
    for (const auto& [command, key] : cases) {
        const std::string c = command, k = key;
        // With {"timeoutSecs"} and "discover", the expected text reads: invalid args `timeoutSecs`
        // for command `discover`: command discover missing required key timeoutSecs.
        EXPECT_EQ(call(backend, command, "{}").text,
                  "invalid args `" + k + "` for command `" + c + "`: command " + c + " missing required key " + k);
    }
    // Later keys in table order, each missing after the earlier ones are given.
    const std::pair<const char*, const char*> later[] = {
        {R"({"objectType":"analogInput","objectInstance":1,"eventState":0})", "ackText"},
        {R"({"objectType":"analogInput","objectInstance":1})", "eventState"},
    };
    // For acknowledge_alarm_cmd the keys run objectType, objectInstance, eventState, ackText.
    // Giving the first three leaves ackText, and giving the first two leaves eventState.
    for (const auto& [args, key] : later) {
        EXPECT_EQ(call(backend, "acknowledge_alarm_cmd", args).text,
                  "invalid args `" + std::string(key) + "` for command `acknowledge_alarm_cmd`: "
                  "command acknowledge_alarm_cmd missing required key " + key);
    }
    // A present confirmed key does not hide a missing lifetime.
    EXPECT_EQ(call(backend, "subscribe_cov_cmd", R"({"objectType":"ai","objectInstance":1,"confirmed":true})").text,
              "invalid args `lifetime` for command `subscribe_cov_cmd`: "
              "command subscribe_cov_cmd missing required key lifetime");
    // Both keys are present, so the type failure of tag is what gets reported: a string where a
    // struct is expected.
    EXPECT_EQ(call(backend, "write_tag", R"({"tag":"x","value":"Null"})").text,
              "invalid args `tag` for command `write_tag`: invalid type: string \"x\", expected struct BacnetObject");
    // A tag given as a struct with snake_case fields passes its check, so the missing value is
    // reported next.
    EXPECT_EQ(call(backend, "write_tag", R"({"tag":{"name":"t","object_type":"ai","object_instance":1}})").text,
              "invalid args `value` for command `write_tag`: command write_tag missing required key value");
}

TEST(Dispatcher, UnparseableArgumentsAreAnErrorAnswer) {
    app::Backend backend(nullptr);
    // Text that does not parse as JSON has no key to name, so its failure text carries no key
    // between "args" and "for".
    Answer a = call(backend, "sim_status", "{\"x\":");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text.rfind("invalid args for command `sim_status`: ", 0), 0u) << a.text;
    // No argument text at all is an empty argument object.
    EXPECT_EQ(call(backend, "sim_status", "").text, "false");
}

TEST(Dispatcher, StateOnlyCommandsAtStart) {
    app::Backend backend(nullptr);
    // On a fresh back end there are no subscriptions, no simulation is running, and stopping a
    // listener that never started still succeeds, answering null.
    Answer subs = call(backend, "get_cov_subscriptions", "{}");
    EXPECT_TRUE(subs.ok);
    EXPECT_EQ(subs.text, "[]");
    Answer sim = call(backend, "sim_status", "{}");
    EXPECT_TRUE(sim.ok);
    EXPECT_EQ(sim.text, "false");
    Answer stop = call(backend, "stop_cov_listener", "{}");
    EXPECT_TRUE(stop.ok);
    EXPECT_EQ(stop.text, "null");
}

TEST(Dispatcher, KeysNotReadAreIgnored) {
    app::Backend backend(nullptr);
    // Keys a command does not declare are not checked at all, whatever their values.
    EXPECT_EQ(call(backend, "get_cov_subscriptions", R"({"objectType":"analogInput","objectInstance":1})").text,
              "[]");
    EXPECT_EQ(call(backend, "sim_status", R"({"x":[{}],"y":null})").text, "false");
}

TEST(Dispatcher, WantedCovSubscriptions) {
    app::Backend backend(nullptr);
    auto sub = [&](const char* args) { return call(backend, "subscribe_cov_cmd", args); };
    auto list = [&] { return call(backend, "get_cov_subscriptions", "{}").text; };

    ASSERT_TRUE(sub(R"({"objectType":"analogInput","objectInstance":1,"lifetime":300,"confirmed":false})").ok);
    const std::string first = list();
    // The offset 24 is the length of the text "subscriber_process_id": (21 octets for the name,
    // two quotes and a colon). std::stoul then stops at the following comma.
    const auto id_pos = first.find("\"subscriber_process_id\":") + 24;
    const uint32_t id1 = static_cast<uint32_t>(std::stoul(first.substr(id_pos)));

    // "ai" is another key than "analogInput"; the same key again replaces it
    // with the later call's identifier and parameters.
    ASSERT_TRUE(sub(R"({"objectType":"ai","objectInstance":1,"lifetime":0,"confirmed":true})").ok);
    ASSERT_TRUE(sub(R"({"objectType":"analogInput","objectInstance":1,"lifetime":60,"confirmed":true})").ok);
    // If id1 is 1, the "ai" entry gets 2 and the replaced analogInput entry gets 3. The replaced
    // entry is listed after "ai", carrying its new lifetime and flag.
    const std::string want =
        "[{\"subscriber_process_id\":" + std::to_string(id1 + 1) +
        ",\"object_type\":\"ai\",\"object_instance\":1,\"lifetime\":0,\"confirmed_notifications\":true,"
        "\"active\":true},{\"subscriber_process_id\":" +
        std::to_string(id1 + 2) +
        ",\"object_type\":\"analogInput\",\"object_instance\":1,\"lifetime\":60,"
        "\"confirmed_notifications\":true,\"active\":true}]";
    EXPECT_EQ(list(), want);

    // A failed argument changes nothing; unsubscribing an unknown key neither.
    EXPECT_FALSE(sub(R"({"objectType":"av","objectInstance":1,"lifetime":-1,"confirmed":true})").ok);
    // Object type keys are case-sensitive: "AI" matches nothing, and unsubscribing it still
    // answers null and leaves the list as it was.
    EXPECT_EQ(call(backend, "unsubscribe_cov_cmd", R"({"objectType":"AI","objectInstance":1})").text, "null");
    EXPECT_EQ(list(), want);

    EXPECT_EQ(call(backend, "unsubscribe_cov_cmd", R"({"objectType":"ai","objectInstance":1})").text, "null");
    EXPECT_EQ(call(backend, "unsubscribe_cov_cmd", R"({"objectType":"analogInput","objectInstance":1})").text,
              "null");
    // Removing both keys by their exact object types empties the list.
    EXPECT_EQ(list(), "[]");
}

// A dispatcher over test-only commands, to watch tasks side by side.
class TestCommands : public ::testing::Test {
protected:
    // Builds a dispatcher over five test-only commands. The client's 5-second answer limit bounds
    // every call a test makes.
    void SetUp() override {
        app::CommandTable table;
        // Declares one text argument, tag. The command blocks until the gate opens or 5 seconds
        // pass, then answers the tag as a JSON string.
        table.add({"wait_for_gate", {{"tag", app::ArgKind::Text}}, [this](const app::Args& a, app::CommandContext&) {
                       // Waiting on one shared_future object from several threads is a data race.
                       // Separate copies that share one state are not.
                       auto gate = gate_;  // one copy per thread
                       // The result of wait_for is ignored, so a gate that never opens still ends
                       // the command after 5 seconds.
                       gate.wait_for(5s);
                       return app::answer_json("\"" + a.text("tag") + "\"");
                   }});
        // Answers the id of the thread the command runs on, as a JSON string.
        table.add({"thread_id", {}, [](const app::Args&, app::CommandContext&) {
                       std::ostringstream s;
                       s << std::this_thread::get_id();
                       return app::answer_json("\"" + s.str() + "\"");
                   }});
        table.add({"throws", {}, [](const app::Args&, app::CommandContext&) -> app::CommandOutcome {
                       throw std::runtime_error("boom");
                   }});
        // A job run through ctx.runtime that throws must come back through wait() as an error,
        // whose text becomes the command's failure text.
        table.add({"blocking_job_throws", {}, [](const app::Args&, app::CommandContext& ctx) {
                       auto job = ctx.runtime.run_blocking([]() -> int { throw std::runtime_error("lost"); });
                       auto r = job.wait();
                       return r ? app::answer_json(std::to_string(r.value())) : app::answer_error(r.error().text());
                   }});
        // Reads a key that the command never declared. The test below expects this call to end
        // abnormally.
        table.add({"undeclared_arg", {}, [](const app::Args& a, app::CommandContext&) {
                       return app::answer_json(a.text("nope"));
                   }});
        client_ = std::make_unique<testsupport::BackendClient>(std::move(table),
                                                               testsupport::ClientOptions{.answer_limit = 5s});
        // gate_ is read only when a wait_for_gate call runs, and no call runs before SetUp has
        // returned.
        gate_ = gate_promise_.get_future().share();
    }
    void TearDown() override {
        // The gate opens before shutdown, so waiting commands finish well inside the 2-second
        // shutdown limit.
        open_gate();
        client_->shutdown(2s);
    }
    void open_gate() {
        // set_value may run only once on a promise. call_once lets a test open the gate itself and
        // TearDown open it again without a second set_value.
        std::call_once(opened_, [&] { gate_promise_.set_value(); });
    }

    // Opened once through open_gate; every wait_for_gate call waits on its shared state.
    std::promise<void> gate_promise_;
    std::shared_future<void> gate_;
    std::once_flag opened_;
    std::unique_ptr<testsupport::BackendClient> client_;
};

TEST_F(TestCommands, AnswersComeBackInTheOrderTheyFinish) {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> order;
    // Called from worker threads. It appends the answer under the mutex and wakes the test thread
    // waiting on cv.
    auto record = [&](bool, std::string text) {
        std::lock_guard<std::mutex> l(m);
        order.push_back(text);
        cv.notify_all();
    };
    ASSERT_TRUE(client_->dispatcher().invoke("wait_for_gate", R"({"tag":"first"})", record));
    // This answer is recorded as "second" whatever its text, so the order shows which command
    // finished first.
    ASSERT_TRUE(client_->dispatcher().invoke("thread_id", "{}", [&](bool ok, std::string) { record(ok, "second"); }));
    {
        std::unique_lock<std::mutex> l(m);
        ASSERT_TRUE(cv.wait_for(l, 5s, [&] { return order.size() == 1; }));
        // The second command is answered while the first still waits, so commands do not run one
        // after another.
        EXPECT_EQ(order[0], "second");  // answered while the first still waits
    }
    open_gate();
    std::unique_lock<std::mutex> l(m);
    ASSERT_TRUE(cv.wait_for(l, 5s, [&] { return order.size() == 2; }));
    // After the gate opens, the first command answers its tag quoted as a JSON string.
    EXPECT_EQ(order[1], "\"first\"");
}

TEST_F(TestCommands, ManyWaitingCommandsRunSideBySide) {
    constexpr int kCalls = 12;  // more than the worker pool starts with
    std::atomic<int> answered{0};
    for (int i = 0; i < kCalls; ++i) {
        ASSERT_TRUE(
            client_->dispatcher().invoke("wait_for_gate", R"({"tag":"x"})", [&](bool, std::string) { ++answered; }));
    }
    // No answer may arrive during this pause: all twelve commands must still be blocked on the
    // closed gate.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(answered.load(), 0);
    open_gate();
    // Polls every 5 ms until all twelve answers arrive or 5 seconds pass. Commands run in turn
    // would need far longer, up to 5 seconds each, waiting out the gate in sequence.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (answered.load() < kCalls && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(answered.load(), kCalls);
}

TEST_F(TestCommands, NoCommandRunsOnTheCallersThread) {
    std::ostringstream here;
    here << std::this_thread::get_id();
    Answer a = client_->call("thread_id", "{}");
    ASSERT_TRUE(a.ok);
    // Thread ids are compared in their printed form, the same form thread_id answers.
    EXPECT_NE(a.text, "\"" + here.str() + "\"");
}

TEST_F(TestCommands, AbnormalEndsBecomeTaskJoinTexts) {
    // Failure texts begin with "Task join: ", then "job" or "command" depending on what ended
    // abnormally, then the exception's message.
    EXPECT_EQ(client_->call("blocking_job_throws", "{}").text, "Task join: job ended abnormally: lost");
    Answer thrown = client_->call("throws", "{}");
    EXPECT_FALSE(thrown.ok);
    EXPECT_EQ(thrown.text, "Task join: command ended abnormally: boom");
    Answer undeclared = client_->call("undeclared_arg", "{}");
    EXPECT_FALSE(undeclared.ok);
    // Only the prefix is checked for a read of an undeclared key.
    EXPECT_EQ(undeclared.text.rfind("Task join: ", 0), 0u);
}

TEST(Dispatcher, ShutdownClearsTheListenerAndRefusesNewCalls) {
    testsupport::BackendClient client({.answer_limit = 5s, .shutdown_limit = 1s});
    // Marks a listener as running so the test can see shutdown clear the flag.
    client.state().cov_listener_running.store(true);
    client.shutdown(1s);
    EXPECT_FALSE(client.state().cov_listener_running.load());
    // After shutdown a known name is still taken, but it is answered with a failure instead of
    // being run.
    Answer late = client.call("sim_status", "{}");
    EXPECT_TRUE(late.taken);
    EXPECT_FALSE(late.ok);
    // An unknown name stays not taken after shutdown.
    EXPECT_FALSE(call(client.dispatcher(), "Discover", "{}").taken);
}

}  // namespace
