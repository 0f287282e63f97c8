// The I-Am service request (ASHRAE 135 clause 16.1).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bacnet/codec/apdu.h"
#include "bacnet/codec/error.h"
#include "bacnet/codec/types.h"

namespace bacnet::codec {

// Segmentation-supported values.
namespace segmentation {
constexpr uint8_t kBoth = 0;
constexpr uint8_t kTransmit = 1;
constexpr uint8_t kReceive = 2;
constexpr uint8_t kNone = 3;
}  // namespace segmentation

struct IAm {
    ObjectId device;                 // its type is not checked: peers get this wrong
    uint32_t max_apdu = kLargestMaxApdu;  // octets, as the device announces them (1482 happens)
    uint8_t segmentation = segmentation::kNone;
    uint16_t vendor_id = 0;
    bool operator==(const IAm&) const = default;
};

// Object identifier, max APDU (Unsigned), segmentation (Enumerated), vendor id
// (Unsigned), all application-tagged. OutOfRange for an unencodable identifier.
CodecResult<void> encode_i_am(const IAm& i, std::vector<uint8_t>& out);
// Accepts numbers of any width that fit their fields; a segmentation above 3
// or a vendor identifier above 65535 is OutOfRange.
CodecResult<IAm> decode_i_am(std::span<const uint8_t> service_data);

}  // namespace bacnet::codec
