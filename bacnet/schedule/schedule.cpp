#include "bacnet/schedule/schedule.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "bacnet/client/answer_match.h"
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

BResult<Octets> read_schedule_property(net::UdpSocket& socket, const net::SocketAddress& target,
                                       uint32_t schedule_instance, uint32_t property) {
    const Octets request = schedule_read_property_request(schedule_instance, property);
    return send_confirmed_request(socket, target, codec::service::kReadProperty, request, kScheduleRules);
}

BResult<ScheduleData> fetch_schedule(net::UdpSocket& socket, const net::SocketAddress& target,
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
    static constexpr const char* kParts[] = {"weekly_schedule", "schedule_default", "effective_period",
                                             "object_property_references"};
    static constexpr uint32_t kProperties[] = {property::WeeklySchedule, property::ScheduleDefault,
                                               property::EffectivePeriod, property::ListOfObjectPropertyReferences};
    // Each part's property value, or why the part is not read: a failed
    // request, or an answer about another object or property than asked.
    std::optional<std::span<const uint8_t>> value[4];
    std::optional<BacnetError> first_failure;
    for (size_t i = 0; i < 4; ++i) {
        std::optional<BacnetError> failure;
        if (!answers[i].ok()) {
            failure = answers[i].error();
        } else if (auto ack = codec::decode_read_property_ack(*answers[i]); ack.ok()) {
            const codec::ReadPropertyRequest asked{
                codec::ObjectId{codec::object_type::Schedule, instance}, kProperties[i], {}};
            failure = read_property_mismatch(asked, *ack);
        }
        if (!failure) {
            value[i] = property_value_octets(*answers[i]);
            continue;
        }
        if (i == 0) warn("Warning: WeeklySchedule read failed: " + bacnet_error_text(*failure) + "\n");
        out.failed_parts.push_back({kParts[i], bacnet_error_text(*failure)});
        if (!first_failure) first_failure = std::move(failure);
    }
    if (value[0]) out.weekly_schedule = decode_weekly_schedule(*value[0]);
    if (value[1]) out.schedule_default = decode_schedule_default(*value[1]);
    if (value[2]) {
        auto p = decode_effective_period(*value[2]);
        out.effective_period_start = std::move(p.start);
        out.effective_period_end = std::move(p.end);
    }
    if (value[3]) out.object_property_references = decode_object_property_references(*value[3]);

    // Nothing read at all: an empty schedule would pass for a real one.
    if (out.failed_parts.size() == 4) return fail(std::move(*first_failure));
    return out;
}

}  // namespace bacnet
