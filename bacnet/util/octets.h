// A run of octets as it goes on the wire or comes from it.
#pragma once

#include <cstdint>
#include <vector>

namespace bacnet {

using Octets = std::vector<uint8_t>;

}  // namespace bacnet
