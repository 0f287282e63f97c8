// The schedule module: four properties of a Schedule object (weekly-schedule,
// schedule-default, effective-period, list-of-object-property-references),
// each read by its own ReadProperty through the engine (the socket's invoke ids,
// 6 s) and decoded by hand into texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bacnet/client/engine.h"
#include "bacnet/model/error.h"
#include "bacnet/net/socket_address.h"
#include "bacnet/net/udp_socket.h"
#include "bacnet/schedule/records.h"

namespace bacnet {

// Reads the four properties side by side, within one deadline (a silent
// device fails in 6 s, not 24). A part whose read failed, or whose answer
// names another object or property than asked, is left empty and named in
// `failed_parts` with the failure's text; the others stand. A failed
// weekly-schedule read is also reported on standard error as one line,
// "Warning: WeeklySchedule read failed: " and the error's text. Fails only
// when all four parts fail (with the first failure), or with InvalidConfig
// before anything is sent when the instance does not fit an object
// identifier.
BResult<ScheduleData> fetch_schedule(net::UdpSocket& socket, const net::SocketAddress& target,
                                     uint32_t instance);

// The ReadProperty service request of one property of Schedule `instance`
// (cut to 22 bits), without an array index.
Octets schedule_read_property_request(uint32_t schedule_instance, uint32_t property);

// That ReadProperty through the engine: the socket's next invoke id, 6 s,
// a Simple-ACK ends the wait; "BACnet ReadProperty timeout for schedule at "
// and the target, "Schedule send ReadProperty: " and "Schedule recv: " before
// the reasons.
BResult<Octets> read_schedule_property(net::UdpSocket& socket, const net::SocketAddress& target,
                                       uint32_t schedule_instance, uint32_t property);

// A text read from the data and the position after the item it came from.
struct TextAt {
    std::string text;
    size_t next = 0;
    bool operator==(const TextAt&) const = default;
};

// The octets of a ReadProperty-ACK after its first item (the object
// identifier) and, when a context tag 1 follows, after that item too.
std::span<const uint8_t> property_value_octets(std::span<const uint8_t> service_data);

// The application-tagged item at `pos` by the schedule value table; the empty
// text for a context-tagged item.
TextAt schedule_value_text(std::span<const uint8_t> data, size_t pos);

// The value of a time-value entry at `pos`: application-tagged items as
// schedule_value_text, a context-tagged item by the tag inside its content.
TextAt schedule_entry_value_text(std::span<const uint8_t> data, size_t pos);

// The time at `pos` as "08:00:00", or the empty text when the item there is
// no time (an application time must be a real time of day).
TextAt schedule_time_text(std::span<const uint8_t> data, size_t pos);

// ---- The four parts, each from its property-value octets. ----

std::vector<DaySchedule> decode_weekly_schedule(std::span<const uint8_t> value);
std::optional<std::string> decode_schedule_default(std::span<const uint8_t> value);
struct EffectivePeriod {
    std::optional<std::string> start;
    std::optional<std::string> end;
};
EffectivePeriod decode_effective_period(std::span<const uint8_t> value);
std::vector<std::string> decode_object_property_references(std::span<const uint8_t> value);

}  // namespace bacnet
