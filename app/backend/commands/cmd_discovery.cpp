// discover: the BACnet/IP devices on the local networks. It takes no lock and
// touches no part of AppState, so it runs beside every other command.
#include "app/backend/commands/commands.h"
#include "app/backend/json/record_json.h"
#include "bacnet/model/error.h"
#include "bacnet/discovery/discovery.h"

namespace app {

namespace {

// An hour: a device answers a Who-Is within seconds, so no discovery wants
// longer, and a bound keeps a mistyped value from holding a thread and its
// socket for ever (the front end's dialog asks for a few seconds).
constexpr uint64_t kLongestDiscoverySecs = 3600;

CommandTask discover(const Args& args, CommandContext& ctx) {
    const uint64_t timeout_secs = args.u64("timeoutSecs");
    auto job = ctx.runtime.run_blocking([timeout_secs] { return bacnet::discover_blocking(timeout_secs); });
    auto ended = co_await job;
    if (!ended) {
        co_return answer_error(bacnet::bacnet_error_text(bacnet::BacnetError::protocol_error(ended.error().text())));
    }
    const auto& found = ended.value();
    if (!found) co_return answer_error(bacnet::bacnet_error_text(found.error()));
    co_return answer_json(json::to_json(found.value()));
}

}  // namespace

void register_discovery_commands(CommandTable& table) {
    table.add({"discover", {{"timeoutSecs", ArgKind::U64, kLongestDiscoverySecs}}, discover});
}

}  // namespace app
