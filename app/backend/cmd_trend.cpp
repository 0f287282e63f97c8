// Trend logs and schedules of the connected device.
#include "app/backend/commands.h"

namespace app {

void register_trend_commands(CommandTable& table) {
    table.add({"read_trend_log_count", {{"objectInstance", ArgKind::U32}},
               [](const Args&, CommandContext&) { return not_available("read_trend_log_count"); }});
    table.add({"read_trend_log",
               {{"objectInstance", ArgKind::U32}, {"startIndex", ArgKind::U32}, {"count", ArgKind::I32}},
               [](const Args&, CommandContext&) { return not_available("read_trend_log"); }});
    table.add({"read_schedule", {{"objectInstance", ArgKind::U32}},
               [](const Args&, CommandContext&) { return not_available("read_schedule"); }});
}

}  // namespace app
