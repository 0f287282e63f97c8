// A 1000-object browse and a 300-tag read through a relay that loses each
// datagram at random (10 %, and 0 % beside it), ten runs of each from other
// seeds: how many come back whole, and how long they take. The device
// segments its object list and resends a window it gets no acknowledgement
// for after 3 s, as a device's segment timer does.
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

// `runs` times: connect through a relay that loses `loss` of the datagrams,
// then `command`; whole when its answer equals the one over a clean link.
Figures measure(ObjectDevice& device, double loss, int runs, const char* command, const std::string& args,
                const std::string& clean) {
    Figures f;
    for (int run = 0; run < runs; ++run) {
        Faults faults;
        faults.lose_chance = loss;
        faults.seed = static_cast<uint32_t>(1000 + run);
        LossyRelay relay(device.fake().address(), faults);
        Backend backend;
        const auto t0 = steady_clock::now();
        Outcome connected = backend.call("connect", connect_args(relay.port()));
        Outcome got = connected.ok ? backend.call(command, args) : connected;
        f.seconds_each.push_back(duration<double>(steady_clock::now() - t0).count());
        if (got.ok && got.text == clean) ++f.whole;
    }
    return f;
}

void report(const char* what, double loss, const Figures& f, int runs) {
    auto s = f.seconds_each;
    std::sort(s.begin(), s.end());
    std::printf("%-22s loss %2.0f %%  whole %2d/%d  median %6.2f s  slowest %6.2f s\n", what, loss * 100, f.whole,
                runs, s[s.size() / 2], s.back());
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    ObjectDeviceConfig config;
    config.objects = 1000;
    config.segment_resend_after = milliseconds(3000);
    ObjectDevice device(config);
    const std::string tags = testsupport::tags_args(300);
    std::string clean_browse, clean_tags;
    {
        Backend backend;
        if (!backend.call("connect", connect_args(device.port())).ok) benchsupport::die("no clean connect");
        clean_browse = backend.call("browse_objects", "{}").text;
        clean_tags = backend.call("read_tags", tags).text;
    }
    for (double loss : {0.0, 0.10}) {
        report("browse, 1000 objects", loss, measure(device, loss, runs, "browse_objects", "{}", clean_browse), runs);
        report("read_tags, 300 tags", loss, measure(device, loss, runs, "read_tags", tags, clean_tags), runs);
    }
    return 0;
}
