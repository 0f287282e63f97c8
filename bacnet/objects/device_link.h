// The link to one device: the socket a request binds for it, and the probe
// that proves the device answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "bacnet/client/batches.h"
#include "bacnet/client/figures.h"
#include "bacnet/model/error.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/codec/types.h"
#include "bacnet/net/socket_address.h"
#include "bacnet/net/udp_socket.h"

namespace bacnet {

// "0.0.0.0:0", or "[::]:0" for an IPv6 peer: an IPv4 socket cannot reach an
// IPv6 address.
net::SocketAddress any_address_for(const net::SocketAddress& peer);

// A UDP socket bound to any_address_for(peer). Failure: ConnectionFailed
// "Socket bind: " and the system's text.
BResult<net::UdpSocket> bind_request_socket(const net::SocketAddress& peer);

// The ReadPropertyMultiple request body for `properties` of one object, in
// that order, none with an array index.
codec::CodecResult<std::vector<uint8_t>> property_list_request(const codec::ObjectId& object,
                                                               std::span<const uint32_t> properties);

// That request on a socket of its own (bind_request_socket) through the
// engine (6 s; only a Complex-ACK ends the wait), and the decoded
// acknowledgement. ReadFailed "RPM encode: " and "RPM response decode: " and
// the codec's text.
BResult<std::vector<codec::ReadAccessResult>> read_property_list(const net::SocketAddress& device,
                                                                 const codec::ObjectId& object,
                                                                 std::span<const uint32_t> properties);

// One ReadProperty of the Device object's object-identifier on `socket`,
// waiting at most 3 s; any acknowledgement the client engine accepts proves
// the device.
BResult<void> probe_device(net::UdpSocket& socket, const net::SocketAddress& device, uint32_t device_id);

// The device's max-apdu-length-accepted (62), read once with a ReadProperty
// on `socket` (the probe's deadline), kept within 50 to 1476; kDefaultMaxApdu
// when the read fails or the answer holds no Unsigned. Never fails.
size_t read_max_apdu(const net::UdpSocket& socket, const net::SocketAddress& device, uint32_t device_id);

}  // namespace bacnet
