// browse_objects, read_object_properties, inspect_device_cmd: the connected device's objects.
//
// Each copies the connection record under the `connection` lock and lets it
// go before its request, so these commands go side by side: a read waiting
// on a device that stopped answering holds up no other, and each answers
// within its own deadline. A record that a `disconnect` or a later `connect`
// revoked counts as none: a command that finds one answers "Not connected" at
// once, and one running stops at its next receive slice. The object reads
// borrow their sockets from the record's ObjectSockets, one socket to a read;
// a browse binds its own.
#include "app/backend/commands/commands.h"
#include "app/backend/commands/connection_link.h"
#include "app/backend/commands/device_request.h"
#include "app/backend/json/record_json.h"
#include "bacnet/client/engine.h"
#include "bacnet/objects/device_details.h"
#include "bacnet/objects/object_browse.h"
#include "bacnet/objects/object_properties.h"
#include "bacnet/util/text_prefix.h"

namespace app {

namespace {

using bacnet::BacnetError;

CommandOutcome error_answer(const BacnetError& e) { return answer_error(bacnet::bacnet_error_text(e)); }

bacnet::BResult<bacnet::net::SocketAddress> device_address(const ConnectionInfo& info) {
    auto peer = bacnet::net::SocketAddress::parse(info.ip + ":" + std::to_string(info.port));
    if (!peer.ok()) return bacnet::fail(BacnetError::invalid_config("Invalid address: " + peer.error()));
    return *peer;
}

// Runs `job` on the blocking pool, its requests wanted while the record's
// epoch stays current, and answers its record as JSON, its failure as its
// text. `to_json` turns the job's value into the answer.
template <class Job, class ToJson>
CommandTask run_and_answer(CommandContext& ctx, const ConnectionInfo& info, Job job, ToJson to_json) {
    auto running = ctx.runtime.run_blocking(
        [job = std::move(job), wanted = wanted_for_epoch(ctx.state, info.epoch)]() mutable {
            bacnet::RequestScope scope(wanted);
            return job();
        });
    auto done = co_await running;
    if (!done.ok()) co_return error_answer(BacnetError::protocol_error(done.error().text()));
    if (!done->ok()) co_return error_answer(done->error());
    co_return answer_json(to_json(done->value()));
}

CommandTask browse_objects(const Args&, CommandContext& ctx) {
    auto info = co_await copy_current_connection(ctx);
    if (!info) co_return error_answer(BacnetError::not_connected());
    auto peer = device_address(*info);
    if (!peer.ok()) co_return error_answer(peer.error());
    auto answer = run_and_answer(
        ctx, *info,
        [peer = *peer, instance = info->device_id, max_apdu = info->max_apdu, services = info->services] {
            return bacnet::browse_objects_blocking(peer, instance, max_apdu, services.get());
        },
        [](const std::vector<bacnet::ObjectRef>& refs) { return json::to_json(refs); });
    co_return co_await answer;
}

// `read(socket)` from a socket borrowed of the record's object sockets, or
// from a socket of its own when the record keeps none.
template <class Read>
auto on_object_socket(const std::shared_ptr<ObjectSockets>& sockets, const Read& read) -> decltype(read(nullptr)) {
    if (!sockets) return read(nullptr);
    auto lease = sockets->borrow();
    if (!lease.ok()) return bacnet::fail(std::move(lease).error());
    return read(&**lease);
}

CommandTask read_object_properties(const Args& args, CommandContext& ctx) {
    const std::string& type_name = args.text("objectType");
    const uint32_t instance = args.u32("objectInstance");
    auto info = co_await copy_current_connection(ctx);
    if (!info) co_return error_answer(BacnetError::not_connected());
    auto type = bacnet::parse_shown_object_type(type_name);
    if (!type) co_return error_answer(BacnetError::invalid_config("Unknown object type: " + bacnet::text_prefix(type_name)));
    auto peer = device_address(*info);
    if (!peer.ok()) co_return error_answer(peer.error());
    auto answer = run_and_answer(
        ctx, *info,
        [type = *type, peer = *peer, instance, services = info->services, sockets = info->object_sockets] {
            return on_object_socket(sockets, [&](bacnet::net::UdpSocket* s) {
                return bacnet::read_object_properties_blocking(type, peer, instance, services.get(), s);
            });
        },
        [](const std::vector<bacnet::ObjectProperties>& list) {
            // The first object the answer names; further ones are not asked for.
            return list.empty() ? std::string("null") : json::to_json(list.front());
        });
    co_return co_await answer;
}

CommandTask inspect_device(const Args&, CommandContext& ctx) {
    auto info = co_await copy_current_connection(ctx);
    if (!info) co_return error_answer(BacnetError::not_connected());
    auto peer = device_address(*info);
    if (!peer.ok()) co_return error_answer(peer.error());
    auto answer = run_and_answer(
        ctx, *info,
        [peer = *peer, instance = info->device_id, services = info->services, sockets = info->object_sockets] {
            return on_object_socket(sockets, [&](bacnet::net::UdpSocket* s) {
                return bacnet::inspect_device_blocking(peer, instance, services.get(), s);
            });
        },
        [](const bacnet::DeviceDetails& d) { return json::to_json(d); });
    co_return co_await answer;
}

}  // namespace

void register_object_commands(CommandTable& table) {
    table.add({"browse_objects", {}, browse_objects});
    table.add({"read_object_properties", {{"objectType", ArgKind::Text}, {"objectInstance", ArgKind::U32}},
               read_object_properties});
    table.add({"inspect_device_cmd", {}, inspect_device});
}

}  // namespace app
