// Alarms and events of the connected device, and the foreign-device
// registration with a BBMD.
#include <string>
#include <utility>

#include "app/backend/commands/commands.h"
#include "app/backend/commands/device_request.h"
#include "bacnet/alarm/alarm.h"
#include "bacnet/discovery/foreign_device.h"

namespace app {

namespace {

namespace net = bacnet::net;

// This function returns the task that run_on_connected_device builds rather than awaiting it, so
// it is not a coroutine itself. The lambda gets the socket and target address and turns the
// library's result into the answer.
CommandTask get_alarm_summary(const Args&, CommandContext& ctx) {
    return run_on_connected_device(ctx, [](net::UdpSocket& socket, const net::SocketAddress& target) {
        return answer_record(bacnet::fetch_alarm_summary(socket, target));
    });
}

CommandTask get_event_information(const Args&, CommandContext& ctx) {
    // One request: when the device has more events, they are not asked for.
    return run_on_connected_device(ctx, [](net::UdpSocket& socket, const net::SocketAddress& target) {
        return answer_record(bacnet::fetch_event_information(socket, target, std::nullopt));
    });
}

CommandTask acknowledge_alarm_cmd(const Args& args, CommandContext& ctx) {
    // The captures copy the four arguments, so the request never reads `args` when it runs.
    return run_on_connected_device(ctx, [object_type = args.text("objectType"), instance = args.u32("objectInstance"),
                                         state = args.u32("eventState"), text = args.text("ackText")](
                                            net::UdpSocket& socket, const net::SocketAddress& target) {
        auto r = bacnet::acknowledge_alarm(socket, target, object_type, instance, state, text, std::nullopt);
        // A library failure answers its error text; success answers JSON null, because an
        // acknowledgement has nothing to report.
        if (!r) return answer_error(bacnet::bacnet_error_text(r.error()));
        return answer_null();
    });
}

// This handler is a coroutine: it co_awaits the blocking job, so the registration runs on the
// blocking pool rather than on the calling worker.
CommandTask register_bbmd(const Args& args, CommandContext& ctx) {
    // No connection is needed and no state is touched; the registration
    // opens its own link and waits for no answer.
    auto job = ctx.runtime.run_blocking(
        [ip = args.text("bbmdIp"), port = args.u16("bbmdPort"), ttl = args.u16("ttl")]() -> CommandOutcome {
            auto r = bacnet::register_foreign_device(ip, port, ttl);
            if (!r) return answer_error(bacnet::bacnet_error_text(r.error()));
            return answer_null();
        });
    // There are two layers here: `outcome` fails when the job itself did not complete, and its
    // value is the command's own answer, which may already carry the library's error.
    auto outcome = co_await job;
    if (!outcome) co_return answer_error(outcome.error().text());
    co_return std::move(outcome).value();
}

}  // namespace

void register_alarm_commands(CommandTable& table) {
    table.add({"get_alarm_summary", {}, get_alarm_summary});
    table.add({"get_event_information", {}, get_event_information});
    // The four names and kinds must match what acknowledge_alarm_cmd reads through args.text and
    // args.u32; renaming a key here means renaming it there.
    table.add({"acknowledge_alarm_cmd",
               {{"objectType", ArgKind::Text},
                {"objectInstance", ArgKind::U32},
                {"eventState", ArgKind::U32},
                {"ackText", ArgKind::Text}},
               acknowledge_alarm_cmd});
    // bbmdPort and ttl are declared U16 to match the handler's args.u16 reads.
    table.add({"register_bbmd",
               {{"bbmdIp", ArgKind::Text}, {"bbmdPort", ArgKind::U16}, {"ttl", ArgKind::U16}},
               register_bbmd});
}

}  // namespace app
