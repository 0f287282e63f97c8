// The wanted COV subscriptions and the COV listener's switch. The commands
// only edit the wanted list and the flag; the listener sends and receives.
#include <chrono>
#include <memory>

#include "app/backend/commands/commands.h"
#include "app/backend/cov/cov_listener.h"
#include "app/backend/json/record_json.h"

namespace app {

namespace {

CommandTask subscribe_cov(const Args& args, CommandContext& ctx) {
    // Drawn before the list lock: identifiers stay unique however calls overlap.
    const uint32_t id = next_cov_process_id();
    const std::string& object_type = args.text("objectType");
    const uint32_t instance = args.u32("objectInstance");
    auto list = co_await locked(ctx, ctx.state.cov_subscriptions);
    remove_cov_subscription(*list, object_type, instance);
    list->push_back(CovSubscriptionInfo{id, object_type, instance, args.u32("lifetime"),
                                        args.boolean("confirmed"), true});
    co_return answer_null();
}

CommandTask unsubscribe_cov(const Args& args, CommandContext& ctx) {
    auto list = co_await locked(ctx, ctx.state.cov_subscriptions);
    remove_cov_subscription(*list, args.text("objectType"), args.u32("objectInstance"));
    co_return answer_null();
}

CommandTask get_cov_subscriptions(const Args&, CommandContext& ctx) {
    std::vector<CovSubscriptionInfo> copy;
    {
        auto list = co_await locked(ctx, ctx.state.cov_subscriptions);
        copy = *list;
    }
    co_return answer_json(json::to_json(copy));
}

// Null when a listener runs already or was started, "Not connected" (flag
// left clear) without a connection. (A task: `control` is its own copy.)
CommandTask start_cov_listener(CommandContext& ctx, std::shared_ptr<CovListenerControl> control) {
    auto generation = control->begin(ctx.state.cov_listener_running);
    if (!generation) co_return answer_null();
    bool connected = false;
    {
        auto connection = co_await locked(ctx, ctx.state.connection);
        connected = connection->has_value();
    }
    if (!connected) {
        control->clear_if_current(ctx.state.cov_listener_running, *generation);
        co_return answer_error("Not connected");
    }
    // Not awaited: the answer may come before the listener has bound its socket.
    (void)ctx.runtime.run_blocking([&state = ctx.state, &events = ctx.events, control, generation = *generation,
                                    lifetime = ctx.lifetime] {
        run_cov_listener(state, events, *control, generation);
    });
    co_return answer_null();
}

CommandOutcome stop_cov_listener(const Args&, CommandContext& ctx) {
    // The listener sees the flag on its next turn; nothing waits for it here.
    ctx.state.cov_listener_running.store(false);
    return answer_null();
}

}  // namespace

void register_cov_commands(CommandTable& table) {
    table.add({"subscribe_cov_cmd",
               {{"objectType", ArgKind::Text},
                {"objectInstance", ArgKind::U32},
                {"lifetime", ArgKind::U32},
                {"confirmed", ArgKind::Bool}},
               subscribe_cov});
    table.add({"unsubscribe_cov_cmd", {{"objectType", ArgKind::Text}, {"objectInstance", ArgKind::U32}},
               unsubscribe_cov});
    table.add({"get_cov_subscriptions", {}, get_cov_subscriptions});
    // One control per back end: it tells this back end's listener runs apart.
    auto control = std::make_shared<CovListenerControl>();
    table.add({"start_cov_listener", {},
               [control](const Args&, CommandContext& ctx) { return start_cov_listener(ctx, control); }});
    table.add({"stop_cov_listener", {}, stop_cov_listener});
    table.add_shutdown_hook([control](AppState& state) {
        state.cov_listener_running.store(false);
        // The run ends at its next turn, one receive timeout away at most;
        // the wait is bounded so that a stuck send cannot hold the exit.
        control->wait_until_idle(std::chrono::milliseconds(1000));
    });
}

}  // namespace app
