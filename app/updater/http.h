// The updater's HTTPS client: a small interface, so that the updater's logic
// can be pointed at any server, and its libcurl implementation.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bacnet/util/result.h"

namespace app::updater {

// Told about the body of a 200 answer while it arrives.
class DownloadProgress {
public:
    virtual ~DownloadProgress() = default;
    // Once, before the first chunk: the announced length, 0 when unknown.
    virtual void started(std::uint64_t content_length) = 0;
    // Each chunk as it arrives.
    virtual void received(std::size_t chunk_length) = 0;
};

// How long one transfer may take, decided from the clock and the octets
// that really arrived, never from the length the server announces: a server
// that announces nothing, or too much, gains no time by it.
//  - `cap` bounds the whole transfer, counted from its start;
//  - a transfer during which nothing arrives for `stall` has stalled;
//  - a transfer that brings fewer than `min_bytes_per_second` over a window
//    of `rate_window` (the first from the start, each next where the last
//    ended) is too slow, so a trickle ends after one window, not at the cap;
//    0 octets a second: no such rule.
// Any of them ends the transfer with an error.
struct TransferLimits {
    std::chrono::milliseconds cap{30 * 60'000};
    std::chrono::milliseconds stall{30'000};
    std::uint64_t min_bytes_per_second = 16 * 1024;  // slow, but a working line does better
    std::chrono::milliseconds rate_window{30'000};
};

// Watches one transfer against its limits.
class TransferWatch {
public:
    using Clock = std::chrono::steady_clock;
    TransferWatch(const TransferLimits& limits, Clock::time_point start);
    // At `now`, with `arrived` octets in all so far: empty while the transfer
    // may go on, else why it ends ("stalled: nothing arrived for 30 s").
    std::string overrun(Clock::time_point now, std::uint64_t arrived);

private:
    TransferLimits limits_;
    Clock::time_point start_;
    Clock::time_point last_arrival_;
    std::uint64_t arrived_ = 0;
    Clock::time_point window_start_;
    std::uint64_t window_base_ = 0;  // `arrived_` when the window began
};

struct HttpsRequest {
    std::string url;
    std::string accept;               // the Accept header
    std::size_t max_body_bytes = 0;   // a longer body fails the request
    TransferLimits limits;
};

struct HttpsResponse {
    long status = 0;
    std::vector<std::uint8_t> body;  // of a 200 answer; empty for any other status
};

class HttpsClient {
public:
    virtual ~HttpsClient() = default;
    // A GET. `progress` (may be null) hears of a 200 answer's body; a set
    // `cancel` flag ends the transfer with an error.
    virtual bacnet::Result<HttpsResponse, std::string> get(const HttpsRequest& request, DownloadProgress* progress,
                                                           const std::atomic<bool>* cancel) = 0;
};

// HTTPS only (redirects too), the server's certificate and host name
// verified. With `ca_file` empty the system's trust store is used; else only
// the certificates of that file are trusted (test builds point it at their
// own certificate).
std::unique_ptr<HttpsClient> make_curl_https_client(std::string user_agent, std::string ca_file = {});

}  // namespace app::updater
