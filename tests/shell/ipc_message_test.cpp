// The message a page posts to the shell.
#include <gtest/gtest.h>

#include "app/shell/ipc_message.h"

namespace {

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

TEST(IpcMessage, ShellCommandsArePluginCalls) {
    EXPECT_TRUE(app::shell::is_shell_command("plugin:window|close"));
    EXPECT_TRUE(app::shell::is_shell_command("plugin:"));
    EXPECT_FALSE(app::shell::is_shell_command("sim_status"));
    EXPECT_FALSE(app::shell::is_shell_command("Plugin:window|close"));
    EXPECT_FALSE(app::shell::is_shell_command("plugin"));
}

}  // namespace
