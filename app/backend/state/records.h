// Records that the back end reads from or writes to the front end, besides
// those of the BACnet library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bacnet/codec/bvlc.h"
#include "bacnet/model/value.h"

namespace app {

// The connection settings the front end sends to `connect`.
struct BacnetConfig {
    std::string id;
    std::string ip;
    uint16_t port = bacnet::codec::kBacnetIpPort;
    uint32_t device_id = 0;
    uint64_t poll_interval_ms = 1000;
};

// A tag: a named object/property pair.
struct BacnetObject {
    std::string name;
    std::string object_type;
    uint32_t object_instance = 0;
    std::string property = "presentValue";
};

struct CovSubscriptionInfo {
    uint32_t subscriber_process_id = 0;
    std::string object_type;
    uint32_t object_instance = 0;
    uint32_t lifetime = 0;
    bool confirmed_notifications = false;
    bool active = true;
};

// One value of read_tags' answer: the number read for the tag, or
// not-a-number and why none was read.
struct TagValue {
    double number = 0;
    std::optional<std::string> reason;

    bool operator==(const TagValue&) const = default;
};

struct SimValueWritten {
    std::string key;
    double value = 0;
};

struct SimStartResult {
    uint32_t device_id = 0;
    uint16_t port = 0;
};

}  // namespace app
