// browse_objects, read_object_properties, inspect_device_cmd: the connected device's objects.
#include "app/backend/commands.h"

namespace app {

// Each command here is in the table but answers through not_available whatever its arguments.
// read_object_properties still declares objectType as text and objectInstance as U32, so the call
// keeps its shape.
void register_object_commands(CommandTable& table) {
    table.add({"browse_objects", {}, [](const Args&, CommandContext&) { return not_available("browse_objects"); }});
    table.add({"read_object_properties",
               {{"objectType", ArgKind::Text}, {"objectInstance", ArgKind::U32}},
               [](const Args&, CommandContext&) { return not_available("read_object_properties"); }});
    table.add({"inspect_device_cmd", {},
               [](const Args&, CommandContext&) { return not_available("inspect_device_cmd"); }});
}

}  // namespace app
