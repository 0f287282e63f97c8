// The value a tag write sends. A device takes a property only in its own
// datatype (a binary point refuses a Real present value, any object refuses a
// Real out-of-service, with property/invalid-data-type), so each property
// goes out as the standard types it:
// - the present value and the relinquish default by the object type: binary
//   objects Enumerated 0 (inactive) or 1 (active), multi-state objects
//   Unsigned (a state number, 1 or more), every other object Real; Null
//   writes to the present value (it relinquishes the write's priority);
// - Boolean properties (out-of-service and the like) Boolean;
// - enumerated ones (polarity, reliability, units, ...) Enumerated;
// - unsigned ones (notification-class, time-delay, ...) Unsigned;
// - every other property Real.
#pragma once

#include <cstdint>
#include <vector>

#include "bacnet/model/error.h"
#include "bacnet/model/names.h"
#include "bacnet/model/value.h"

namespace bacnet {

// The application-tagged octets of `value` written to `property` of an object
// of `type`. A value the datatype cannot take fails with InvalidConfig and a
// text that says why ("1e+39 is outside the range of a BACnet Real", "Null
// cannot be written to outOfService"); nothing is rounded but a Real to its
// 32 bits. A text is refused as "Value is not a finite number".
BResult<std::vector<uint8_t>> tag_write_value(BacnetObjectType type, BacnetPropertyId property,
                                              const BacnetValue& value);

}  // namespace bacnet
