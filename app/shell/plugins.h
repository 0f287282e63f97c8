// Plugins of the shell: named groups of shell commands that the set-up hook
// registers ("updater", "process"). Their commands are called on the main
// thread; a plain command answers at once, an asynchronous one (a network
// wait must not hold the main thread) answers later from any thread.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace app::shell {

struct ShellCall {
    std::string command;       // the part after "|", e.g. "exit"
    std::string args_json;     // a JSON object
    std::string window_label;  // the calling page's window
};

struct CommandOutcome {
    bool ok = true;
    std::string text;  // the result as JSON text when ok, else the error text

    static CommandOutcome json(std::string text) { return {true, std::move(text)}; }
    static CommandOutcome null() { return {true, "null"}; }
    static CommandOutcome error(std::string text) { return {false, std::move(text)}; }
};

using PluginCommand = std::function<CommandOutcome(const ShellCall&)>;

// Called once with the command's outcome, from any thread.
using PluginReply = std::function<void(CommandOutcome)>;
using AsyncPluginCommand = std::function<void(const ShellCall&, PluginReply)>;

struct Plugin {
    std::string name;  // the word of "plugin:WORD|CMD"
    std::map<std::string, PluginCommand> commands;
    std::map<std::string, AsyncPluginCommand> async_commands;
};

class PluginRegistry {
public:
    // Empty text on success; a second plugin of the same name is refused.
    std::string add(Plugin plugin);
    // The command, or null when the plugin or the command is not registered.
    const PluginCommand* find(const std::string& plugin, const std::string& command) const;
    // The asynchronous command, or null.
    const AsyncPluginCommand* find_async(const std::string& plugin, const std::string& command) const;
    bool has(const std::string& plugin) const { return plugins_.count(plugin) != 0; }
    // Drops every plugin, ending whatever work they still run.
    void clear() { plugins_.clear(); }

private:
    std::map<std::string, Plugin> plugins_;
};

// What the process plugin asks of the running application.
class AppControl {
public:
    virtual ~AppControl() = default;
    // End the event loop; the process then exits with `code`.
    virtual void request_exit(int code) = 0;
    // End the event loop; the process then starts itself anew.
    virtual void request_restart() = 0;
    // Sends an event to the page of the window `label` (from any thread).
    virtual void emit_to(const std::string& label, const std::string& event, const std::string& payload_json) {
        (void)label, (void)event, (void)payload_json;
    }
};

}  // namespace app::shell
