// Reading one long message from the page: the shell's reading of the whole
// message (parse_ipc_message) and the back end's reading of its arguments
// (parse_arguments), next to building the whole tree of the same text
// (parse_message), for a message of 16 MiB of [{},{},...].
#include <benchmark/benchmark.h>

#include <string>

#include "app/backend/json/json_reader.h"
#include "app/shell/ipc_message.h"

namespace {

// {"cmd":"sim_status","args":{"a":[{},{},...]}} of 16 MiB.
const std::string& long_message() {
    static const std::string text = [] {
        const std::string head = R"({"cmd":"sim_status","args":{"a":[)", tail = "{}]}}";
        std::string t = head;
        while (t.size() + 3 + tail.size() <= app::json::kMaxMessageBytes) t += "{},";
        return t + tail;
    }();
    return text;
}

void BM_ShellReadsTheMessage(benchmark::State& state) {
    for (auto _ : state) {
        auto m = app::shell::parse_ipc_message(long_message());
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * long_message().size()));
}
BENCHMARK(BM_ShellReadsTheMessage)->Unit(benchmark::kMillisecond);

void BM_BackEndReadsTheArguments(benchmark::State& state) {
    const std::string args = app::shell::parse_ipc_message(long_message())->args_json;
    const app::json::WantedArgument wanted[] = {{"tags", app::json::ArgumentShape::ObjectList}};
    for (auto _ : state) {
        auto tree = app::json::parse_arguments(args, wanted);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * args.size()));
}
BENCHMARK(BM_BackEndReadsTheArguments)->Unit(benchmark::kMillisecond);

// The whole tree, as both sides built it before.
void BM_WholeTree(benchmark::State& state) {
    for (auto _ : state) {
        auto tree = app::json::parse_message(long_message());
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * long_message().size()));
}
BENCHMARK(BM_WholeTree)->Unit(benchmark::kMillisecond);

}  // namespace
