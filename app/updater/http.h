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

// How long one transfer may take. Its deadline, counted from its start, is
// `floor` plus the announced length at `bytes_per_second`, never more than
// `cap`; without an announced length it is `cap`. Apart from that, a
// transfer during which nothing arrives for `stall` has stalled. Either ends
// it with an error.
struct TransferLimits {
    std::chrono::milliseconds floor{60'000};
    std::uint64_t bytes_per_second = 64 * 1024;  // slow, but a working line does better
    std::chrono::milliseconds cap{30 * 60'000};
    std::chrono::milliseconds stall{30'000};
};

// The deadline of a transfer whose answer announced `length` octets (0: none).
std::chrono::milliseconds transfer_deadline(const TransferLimits& limits, std::uint64_t length);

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
