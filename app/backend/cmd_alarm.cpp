// Alarms and events of the connected device, and the foreign-device
// registration with a BBMD.
#include "app/backend/commands.h"

namespace app {

void register_alarm_commands(CommandTable& table) {
    table.add({"get_alarm_summary", {},
               [](const Args&, CommandContext&) { return not_available("get_alarm_summary"); }});
    table.add({"get_event_information", {},
               [](const Args&, CommandContext&) { return not_available("get_event_information"); }});
    table.add({"acknowledge_alarm_cmd",
               {{"objectType", ArgKind::Text},
                {"objectInstance", ArgKind::U32},
                {"eventState", ArgKind::U32},
                {"ackText", ArgKind::Text}},
               [](const Args&, CommandContext&) { return not_available("acknowledge_alarm_cmd"); }});
    table.add({"register_bbmd",
               {{"bbmdIp", ArgKind::Text}, {"bbmdPort", ArgKind::U16}, {"ttl", ArgKind::U16}},
               [](const Args&, CommandContext&) { return not_available("register_bbmd"); }});
}

}  // namespace app
