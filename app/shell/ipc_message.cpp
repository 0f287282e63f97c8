#include "app/shell/ipc_message.h"

#include "app/backend/json/json_reader.h"

namespace app::shell {

bacnet::Result<IpcMessage, std::string> parse_ipc_message(std::string_view text) {
    auto parsed = json::parse_message(text);
    if (!parsed) return bacnet::fail("Invalid IPC message: " + parsed.error().text);
    const auto& doc = *parsed;
    if (!doc.is_object()) return bacnet::fail(std::string("Invalid IPC message: not a JSON object"));
    const auto cmd = doc.find("cmd");
    if (cmd == doc.end() || !cmd->is_string()) {
        return bacnet::fail(std::string("Invalid IPC message: no command name"));
    }
    IpcMessage msg;
    msg.cmd = cmd->get<std::string>();
    const auto args = doc.find("args");
    if (args == doc.end() || args->is_null()) {
        msg.args = nlohmann::json::object();
        msg.args_json = "{}";
    } else if (!args->is_object()) {
        return bacnet::fail("Invalid IPC message: the arguments of " + msg.cmd + " are not a JSON object");
    } else {
        // The parsed strings are valid UTF-8, so this cannot throw; replace
        // stays as a guard all the same. The depth bound keeps the writer's
        // recursion short.
        msg.args_json = args->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        msg.args = std::move(parsed->at("args"));
    }
    if (msg.cmd.rfind("plugin:event|", 0) == 0) {
        const auto payload = msg.args.find("payload");
        msg.payload_json = payload == msg.args.end()
                               ? "null"
                               : payload->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return msg;
}

bool is_shell_command(std::string_view cmd) { return cmd.substr(0, 7) == "plugin:"; }

}  // namespace app::shell
