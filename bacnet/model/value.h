// BacnetValue: the value of one property as the library hands it to the back
// end and the front end sends it back for a write.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace bacnet {

namespace bv {
struct Real { float value = 0; bool operator==(const Real&) const = default; };
struct Double { double value = 0; bool operator==(const Double&) const = default; };
struct Unsigned { uint32_t value = 0; bool operator==(const Unsigned&) const = default; };
struct Boolean { bool value = false; bool operator==(const Boolean&) const = default; };
struct Enum { uint32_t value = 0; bool operator==(const Enum&) const = default; };
struct Float64 { double value = 0; bool operator==(const Float64&) const = default; };
struct String { std::string value; bool operator==(const String&) const = default; };
struct Null { bool operator==(const Null&) const = default; };
}  // namespace bv

// Variants in this order; the index is part of the JSON contract's naming only.
using BacnetValue = std::variant<bv::Real, bv::Double, bv::Unsigned, bv::Boolean, bv::Enum,
                                 bv::Float64, bv::String, bv::Null>;

}  // namespace bacnet
