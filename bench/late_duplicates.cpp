// Reads through a relay that sends half the datagrams twice, the copy up to
// late (up to 1.5 s; 0.6 s for the single-object reads): how many answers come back whole, how many wrong (another
// request's values taken as the answer), how many fail, out of N reads on one
// connection. Then the time of a 300-tag read over a clean link.
//
// - 300-tag read_tags against a device that takes ReadPropertyMultiple;
// - read_object_properties of one object after another against a device that
//   takes ReadProperty only (twelve requests a read).
//
// usage: bench_late_duplicates [N]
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

// The objects read one after another, again and again.
constexpr size_t kObjectsRead = 20;

std::string object_args(size_t i) {
    i %= kObjectsRead;
    return std::string(R"({"objectType":")") + testsupport::object_type_name_at(i) + R"(","objectInstance":)" +
           std::to_string(i + 1) + "}";
}

struct Tally {
    int whole = 0, wrong = 0, failed = 0;
    double seconds = 0;
};

Faults late_copies(milliseconds late) {
    Faults f;
    f.duplicate_chance = 0.5;
    f.duplicate_late = late;
    f.seed = 29;
    return f;
}

// `n` reads on one connection through the duplicating relay; read `i` asks
// `args(i)` and must answer `clean(i)`.
template <typename Args, typename Clean>
Tally through_relay(ObjectDevice& device, milliseconds late, int n, const char* command, Args args, Clean clean) {
    LossyRelay relay(device.fake().address(), late_copies(late));
    Backend backend;
    Tally t;
    if (!backend.call("connect", connect_args(relay.port())).ok) benchsupport::die("no connect through the relay");
    const auto t0 = steady_clock::now();
    for (int i = 0; i < n; ++i) {
        const Outcome got = backend.call(command, args(size_t(i)));
        if (!got.ok) {
            ++t.failed;
        } else if (got.text == clean(size_t(i))) {
            ++t.whole;
        } else {
            ++t.wrong;
        }
    }
    t.seconds = duration<double>(steady_clock::now() - t0).count();
    return t;
}

void report(const char* what, const Tally& t, int n) {
    std::printf("%-40s whole %3d  wrong %3d  failed %3d  of %d  (%.1f s)\n", what, t.whole, t.wrong, t.failed, n,
                t.seconds);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const std::string tags = testsupport::tags_args(300);

    ObjectDeviceConfig multiple;
    multiple.objects = 300;
    ObjectDevice rpm_device(multiple);
    std::string clean_tags;
    {
        Backend backend;
        if (!backend.call("connect", connect_args(rpm_device.port())).ok) benchsupport::die("no clean connect");
        clean_tags = backend.call("read_tags", tags).text;
        // A 300-tag read over a clean link: the median of 40 (fewer than the
        // socket's 256 invoke ids, so no read waits for one).
        std::vector<double> each;
        for (int i = 0; i < 40; ++i) {
            const auto t0 = steady_clock::now();
            if (backend.call("read_tags", tags).text != clean_tags) benchsupport::die("a clean read differs");
            each.push_back(duration<double, std::milli>(steady_clock::now() - t0).count());
        }
        std::sort(each.begin(), each.end());
        std::printf("%-40s median %.2f ms  fastest %.2f ms  slowest %.2f ms\n", "read_tags, 300 tags, 0 % loss",
                    each[each.size() / 2], each.front(), each.back());
    }
    report("read_tags, 300 tags, late copies", through_relay(rpm_device, milliseconds(1500), n, "read_tags",
                                                              [&](size_t) { return tags; },
                                                              [&](size_t) { return clean_tags; }),
           n);

    ObjectDeviceConfig single;
    single.objects = 300;
    single.read_property_multiple = false;
    ObjectDevice rp_device(single);
    std::vector<std::string> clean_objects;
    {
        Backend backend;
        if (!backend.call("connect", connect_args(rp_device.port())).ok) benchsupport::die("no clean connect");
        for (size_t i = 0; i < kObjectsRead; ++i) {
            clean_objects.push_back(backend.call("read_object_properties", object_args(i)).text);
        }
    }
    report("read_object_properties, ReadProperty only", through_relay(rp_device, milliseconds(600), n, "read_object_properties",
                                                                       object_args,
                                                                       [&](size_t i) { return clean_objects[i % kObjectsRead]; }),
           n);
    return 0;
}
