// read_tags and write_tag over the connection's shared client socket.
#include "app/backend/commands.h"

namespace app {

void register_tag_commands(CommandTable& table) {
    table.add({"read_tags", {{"tags", ArgKind::ObjectList}},
               [](const Args&, CommandContext&) { return not_available("read_tags"); }});
    table.add({"write_tag", {{"tag", ArgKind::Object}, {"value", ArgKind::Value}},
               [](const Args&, CommandContext&) { return not_available("write_tag"); }});
}

}  // namespace app
