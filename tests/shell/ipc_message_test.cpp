// The message a page posts to the shell.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/backend/json/json_reader.h"
#include "app/shell/ipc_message.h"

namespace {

// {"cmd":"x","args":{"a":[[...]]}} nested `depth` levels in all, the message
// object itself being the first.
std::string nested_message(std::size_t depth) {
    // The message object and the args object are two of the levels, so depth 512 gives 510 opening
    // and 510 closing brackets; depth must be at least 2, as the count is unsigned.
    const std::size_t arrays = depth - 2;
    return R"({"cmd":"x","args":{"a":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}}";
}

// {"cmd":"x","args":{"s":"aaa..."}} of exactly `size` octets.
std::string message_of_size(std::size_t size) {
    // The head is 24 octets and the tail 3, so size must be at least 27; size 30 gives three 'a's.
    const std::string head = R"({"cmd":"x","args":{"s":")", tail = R"("}})";
    return head + std::string(size - head.size() - tail.size(), 'a') + tail;
}

// Each row names the command and the exact argument text, or has a null command and the exact
// error text; args_json keeps the page's own spacing and number forms, and a later duplicate
// member, even "args":null, replaces an earlier one.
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
        // The arguments go on as the page wrote them, so numbers keep their
        // form: the back end's argument texts tell an integer from a float.
        {R"({"cmd":"sim_set_value","args":{"key":"sat","value":21.0}})", "sim_set_value",
         R"({"key":"sat","value":21.0})"},
        {R"({"cmd":"x","args":{"n":18446744073709551615,"m":-1,"f":1.5e-7}})", "x",
         R"({"n":18446744073709551615,"m":-1,"f":1.5e-7})"},
        {R"({"cmd":"x","args":{"s":"Ä\u00e9\ud83d\ude00"}})", "x", R"({"s":"Ä\u00e9\ud83d\ude00"})"},
        {" \t\r\n{ \"cmd\" : \"x\" , \"args\" :\n{ \"a\" : [ 1 , { } ] }\n}\n", "x", "{ \"a\" : [ 1 , { } ] }"},
        {"\xEF\xBB\xBF{\"cmd\":\"x\",\"args\":{\"a\":\"}\\\"{\"}}", "x", R"({"a":"}\"{"})"},
        // Escaped names are the same names; a member given twice counts
        // with its last value, as in a tree of the message.
        {R"({"\u0063md":"x","\u0061rgs":{"a":1}})", "x", R"({"a":1})"},
        {R"({"cmd":"x","args":{"a":1},"args":{"b":[2]}})", "x", R"({"b":[2]})"},
        {R"({"cmd":"x","args":{"a":1},"args":null})", "x", "{}"},
        {R"({"cmd":7,"cmd":"x"})", "x", "{}"},
        {R"({"cmd":"x","cmd":7})", nullptr, "Invalid IPC message: no command name"},
        {R"({"cmd":"x","args":{"a":1},"args":[1]})", nullptr,
         "Invalid IPC message: the arguments of x are not a JSON object"},
        {R"({"args":{"cmd":"inner"},"x":{"cmd":"deeper"}})", nullptr, "Invalid IPC message: no command name"},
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
        {"{\"cmd\":\"x\",\"args\":{\"s\":\"\xff\"}}", nullptr, "Invalid IPC message: not a JSON text"},
        {R"({"cmd":"x","args":{}} {})", nullptr, "Invalid IPC message: not a JSON text"},
        {R"({"cmd":"x","args":{"n":1e400}})", nullptr, "Invalid IPC message: not a JSON text"},
    };
    // ASSERT stops at the first refused row that should pass, and the row's text is streamed so
    // the failing case can be found.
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
    // kCap is the bound the error text quotes as 16777216 octets.
    constexpr std::size_t kCap = app::json::kMaxMessageBytes;
    struct Case {
        const char* name;
        std::string text;
        const char* error;  // null: accepted
    };
    // Depth 512 passes and 513 fails, so the message object counts as a level; the unclosed rows
    // show the depth check fires before the end is reached, and the row of brackets over the cap
    // gets the length error, not the depth one, so length is checked first.
    const Case cases[] = {
        {"depth 511", nested_message(511), nullptr},
        {"depth 512", nested_message(512), nullptr},
        {"depth 513", nested_message(513), "Invalid IPC message: nested deeper than 512 levels"},
        {"100 000 levels", nested_message(100000), "Invalid IPC message: nested deeper than 512 levels"},
        {"100 000 open levels, never closed", R"({"cmd":"x","args":{"a":)" + std::string(100000, '['),
         "Invalid IPC message: nested deeper than 512 levels"},
        {"100 000 levels of objects", R"({"cmd":"x","args":)" + [] {
             // 100 000 nested {"k": openings, one value, their matching closers and then the
             // message's own brace.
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
        // Cuts off the fixed head and the last brace, so args_json must be the exact slice of the
        // input; for depth 3 that is {"a":[]}.
        EXPECT_EQ(r->args_json, c.text.substr(head, c.text.size() - head - 1)) << c.name;
        // Built even at the depth bound, and empty here because "a" is not among the keys the
        // shell keeps.
        EXPECT_TRUE(r->shell_args.is_object()) << c.name;
    }
}

// The event commands carry their payload as text, read off the main thread.
TEST(IpcMessage, EventPayloadsAsText) {
    // payload_json is filled only for plugin:event| commands: the raw text of the last top-level
    // payload member, "null" when it is absent or args is null, and empty for any other command; a
    // payload nested deeper is ignored.
    const struct {
        const char* text;
        const char* payload;
    } cases[] = {
        {R"({"cmd":"plugin:event|emit","args":{"event":"e","payload":{"b":[1,2.5,null]}}})", R"({"b":[1,2.5,null]})"},
        {R"({"cmd":"plugin:event|emit_to","args":{"event":"e","target":"main"}})", "null"},
        {R"({"cmd":"plugin:event|emit","args":{"event":"e","payload":"x"}})", R"("x")"},
        {R"({"cmd":"sim_status","args":{"payload":1}})", ""},
        {R"({"cmd":"plugin:event|emit","args":{"payload":[{}, {} ],"event":"e"}})", "[{}, {} ]"},
        {R"({"cmd":"plugin:event|emit","args":{"payload":1,"payload":"last"}})", R"("last")"},
        {R"({"cmd":"plugin:event|emit","args":{"a":{"payload":1},"payload":2}})", "2"},
        {R"({"cmd":"plugin:event|emit","args":null})", "null"},
    };
    for (const auto& c : cases) {
        const auto r = app::shell::parse_ipc_message(c.text);
        ASSERT_TRUE(r.ok()) << c.text;
        EXPECT_EQ(r->payload_json, c.payload) << c.text;
    }
}

// The long name of a call that has none of the forms is quoted by its start.
TEST(IpcMessage, ARefusalQuotesOnlyTheStartOfTheName) {
    // A name of 1 MiB shows the cut: the error quotes its first 64 characters and then an ellipsis
    // character.
    const std::string name(1 << 20, 'n');
    const auto r = app::shell::parse_ipc_message(R"({"cmd":")" + name + R"(","args":7})");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Invalid IPC message: the arguments of " + name.substr(0, 64) + "\u2026 are not a JSON object");
}

// Of the arguments the shell keeps for its own commands only the members it
// reads, and of an object or an array only its kind.
TEST(IpcMessage, TheShellsOwnArgumentsTable) {
    // Only the shell's keys survive, listed in key order as dump writes them ("height" before
    // "width"); objects shrink to {} and arrays to [], scalars stay, and duplicates follow
    // last-wins.
    const struct {
        const char* text;
        const char* shell_args;
    } cases[] = {
        {R"({"cmd":"plugin:event|listen","args":{"event":"sim-tick"}})", R"({"event":"sim-tick"})"},
        {R"({"cmd":"plugin:window|set_size","args":{"width":800,"height":600.5,"depth":3}})",
         R"({"height":600.5,"width":800})"},
        {R"({"cmd":"plugin:process|exit","args":{"code":-1}})", R"({"code":-1})"},
        {R"({"cmd":"plugin:updater|download","args":{"event":null}})", R"({"event":null})"},
        {R"({"cmd":"plugin:event|emit_to","args":{"event":"e","target":"main","payload":{"event":"inner"}}})",
         R"({"event":"e","target":"main"})"},
        {R"({"cmd":"plugin:event|listen","args":{"event":{"deep":[1,2,3]},"target":[[[]]]}})",
         R"({"event":{},"target":[]})"},
        {R"({"cmd":"plugin:event|listen","args":{"event":"a","event":"b"}})", R"({"event":"b"})"},
        {R"({"cmd":"plugin:event|listen","args":{"event":"a"},"args":{"target":"t"}})", R"({"target":"t"})"},
        {R"({"cmd":"x","args":{"a":[{},{},{}],"b":{"event":"inner"}}})", "{}"},
        {R"({"cmd":"x"})", "{}"},
    };
    for (const auto& c : cases) {
        const auto r = app::shell::parse_ipc_message(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
        EXPECT_EQ(r->shell_args_json, c.shell_args) << c.text;
        // The stored text must equal the dump of the stored tree, so the two fields cannot drift
        // apart.
        EXPECT_EQ(r->shell_args.dump(), c.shell_args) << c.text;
    }
}

// Random messages, written with random blanks, escapes, repeated names and
// nesting, read as a tree of the same text reads them: the same command,
// arguments and payload (each the text of the same tree), and the shell's
// own arguments as that tree holds them. Bounded in count; a fixed seed.
class RandomMessage {
public:
    // A fixed seed gives the same 5000 messages on every run, so a failure can be repeated from
    // the text it prints.
    explicit RandomMessage(std::uint32_t seed) : rng_(seed) {}

    std::string message() {
        std::string t = blanks() + "{";
        // Zero to four members whose names repeat cmd and args, so a message with no command, with
        // duplicates and with a replaced command all come up often.
        const int members = pick(5);
        for (int i = 0; i < members; ++i) {
            if (i) t += ",";
            const char* names[] = {"cmd", "args", "x", "cmd", "args"};
            const std::string name = names[pick(5)];
            t += blanks() + quoted(name) + blanks() + ":" + blanks();
            // pick(4) is nonzero three times in four: usually a string command, otherwise any
            // value, which produces the refusal cases.
            if (name == "cmd" && pick(4)) {
                const char* cmds[] = {"plugin:event|emit", "sim_status", "plugin:window|set_size", "x"};
                t += quoted(cmds[pick(4)]);
            } else if (name == "args" && pick(4)) {
                t += arguments();
            } else {
                t += value(2);
            }
            t += blanks();
        }
        return t + "}" + blanks();
    }

private:
    // Gives 0 to n−1 from the engine's next 32-bit output.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
    std::string blanks() {
        // Two of the five forms are empty; the rest use only space, tab, CR and LF, which are all
        // JSON blanks.
        const char* forms[] = {"", "", " ", "\n\t", "\r\n  "};
        return forms[pick(5)];
    }
    // A string, some of its characters written as escapes.
    std::string quoted(const std::string& text) {
        std::string t = "\"";
        for (char c : text) {
            if (pick(6) == 0 && static_cast<unsigned char>(c) < 0x80) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
                t += buf;
            } else if (c == '"' || c == '\\') {
                t += '\\';
                t += c;
            } else {
                t += c;
            }
        }
        return t + "\"";
    }
    std::string arguments() {
        std::string t = "{";
        const int members = pick(5);
        for (int i = 0; i < members; ++i) {
            if (i) t += ",";
            // payload appears twice, so duplicate payload members arise and test last-wins.
            const char* names[] = {"event", "payload", "width", "target", "a", "code", "payload"};
            t += blanks() + quoted(names[pick(7)]) + blanks() + ":" + blanks() + value(3) + blanks();
        }
        return t + "}";
    }
    std::string value(int depth) {
        // At depth zero only the six scalar forms can come up, so arrays and objects nest no
        // deeper than the starting depth.
        switch (pick(depth > 0 ? 9 : 6)) {
            case 0: return "null";
            case 1: return pick(2) ? "true" : "false";
            case 2: return std::to_string(static_cast<int>(rng_() % 2000) - 1000);
            case 3: return pick(2) ? "1.5e-7" : "-0.25";
            // The first text holds a backslash, a quote and structural characters inside a string,
            // which must not be taken as the end of a value.
            case 4: return quoted(pick(2) ? "a\\\"}]{[,:" : "\xC3\xA9x");
            case 5: return quoted("");
            case 6: case 7: {
                std::string t = "[";
                for (int i = 0, n = pick(4); i < n; ++i) t += (i ? "," : "") + blanks() + value(depth - 1);
                return t + blanks() + "]";
            }
            default: {
                std::string t = "{";
                for (int i = 0, n = pick(4); i < n; ++i) {
                    // Nested keys include "event", so shell keys below the top level occur and
                    // must not be kept.
                    t += (i ? "," : "") + quoted(pick(2) ? "event" : "k") + ":" + value(depth - 1);
                }
                return t + "}";
            }
        }
    }
    std::mt19937 rng_;
};

// nlohmann's tree of each text is the reference: a missing or non-string cmd (the last one counts)
// must give the no-command error, args that are neither null nor an object must be refused, and
// otherwise command, args, shell args and payload must match the tree.
TEST(IpcMessage, RandomMessagesReadAsTheirTree) {
    using nlohmann::json;
    RandomMessage random(0x1dc0ffee);
    int read = 0;
    for (int i = 0; i < 5000; ++i) {
        const std::string text = random.message();
        // The generator writes only valid JSON, so parse throwing here would fail the test.
        const json tree = json::parse(text);
        const auto r = app::shell::parse_ipc_message(text);
        const auto cmd = tree.find("cmd");
        if (cmd == tree.end() || !cmd->is_string()) {
            ASSERT_FALSE(r.ok()) << text;
            EXPECT_EQ(r.error(), "Invalid IPC message: no command name") << text;
            continue;
        }
        const auto args = tree.find("args");
        if (args != tree.end() && !args->is_null() && !args->is_object()) {
            ASSERT_FALSE(r.ok()) << text;
            continue;
        }
        ASSERT_TRUE(r.ok()) << text << ": " << r.error();
        ++read;
        EXPECT_EQ(r->cmd, cmd->get<std::string>()) << text;
        // Missing or null args stand for an empty object, as in the table rows.
        const json want_args = args == tree.end() || args->is_null() ? json::object() : *args;
        EXPECT_EQ(json::parse(r->args_json), want_args) << text;
        json want_shell = json::object();
        for (const auto& [key, v] : want_args.items()) {
            if (std::find(app::shell::kShellArgumentKeys.begin(), app::shell::kShellArgumentKeys.end(), key) ==
                app::shell::kShellArgumentKeys.end()) {
                continue;
            }
            // Repeats the shell's reduction: keys outside kShellArgumentKeys are dropped, objects
            // become {} and arrays [].
            want_shell[key] = v.is_object() ? json::object() : v.is_array() ? json::array() : v;
        }
        EXPECT_EQ(r->shell_args, want_shell) << text;
        if (r->cmd.rfind("plugin:event|", 0) == 0) {
            const auto payload = want_args.find("payload");
            // Compared as parsed trees, since payload_json is the raw slice with its blanks while
            // the tree's dump has none.
            EXPECT_EQ(json::parse(r->payload_json), payload == want_args.end() ? json(nullptr) : *payload) << text;
        } else {
            EXPECT_EQ(r->payload_json, "") << text;
        }
    }
    // The generator makes every form, read ones among them.
    EXPECT_GT(read, 1000);
}

TEST(IpcMessage, ShellCommandsArePluginCalls) {
    // Only the exact lower-case "plugin:" prefix counts, even with nothing after it.
    EXPECT_TRUE(app::shell::is_shell_command("plugin:window|close"));
    EXPECT_TRUE(app::shell::is_shell_command("plugin:"));
    EXPECT_FALSE(app::shell::is_shell_command("sim_status"));
    EXPECT_FALSE(app::shell::is_shell_command("Plugin:window|close"));
    EXPECT_FALSE(app::shell::is_shell_command("plugin"));
}

}  // namespace
