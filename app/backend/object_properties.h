// The object inspector's read: twelve standard properties of one object in
// one ReadPropertyMultiple, decoded into ObjectProperties for display.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/records.h"
#include "bacnet/client/error.h"
#include "bacnet/client/names.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/net/socket_address.h"

namespace app {

constexpr uint8_t kObjectPropertiesInvokeId = 2;

// The twelve properties, in the order in which they are requested.
constexpr std::array<uint32_t, 12> kObjectPropertyList{
    bacnet::codec::property::ObjectName,
    bacnet::codec::property::Description,
    bacnet::codec::property::PresentValue,
    bacnet::codec::property::StatusFlags,
    bacnet::codec::property::Units,
    bacnet::codec::property::Reliability,
    bacnet::codec::property::OutOfService,
    bacnet::codec::property::EventState,
    bacnet::codec::property::NotificationClass,
    bacnet::codec::property::HighLimit,
    bacnet::codec::property::LowLimit,
    bacnet::codec::property::CovIncrement,
};

// The text of one property result: "Error(class, code)" for an error, else
// the display texts of its values joined with ", ".
std::string property_result_text(const bacnet::codec::PropertyResult& result);

// How an engineering-units value shows: its title-cased name ("Degrees
// Celsius") or the Reserved/Custom fallback, and its symbol when it has one.
struct UnitsText {
    std::string name;
    std::optional<std::string> symbol;
};
UnitsText units_text(uint32_t units_number);

// One ObjectProperties per read-access result of the answer, in answer order.
std::vector<ObjectProperties> build_object_properties(const std::vector<bacnet::codec::ReadAccessResult>& answer);

// The ReadPropertyMultiple request body for one object and the twelve properties.
bacnet::codec::CodecResult<std::vector<uint8_t>> object_properties_request(bacnet::BacnetObjectType type,
                                                                           uint32_t instance);

// The whole read on a socket of its own, 6 s at most.
bacnet::BResult<std::vector<ObjectProperties>> read_object_properties_blocking(
    bacnet::BacnetObjectType type, const bacnet::net::SocketAddress& device, uint32_t instance);

}  // namespace app
