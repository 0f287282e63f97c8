// Trend logs and schedules of the connected device. Each command copies the
// device's address out of the state, lets the lock go, and runs its request
// on the blocking pool from a socket of its own, so a slow device never holds
// up another command.
#include <optional>
#include <string>
#include <utility>

#include "app/backend/commands/commands.h"
#include "app/backend/commands/device_request.h"
#include "bacnet/schedule/schedule.h"
#include "bacnet/trend/trend_log.h"

namespace app {

namespace {

// Every command here answers its library result as a record.
template <class Fetch>
CommandTask device_command(CommandContext& ctx, Fetch fetch) {
    return run_on_connected_device(ctx, [fetch = std::move(fetch)](bacnet::net::UdpSocket& socket,
                                                                   const bacnet::net::SocketAddress& target) {
        return answer_record(fetch(socket, target));
    });
}

using bacnet::net::SocketAddress;
using bacnet::net::UdpSocket;

}  // namespace

void register_trend_commands(CommandTable& table) {
    table.add({"read_trend_log_count", {{"objectInstance", ArgKind::U32}},
               [](const Args& args, CommandContext& ctx) {
                   const uint32_t instance = args.u32("objectInstance");
                   return device_command(ctx, [instance](UdpSocket& s, const SocketAddress& a) {
                       return bacnet::fetch_trend_log_count(s, a, instance);
                   });
               }});
    table.add({"read_trend_log",
               {{"objectInstance", ArgKind::U32}, {"startIndex", ArgKind::U32}, {"count", ArgKind::I32}},
               [](const Args& args, CommandContext& ctx) {
                   const uint32_t instance = args.u32("objectInstance");
                   const uint32_t start = args.u32("startIndex");
                   const int32_t count = args.i32("count");
                   return device_command(ctx, [=](UdpSocket& s, const SocketAddress& a) {
                       return bacnet::fetch_trend_log(s, a, instance, start, count);
                   });
               }});
    table.add({"read_schedule", {{"objectInstance", ArgKind::U32}},
               [](const Args& args, CommandContext& ctx) {
                   const uint32_t instance = args.u32("objectInstance");
                   return device_command(ctx, [instance](UdpSocket& s, const SocketAddress& a) {
                       return bacnet::fetch_schedule(s, a, instance);
                   });
               }});
}

}  // namespace app
