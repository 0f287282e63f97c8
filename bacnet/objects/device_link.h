// The link to one device: the socket a request binds for it, and the probe
// that proves the device answers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bacnet/client/batches.h"
#include "bacnet/client/engine.h"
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

// What a link knows of its device. Many small field devices answer
// ReadProperty only and reject ReadPropertyMultiple as a service they do not
// know; once one has, its properties are read one ReadProperty at a time, and
// the link remembers it for every later read. A device that does not segment
// refuses an answer longer than its APDU; the most items a request took once
// one was refused are kept for the reads after it (0: none refused yet).
struct DeviceServices {
    DeviceServices() = default;
    explicit DeviceServices(size_t device_max_apdu) : max_apdu(device_max_apdu) {}

    // Its max-apdu-length-accepted as read at connect: the first requests of
    // a read are planned within it.
    size_t max_apdu = kDefaultMaxApdu;
    std::atomic<bool> read_property_only{false};
    std::atomic<size_t> tags_per_request{0};
    std::atomic<size_t> properties_per_request{0};
};

// A refusal for size that the device put into a ReadPropertyMultiple-ACK:
// the first property error whose code is one of a refusal for size
// (refused_for_size; class services, abort-segmentation-not-supported or
// abort-apdu-too-long, for instance), as the refusal of the whole request.
std::optional<BacnetError> size_refusal_inside(const std::vector<codec::ReadAccessResult>& ack);

// How many properties of one object one ReadPropertyMultiple may ask for so
// that its answer fits `max_apdu` octets: about 23 octets a property (a value
// of up to 18), 10 for the answer's head; at least 1.
size_t properties_per_request(size_t max_apdu);

// That request through the engine (6 s; only a Complex-ACK ends the wait),
// and the decoded acknowledgement; or, for a device that does not take
// ReadPropertyMultiple (known to `services`, or found out now), the same
// properties by read_properties_one_by_one, with the same answer. Planned
// within the device's max APDU (`services`, and the count it remembers), in
// batches side by side (batches.h, figures.h); a batch refused for its size
// (an Abort or Reject, or the error inside the ACK) is asked again as two
// halves, down to one ReadProperty a property, and a property refused even
// so answers the error (services, and the refusal's code: abort-buffer-
// overflow, abort-segmentation-not-supported, abort-apdu-too-long or
// reject-buffer-overflow). The results of a split read come as one
// read-access result, in the order asked, for the object the first answer
// names. It goes
// from `socket` when one is given (the connection keeps one for its object
// reads: binding one for each read costs more than the read), else from a
// socket of its own (bind_request_socket). ReadFailed "RPM encode: " and "RPM
// response decode: " and the codec's text.
BResult<std::vector<codec::ReadAccessResult>> read_property_list(const net::SocketAddress& device,
                                                                 const codec::ObjectId& object,
                                                                 std::span<const uint32_t> properties,
                                                                 DeviceServices* services = nullptr,
                                                                 net::UdpSocket* socket = nullptr);

// Whether a failure is the device's refusal of ReadPropertyMultiple as a
// service it does not know; then `services` (when given) remembers it.
bool learn_read_property_only(const BacnetError& e, DeviceServices* services);

// What one of several ReadPropertyMultiple requests sent side by side came
// to: the decoded acknowledgement, or the failure. `read_property_only` is
// set when the device refused the service as one it does not know (then
// `services`, when given, remembers it): the caller asks the same by
// ReadProperty.
struct MultipleAnswer {
    BResult<std::vector<codec::ReadAccessResult>> ack;
    bool read_property_only = false;
};

// Each of `bodies` (ReadPropertyMultiple requests) sent to `device` side by
// side through the engine, within one deadline; the answers in the order of
// `bodies`. ReadFailed "RPM response decode: " and the codec's text.
std::vector<MultipleAnswer> read_property_multiples(net::UdpSocket& socket, const net::SocketAddress& device,
                                                    std::span<const std::vector<uint8_t>> bodies,
                                                    DeviceServices* services, const RequestRules& rules = {});

// What ReadPropertyMultiple of `accesses` would answer, read with one
// ReadProperty for each property, one after another on `socket`: each
// property's values, or the class and code of the Error the device answered
// it with. An acknowledgement that names another object, property or index
// than asked stands in the answer as what it names, under that object, so
// that the pairing by identity (answer_match.h) fails the property asked. Any other failure (a timeout, a Reject, an Abort) fails the whole
// read; ReadFailed "RP encode: " and "RP response decode: " and the codec's
// text.
BResult<std::vector<codec::ReadAccessResult>> read_properties_one_by_one(
    net::UdpSocket& socket, const net::SocketAddress& device, std::span<const codec::ReadAccessSpec> accesses);

// One ReadProperty of the Device object's object-identifier on `socket`,
// waiting at most 3 s; any ReadProperty-ACK the client engine accepts (its
// invoke id, sender and service) proves the device.
BResult<void> probe_device(net::UdpSocket& socket, const net::SocketAddress& device, uint32_t device_id);

// The device's max-apdu-length-accepted (62), read once with a ReadProperty
// on `socket` (the probe's deadline), kept within 50 to 1476; kDefaultMaxApdu
// when the read fails, the answer names another object or property, or it
// holds no Unsigned. Never fails.
size_t read_max_apdu(net::UdpSocket& socket, const net::SocketAddress& device, uint32_t device_id);

}  // namespace bacnet
