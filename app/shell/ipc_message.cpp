#include "app/shell/ipc_message.h"

#include <nlohmann/json.hpp>

namespace app::shell {

bacnet::Result<IpcMessage, std::string> parse_ipc_message(std::string_view text) {
    const auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return bacnet::fail(std::string("Invalid IPC message: not a JSON text"));
    if (!doc.is_object()) return bacnet::fail(std::string("Invalid IPC message: not a JSON object"));
    const auto cmd = doc.find("cmd");
    if (cmd == doc.end() || !cmd->is_string()) {
        return bacnet::fail(std::string("Invalid IPC message: no command name"));
    }
    IpcMessage msg;
    msg.cmd = cmd->get<std::string>();
    const auto args = doc.find("args");
    if (args == doc.end() || args->is_null()) {
        msg.args_json = "{}";
    } else if (!args->is_object()) {
        return bacnet::fail("Invalid IPC message: the arguments of " + msg.cmd + " are not a JSON object");
    } else {
        // The parsed strings are valid UTF-8, so this cannot throw; replace
        // stays as a guard all the same.
        msg.args_json = args->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return msg;
}

bool is_shell_command(std::string_view cmd) { return cmd.substr(0, 7) == "plugin:"; }

}  // namespace app::shell
