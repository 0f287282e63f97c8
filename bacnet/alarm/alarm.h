// The alarm services of a device: its alarm summary (GetAlarmSummary), its
// event information (GetEventInformation) and the acknowledgement of an alarm
// (AcknowledgeAlarm). Each operation sends one confirmed request through the
// engine (the socket's invoke ids, 6 s deadline) on the caller's
// socket and reads the answer by hand, stepping over what it cannot use.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bacnet/alarm/records.h"
#include "bacnet/client/engine.h"
#include "bacnet/model/error.h"
#include "bacnet/model/names.h"
#include "bacnet/codec/types.h"
#include "bacnet/net/socket_address.h"
#include "bacnet/net/udp_socket.h"

namespace bacnet {

// The three event transitions, bit 0 to bit 2 of the standard's bit string.
struct EventTransitionBits {
    bool to_offnormal = false;
    bool to_fault = false;
    bool to_normal = false;
    bool operator==(const EventTransitionBits&) const = default;
};

// 0 "normal", 1 "fault", 2 "offnormal", 3 "highLimit", 4 "lowLimit",
// 5 "lifeSafetyAlarm", else "unknown(N)".
std::string event_state_name(uint32_t state);

// The names of the set bits in the order "ToOffNormal", "ToFault", "ToNormal",
// joined by ", "; empty when none is set.
std::string transitions_text(EventTransitionBits bits);

// A context-tagged unsigned at `pos`: a primitive context tag `tag` holding 1
// to 4 octets (big-endian) that lie inside `data`. Gives the value and the
// position after it, or none.
struct ContextUnsigned {
    uint32_t value = 0;
    size_t next = 0;
};
std::optional<ContextUnsigned> read_context_unsigned(std::span<const uint8_t> data, uint8_t tag, size_t pos);

// ---- The answers, decoded by hand ----

// The service data of a GetAlarmSummary acknowledgement: entries of an
// application object identifier, Enumerated alarm state and Bit String of
// acknowledged transitions. The list ends at the first item that is no object
// identifier; an entry missing its state or its bit string fails with
// ReadFailed.
BResult<std::vector<AlarmSummaryEntry>> decode_alarm_summary(std::span<const uint8_t> data);

// The service data of a GetEventInformation acknowledgement. Never fails:
// what cannot be read is stepped over.
EventInformation decode_event_information(std::span<const uint8_t> data);

// ---- The requests ----

// GetEventInformation's service data: empty, or the last received object
// identifier as context tag 0.
Octets event_information_request(std::optional<codec::ObjectId> last_received);

// The AcknowledgeAlarm service data at the UTC time `now`: acknowledging
// process, event object, event state, the event's time stamp and the time of
// acknowledgement (both `now`, as date and time), and the acknowledgement
// text cut to at most 252 octets at a character boundary. Fails with
// InvalidConfig for an unknown type name ("Unknown object type: " and the
// name) and for an instance above 4194303 ("Object instance out of range: "
// and the instance).
BResult<Octets> acknowledge_alarm_request(std::string_view object_type, uint32_t object_instance,
                                          uint32_t event_state, std::string_view ack_text,
                                          std::optional<uint32_t> device_instance,
                                          std::chrono::system_clock::time_point now);

// The date and time octets of a BACnet date-time at `now` (UTC, whole
// seconds, 0 hundredths): A4 yy mm dd wd B4 hh mm ss 00. A clock that reads
// earlier than 1970 counts as 1970-01-01 00:00:00.
Octets utc_date_time_octets(std::chrono::system_clock::time_point now);

// ---- The operations ----

// One alarm request through the engine: the socket's next invoke id, 6 s, a
// Simple-ACK ends the wait; "BACnet alarm request timeout for " and the target,
// "Alarm send: " and "Alarm recv: " before the reasons.
BResult<Octets> send_alarm_request(net::UdpSocket& socket, const net::SocketAddress& target,
                                   uint8_t service_choice, std::span<const uint8_t> request);

// Where an acknowledgement takes its time from; tests pass a fixed clock.
using UtcClock = std::function<std::chrono::system_clock::time_point()>;

BResult<std::vector<AlarmSummaryEntry>> fetch_alarm_summary(net::UdpSocket& socket,
                                                            const net::SocketAddress& target);

BResult<EventInformation> fetch_event_information(net::UdpSocket& socket, const net::SocketAddress& target,
                                                  std::optional<codec::ObjectId> last_received = std::nullopt);

// Nothing is sent when the request cannot be built. Any answer the engine
// accepts is a success.
BResult<void> acknowledge_alarm(net::UdpSocket& socket, const net::SocketAddress& target,
                                std::string_view object_type, uint32_t object_instance, uint32_t event_state,
                                std::string_view ack_text, std::optional<uint32_t> device_instance = std::nullopt,
                                const UtcClock& clock = {});

}  // namespace bacnet
