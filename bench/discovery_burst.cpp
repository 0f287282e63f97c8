// The I-Am burst: discovery answered at once by COUNT devices (10 000 unless
// told otherwise), RUNS times (3). Each run starts discovery-responder in the
// peer namespace with a burst of COUNT devices that answer each Who-Is at
// once, runs discover_devices for two seconds and prints what it found against
// what was sent, and how many datagrams this namespace dropped meanwhile for
// want of receive-buffer room (Udp: RcvbufErrors).
//
// It runs only inside the discovering namespace: bench/discovery_burst.sh
// makes the namespaces (root only) and starts it there.
//
// usage: bench_discovery_burst [COUNT [RUNS]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bacnet/discovery/discovery.h"
#include "tests/discovery/netns/netns_peer.h"

int main(int argc, char** argv) {
    using namespace std::chrono;
    if (const std::string why = netns_peer::outside_test_namespace(); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 2;
    }
    const uint32_t count = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    constexpr uint32_t kFirst = 300000;
    constexpr uint64_t kTimeoutSecs = 2;
    int complete = 0;
    for (int run = 1; run <= runs; ++run) {
        netns_peer::Responder peer({}, milliseconds((kTimeoutSecs + 2) * 1000),
                                   std::to_string(kFirst) + ":" + std::to_string(count));
        if (!peer.ready()) {
            std::fprintf(stderr, "discovery-responder did not start\n");
            return 1;
        }
        const auto drops_before = netns_peer::udp_rcvbuf_errors();
        const auto start = steady_clock::now();
        auto found = bacnet::discover_devices(kTimeoutSecs);
        const auto took = duration_cast<milliseconds>(steady_clock::now() - start);
        const auto drops_after = netns_peer::udp_rcvbuf_errors();
        const uint64_t sent = netns_peer::burst_sent(peer.report());
        if (!found) {
            std::fprintf(stderr, "run %d: %s\n", run, bacnet::bacnet_error_text(found.error()).c_str());
            return 1;
        }
        size_t of_burst = 0;
        for (const auto& d : *found) of_burst += d.device_instance >= kFirst && d.device_instance < kFirst + count;
        complete += of_burst == count;
        std::printf("run %d: found %zu / %u devices (%llu I-Ams sent for %llu Who-Is), RcvbufErrors %s, %lld ms\n", run,
                    of_burst, count, (unsigned long long)sent, (unsigned long long)(count ? sent / count : 0),
                    drops_before && drops_after ? std::to_string(*drops_after - *drops_before).c_str() : "unknown",
                    (long long)took.count());
        std::fflush(stdout);
    }
    std::printf("every device found in %d of %d runs\n", complete, runs);
    return 0;
}
