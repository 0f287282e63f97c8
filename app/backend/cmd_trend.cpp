// Trend logs and schedules of the connected device. Each command copies the
// device's address out of the state, lets the lock go, and runs its request
// on the blocking pool from a socket of its own, so a slow device never holds
// up another command.
#include <optional>
#include <string>
#include <utility>

#include "app/backend/commands.h"
#include "app/backend/record_json.h"
#include "bacnet/net/system_error.h"
#include "bacnet/schedule/schedule.h"
#include "bacnet/trend/trend_log.h"

namespace app {

namespace {

struct DeviceAddress {
    std::string ip;
    uint16_t port = 0;
};

// The stored connection's ip and port; the lock is held only to copy them.
std::optional<DeviceAddress> device_address(AppState& state) {
    auto connection = state.connection.lock();
    if (!connection->has_value()) return std::nullopt;
    return DeviceAddress{(*connection)->ip, (*connection)->port};
}

// A record count is a bare JSON number; records have their JSON form.
std::string result_json(uint32_t count) { return std::to_string(count); }
template <class Record>
std::string result_json(const Record& record) {
    return json::to_json(record);
}

// The job's part: its own socket on 0.0.0.0:0, the device's address, the
// library operation; the socket closes when the job ends.
template <class Operation>
CommandOutcome run_on_own_socket(const DeviceAddress& device, Operation operation) {
    auto socket = bacnet::net::UdpSocket::bind_any(0);
    if (!socket.ok()) return answer_error("Socket bind: " + bacnet::net::system_error_text(socket.error()));
    auto target = bacnet::net::SocketAddress::parse(device.ip + ":" + std::to_string(device.port));
    if (!target.ok()) return answer_error("Invalid addr: " + target.error());
    auto result = operation(*socket, *target);
    if (!result.ok()) return answer_error(bacnet::bacnet_error_text(result.error()));
    return answer_json(result_json(*result));
}

// The road every command here shares.
template <class Operation>
CommandOutcome device_command(CommandContext& ctx, Operation operation) {
    auto device = device_address(ctx.state);
    if (!device) return answer_error("Not connected");
    auto done = ctx.runtime
                    .run_blocking([device = std::move(*device), operation = std::move(operation)]() {
                        return run_on_own_socket(device, operation);
                    })
                    .wait();
    if (!done.ok()) return answer_error(done.error().text());
    return std::move(done).value();
}

using bacnet::net::SocketAddress;
using bacnet::net::UdpSocket;

}  // namespace

void register_trend_commands(CommandTable& table) {
    table.add({"read_trend_log_count", {{"objectInstance", ArgKind::U32}},
               [](const Args& args, CommandContext& ctx) {
                   const uint32_t instance = args.u32("objectInstance");
                   return device_command(ctx, [instance](const UdpSocket& s, const SocketAddress& a) {
                       return bacnet::fetch_trend_log_count(s, a, instance);
                   });
               }});
    table.add({"read_trend_log",
               {{"objectInstance", ArgKind::U32}, {"startIndex", ArgKind::U32}, {"count", ArgKind::I32}},
               [](const Args& args, CommandContext& ctx) {
                   const uint32_t instance = args.u32("objectInstance");
                   const uint32_t start = args.u32("startIndex");
                   const int32_t count = args.i32("count");
                   return device_command(ctx, [=](const UdpSocket& s, const SocketAddress& a) {
                       return bacnet::fetch_trend_log(s, a, instance, start, count);
                   });
               }});
    table.add({"read_schedule", {{"objectInstance", ArgKind::U32}},
               [](const Args& args, CommandContext& ctx) {
                   const uint32_t instance = args.u32("objectInstance");
                   return device_command(ctx, [instance](const UdpSocket& s, const SocketAddress& a) {
                       return bacnet::fetch_schedule(s, a, instance);
                   });
               }});
}

}  // namespace app
