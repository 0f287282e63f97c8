/*
 * Turns a command name and its JSON argument text into one answer passed to a resolver. invoke
 * looks the command up and spawns run_call on the runtime. run_call parses the text into a small
 * tree guided by the command's declared arguments, reads them with read_args, then awaits the
 * command with a context built from the shared BackendCore. Exceptions on that path become failure
 * text, and a throwing resolver is swallowed. shutdown sets core->closed first, so any call that
 * starts afterwards is refused before parsing.
 */
#include "app/backend/dispatcher.h"

#include <cctype>
#include <exception>
#include <optional>
#include <thread>
#include <variant>

namespace app {

namespace {

std::string missing_key(const std::string& command, const std::string& key) {
    return "command " + command + " missing required key " + key;
}

std::string arg_failure(const std::string& key, const std::string& command, const std::string& cause) {
    return "invalid args `" + key + "` for command `" + command + "`: " + cause;
}

// Reads one argument value as its kind.
bacnet::Result<ArgValue, std::string> read_arg(ArgKind kind, const json::Json& v) {
    // Lifts each reader's result into the ArgValue variant and keeps the reader's error text
    // unchanged.
    auto wrap = [](auto res) -> bacnet::Result<ArgValue, std::string> {
        if (!res) return bacnet::fail(std::move(res).error());
        return ArgValue(std::move(res).value());
    };
    switch (kind) {
        case ArgKind::Text: return wrap(json::read_text(v));
        case ArgKind::U16: return wrap(json::read_u16(v));
        case ArgKind::U32: return wrap(json::read_u32(v));
        case ArgKind::U64: return wrap(json::read_u64(v));
        case ArgKind::I32: return wrap(json::read_i32(v));
        case ArgKind::F64: return wrap(json::read_f64(v));
        case ArgKind::Bool: return wrap(json::read_bool(v));
        case ArgKind::Config: return wrap(json::read_config(v));
        case ArgKind::Object: return wrap(json::read_object(v));
        case ArgKind::ObjectList: return wrap(json::read_object_list(v));
        case ArgKind::Value: return wrap(json::read_value(v));
        case ArgKind::PointList: return wrap(json::read_point_list(v));
    }
    // Reached only for a kind value outside the listed enumerators.
    return bacnet::fail(std::string("unknown argument kind"));
}

// The wrong-value text for a number above the argument's limit, if it is.
std::optional<std::string> above_limit(const ArgSpec& arg, const ArgValue& value) {
    const auto* n = std::get_if<uint64_t>(&value);
    // Only a value held as uint64_t is limited, and only when at_most is set. With at_most 100, a
    // value of 101 gives "invalid value: integer `101`, expected u64 of at most 100".
    if (!arg.at_most || n == nullptr || *n <= *arg.at_most) return std::nullopt;
    return "invalid value: integer `" + std::to_string(*n) + "`, expected u64 of at most " +
           std::to_string(*arg.at_most);
}

// An empty string also counts as blank.
bool blank(const std::string& s) {
    for (char c : s) {
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Structured kinds get their own shape so parse_arguments keeps their contents; every scalar kind
// shares Scalar.
json::ArgumentShape shape_of(ArgKind kind) {
    switch (kind) {
        case ArgKind::Config: return json::ArgumentShape::Config;
        case ArgKind::Object: return json::ArgumentShape::Object;
        case ArgKind::ObjectList: return json::ArgumentShape::ObjectList;
        case ArgKind::Value: return json::ArgumentShape::Value;
        case ArgKind::PointList: return json::ArgumentShape::PointList;
        default: return json::ArgumentShape::Scalar;
    }
}

// The argument text as a tree of what the command's readers look at, which
// stays small however long the text; no text at all reads as an empty object.
bacnet::Result<json::Json, std::string> parse_args(const std::string& text, const CommandSpec& spec) {
    // Text such as "" or " \n" gives {}. A command with declared arguments then fails in read_args
    // with the missing-key text.
    if (blank(text)) return json::Json::object();
    std::vector<json::WantedArgument> wanted;
    for (const auto& arg : spec.args) wanted.push_back({arg.key, shape_of(arg.kind)});
    auto tree = json::parse_arguments(text, wanted);
    // The cause, when present, is reported instead of the general text.
    if (!tree) return bacnet::fail(tree.error().cause.empty() ? tree.error().text : tree.error().cause);
    return std::move(tree).value();
}

void deliver(const Resolver& resolve, bool ok, std::string text) {
    try {
        resolve(ok, std::move(text));
    } catch (...) {
        // The shell's resolver failing must not take a worker thread with it.
    }
}

std::string describe_exception() {
    try {
        // Rethrows the exception currently being handled, so this works only when called from
        // inside a catch handler.
        throw;
    } catch (const std::exception& e) {
        return std::string("command ended abnormally: ") + e.what();
    } catch (...) {
        return "command ended abnormally";
    }
}

// One call from its arguments to its answer, as a task. `table` keeps what
// `spec` points into alive for as long as the task runs.
Task<void> run_call([[maybe_unused]] std::shared_ptr<const CommandTable> table, const CommandSpec* spec,
                    std::shared_ptr<BackendCore> core, std::string args_json, Resolver resolve) {
    // Checked when the task runs, not when it is queued, so a call spawned just before shutdown is
    // still refused.
    if (core->closed.load()) {
        deliver(resolve, false, "The back end has shut down");
        co_return;
    }
    std::optional<std::string> failure;
    try {
        auto parsed = parse_args(args_json, *spec);
        if (!parsed) {
            deliver(resolve, false, "invalid args for command `" + spec->name + "`: " + parsed.error());
            co_return;
        }
        auto args = read_args(*spec, parsed.value());
        if (!args) {
            deliver(resolve, false, args.error());
            co_return;
        }
        CommandContext ctx{core->state, core->runtime, core->shell, core->events, core};
        CommandOutcome outcome = co_await spec->run(args.value(), ctx);
        if (outcome) {
            deliver(resolve, true, std::move(outcome).value());
        } else {
            deliver(resolve, false, std::move(outcome).error());
        }
    } catch (...) {
        // Any exception, including one from the command's coroutine, is answered as a failure:
        // "Task join: " followed by the description.
        failure = "Task join: " + describe_exception();
    }
    if (failure) deliver(resolve, false, std::move(*failure));
}

}  // namespace

bacnet::Result<Args, std::string> read_args(const CommandSpec& spec, const json::Json& args) {
    Args out;
    for (const auto& arg : spec.args) {
        // A JSON null is a present value of the wrong kind, not a missing key.
        const json::Json* value = nullptr;
        // A tree that is not an object, such as an array, makes every declared key missing.
        if (args.is_object()) {
            auto it = args.find(arg.key);
            if (it != args.end()) value = &*it;
        }
        if (value == nullptr) {
            return bacnet::fail(arg_failure(arg.key, spec.name, missing_key(spec.name, arg.key)));
        }
        auto res = read_arg(arg.kind, *value);
        if (!res) return bacnet::fail(arg_failure(arg.key, spec.name, res.error()));
        // The limit is checked only after a successful read, so a value of the wrong kind reports
        // the read error instead.
        if (auto big = above_limit(arg, res.value())) return bacnet::fail(arg_failure(arg.key, spec.name, *big));
        out.set(arg.key, std::move(res).value());
    }
    return out;
}

Dispatcher::Dispatcher(CommandTable table, std::shared_ptr<BackendCore> core)
    : table_(std::make_shared<const CommandTable>(std::move(table))), core_(std::move(core)) {}

bool Dispatcher::invoke(const std::string& name, const std::string& args_json, Resolver resolve) {
    const CommandSpec* spec = table_->find(name);
    // For an unknown name the resolver is never called.
    if (spec == nullptr) return false;
    std::string why;
    if (!core_->runtime.spawn(run_call(table_, spec, core_, args_json, resolve), &why)) {
        // The caller expects the answer after invoke() has returned, never
        // inside it; only when no thread at all can start is it given here.
        std::string text = "Task join: command was cancelled: " + why;
        try {
            std::thread([resolve, text] { deliver(resolve, false, text); }).detach();
        } catch (...) {
            deliver(resolve, false, text);
        }
    }
    return true;
}

void Dispatcher::shutdown(std::chrono::milliseconds limit) {
    // exchange lets only the first call proceed; a second shutdown returns at once without
    // waiting.
    if (core_->closed.exchange(true)) return;
    for (const auto& hook : table_->shutdown_hooks()) {
        try {
            // A throwing hook is ignored, so the remaining hooks still run and the wait still
            // happens.
            hook(core_->state);
        } catch (...) {
        }
    }
    // Events close only after this bounded wait, so tasks that finish within `limit` can still
    // emit.
    core_->runtime.wait_idle(limit);
    core_->events.close();
}

}  // namespace app
