// The message a page posts to the shell: the JSON text
// {"cmd": NAME, "args": {...}}.
#pragma once

#include <string>
#include <string_view>

#include "bacnet/util/result.h"

namespace app::shell {

struct IpcMessage {
    std::string cmd;
    std::string args_json;  // always a JSON object; "{}" when the page sent none
};

// The error text names what is wrong with the message.
bacnet::Result<IpcMessage, std::string> parse_ipc_message(std::string_view text);

// Commands of the shell itself travel as "plugin:GROUP|CMD".
bool is_shell_command(std::string_view cmd);

}  // namespace app::shell
