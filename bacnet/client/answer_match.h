// Answers taken by what they name, never by where they stand. A
// ReadProperty-ACK names the object, property and array index it answers; a
// ReadPropertyMultiple-ACK names each object and each property result. A
// device that answers something other than what was asked (another object, a
// neighbour's index, a late copy of an older answer) must not have that
// answer filed under the item asked for: the item fails, and says why.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bacnet/codec/read_property.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/model/error.h"

namespace bacnet {

// Whether `named` in an answer is the object `asked` for: the same, or any
// Device object for the wildcard Device instance 4194303 ("the device that
// receives this request").
bool same_object(const codec::ObjectId& asked, const codec::ObjectId& named);

// "analog-value 7"; a type without a standard name by its number ("object
// type 700 7").
std::string object_text(const codec::ObjectId& id);

// The text of a failure for an answer about something else: "Answer for
// analog-value 7, not analog-value 5" when the object differs, else with the
// property and index ("Answer for device 100 object-list[4], not device 100
// object-list[3]").
std::string answer_for_other_text(const codec::ObjectId& asked_object, uint32_t asked_property,
                                  std::optional<uint32_t> asked_index, const codec::ObjectId& named_object,
                                  uint32_t named_property, std::optional<uint32_t> named_index);

// The ReadProperty-ACK against its request: ReadFailed with that text when
// it names another object, property or array index.
std::optional<BacnetError> read_property_mismatch(const codec::ReadPropertyRequest& asked,
                                                  const codec::ReadPropertyAck& got);

// The ReadPropertyMultiple-ACK's answer for one property reference asked.
struct PropertyAnswer {
    const codec::PropertyResult* result = nullptr;  // its result; null when there is none
    // Without a result: why, when the device plainly answered something
    // else in its place ("Answer for analog-value 7, not analog-value 5");
    // empty when the answer simply holds nothing for it.
    std::string other;
};

// One PropertyAnswer for each property reference of `asked`, in request
// order (entry by entry, reference by reference). Each result of `answer` is
// taken by its object, property and array index, at most once, wherever it
// stands. A reference with no such result is told by the result in its own
// place, when that one answers nothing that was asked.
std::vector<PropertyAnswer> pair_with_request(std::span<const codec::ReadAccessSpec> asked,
                                              const std::vector<codec::ReadAccessResult>& answer);

// The first read-access result of `answer` about another object than
// `asked`: ReadFailed "Answer for analog-value 7, not analog-value 5".
std::optional<BacnetError> other_object_in(const codec::ObjectId& asked,
                                           const std::vector<codec::ReadAccessResult>& answer);

}  // namespace bacnet
