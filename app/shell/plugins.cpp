#include "app/shell/plugins.h"

namespace app::shell {

std::string PluginRegistry::add(Plugin plugin) {
    if (plugins_.count(plugin.name)) return "plugin `" + plugin.name + "` is already registered";
    // The key is copied out first so it is not taken from the plugin being moved.
    std::string name = plugin.name;
    plugins_.emplace(std::move(name), std::move(plugin));
    return {};
}

// Looks up the plugin first, then the command; the pointer into the map's node stays valid across
// later add() calls until clear(). Plain and asynchronous commands sit in separate maps, so each
// lookup sees only its own kind.
const PluginCommand* PluginRegistry::find(const std::string& plugin, const std::string& command) const {
    const auto p = plugins_.find(plugin);
    if (p == plugins_.end()) return nullptr;
    const auto c = p->second.commands.find(command);
    return c == p->second.commands.end() ? nullptr : &c->second;
}

const AsyncPluginCommand* PluginRegistry::find_async(const std::string& plugin, const std::string& command) const {
    const auto p = plugins_.find(plugin);
    if (p == plugins_.end()) return nullptr;
    const auto c = p->second.async_commands.find(command);
    return c == p->second.async_commands.end() ? nullptr : &c->second;
}

}  // namespace app::shell
