// The road the alarm, trend and schedule commands share. The connected
// device's address is copied out under the connection lock and the lock let go
// at once: the request runs against the address that was current when it
// began, and a slow device never holds up another command. The request then
// runs on the blocking pool from a socket of its own, bound for this request
// only and closed when the job ends; it stops at its next receive slice once
// a `disconnect` or a later `connect` revokes the connection it began for.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "app/backend/commands/commands.h"
#include "app/backend/commands/connection_link.h"
#include "app/backend/json/record_json.h"
#include "bacnet/model/error.h"
#include "bacnet/net/socket_address.h"
#include "bacnet/net/system_error.h"
#include "bacnet/net/udp_socket.h"

namespace app {

// A copy of the current connection record, taken under the `connection` lock
// and the lock let go at once; none without a connection.
inline Task<std::optional<ConnectionInfo>> copy_current_connection(CommandContext& ctx) {
    auto connection = co_await locked(ctx, ctx.state.connection);
    const ConnectionInfo* info = current_connection(ctx.state, *connection);
    if (!info) co_return std::nullopt;
    co_return *info;
}

namespace device_request_detail {

struct DeviceAddress {
    std::string ip;
    uint16_t port = 0;
    uint64_t epoch = 0;
};

inline Task<std::optional<DeviceAddress>> connected_device(CommandContext& ctx) {
    auto info = co_await copy_current_connection(ctx);
    if (!info) co_return std::nullopt;
    co_return DeviceAddress{info->ip, info->port, info->epoch};
}

template <class Operation>
CommandOutcome on_own_socket(const DeviceAddress& device, const Operation& operation) {
    auto socket = bacnet::net::UdpSocket::bind_any(0);
    if (!socket) return answer_error("Socket bind: " + bacnet::net::system_error_text(socket.error()));
    auto target = bacnet::net::SocketAddress::parse(device.ip + ":" + std::to_string(device.port));
    if (!target) return answer_error("Invalid addr: " + target.error());
    return operation(*socket, *target);
}

}  // namespace device_request_detail

// Runs `operation(socket, target)`, which gives the command's outcome, against
// the connected device. Fails with "Not connected" without a connection, and
// before the operation with "Socket bind: " or "Invalid addr: " and the
// reason; a job that ends abnormally answers its text.
template <class Operation>
CommandTask run_on_connected_device(CommandContext& ctx, Operation operation) {
    auto device = co_await device_request_detail::connected_device(ctx);
    if (!device) co_return answer_error("Not connected");
    auto wanted = wanted_for_epoch(ctx.state, device->epoch);
    auto job = ctx.runtime.run_blocking([device = std::move(*device), operation = std::move(operation),
                                         wanted = std::move(wanted)] {
        bacnet::RequestScope scope(wanted);
        return device_request_detail::on_own_socket(device, operation);
    });
    auto outcome = co_await job;
    if (!outcome) co_return answer_error(outcome.error().text());
    co_return std::move(outcome).value();
}

// A library result as the command's answer: the record's JSON form (a count
// is a bare JSON number), or the error's text.
template <class T>
CommandOutcome answer_record(const bacnet::BResult<T>& r) {
    if (!r) return answer_error(bacnet::bacnet_error_text(r.error()));
    if constexpr (std::is_integral_v<T>) {
        return answer_json(std::to_string(*r));
    } else {
        return answer_json(json::to_json(*r));
    }
}

}  // namespace app
