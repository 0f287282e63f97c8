// The device inspector's read: twenty properties of the connected device's
// Device object in one ReadPropertyMultiple, filled into DeviceDetails.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/backend/records.h"
#include "bacnet/client/error.h"
#include "bacnet/codec/identifiers.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/net/socket_address.h"

namespace app {

constexpr uint8_t kDeviceInspectionInvokeId = 3;

// The twenty properties, in the order in which they are requested.
constexpr std::array<uint32_t, 20> kDevicePropertyList{
    bacnet::codec::property::ObjectName,
    bacnet::codec::property::VendorName,
    bacnet::codec::property::VendorIdentifier,
    bacnet::codec::property::ModelName,
    bacnet::codec::property::FirmwareRevision,
    bacnet::codec::property::ApplicationSoftwareVersion,
    bacnet::codec::property::Description,
    bacnet::codec::property::Location,
    bacnet::codec::property::ProtocolVersion,
    bacnet::codec::property::ProtocolRevision,
    bacnet::codec::property::ProtocolServicesSupported,
    bacnet::codec::property::ProtocolObjectTypesSupported,
    bacnet::codec::property::SystemStatus,
    bacnet::codec::property::MaxApduLengthAccepted,
    bacnet::codec::property::SegmentationSupported,
    bacnet::codec::property::ApduTimeout,
    bacnet::codec::property::NumberOfApduRetries,
    bacnet::codec::property::LocalTime,
    bacnet::codec::property::LocalDate,
    bacnet::codec::property::DatabaseRevision,
};

// A Real as a 32-bit unsigned number: the fraction dropped, negative and
// not-a-number giving 0, anything above 4294967295 giving 4294967295.
uint32_t saturating_u32(float value);

// The number a numeric field takes from a property result: its first value
// as Real (saturating), Unsigned or Signed (low 32 bits) or Enumerated; none
// for an error, no value or another kind.
std::optional<uint32_t> device_number(const bacnet::codec::PropertyResult& result);

// Every property result of every read-access result, in answer order, fills
// its field; `device_instance` is the connected instance, whatever the answer says.
DeviceDetails build_device_details(uint32_t device_instance,
                                   const std::vector<bacnet::codec::ReadAccessResult>& answer);

bacnet::codec::CodecResult<std::vector<uint8_t>> device_details_request(uint32_t device_instance);

// The whole read on a socket of its own, 6 s at most.
bacnet::BResult<DeviceDetails> inspect_device_blocking(const bacnet::net::SocketAddress& device,
                                                       uint32_t device_instance);

}  // namespace app
