// The object inspector's read: twelve standard properties of one object in
// one ReadPropertyMultiple, decoded into ObjectProperties for display.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bacnet/model/error.h"
#include "bacnet/model/names.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/net/socket_address.h"
#include "bacnet/objects/device_link.h"
#include "bacnet/objects/records.h"

namespace bacnet {

// The twelve properties, in the order in which they are requested.
constexpr std::array<uint32_t, 12> kObjectPropertyList{
    codec::property::ObjectName,
    codec::property::Description,
    codec::property::PresentValue,
    codec::property::StatusFlags,
    codec::property::Units,
    codec::property::Reliability,
    codec::property::OutOfService,
    codec::property::EventState,
    codec::property::NotificationClass,
    codec::property::HighLimit,
    codec::property::LowLimit,
    codec::property::CovIncrement,
};

// The text of one property result: "Error(class, code)" for an error, else
// the display texts of its values joined with ", ".
std::string property_result_text(const codec::PropertyResult& result);

// How an engineering-units value shows: its title-cased name ("Degrees
// Celsius") or the Reserved/Custom fallback, and its symbol when it has one.
struct UnitsText {
    std::string name;
    std::optional<std::string> symbol;
};
UnitsText units_text(uint32_t units_number);

// One ObjectProperties per read-access result of the answer, in answer order.
std::vector<ObjectProperties> build_object_properties(const std::vector<codec::ReadAccessResult>& answer);

// The ReadPropertyMultiple request body for one object and the twelve properties.
codec::CodecResult<std::vector<uint8_t>> object_properties_request(BacnetObjectType type, uint32_t instance);

// The device's refusal of the object itself: every property result of
// `access` is an error (a device answers each property of an object it does
// not have with object/unknown-object). The first result's error stands for
// them. None when the object has no results or any value was read.
std::optional<BacnetError> whole_object_refused(const codec::ReadAccessResult& access);

// The whole read on a socket of its own, 6 s at most; one ReadProperty a
// property for a device that takes no ReadPropertyMultiple (read_property_list).
// An answer whose first object is refused whole (whole_object_refused) is
// that refusal; one that names another object than asked fails with
// ReadFailed "Answer for analog-value 7, not analog-value 5".
BResult<std::vector<ObjectProperties>> read_object_properties_blocking(BacnetObjectType type,
                                                                       const net::SocketAddress& device,
                                                                       uint32_t instance,
                                                                       DeviceServices* services = nullptr,
                                                                       net::UdpSocket* socket = nullptr);

}  // namespace bacnet
