// The message a page posts to the shell: the JSON text
// {"cmd": NAME, "args": {...}}.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bacnet/util/result.h"

namespace app::shell {

struct IpcMessage {
    std::string cmd;
    nlohmann::json args;    // always a JSON object
    std::string args_json;  // `args` as text; "{}" when the page sent none
    // For the event commands ("plugin:event|..."): their `payload` argument
    // as text, "null" without one; written here, off the main thread, since
    // a page may send a large one.
    std::string payload_json;
};

// The error text names what is wrong with the message. A message longer than
// 16 MiB or nested deeper than 512 levels is refused while it is read; the
// work grows with its length only, so it may run on any thread but should not
// hold the main thread for a long one.
bacnet::Result<IpcMessage, std::string> parse_ipc_message(std::string_view text);

// Commands of the shell itself travel as "plugin:GROUP|CMD".
bool is_shell_command(std::string_view cmd);

}  // namespace app::shell
