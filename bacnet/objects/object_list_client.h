// A small client that reads one device's object list: its own UDP socket and
// confirmed requests for the Device object's object-list through the engine
// of engine.h, each with a fixed wait for its answer. The list is read whole
// first; a list that does not come whole is read by index. The object
// browser uses it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bacnet/client/batches.h"
#include "bacnet/client/figures.h"
#include "bacnet/model/error.h"
#include "bacnet/codec/types.h"
#include "bacnet/net/socket_address.h"
#include "bacnet/net/udp_socket.h"
#include "bacnet/objects/device_link.h"
#include "bacnet/util/result.h"

namespace bacnet {

// The most elements read by index: a count beyond it is not believed.
constexpr uint32_t kMaxObjectListLength = 65535;

// Why the object list could not be read: "Request timeout", a system text, a
// codec text, or the device's refusal in full ("Protocol error: BACnet
// error: object, unknown-object").
struct ObjectListFailure {
    std::string text;
    // The read was no longer wanted (bacnet::RequestScope): there is no
    // connection to tell of.
    bool not_connected = false;
};

class ObjectListClient {
public:
    // Binds a UDP socket to `local` (an any-address with port 0, of the
    // device's address family); each request waits kObjectListWait for its
    // answer. The failure is the system's text.
    static Result<ObjectListClient, std::string> open(const net::SocketAddress& local);

    // The identifiers of the device's object-list, in the device's order,
    // without any identifier of the Device type.
    //
    // One ReadPropertyMultiple asks for the whole list. When the device
    // refuses an answer that long (refused_for_size: an Abort, or the same
    // refusal as the list's error inside the acknowledgement, such as
    // services, abort-segmentation-not-supported or abort-apdu-too-long), or
    // it passes this client's bound on segments, object-list[0] gives the
    // number of elements and the elements are read by index, many per
    // ReadPropertyMultiple, each request and its answer planned within
    // `max_apdu` octets (the device's max-apdu-length-accepted), a batch
    // still refused for its size read again in halves. A device that rejects
    // ReadPropertyMultiple (unrecognized-service) is asked the same with
    // ReadProperty, one element at a time (known to `services`, or found out
    // now and kept there).
    //
    // The list is whole or the read fails: each answer's results are taken
    // by the index they name, and every index asked must come back, for the
    // device asked. Any other error for the list, its length or an element,
    // whether an Error PDU or inside the acknowledgement, fails the read with
    // the device's error ("Protocol error: BACnet error: property,
    // unknown-property"); a missing element fails it with "No answer for
    // object-list[4]"; an answer about another object or index with "Answer
    // for device 7, not device 100" or "Answer for device 100
    // object-list[5], not device 100 object-list[4]" (any Device object
    // answers the wildcard instance 4194303). A read by index ends within
    // kObjectListBoundBase and kObjectListBoundPerElement for each element,
    // kObjectListLongest at most ("Not read whole within S s (N elements)").
    Result<std::vector<codec::ObjectId>, ObjectListFailure> read_object_list(const net::SocketAddress& device,
                                                                              uint32_t device_instance,
                                                                              size_t max_apdu = kDefaultMaxApdu,
                                                                              DeviceServices* services = nullptr);

    // The ReadPropertyMultiple request body: Device `device_instance`,
    // property object-list (76), with each of `indexes` as its array index (no
    // index when there is none). OutOfRange text for an instance above 4194303.
    static Result<std::vector<uint8_t>, std::string> request_body(uint32_t device_instance,
                                                                 const std::vector<uint32_t>& indexes = {});

    // How many elements one ReadPropertyMultiple by index may ask for, so
    // that the request and its answer (about 12 octets an element) both fit
    // `max_apdu` octets; at least 1.
    static size_t elements_per_request(size_t max_apdu);

private:
    explicit ObjectListClient(net::UdpSocket socket) : socket_(std::move(socket)) {}
    net::UdpSocket socket_;
};

}  // namespace bacnet
