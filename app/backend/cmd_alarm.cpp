// Alarms and events of the connected device, and the foreign-device
// registration with a BBMD.
#include <string>
#include <utility>

#include "app/backend/commands.h"
#include "app/backend/record_json.h"
#include "bacnet/alarm/alarm.h"
#include "bacnet/discovery/foreign_device.h"
#include "bacnet/net/system_error.h"

namespace app {

namespace {

namespace net = bacnet::net;

struct DeviceAddress {
    std::string ip;
    uint16_t port = 0;
};

// The connected device's address, copied out under the lock and released at
// once: the request runs against the address that was current when it began.
std::optional<DeviceAddress> connected_device(AppState& state) {
    auto connection = state.connection.lock();
    if (!connection->has_value()) return std::nullopt;
    return DeviceAddress{(*connection)->ip, (*connection)->port};
}

template <class T>
CommandOutcome answer_record(const bacnet::BResult<T>& r) {
    if (!r) return answer_error(bacnet::bacnet_error_text(r.error()));
    return answer_json(json::to_json(*r));
}

// One request on a socket of its own, bound for this request only and closed
// when the job ends. No receive timeout is set: the engine's deadline bounds
// every wait.
template <class Operation>
CommandOutcome on_own_socket(const DeviceAddress& device, const Operation& operation) {
    auto socket = net::UdpSocket::bind_any(0);
    if (!socket) return answer_error("Socket bind: " + net::system_error_text(socket.error()));
    auto target = net::SocketAddress::parse(device.ip + ":" + std::to_string(device.port));
    if (!target) return answer_error("Invalid addr: " + target.error());
    return operation(*socket, *target);
}

template <class Operation>
CommandOutcome run_on_device(CommandContext& ctx, Operation operation) {
    auto device = connected_device(ctx.state);
    if (!device) return answer_error("Not connected");
    auto job = ctx.runtime.run_blocking(
        [device = std::move(*device), operation = std::move(operation)] { return on_own_socket(device, operation); });
    auto outcome = job.wait();
    if (!outcome) return answer_error(outcome.error().text());
    return std::move(outcome).value();
}

CommandOutcome get_alarm_summary(const Args&, CommandContext& ctx) {
    return run_on_device(ctx, [](const net::UdpSocket& socket, const net::SocketAddress& target) {
        return answer_record(bacnet::fetch_alarm_summary(socket, target));
    });
}

CommandOutcome get_event_information(const Args&, CommandContext& ctx) {
    // One request: when the device has more events, they are not asked for.
    return run_on_device(ctx, [](const net::UdpSocket& socket, const net::SocketAddress& target) {
        return answer_record(bacnet::fetch_event_information(socket, target, std::nullopt));
    });
}

CommandOutcome acknowledge_alarm_cmd(const Args& args, CommandContext& ctx) {
    return run_on_device(ctx, [object_type = args.text("objectType"), instance = args.u32("objectInstance"),
                               state = args.u32("eventState"), text = args.text("ackText")](
                                  const net::UdpSocket& socket, const net::SocketAddress& target) {
        auto r = bacnet::acknowledge_alarm(socket, target, object_type, instance, state, text, std::nullopt);
        if (!r) return answer_error(bacnet::bacnet_error_text(r.error()));
        return answer_null();
    });
}

CommandOutcome register_bbmd(const Args& args, CommandContext& ctx) {
    // No connection is needed and no state is touched; the registration
    // opens its own link and waits for no answer.
    auto job = ctx.runtime.run_blocking(
        [ip = args.text("bbmdIp"), port = args.u16("bbmdPort"), ttl = args.u16("ttl")]() -> CommandOutcome {
            auto r = bacnet::register_foreign_device(ip, port, ttl);
            if (!r) return answer_error(bacnet::bacnet_error_text(r.error()));
            return answer_null();
        });
    auto outcome = job.wait();
    if (!outcome) return answer_error(outcome.error().text());
    return std::move(outcome).value();
}

}  // namespace

void register_alarm_commands(CommandTable& table) {
    table.add({"get_alarm_summary", {}, get_alarm_summary});
    table.add({"get_event_information", {}, get_event_information});
    table.add({"acknowledge_alarm_cmd",
               {{"objectType", ArgKind::Text},
                {"objectInstance", ArgKind::U32},
                {"eventState", ArgKind::U32},
                {"ackText", ArgKind::Text}},
               acknowledge_alarm_cmd});
    table.add({"register_bbmd",
               {{"bbmdIp", ArgKind::Text}, {"bbmdPort", ArgKind::U16}, {"ttl", ArgKind::U16}},
               register_bbmd});
}

}  // namespace app
