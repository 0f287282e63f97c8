// A small client that reads one device's object list: its own UDP socket, one
// confirmed ReadPropertyMultiple for the Device object's object-list through
// the engine of engine.h, and a fixed wait for the answer. The object browser
// uses it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bacnet/codec/types.h"
#include "bacnet/net/socket_address.h"
#include "bacnet/net/udp_socket.h"
#include "bacnet/util/result.h"

namespace bacnet {

// Every object-list request carries this invoke id; each has a socket of its
// own, so equal ids of requests running side by side cannot be confused.
constexpr uint8_t kObjectListInvokeId = 1;
// The wait for the answer, counted from the send, and the socket's receive timeout.
constexpr std::chrono::seconds kObjectListWait{5};

// Why the object list could not be read.
struct ObjectListFailure {
    enum class Kind {
        Failed,     // `text`: "Request timeout", a system text, a codec text or the device's
                    // refusal ("Protocol error: BACnet abort: ...")
        Segmented,  // the device began a segmented answer, which this client does not reassemble
    };
    Kind kind = Kind::Failed;
    std::string text;
};

class ObjectListClient {
public:
    // Binds a UDP socket to `local` (an any-address with port 0, of the
    // device's address family) with a receive timeout of kObjectListWait.
    // The failure is the system's text.
    static Result<ObjectListClient, std::string> open(const net::SocketAddress& local);

    // The identifiers of the device's object-list, in the device's order,
    // without any identifier of the Device type. An answer that carries the
    // property as an error gives an empty list.
    Result<std::vector<codec::ObjectId>, ObjectListFailure> read_object_list(const net::SocketAddress& device,
                                                                              uint32_t device_instance);

    // The request body: Device `device_instance`, property object-list (76),
    // no array index. OutOfRange text for an instance above 4194303.
    static Result<std::vector<uint8_t>, std::string> request_body(uint32_t device_instance);

private:
    explicit ObjectListClient(net::UdpSocket socket) : socket_(std::move(socket)) {}
    net::UdpSocket socket_;
};

}  // namespace bacnet
