// The device inspector's read: twenty properties of the connected device's
// Device object in one ReadPropertyMultiple, filled into DeviceDetails.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "bacnet/model/error.h"
#include "bacnet/codec/identifiers.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/net/socket_address.h"
#include "bacnet/objects/device_link.h"
#include "bacnet/objects/records.h"

namespace bacnet {

// The twenty properties, in the order in which they are requested.
constexpr std::array<uint32_t, 20> kDevicePropertyList{
    codec::property::ObjectName,
    codec::property::VendorName,
    codec::property::VendorIdentifier,
    codec::property::ModelName,
    codec::property::FirmwareRevision,
    codec::property::ApplicationSoftwareVersion,
    codec::property::Description,
    codec::property::Location,
    codec::property::ProtocolVersion,
    codec::property::ProtocolRevision,
    codec::property::ProtocolServicesSupported,
    codec::property::ProtocolObjectTypesSupported,
    codec::property::SystemStatus,
    codec::property::MaxApduLengthAccepted,
    codec::property::SegmentationSupported,
    codec::property::ApduTimeout,
    codec::property::NumberOfApduRetries,
    codec::property::LocalTime,
    codec::property::LocalDate,
    codec::property::DatabaseRevision,
};

// A Real as a 32-bit unsigned number: the fraction dropped, negative and
// not-a-number giving 0, anything above 4294967295 giving 4294967295.
uint32_t saturating_u32(float value);

// The number a numeric field takes from a property result: its first value
// as Real (saturating), Unsigned or Signed (low 32 bits) or Enumerated; none
// for an error, no value or another kind.
std::optional<uint32_t> device_number(const codec::PropertyResult& result);

// Every property result of every read-access result, in answer order, fills
// its field; `device_instance` is the connected instance, whatever the answer says.
DeviceDetails build_device_details(uint32_t device_instance, const std::vector<codec::ReadAccessResult>& answer);

codec::CodecResult<std::vector<uint8_t>> device_details_request(uint32_t device_instance);

// The whole read on a socket of its own, 6 s at most; one ReadProperty a
// property for a device that takes no ReadPropertyMultiple (read_property_list).
// An answer that names another object than the Device asked fails with
// ReadFailed "Answer for device 7, not device 5".
BResult<DeviceDetails> inspect_device_blocking(const net::SocketAddress& device, uint32_t device_instance,
                                               DeviceServices* services = nullptr,
                                               net::UdpSocket* socket = nullptr);

}  // namespace bacnet
