// ReadPropertyMultiple request and ReadPropertyMultiple-ACK (ASHRAE 135
// clause 15.7).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "bacnet/codec/error.h"
#include "bacnet/codec/types.h"

namespace bacnet::codec {

struct PropertyReference {
    uint32_t property = 0;                // [0]
    std::optional<uint32_t> array_index;  // [1]
    bool operator==(const PropertyReference&) const = default;
};

struct ReadAccessSpec {
    ObjectId object;                            // [0]
    std::vector<PropertyReference> properties;  // [1] list
    bool operator==(const ReadAccessSpec&) const = default;
};

// One property of a ReadPropertyMultiple-ACK: its values ([4], read as in
// decode_property_value) or, for a property the device could not read, its
// access error ([5]: error class, error code).
struct PropertyResult {
    uint32_t property = 0;                // [2]
    std::optional<uint32_t> array_index;  // [3]
    std::vector<ApplicationValue> values;
    std::optional<std::pair<uint32_t, uint32_t>> error;
    bool operator==(const PropertyResult&) const = default;
};

struct ReadAccessResult {
    ObjectId object;                      // [0]
    std::vector<PropertyResult> results;  // [1] list
    bool operator==(const ReadAccessResult&) const = default;
};

// A request read up to its first fault, for a device that answers the part
// before it. `stop` says where the reading stopped:
// - None: the whole request was read;
// - Access: where a read-access entry begins there is no object
//   identifier [0] followed by an opening [1]; `accesses` holds the
//   entries before it;
// - Property or ArrayIndex: a property reference's identifier [0] or its
//   array index [1] cannot be read; the last of `accesses` is the
//   entry it belongs to, with the references read before it.
// `stop_offset` is where the item that could not be read begins (for
// Access, the entry), and `error` says why.
struct ReadAccessSpecPrefix {
    enum class Stop : uint8_t { None, Access, Property, ArrayIndex };
    std::vector<ReadAccessSpec> accesses;
    Stop stop = Stop::None;
    size_t stop_offset = 0;
    CodecError error{CodecErrorKind::InvalidTag, {}};
};

// OutOfRange for an object identifier that cannot be encoded.
CodecResult<void> encode_read_property_multiple(std::span<const ReadAccessSpec> accesses,
                                                std::vector<uint8_t>& out);
// The whole request, or the error that stopped the reading.
CodecResult<std::vector<ReadAccessSpec>> decode_read_property_multiple(std::span<const uint8_t> data);
ReadAccessSpecPrefix decode_read_property_multiple_prefix(std::span<const uint8_t> data);

// What an acknowledgement's encoder does with a value it cannot encode: fail,
// or leave out that value alone and go on.
enum class UnencodableValue : uint8_t { Fail, LeaveOut };

// A result with `error` set is written as an access error, else its values.
// On failure `out` is left as it was.
CodecResult<void> encode_read_property_multiple_ack(std::span<const ReadAccessResult> results,
                                                    std::vector<uint8_t>& out);

// The parts an acknowledgement is made of, for an answer written one property
// at a time (whose length can then be watched as it grows): the object
// identifier [0] with the opening [1], one property result after another,
// then the closing [1]. The first fails, with `out` as it was, for an object
// identifier that cannot be encoded; the second for a value it cannot encode
// under UnencodableValue::Fail, leaving out the whole property result.
CodecResult<void> encode_read_access_result_start(const ObjectId& object, std::vector<uint8_t>& out);
CodecResult<void> encode_property_result(const PropertyResult& result, std::vector<uint8_t>& out,
                                         UnencodableValue unencodable = UnencodableValue::Fail);
void encode_read_access_result_end(std::vector<uint8_t>& out);

// Empty data gives an empty list.
CodecResult<std::vector<ReadAccessResult>> decode_read_property_multiple_ack(std::span<const uint8_t> data);

}  // namespace bacnet::codec
