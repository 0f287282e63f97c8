// read_tags and write_tag over the connection's shared client socket.
//
// Both hold `client_link` from their check for a link until their request
// has ended, so tag requests never share the socket. A link that `disconnect`
// revoked counts as no link: the command answers "Not connected", sends
// nothing, and removes the link; a command whose request was already running
// removes it when the request ends.
#include "app/backend/commands/commands.h"
#include "app/backend/commands/connection_link.h"
#include "app/backend/json/record_json.h"
#include "app/backend/commands/tag_requests.h"
#include "bacnet/objects/write_value.h"
#include "bacnet/util/text_prefix.h"

namespace app {

namespace {

using bacnet::BacnetError;

CommandOutcome error_answer(const BacnetError& e) { return answer_error(bacnet::bacnet_error_text(e)); }

CommandTask read_tags(const Args& args, CommandContext& ctx) {
    const std::vector<BacnetObject>& tags = args.objects("tags");
    AppState& state = ctx.state;
    auto slot = co_await locked(ctx, state.client_link);
    auto link = take_current_link(state, *slot);
    if (!link) co_return error_answer(BacnetError::not_connected());

    auto entries = build_tag_requests(tags);
    if (entries.empty()) co_return answer_json("[]");

    auto reading = ctx.runtime.run_blocking([&entries, peer = link->peer, socket = link->socket,
                                             current = wanted_for_epoch(state, link->epoch), max_apdu = link->max_apdu,
                                             services = link->services] {
        return read_tags_blocking(entries, peer, socket, current, max_apdu, services.get());
    });
    auto job = co_await reading;
    link.reset();
    take_current_link(state, *slot);
    if (!job.ok()) co_return error_answer(BacnetError::protocol_error(job.error().text()));
    if (!job->ok()) co_return error_answer(job->error());
    co_return answer_json(json::to_json(lookup_tags_by_name(tags, job->value())));
}

CommandTask write_tag(const Args& args, CommandContext& ctx) {
    const BacnetObject& tag = args.object("tag");
    AppState& state = ctx.state;
    auto slot = co_await locked(ctx, state.client_link);
    auto link = take_current_link(state, *slot);
    if (!link) co_return error_answer(BacnetError::not_connected());

    auto type = bacnet::parse_object_type(tag.object_type);
    if (!type) co_return error_answer(BacnetError::invalid_config("Unknown object type: " + bacnet::text_prefix(tag.object_type)));
    // A write goes to exactly the property named; falling back to
    // present-value would write where the user did not ask.
    if (!property_name_known(tag.property)) {
        co_return error_answer(BacnetError::invalid_config("Unknown property: " + bacnet::text_prefix(tag.property)));
    }
    const bacnet::BacnetPropertyId property = bacnet::parse_property_id(tag.property);
    // In the property's own datatype, refused here when it cannot take the value.
    auto value = bacnet::tag_write_value(*type, property, args.value("value"));
    if (!value.ok()) co_return error_answer(value.error());

    auto writing = ctx.runtime.run_blocking(
        [property, type = *type, instance = tag.object_instance, value = std::move(*value), peer = link->peer,
         socket = link->socket, current = wanted_for_epoch(state, link->epoch)]() mutable {
            return write_tag_blocking(property, type, instance, std::move(value), peer, socket, current);
        });
    auto job = co_await writing;
    link.reset();
    take_current_link(state, *slot);
    if (!job.ok()) co_return error_answer(BacnetError::protocol_error(job.error().text()));
    if (!job->ok()) co_return error_answer(job->error());
    co_return answer_null();
}

}  // namespace

void register_tag_commands(CommandTable& table) {
    table.add({"read_tags", {{"tags", ArgKind::ObjectList}}, read_tags});
    table.add({"write_tag", {{"tag", ArgKind::Object}, {"value", ArgKind::Value}}, write_tag});
}

}  // namespace app
