// The message a page posts to the shell: the JSON text
// {"cmd": NAME, "args": {...}}.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bacnet/util/result.h"

namespace app::shell {

// The arguments that the shell's own commands read themselves (event
// listen, unlisten, emit and emit_to, window set_size, process exit, the
// updater's download); `payload` travels as text of its own.
inline constexpr std::array<std::string_view, 5> kShellArgumentKeys = {"code", "event", "height", "target", "width"};

struct IpcMessage {
    std::string cmd;
    // The `args` object's own text as the page wrote it; "{}" when the page
    // sent none or null.
    std::string args_json;
    // Of `args`, only the members named in kShellArgumentKeys: a string,
    // number, boolean or null as it is, an object or an array as an empty one
    // of its kind (the shell only asks which kind it is). Always an object,
    // small whatever the message.
    nlohmann::json shell_args;
    std::string shell_args_json;  // `shell_args` as text, for the plugins
    // For the event commands ("plugin:event|..."): their `payload` argument's
    // own text, "null" without one.
    std::string payload_json;
};

// The error text names what is wrong with the message. A message longer than
// 16 MiB or nested deeper than 512 levels is refused while it is read. No
// tree of the message is built: it is read as it goes and only the parts
// above are kept, so the memory it takes is a small multiple of its length
// and the work grows with its length only. It may run on any thread, but
// should not hold the main thread for a long message.
bacnet::Result<IpcMessage, std::string> parse_ipc_message(std::string_view text);

// Commands of the shell itself travel as "plugin:GROUP|CMD".
bool is_shell_command(std::string_view cmd);

}  // namespace app::shell
