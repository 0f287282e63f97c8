// The value a tag write sends. A device takes a present value only in its
// object type's own datatype (binary points refuse a Real with
// property/invalid-data-type), so the present value goes out as that type:
// binary objects Enumerated 0 (inactive) or 1 (active), multi-state objects
// Unsigned (a state number, 1 or more), every other object, and every other
// property, Real.
#pragma once

#include <cstdint>
#include <vector>

#include "bacnet/model/error.h"
#include "bacnet/model/names.h"

namespace bacnet {

// The application-tagged octets of `number` written to `property` of an
// object of `type`. A number the datatype cannot take fails with
// InvalidConfig and a text that says what it takes; nothing is rounded but a
// Real to its 32 bits.
BResult<std::vector<uint8_t>> tag_write_value(BacnetObjectType type, BacnetPropertyId property, double number);

}  // namespace bacnet
