// The standard's hyphenated names of error classes ("property"), error codes
// ("write-access-denied"), reject reasons ("unrecognized-service") and abort
// reasons ("segmentation-not-supported"). Numbers come from identifiers.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "bacnet/codec/number_table.h"

namespace bacnet::codec {

// Each table sorted by number; none for a number the standard does not name.
std::span<const NumberName> error_class_table();
std::span<const NumberName> error_code_table();
std::span<const NumberName> reject_reason_table();
std::span<const NumberName> abort_reason_table();

std::optional<std::string_view> error_class_name(uint32_t number);
std::optional<std::string_view> error_code_name(uint32_t number);
std::optional<std::string_view> reject_reason_name(uint32_t number);
std::optional<std::string_view> abort_reason_name(uint32_t number);

}  // namespace bacnet::codec
