// connect and disconnect: the connected device's link and record.
//
// Both revoke what was stored before through AppState::link_epoch before they
// take any lock, so neither waits behind a command that is queued for or
// running against a device that stopped answering: the queued ones answer
// "Not connected" when their turn comes, the running one stops at its next
// receive slice.
//
// Connects may run side by side. Each takes the next
// AppState::connect_generation as it starts, and only the newest stores: one
// superseded by the time its probe ends stores nothing and answers "Not
// connected", so a connect started after the user gave up on a slow probe
// never waits for it. The newest stores its link and its record together
// under `connect_lock`, and only while no `disconnect` has come since it
// began. The revoked link is removed by `disconnect` when it gets the
// `client_link` lock within 500 ms (a tag command that held it lets go at its
// next receive slice), else by the tag command when its request ends.
#include "app/backend/commands/commands.h"
#include "app/backend/commands/connection_link.h"
#include "bacnet/codec/types.h"
#include "bacnet/objects/device_link.h"
#include "bacnet/util/text_prefix.h"

namespace app {

namespace {

using bacnet::BacnetError;

constexpr std::chrono::milliseconds kDisconnectLinkWait{500};

CommandOutcome error_answer(const BacnetError& e) { return answer_error(bacnet::bacnet_error_text(e)); }

CommandTask connect(const Args& args, CommandContext& ctx) {
    const BacnetConfig& config = args.config("config");
    AppState& state = ctx.state;
    const uint64_t generation = ++state.connect_generation;

    const std::string ip(bacnet::net::trim_blanks(config.ip));
    const std::string address_text = ip + ":" + std::to_string(config.port);
    auto peer = bacnet::net::SocketAddress::parse(address_text);
    if (!peer.ok()) {
        co_return error_answer(BacnetError::invalid_config("Invalid address '" + bacnet::text_prefix(address_text) + "': " + peer.error()));
    }

    // An instance the probe's object identifier cannot carry is the user's
    // typing, not a silent device: refused before a socket is bound.
    if (config.device_id > bacnet::codec::kMaxInstance) {
        co_return error_answer(BacnetError::invalid_config(
            "Device ID " + std::to_string(config.device_id) + " is out of range: a device instance is 0 to " +
            std::to_string(bacnet::codec::kMaxInstance)));
    }

    auto binding = ctx.runtime.run_blocking([peer = *peer] { return bacnet::bind_request_socket(peer); });
    auto bound = co_await binding;
    if (!bound.ok()) co_return error_answer(BacnetError::protocol_error(bound.error().text()));
    if (!bound->ok()) co_return error_answer(bound->error());
    auto socket = std::make_shared<ClientSocket>(std::move(*bound).value());
    auto object_binding = ctx.runtime.run_blocking([peer = *peer] { return bacnet::bind_request_socket(peer); });
    auto object_bound = co_await object_binding;
    if (!object_bound.ok()) co_return error_answer(BacnetError::protocol_error(object_bound.error().text()));
    if (!object_bound->ok()) co_return error_answer(object_bound->error());
    auto object_sockets = std::make_shared<ObjectSockets>(*peer, std::move(*object_bound).value());

    // A newer connect, or a disconnect, ends the probe at once: its answer
    // could no longer be stored.
    auto probing = ctx.runtime.run_blocking([peer = *peer, socket, device_id = config.device_id, &state, generation] {
        return probe_device_blocking(peer, socket, device_id,
                                     [&state, generation] { return state.connect_generation.load() == generation; });
    });
    auto probed = co_await probing;
    if (!probed.ok()) co_return error_answer(BacnetError::protocol_error(probed.error().text()));
    if (!probed->ok()) {
        const BacnetError& why = probed->error();
        // Superseded by a newer connect or a disconnect while it probed.
        if (why.kind == bacnet::ErrorKind::NotConnected) co_return error_answer(why);
        const std::string device = peer->to_string() + " (device " + std::to_string(config.device_id) + ")";
        // A device that refused the probe did answer: saying it did not
        // would send the user looking for a network fault.
        if (why.refusal) {
            co_return error_answer(BacnetError::connection_failed(device + " refused the probe: " +
                                                               bacnet::bacnet_error_text(why)));
        }
        co_return error_answer(BacnetError::connection_failed("No BACnet response from " + device + " within 3s: " +
                                                           bacnet::bacnet_error_text(why)));
    }

    // A `disconnect` that came while this call probed wins: the record is not
    // stored, a link stored just before is already revoked, and the answer
    // says that no connection came of it. So does a later `connect`: this
    // call's device is no longer the one asked for.
    auto storing = co_await locked(ctx, state.connect_lock);
    if (state.connect_generation.load() != generation) co_return error_answer(BacnetError::not_connected());
    // The old device's link and record are revoked before their locks are
    // taken: whatever holds them lets go at its next receive slice.
    const uint64_t epoch = ++state.link_epoch;
    auto services = std::make_shared<bacnet::DeviceServices>(probed->value());
    {
        auto link = co_await locked(ctx, state.client_link);
        if (epoch_is_current(state, epoch)) *link = ClientLink{*peer, socket, epoch, probed->value(), services};
    }
    {
        auto connection = co_await locked(ctx, state.connection);
        if (!epoch_is_current(state, epoch)) co_return error_answer(BacnetError::not_connected());
        *connection = ConnectionInfo{ip, config.port, config.device_id, probed->value(), epoch, services,
                                     object_sockets};
    }
    co_return answer_null();
}

CommandTask disconnect(const Args&, CommandContext& ctx) {
    AppState& state = ctx.state;
    state.cov_listener_running.store(false);
    // No connect in flight stores after this, and what is stored is revoked
    // now: a `connect` storing its record either sees the new epoch and
    // stores nothing, or stored before and is emptied below.
    state.connect_generation.fetch_add(1);
    state.link_epoch.fetch_add(1);
    {
        auto connection = co_await locked(ctx, state.connection);
        connection->reset();
    }
    {
        auto list = co_await locked(ctx, state.cov_subscriptions);
        list->clear();
    }
    // The bounded wait for the link holds a blocking-pool thread, not a worker.
    auto removing = ctx.runtime.run_blocking([&state] {
        if (auto link = state.client_link.try_lock_for(kDisconnectLinkWait)) {
            // A link a later `connect` stored is current and stays.
            take_current_link(state, **link);
        }
    });
    (void)co_await removing;
    co_return answer_null();
}

}  // namespace

void register_connection_commands(CommandTable& table) {
    table.add({"connect", {{"config", ArgKind::Config}}, connect});
    table.add({"disconnect", {}, disconnect});
}

}  // namespace app
