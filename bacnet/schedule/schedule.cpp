#include "bacnet/schedule/schedule.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "bacnet/codec/identifiers.h"
#include "bacnet/codec/read_property.h"
#include "bacnet/codec/types.h"

namespace bacnet {

namespace {

namespace property = codec::property;

// One write, so that lines of readers running side by side never interleave.
void warn(const std::string& line) {
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

namespace {

constexpr RequestRules kScheduleRules{.timeout = "BACnet ReadProperty timeout for schedule at ",
                                      .send = "Schedule send ReadProperty: ",
                                      .recv = "Schedule recv: "};

}  // namespace

Octets schedule_read_property_request(uint32_t schedule_instance, uint32_t property) {
    const codec::ReadPropertyRequest read{
        codec::ObjectId{codec::object_type::Schedule, schedule_instance & codec::kMaxInstance}, property, {}};
    Octets request;
    // Cannot fail: the type is a standard one and the instance is cut to 22 bits.
    (void)codec::encode_read_property(read, request);
    return request;
}

BResult<Octets> read_schedule_property(const net::UdpSocket& socket, const net::SocketAddress& target,
                                       uint32_t schedule_instance, uint32_t property) {
    const Octets request = schedule_read_property_request(schedule_instance, property);
    return send_confirmed_request(socket, target, codec::service::kReadProperty, request, kScheduleRules);
}

BResult<ScheduleData> fetch_schedule(const net::UdpSocket& socket, const net::SocketAddress& target,
                                     uint32_t instance) {
    // An instance that no object identifier can carry would otherwise be cut
    // to its low 22 bits and read another object.
    if (auto bad = check_object_instance(instance)) return fail(std::move(*bad));
    ScheduleData out;
    out.object_instance = instance;

    // The four reads go out side by side and share one deadline: a device
    // that has gone silent costs one wait, not four in a row.
    const Octets requests[] = {
        schedule_read_property_request(instance, property::WeeklySchedule),
        schedule_read_property_request(instance, property::ScheduleDefault),
        schedule_read_property_request(instance, property::EffectivePeriod),
        schedule_read_property_request(instance, property::ListOfObjectPropertyReferences),
    };
    std::vector<ConfirmedRequest> reads;
    for (const auto& r : requests) reads.push_back({codec::service::kReadProperty, r});
    auto answers = send_confirmed_requests(socket, target, reads, kScheduleRules);
    auto& weekly = answers[0];
    auto& fallback = answers[1];
    auto& period = answers[2];
    auto& refs = answers[3];
    if (weekly.ok()) {
        out.weekly_schedule = decode_weekly_schedule(property_value_octets(*weekly));
    } else {
        warn("Warning: WeeklySchedule read failed: " + bacnet_error_text(weekly.error()) + "\n");
    }
    if (fallback.ok()) out.schedule_default = decode_schedule_default(property_value_octets(*fallback));
    if (period.ok()) {
        auto p = decode_effective_period(property_value_octets(*period));
        out.effective_period_start = std::move(p.start);
        out.effective_period_end = std::move(p.end);
    }
    if (refs.ok()) out.object_property_references = decode_object_property_references(property_value_octets(*refs));

    // Nothing read at all: an empty schedule would pass for a real one.
    if (!weekly.ok() && !fallback.ok() && !period.ok() && !refs.ok()) return fail(std::move(weekly).error());
    return out;
}

}  // namespace bacnet
