// connect and disconnect: the connected device's link and record.
#include "app/backend/commands.h"

namespace app {

void register_connection_commands(CommandTable& table) {
    table.add({"connect", {{"config", ArgKind::Config}},
               [](const Args&, CommandContext&) { return not_available("connect"); }});
    table.add({"disconnect", {}, [](const Args&, CommandContext&) { return not_available("disconnect"); }});
}

}  // namespace app
