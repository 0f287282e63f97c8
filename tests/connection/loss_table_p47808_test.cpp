// Browses and tag reads through a relay that loses datagrams at random, from
// fixed seeds, in a network namespace of their own (so that no other traffic
// on the machine shares their timing): how many come back whole, against a
// device of 480 octets that does not segment (its object list read by
// index). With batches side by side, a lost answer costs that batch one more
// ask, not the read: at 10 % of the answers lost every run comes whole, at
// 30 % lost each way most (the first request of a browse, asking for the
// whole list, is not asked again: a device that answers nothing of it may
// have stopped). The counts asked for leave room for chance; the benchmark
// (bench_lossy_network) gives the figures.
#include <atomic>
#include <thread>

#include "harness.h"
#include "support/lossy_relay.h"
#include "support/object_device.h"

namespace conntest {
namespace {

using testsupport::Faults;
using testsupport::LossyRelay;
using testsupport::ObjectDevice;
using testsupport::ObjectDeviceConfig;

TEST(LossTable, WholeAnswersOutOfSeededRuns) {
    ObjectDeviceConfig config;
    config.objects = 100;
    config.max_apdu = 480;
    config.segments = false;
    ObjectDevice device(config);
    const std::string tags = testsupport::tags_args(50);
    std::string clean_browse, clean_tags;
    {
        Client client;
        ASSERT_EQ(client.outcome("connect", connect_args(device.port(), 100)), "null");
        clean_browse = client.outcome("browse_objects", "{}");
        clean_tags = client.outcome("read_tags", tags);
        ASSERT_EQ(clean_browse.rfind("[{", 0), 0u) << clean_browse.substr(0, 80);
    }
    struct Case {
        const char* what;
        double each_way, answers;
        int runs, browses_whole, tag_reads_whole;  // at least
    };
    const Case cases[] = {
        {"10 % of the answers lost", 0, 0.10, 10, 9, 9},
        {"30 % lost each way", 0.30, 0, 10, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The runs side by side, each with its relay and its back end: the
        // waits for lost answers overlap, so the table takes a run's time.
        std::atomic<int> browses = 0, tag_reads = 0, connects = 0;
        std::vector<std::thread> runs;
        for (int run = 0; run < c.runs; ++run) {
            runs.emplace_back([&, run] {
                Faults faults;
                faults.lose_chance = c.each_way;
                faults.lose_answer_chance = c.answers;
                faults.seed = static_cast<uint32_t>(100 + run);
                LossyRelay relay(device.fake().address(), faults);
                Client client;
                // The connect's own losses are not what is counted.
                std::string connected;
                for (int attempt = 0; attempt < 5 && connected != "null"; ++attempt) {
                    connected = client.outcome("connect", connect_args(relay.port(), 100));
                }
                if (connected != "null") return;
                ++connects;
                // Each within the object list's bound, and the tag read's.
                browses += client.call("browse_objects", "{}", std::chrono::seconds(60)).text == clean_browse;
                tag_reads += client.call("read_tags", tags, std::chrono::seconds(60)).text == clean_tags;
            });
        }
        for (auto& t : runs) t.join();
        EXPECT_EQ(connects.load(), c.runs);
        EXPECT_GE(browses.load(), c.browses_whole) << browses << " of " << c.runs;
        EXPECT_GE(tag_reads.load(), c.tag_reads_whole) << tag_reads << " of " << c.runs;
        std::printf("%s: %d browses and %d tag reads whole of %d\n", c.what, browses.load(), tag_reads.load(), c.runs);
    }
}

}  // namespace
}  // namespace conntest
