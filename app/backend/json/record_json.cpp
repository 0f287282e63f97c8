/*
 * Turns each back-end record into one compact JSON object through a Writer, with one `write`
 * overload per record type and its keys in a fixed order. A member that is itself a record or a
 * collection is handed back to `write`, so the overload chosen for that member's type decides its
 * form. The Writer places commas itself, so each overload only needs to pair `begin_object` with
 * `end_object` and put a `key` before each value. Optional members go through the `opt_` helpers,
 * which write null, so those keys are present whether or not a value exists. Only a few keys are
 * ever left out: `reason`, `kind` and `failed_parts`, each under its own condition.
 */
#include "app/backend/json/record_json.h"

#include <cmath>
#include <type_traits>
#include <variant>

namespace app::json {

// Plain texts, such as the elements of a string list, go out as a JSON string, with their UTF-8
// repaired by `append_string`.
void write(Writer& w, const std::string& text) { w.string(text); }

// Writes the value tagged by its alternative. Null becomes the bare string "Null", and every other
// alternative becomes a one-key object naming it, such as {"Real":21.3} or {"Enum":3}.
void write(Writer& w, const bacnet::BacnetValue& v) {
    std::visit(
        [&w](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bacnet::bv::Null>) {
                w.string("Null");
            } else {
                w.begin_object();
                if constexpr (std::is_same_v<T, bacnet::bv::Real>) {
                    // A Real goes through `f32`, so a stored 21.3f is written as "21.3" rather
                    // than the longer digits it would get widened to double.
                    w.key("Real").f32(x.value);
                } else if constexpr (std::is_same_v<T, bacnet::bv::Double>) {
                    w.key("Double").f64(x.value);
                } else if constexpr (std::is_same_v<T, bacnet::bv::Unsigned>) {
                    w.key("Unsigned").u64(x.value);
                } else if constexpr (std::is_same_v<T, bacnet::bv::Boolean>) {
                    w.key("Boolean").boolean(x.value);
                } else if constexpr (std::is_same_v<T, bacnet::bv::Enum>) {
                    w.key("Enum").u64(x.value);
                } else if constexpr (std::is_same_v<T, bacnet::bv::Float64>) {
                    w.key("Float64").f64(x.value);
                } else {
                    // Any variant alternative not matched above lands here, and this assertion
                    // makes it a compile error until a branch is added for it.
                    static_assert(std::is_same_v<T, bacnet::bv::String>);
                    w.key("String").string(x.value);
                }
                w.end_object();
            }
        },
        v);
}

// The number is always under "Float64". A NaN or infinity comes out as null from `f64`, and only
// then is a present `reason` added to say why: {"Float64":null,"reason":...}.
void write(Writer& w, const TagValue& v) {
    w.begin_object();
    w.key("Float64").f64(v.number);
    // A reason that is set on a finite number is dropped here.
    if (!std::isfinite(v.number) && v.reason) w.key("reason").string(*v.reason);
    w.end_object();
}

// Every one of the seven keys is always present. The three texts and `object_list_count` become
// null when the device did not report them.
void write(Writer& w, const bacnet::DiscoveredDevice& r) {
    w.begin_object();
    w.key("device_instance").u64(r.device_instance);
    w.key("ip").string(r.ip);
    w.key("port").u64(r.port);
    w.key("vendor_name").opt_string(r.vendor_name);
    w.key("model_name").opt_string(r.model_name);
    w.key("firmware_version").opt_string(r.firmware_version);
    w.key("object_list_count").opt_u64(r.object_list_count);
    w.end_object();
}

// Used for entries of an object list; `object_name` is null when unknown.
void write(Writer& w, const bacnet::ObjectRef& r) {
    w.begin_object();
    w.key("object_type").string(r.object_type);
    w.key("object_instance").u64(r.object_instance);
    w.key("object_name").opt_string(r.object_name);
    w.end_object();
}

// The summary fields come first, then the full property list under `properties`, written by the
// overload for its type.
void write(Writer& w, const bacnet::ObjectProperties& r) {
    w.begin_object();
    w.key("object_type").string(r.object_type);
    w.key("object_instance").u64(r.object_instance);
    w.key("object_name").opt_string(r.object_name);
    w.key("description").opt_string(r.description);
    w.key("present_value").opt_string(r.present_value);
    w.key("units").opt_string(r.units);
    w.key("units_symbol").opt_string(r.units_symbol);
    w.key("status_flags").opt_string(r.status_flags);
    w.key("reliability").opt_string(r.reliability);
    w.key("out_of_service").opt_boolean(r.out_of_service);
    // `key` sets the Writer's after-key flag, so the value the nested `write` produces next
    // follows the colon with no comma.
    w.key("properties");
    write(w, r.properties);
    w.end_object();
}

// `value` is written by the overload for its own type, and `raw_value` is written beside it as
// plain text.
void write(Writer& w, const bacnet::PropertyEntry& r) {
    w.begin_object();
    w.key("property_name").string(r.property_name);
    w.key("property_identifier").u64(r.property_identifier);
    w.key("value");
    write(w, r.value);
    w.key("raw_value").string(r.raw_value);
    w.end_object();
}

// The longest record: 23 keys, always present, and each optional one becomes null when the device
// did not answer for it.
void write(Writer& w, const bacnet::DeviceDetails& r) {
    w.begin_object();
    w.key("device_instance").u64(r.device_instance);
    w.key("object_name").opt_string(r.object_name);
    w.key("vendor_name").opt_string(r.vendor_name);
    w.key("vendor_id").opt_u64(r.vendor_id);
    w.key("model_name").opt_string(r.model_name);
    w.key("firmware_revision").opt_string(r.firmware_revision);
    w.key("application_software_version").opt_string(r.application_software_version);
    w.key("description").opt_string(r.description);
    w.key("location").opt_string(r.location);
    w.key("protocol_version").opt_u64(r.protocol_version);
    w.key("protocol_revision").opt_u64(r.protocol_revision);
    w.key("max_apdu_length").opt_u64(r.max_apdu_length);
    w.key("segmentation_supported").opt_string(r.segmentation_supported);
    w.key("apdu_timeout").opt_u64(r.apdu_timeout);
    w.key("number_of_apdu_retries").opt_u64(r.number_of_apdu_retries);
    w.key("device_address_binding").opt_string(r.device_address_binding);
    w.key("object_count").opt_u64(r.object_count);
    w.key("system_status").opt_string(r.system_status);
    w.key("local_time").opt_string(r.local_time);
    w.key("local_date").opt_string(r.local_date);
    w.key("database_revision").opt_u64(r.database_revision);
    w.key("services_supported").opt_string(r.services_supported);
    w.key("object_types_supported").opt_string(r.object_types_supported);
    w.end_object();
}

// `total_count` is written as stored, apart from `records`, so it need not equal the number of
// records written.
void write(Writer& w, const bacnet::TrendLogData& r) {
    w.begin_object();
    w.key("object_instance").u64(r.object_instance);
    w.key("records");
    write(w, r.records);
    w.key("total_count").u64(r.total_count);
    w.end_object();
}

// `timestamp` and `value` are written as texts and are never null.
void write(Writer& w, const bacnet::TrendRecord& r) {
    w.begin_object();
    w.key("timestamp").string(r.timestamp);
    w.key("value").string(r.value);
    w.key("status_flags").opt_string(r.status_flags);
    // Only the records that are no reading say what they are.
    if (r.kind) w.key("kind").string(*r.kind);
    w.end_object();
}

// `schedule_default` and the two effective-period ends are null when unset.
void write(Writer& w, const bacnet::ScheduleData& r) {
    w.begin_object();
    w.key("object_instance").u64(r.object_instance);
    w.key("weekly_schedule");
    write(w, r.weekly_schedule);
    w.key("schedule_default").opt_string(r.schedule_default);
    w.key("effective_period_start").opt_string(r.effective_period_start);
    w.key("effective_period_end").opt_string(r.effective_period_end);
    w.key("object_property_references");
    write(w, r.object_property_references);
    // Only when a part failed: a whole schedule reads as it always did.
    if (!r.failed_parts.empty()) {
        w.key("failed_parts");
        write(w, r.failed_parts);
    }
    w.end_object();
}

// One entry of `failed_parts`: the part that could not be read and why.
void write(Writer& w, const bacnet::ScheduleFailedPart& r) {
    w.begin_object();
    w.key("part").string(r.part);
    w.key("reason").string(r.reason);
    w.end_object();
}

// A day's `entries` are written in their stored order by the overload for their type.
void write(Writer& w, const bacnet::DaySchedule& r) {
    w.begin_object();
    w.key("day_name").string(r.day_name);
    w.key("entries");
    write(w, r.entries);
    w.end_object();
}

void write(Writer& w, const bacnet::ScheduleTimeValue& r) {
    w.begin_object();
    w.key("time").string(r.time);
    w.key("value").string(r.value);
    w.end_object();
}

// `object_identifier` is a text; `object_type` and `object_instance` are also given apart for the
// front end.
void write(Writer& w, const bacnet::AlarmSummaryEntry& r) {
    w.begin_object();
    w.key("object_identifier").string(r.object_identifier);
    w.key("object_type").string(r.object_type);
    w.key("object_instance").u64(r.object_instance);
    w.key("alarm_state").string(r.alarm_state);
    w.key("acked_transitions").string(r.acked_transitions);
    w.end_object();
}

// `more_events` is always written, true or false, after the entries.
void write(Writer& w, const bacnet::EventInformation& r) {
    w.begin_object();
    w.key("entries");
    write(w, r.entries);
    w.key("more_events").boolean(r.more_events);
    w.end_object();
}

void write(Writer& w, const bacnet::EventInfoEntry& r) {
    w.begin_object();
    w.key("object_identifier").string(r.object_identifier);
    w.key("object_type").string(r.object_type);
    w.key("object_instance").u64(r.object_instance);
    w.key("event_state").string(r.event_state);
    w.key("acknowledged_transitions").string(r.acknowledged_transitions);
    w.key("event_enable").string(r.event_enable);
    w.key("event_time_stamps");
    write(w, r.event_time_stamps);
    w.end_object();
}

// Each of the seven keys is always present; the changed properties are written under `values`.
void write(Writer& w, const bacnet::CovNotification& r) {
    w.begin_object();
    w.key("subscriber_process_identifier").u64(r.subscriber_process_identifier);
    w.key("initiating_device_identifier").u64(r.initiating_device_identifier);
    w.key("monitored_object_type").string(r.monitored_object_type);
    w.key("monitored_object_instance").u64(r.monitored_object_instance);
    w.key("time_remaining").u64(r.time_remaining);
    w.key("values");
    write(w, r.values);
    w.key("timestamp").u64(r.timestamp);
    w.end_object();
}

// Same shape as a property entry, minus the identifier: name, tagged value, raw text.
void write(Writer& w, const bacnet::CovValue& r) {
    w.begin_object();
    w.key("property_name").string(r.property_name);
    w.key("value");
    write(w, r.value);
    w.key("raw_value").string(r.raw_value);
    w.end_object();
}

// Every field is required, so no key here is ever null.
void write(Writer& w, const CovSubscriptionInfo& r) {
    w.begin_object();
    w.key("subscriber_process_id").u64(r.subscriber_process_id);
    w.key("object_type").string(r.object_type);
    w.key("object_instance").u64(r.object_instance);
    w.key("lifetime").u64(r.lifetime);
    w.key("confirmed_notifications").boolean(r.confirmed_notifications);
    w.key("active").boolean(r.active);
    w.end_object();
}

// `points` is written by the overload for its element type, one object per point.
void write(Writer& w, const bacnet::SimStatus& r) {
    w.begin_object();
    w.key("device_id").u64(r.device_id);
    w.key("port").u64(r.port);
    w.key("running").boolean(r.running);
    w.key("points");
    write(w, r.points);
    w.end_object();
}

// `value` is a double, so a non-finite one becomes null. `kind` comes from calling `kind()`, not
// from a stored field.
void write(Writer& w, const bacnet::SimPointStatus& r) {
    w.begin_object();
    w.key("key").string(r.key);
    w.key("label").string(r.label);
    w.key("object_type").string(r.object_type);
    w.key("object_instance").u64(r.object_instance);
    w.key("unit").opt_string(r.unit);
    w.key("value").f64(r.value);
    w.key("display").string(r.display);
    w.key("writable").boolean(r.writable);
    w.key("kind").string(r.kind());
    w.key("decimals").u64(r.decimals);
    // `min` and `max` are null when absent. A non-finite bound also prints null, so the two cases
    // cannot be told apart in the output.
    w.key("min").opt_f64(r.min);
    w.key("max").opt_f64(r.max);
    w.end_object();
}

// Confirms a written simulator value; a non-finite one reads back as null.
void write(Writer& w, const SimValueWritten& r) {
    w.begin_object();
    w.key("key").string(r.key);
    w.key("value").f64(r.value);
    w.end_object();
}

// Reports the device id and port the simulator was started with.
void write(Writer& w, const SimStartResult& r) {
    w.begin_object();
    w.key("device_id").u64(r.device_id);
    w.key("port").u64(r.port);
    w.end_object();
}

}  // namespace app::json
