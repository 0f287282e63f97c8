// Reading and writing tags (named object/property pairs) on a device:
// ReadPropertyMultiple requests for many tags, each fitting the device, and
// one WriteProperty for one (its value made by write_value.h), each through
// the client engine (6 s) on the caller's socket.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bacnet/client/batches.h"
#include "bacnet/model/error.h"
#include "bacnet/model/names.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/net/socket_address.h"
#include "bacnet/net/udp_socket.h"
#include "bacnet/objects/device_link.h"

namespace bacnet {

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

// Why an entry stored no number, by tag name: the device's error for it
// ("BACnet error: object, unknown-object"), "Not a number: " and the kind
// of its value, "No value", "No answer for this tag", or its refusal alone.
using TagReasons = std::map<std::string, std::string, std::less<>>;

struct TagReadings {
    TagNumbers numbers;
    TagReasons reasons;
};

// The ReadPropertyMultiple request of the entries: one read-access entry
// each, in order.
std::vector<codec::ReadAccessSpec> tag_accesses(const std::vector<TagRequest>& entries);

// Pairs each entry with the property result of the answer that names its
// object and property (pair_with_request: wherever the result stands) and
// stores the number it gives (Unsigned, Signed, Real, Double, Enumerated or
// Boolean as its first value), else the reason it gives none. An entry
// whose place the device filled with an answer about something else gets
// that as its reason ("Answer for analog-value 7, not analog-value 5"); one
// the answer holds nothing for, "No answer for this tag".
TagReadings numbers_from_answer(const std::vector<TagRequest>& entries,
                                const std::vector<codec::ReadAccessResult>& answer);

// Said right before the request is sent: false when it must not go out any
// more (the caller's link was revoked), and then nothing is sent.
using StillCurrent = std::function<bool()>;

// The entries in ReadPropertyMultiple requests of one read-access entry per
// request entry, as many a request as fit `max_apdu` octets (the device's
// max-apdu-length-accepted) both ways (tags_per_request, or fewer when
// `services` remembers a refusal for size), a few side by side (figures.h).
// A request the device refuses for its size (an Abort or Reject, or that
// error inside the ACK) is sent again as two halves, down to one entry, and
// so is one it refuses whole with an Error for an object or a property (an
// object it does not have): an entry refused alone stores no number (its
// reason is the refusal's text), and the others still do. A request whose
// answer did not come after all its sends is asked again within
// kTagReadBound while the device answers others of the read.
// Any other failure fails the whole read. `still_current` is asked before
// each round of requests.
// A device that takes no ReadPropertyMultiple (known to `services`, or found
// out now) is asked for each tag with a ReadProperty of its own, with the
// same answer (read_properties_one_by_one).
BResult<TagReadings> read_tags(net::UdpSocket& socket, const net::SocketAddress& peer,
                              const std::vector<TagRequest>& entries, const StillCurrent& still_current,
                              size_t max_apdu = kDefaultMaxApdu, DeviceServices* services = nullptr);

// How many tags one request may carry so that it and its answer fit
// `max_apdu` octets: about 10 octets a tag in the request and 22 in the
// answer (a value of up to 10 octets); at least 1.
size_t tags_per_request(size_t max_apdu);

// One WriteProperty of `value` (application-tagged octets, see
// tag_write_value), no priority.
BResult<void> write_tag(net::UdpSocket& socket, const net::SocketAddress& peer, BacnetPropertyId property,
                        BacnetObjectType object_type, uint32_t object_instance, std::vector<uint8_t> value,
                        const StillCurrent& still_current);

}  // namespace bacnet
