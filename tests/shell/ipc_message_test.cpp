// The message a page posts to the shell.
#include <gtest/gtest.h>

#include <string>

#include "app/backend/json/json_reader.h"
#include "app/shell/ipc_message.h"

namespace {

// {"cmd":"x","args":{"a":[[...]]}} nested `depth` levels in all, the message
// object itself being the first.
std::string nested_message(std::size_t depth) {
    const std::size_t arrays = depth - 2;
    return R"({"cmd":"x","args":{"a":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}}";
}

// {"cmd":"x","args":{"s":"aaa..."}} of exactly `size` octets.
std::string message_of_size(std::size_t size) {
    const std::string head = R"({"cmd":"x","args":{"s":")", tail = R"("}})";
    return head + std::string(size - head.size() - tail.size(), 'a') + tail;
}

TEST(IpcMessage, ParseTable) {
    struct Case {
        const char* text;
        const char* cmd;   // null: refused
        const char* args;  // or the error text
    };
    const Case cases[] = {
        {R"({"cmd":"sim_status","args":{}})", "sim_status", "{}"},
        {R"({"cmd":"sim_status"})", "sim_status", "{}"},
        {R"({"cmd":"sim_status","args":null})", "sim_status", "{}"},
        {R"({"args":{"timeoutSecs":3},"cmd":"discover"})", "discover", R"({"timeoutSecs":3})"},
        // Numbers keep their form: the back end's argument texts tell an
        // integer from a float.
        {R"({"cmd":"sim_set_value","args":{"key":"sat","value":21.0}})", "sim_set_value",
         R"({"key":"sat","value":21.0})"},
        {R"({"cmd":"x","args":{"n":18446744073709551615,"m":-1,"f":1.5e-7}})", "x",
         R"({"f":1.5e-07,"m":-1,"n":18446744073709551615})"},
        {R"({"cmd":"x","args":{"s":"Ä\u00e9\ud83d\ude00"}})", "x", "{\"s\":\"Ä\xc3\xa9\xf0\x9f\x98\x80\"}"},
        {R"({"cmd":"Discover "})", "Discover ", "{}"},
        {R"({"cmd":"plugin:window|close"})", "plugin:window|close", "{}"},
        {"", nullptr, "Invalid IPC message: not a JSON text"},
        {"{\"cmd\":", nullptr, "Invalid IPC message: not a JSON text"},
        {R"("sim_status")", nullptr, "Invalid IPC message: not a JSON object"},
        {R"([{"cmd":"x"}])", nullptr, "Invalid IPC message: not a JSON object"},
        {R"({"args":{}})", nullptr, "Invalid IPC message: no command name"},
        {R"({"cmd":7})", nullptr, "Invalid IPC message: no command name"},
        {R"({"cmd":"x","args":[1]})", nullptr, "Invalid IPC message: the arguments of x are not a JSON object"},
        {R"({"cmd":"x","args":"{}"})", nullptr, "Invalid IPC message: the arguments of x are not a JSON object"},
        {R"({"cmd":"x","args":{"s":"\ud800"}})", nullptr, "Invalid IPC message: not a JSON text"},
    };
    for (const auto& c : cases) {
        const auto r = app::shell::parse_ipc_message(c.text);
        if (c.cmd) {
            ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
            EXPECT_EQ(r->cmd, c.cmd) << c.text;
            EXPECT_EQ(r->args_json, c.args) << c.text;
        } else {
            ASSERT_FALSE(r.ok()) << c.text;
            EXPECT_EQ(r.error(), c.args) << c.text;
        }
    }
}

// Too deep or too long is refused while reading, with no tree built past the
// bound; what passes is written back unchanged.
TEST(IpcMessage, BoundsTable) {
    constexpr std::size_t kCap = app::json::kMaxMessageBytes;
    struct Case {
        const char* name;
        std::string text;
        const char* error;  // null: accepted
    };
    const Case cases[] = {
        {"depth 511", nested_message(511), nullptr},
        {"depth 512", nested_message(512), nullptr},
        {"depth 513", nested_message(513), "Invalid IPC message: nested deeper than 512 levels"},
        {"100 000 levels", nested_message(100000), "Invalid IPC message: nested deeper than 512 levels"},
        {"100 000 open levels, never closed", R"({"cmd":"x","args":{"a":)" + std::string(100000, '['),
         "Invalid IPC message: nested deeper than 512 levels"},
        {"100 000 levels of objects", R"({"cmd":"x","args":)" + [] {
             std::string s;
             for (int i = 0; i < 100000; ++i) s += R"({"k":)";
             return s + "1" + std::string(100000, '}') + "}";
         }(),
         "Invalid IPC message: nested deeper than 512 levels"},
        {"at the size cap", message_of_size(kCap), nullptr},
        {"one octet over the cap", message_of_size(kCap + 1), "Invalid IPC message: longer than 16777216 octets"},
        {"over the cap and not JSON", std::string(kCap + 1, '['), "Invalid IPC message: longer than 16777216 octets"},
    };
    for (const auto& c : cases) {
        const auto r = app::shell::parse_ipc_message(c.text);
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.name;
            EXPECT_EQ(r.error(), c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
        EXPECT_EQ(r->cmd, "x") << c.name;
        // The arguments as the page wrote them, minus the message around them.
        const std::size_t head = std::string_view(R"({"cmd":"x","args":)").size();
        EXPECT_EQ(r->args_json, c.text.substr(head, c.text.size() - head - 1)) << c.name;
        EXPECT_TRUE(r->args.is_object()) << c.name;
    }
}

// The event commands carry their payload as text, read off the main thread.
TEST(IpcMessage, EventPayloadsAsText) {
    const struct {
        const char* text;
        const char* payload;
    } cases[] = {
        {R"({"cmd":"plugin:event|emit","args":{"event":"e","payload":{"b":[1,2.5,null]}}})", R"({"b":[1,2.5,null]})"},
        {R"({"cmd":"plugin:event|emit_to","args":{"event":"e","target":"main"}})", "null"},
        {R"({"cmd":"plugin:event|emit","args":{"event":"e","payload":"x"}})", R"("x")"},
        {R"({"cmd":"sim_status","args":{"payload":1}})", ""},
    };
    for (const auto& c : cases) {
        const auto r = app::shell::parse_ipc_message(c.text);
        ASSERT_TRUE(r.ok()) << c.text;
        EXPECT_EQ(r->payload_json, c.payload) << c.text;
    }
}

TEST(IpcMessage, ShellCommandsArePluginCalls) {
    EXPECT_TRUE(app::shell::is_shell_command("plugin:window|close"));
    EXPECT_TRUE(app::shell::is_shell_command("plugin:"));
    EXPECT_FALSE(app::shell::is_shell_command("sim_status"));
    EXPECT_FALSE(app::shell::is_shell_command("Plugin:window|close"));
    EXPECT_FALSE(app::shell::is_shell_command("plugin"));
}

}  // namespace
