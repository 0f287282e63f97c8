// The SubscribeCOV request (ASHRAE 135 clause 13.14).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bacnet/codec/error.h"
#include "bacnet/codec/types.h"

namespace bacnet::codec {

struct SubscribeCovRequest {
    uint32_t subscriber_process_id = 0;   // [0]
    ObjectId monitored_object;            // [1]
    std::optional<bool> issue_confirmed;  // [2]
    std::optional<uint32_t> lifetime;     // [3] seconds
    // Without both optional fields the request cancels the subscription.
    bool is_cancellation() const { return !issue_confirmed && !lifetime; }
    bool operator==(const SubscribeCovRequest&) const = default;
};

// OutOfRange for an unencodable monitored object identifier.
CodecResult<void> encode_subscribe_cov(const SubscribeCovRequest& s, std::vector<uint8_t>& out);
CodecResult<SubscribeCovRequest> decode_subscribe_cov(std::span<const uint8_t> service_data);

}  // namespace bacnet::codec
