/*
 * Holds the name tables of error classes, error codes, reject reasons and abort reasons, which are
 * filled from included data files. Lookups hand the matching table to name_of. The tables are
 * static arrays, so the spans returned stay valid for the whole run of the program.
 */
#include "bacnet/codec/error_names.h"

namespace bacnet::codec {
namespace {

// The included data must keep each table in order of number, as the header states.
constexpr NumberName kErrorClasses[] = {
#include "bacnet/codec/error_class_names_data.inc"
};
constexpr NumberName kErrorCodes[] = {
#include "bacnet/codec/error_code_names_data.inc"
};
constexpr NumberName kRejectReasons[] = {
#include "bacnet/codec/reject_reason_names_data.inc"
};
constexpr NumberName kAbortReasons[] = {
#include "bacnet/codec/abort_reason_names_data.inc"
};

}  // namespace

std::span<const NumberName> error_class_table() { return kErrorClasses; }
std::span<const NumberName> error_code_table() { return kErrorCodes; }
std::span<const NumberName> reject_reason_table() { return kRejectReasons; }
std::span<const NumberName> abort_reason_table() { return kAbortReasons; }

std::optional<std::string_view> error_class_name(uint32_t number) { return name_of(kErrorClasses, number); }
std::optional<std::string_view> error_code_name(uint32_t number) { return name_of(kErrorCodes, number); }
std::optional<std::string_view> reject_reason_name(uint32_t number) { return name_of(kRejectReasons, number); }
std::optional<std::string_view> abort_reason_name(uint32_t number) { return name_of(kAbortReasons, number); }

}  // namespace bacnet::codec
