// Why the simulated device cannot read a confirmed request: the reason its
// Reject carries, found by walking the service data against the parameters
// the service takes. Only asked once a request has failed to decode, and
// for SubscribeCOV, which the device reads itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace bacnet {

// For SubscribeCOV, ReadProperty, ReadPropertyMultiple and WriteProperty,
// the first fault in the service data:
// - missing-required-parameter where the data ends, or a later parameter
//   comes, where a required one belongs (a list without its closing tag
//   among them);
// - missing-required-parameter for a ReadPropertyMultiple without service
//   data, and invalid-tag for one with an empty list of property references;
// - invalid-tag for a tag that cannot be read, one that belongs nowhere at
//   that place, or one whose length does not suit its datatype;
// - parameter-out-of-range for a number too large for its field, a context
//   Boolean other than 0 or 1, or a priority outside 1 to 16;
// - too-many-arguments for data after the last parameter.
// None when no fault is found, and for any other service.
std::optional<uint8_t> sim_request_fault(uint8_t service_choice, std::span<const uint8_t> service_data);

}  // namespace bacnet
