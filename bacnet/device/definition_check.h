// What a simulation may be started with: a definition that would make the
// device break the standard is refused before anything starts, with a text
// that says what to change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bacnet/device/records.h"

namespace bacnet {

// The first fault of the definition, none when the device can be served as
// defined. Checked in this order: the Device ID, then each point (counted
// from 1) for its object type, its instance and an identifier an earlier
// point already has. A Device ID or instance must lie from 0 to 4194302
// (4194303 is the wildcard); a point must be an analog, binary or
// multi-state input, output or value, the types whose standard properties
// the device serves.
std::optional<std::string> sim_definition_fault(uint32_t device_id, const std::vector<SimPointDef>& points);

}  // namespace bacnet
