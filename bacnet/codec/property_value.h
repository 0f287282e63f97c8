// Constructed property values: the data between an opening and a closing
// context tag (the value of a ReadProperty-ACK, a WriteProperty request or a
// ReadPropertyMultiple-ACK result).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bacnet/codec/error.h"
#include "bacnet/codec/types.h"

namespace bacnet::codec {

// Reads opening tag `tag`, everything up to its matching closing tag, and the
// closing tag; gives the octets between the two tags. Each application-tagged
// item that decodes, at any depth of nested constructed data, is appended to
// `values` (when given); context-tagged items and application items whose
// content this codec cannot read are stepped over. Fails only when the tags
// themselves are malformed, unbalanced or run past the data; `pos` and
// `values` are then left as they were.
CodecResult<std::span<const uint8_t>> decode_property_value(std::span<const uint8_t> data, size_t& pos,
                                                            uint8_t tag, std::vector<ApplicationValue>* values);

// Checks that `octets` are a sequence of complete tagged elements.
CodecResult<void> check_encoded_elements(std::span<const uint8_t> octets);

}  // namespace bacnet::codec
