// The device inspector's read: twenty properties of the connected device's
// Device object in one ReadPropertyMultiple, filled into DeviceDetails.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/backend/records.h"
#include "bacnet/client/error.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/net/socket_address.h"

namespace app {

constexpr uint8_t kDeviceInspectionInvokeId = 3;

// object-name, vendor-name, vendor-identifier, model-name, firmware-revision,
// application-software-version, description, location, protocol-version,
// protocol-revision, protocol-services-supported,
// protocol-object-types-supported, system-status, max-apdu-length-accepted,
// segmentation-supported, apdu-timeout, number-of-APDU-retries, local-time,
// local-date, database-revision: the order in which they are requested.
constexpr std::array<uint32_t, 20> kDevicePropertyList{77, 121, 120, 70, 44, 12, 28,  58, 98, 139,
                                                       97, 96,  112, 62, 107, 11, 73, 57, 56, 155};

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
