// The shell's own commands, after the permission check: event listen,
// unlisten, emit and emit_to, close, centre and resize the caller's own window, the
// application's identity, and the commands of the registered plugins
// (updater, process), plain or asynchronous. Every other catalogued command
// is refused.
#include <nlohmann/json.hpp>

#include "app/backend/json/json_dump.h"
#include "app/shell/ipc_message.h"
#include "app/shell/shell_runtime.h"

namespace app::shell {

namespace {

using nlohmann::json;

CommandOutcome json_text(const std::string& text) {
    return CommandOutcome::json(app::json::dump_compact(json(text)));
}

// listen / unlisten {event}; emit {event, payload} to every page that listens;
// emit_to {target, event, payload} to the page of one window.
CommandOutcome event_command(View& view, const std::string& command, const IpcMessage& message) {
    const json& args = message.shell_args;
    const std::string& full = message.cmd;
    const auto event = args.find("event");
    if (event == args.end() || !event->is_string() || event->get<std::string>().empty()) {
        return CommandOutcome::error("invalid args `event` for command `" + full + "`: expected an event name");
    }
    const std::string name = event->get<std::string>();
    if (command == "listen") {
        view.listened_events.insert(name);
        return CommandOutcome::null();
    }
    if (command == "unlisten") {
        view.listened_events.erase(name);
        return CommandOutcome::null();
    }
    const std::string& payload_json = message.payload_json;
    if (command == "emit") {
        deliver_event(*view.runtime, name, payload_json);
        return CommandOutcome::null();
    }
    const auto target = args.find("target");
    if (target == args.end() || !target->is_string()) {
        return CommandOutcome::error("invalid args `target` for command `" + full + "`: expected a window label");
    }
    deliver_event(*view.runtime, name, payload_json, target->get<std::string>());
    return CommandOutcome::null();
}

// A positive size in logical pixels: {"width": W, "height": H}.
bool read_size(const json& args, int& width, int& height) {
    const auto w = args.find("width");
    const auto h = args.find("height");
    if (w == args.end() || h == args.end() || !w->is_number() || !h->is_number()) return false;
    const double wd = w->get<double>(), hd = h->get<double>();
    if (!(wd >= 1 && wd <= 100000 && hd >= 1 && hd <= 100000)) return false;
    width = static_cast<int>(wd);
    height = static_cast<int>(hd);
    return true;
}

}  // namespace

CommandOutcome run_shell_command(View& view, const IpcMessage& message) {
    auto& rt = *view.runtime;
    const std::string& cmd = message.cmd;
    const auto bar = cmd.find('|');
    const std::string word = cmd.substr(7, bar - 7);  // after "plugin:"
    const std::string command = cmd.substr(bar + 1);
    const json& args = message.shell_args;

    if (word == "event" &&
        (command == "listen" || command == "unlisten" || command == "emit" || command == "emit_to")) {
        return event_command(view, command, message);
    }
    if (word == "window") {
        if (command == "close") {
            // Destroying the view inside its own message handler is unsafe;
            // the close follows once the reply has gone.
            rt.main.post([&rt, label = view.label] {
                if (View* v = rt.find_view(label)) rt.close_view(*v);
            });
            return CommandOutcome::null();
        }
        if (command == "center") {
            rt.center_view(view);
            return CommandOutcome::null();
        }
        if (command == "set_size") {
            int width = 0, height = 0;
            if (!read_size(args, width, height)) {
                return CommandOutcome::error("invalid args for command `" + cmd +
                                             "`: expected a positive `width` and `height`");
            }
            rt.resize_view(view, width, height);
            return CommandOutcome::null();
        }
    }
    if (word == "app") {
        if (command == "version") return json_text(rt.context->version);
        if (command == "name") return json_text(rt.context->product_name);
        if (command == "identifier") return json_text(rt.context->identifier);
    }
    if (const PluginCommand* plugin = rt.plugins.find(word, command)) {
        return (*plugin)(ShellCall{command, message.shell_args_json, view.label});
    }
    return CommandOutcome::error(cmd + " is not supported");
}

bool start_async_shell_command(View& view, const IpcMessage& message, const std::function<PluginReply()>& make_reply) {
    const std::string& cmd = message.cmd;
    const auto bar = cmd.find('|');
    const std::string word = cmd.substr(7, bar - 7);  // after "plugin:"
    const std::string command = cmd.substr(bar + 1);
    const AsyncPluginCommand* plugin = view.runtime->plugins.find_async(word, command);
    if (!plugin) return false;
    (*plugin)(ShellCall{command, message.shell_args_json, view.label}, make_reply());
    return true;
}

}  // namespace app::shell
