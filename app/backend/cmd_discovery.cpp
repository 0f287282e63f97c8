// discover: the BACnet/IP devices on the local networks.
#include "app/backend/commands.h"

namespace app {

void register_discovery_commands(CommandTable& table) {
    table.add({"discover", {{"timeoutSecs", ArgKind::U64}},
               [](const Args&, CommandContext&) { return not_available("discover"); }});
}

}  // namespace app
