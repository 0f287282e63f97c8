// Reading and writing tags (named object/property pairs) on a device: one
// ReadPropertyMultiple for many tags, one WriteProperty for one (its value
// made by write_value.h), each through
// the client engine (6 s) on the caller's socket.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bacnet/client/error.h"
#include "bacnet/client/names.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/net/socket_address.h"
#include "bacnet/net/udp_socket.h"

namespace bacnet {

constexpr std::chrono::seconds kTagRequestDeadline{6};

// One tag that can be requested.
struct TagRequest {
    std::string name;
    BacnetObjectType object_type;
    uint32_t object_instance = 0;
    BacnetPropertyId property;
};

// The numbers read, by tag name; a later number under the same name replaces
// an earlier one.
using TagNumbers = std::map<std::string, double, std::less<>>;

// Pairs the property results of the answer, in answer order across all its
// read-access results, with the entries in order and stores each number one
// gives (Unsigned, Signed, Real, Double, Enumerated or Boolean as its first value).
TagNumbers numbers_from_answer(const std::vector<TagRequest>& entries,
                               const std::vector<codec::ReadAccessResult>& answer);

// Said right before the request is sent: false when it must not go out any
// more (the caller's link was revoked), and then nothing is sent.
using StillCurrent = std::function<bool()>;

// The socket's read timeout is set to 6 s first ("Set timeout: " and the
// system's text when that fails).

// One ReadPropertyMultiple with one read-access entry per request entry.
BResult<TagNumbers> read_tags(net::UdpSocket& socket, const net::SocketAddress& peer,
                              const std::vector<TagRequest>& entries, const StillCurrent& still_current);

// One WriteProperty of `value` (application-tagged octets, see
// tag_write_value), no priority.
BResult<void> write_tag(net::UdpSocket& socket, const net::SocketAddress& peer, BacnetPropertyId property,
                        BacnetObjectType object_type, uint32_t object_instance, std::vector<uint8_t> value,
                        const StillCurrent& still_current);

}  // namespace bacnet
