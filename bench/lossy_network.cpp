// A 1000-object browse and a 300-tag read through a relay that loses
// datagrams at random (none; 10 % of the answers; 30 % each way), twenty runs
// of each from other seeds: how many come back whole, and how long they
// take, against a device that segments and one that does not.
//
// usage: bench_lossy_network [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/commands/commands.h"
#include "app/backend/dispatcher.h"
#include "bench/bench_support.h"
#include "tests/support/lossy_relay.h"
#include "tests/support/object_device.h"

namespace {

using namespace std::chrono;
using testsupport::Faults;
using testsupport::LossyRelay;
using testsupport::ObjectDevice;
using testsupport::ObjectDeviceConfig;

using benchsupport::Backend;
using benchsupport::connect_args;
using benchsupport::Outcome;

struct Figures {
    int whole = 0;
    std::vector<double> seconds_each;
};

// How the relay loses datagrams.
struct Loss {
    const char* what;
    double each_way = 0;  // of the datagrams both ways
    double answers = 0;   // of the device's datagrams alone
};

// `runs` times: connect through a relay that loses datagrams as `loss` says
// (the connect asked again until it holds, five times at most: its own losses
// are not what is measured), then `command`, timed; whole when its answer
// equals the one over a clean link.
Figures measure(ObjectDevice& device, const Loss& loss, int runs, const char* command, const std::string& args,
                const std::string& clean) {
    Figures f;
    for (int run = 0; run < runs; ++run) {
        Faults faults;
        faults.lose_chance = loss.each_way;
        faults.lose_answer_chance = loss.answers;
        faults.seed = static_cast<uint32_t>(1000 + run);
        LossyRelay relay(device.fake().address(), faults);
        Backend backend;
        Outcome connected;
        for (int attempt = 0; attempt < 5 && !connected.ok; ++attempt) {
            connected = backend.call("connect", connect_args(relay.port()));
        }
        const auto t0 = steady_clock::now();
        Outcome got = connected.ok ? backend.call(command, args) : connected;
        f.seconds_each.push_back(duration<double>(steady_clock::now() - t0).count());
        if (got.ok && got.text == clean) ++f.whole;
    }
    return f;
}

void report(const char* device, const char* what, const Loss& loss, const Figures& f, int runs) {
    auto s = f.seconds_each;
    std::sort(s.begin(), s.end());
    std::printf("%-18s %-22s %-16s whole %2d/%d  median %7.3f s  slowest %7.3f s\n", device, what, loss.what,
                f.whole, runs, s[s.size() / 2], s.back());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const Loss losses[] = {{"no loss"}, {"10 % of answers", 0, 0.10}, {"30 % each way", 0.30, 0}};
    // A device that segments its object list (and resends a window it gets
    // no acknowledgement for after 3 s), and one of 480 octets that does not
    // segment, whose object list is read by index.
    struct DeviceKind {
        const char* what;
        ObjectDeviceConfig config;
    };
    DeviceKind kinds[2];
    kinds[0].what = "segmenting";
    kinds[0].config.objects = 1000;
    kinds[0].config.segment_resend_after = milliseconds(3000);
    kinds[1].what = "480, no segments";
    kinds[1].config.objects = 1000;
    kinds[1].config.max_apdu = 480;
    kinds[1].config.segments = false;
    const std::string tags = testsupport::tags_args(300);
    for (auto& kind : kinds) {
        ObjectDevice device(kind.config);
        std::string clean_browse, clean_tags;
        {
            Backend backend;
            if (!backend.call("connect", connect_args(device.port())).ok) benchsupport::die("no clean connect");
            clean_browse = backend.call("browse_objects", "{}").text;
            clean_tags = backend.call("read_tags", tags).text;
        }
        for (const auto& loss : losses) {
            report(kind.what, "browse, 1000 objects", loss,
                   measure(device, loss, runs, "browse_objects", "{}", clean_browse), runs);
            report(kind.what, "read_tags, 300 tags", loss, measure(device, loss, runs, "read_tags", tags, clean_tags),
                   runs);
        }
    }
    return 0;
}
