// The JSON form of every record the back end answers or emits. Each writer
// puts the record's keys in their fixed order, every key present.
#pragma once

#include <string>
#include <vector>

#include "app/backend/json/json_writer.h"
#include "app/backend/state/records.h"
#include "bacnet/alarm/records.h"
#include "bacnet/model/value.h"
#include "bacnet/cov/records.h"
#include "bacnet/device/records.h"
#include "bacnet/discovery/records.h"
#include "bacnet/objects/records.h"
#include "bacnet/schedule/records.h"
#include "bacnet/trend/records.h"

namespace app::json {

void write(Writer& w, const std::string& text);
void write(Writer& w, const bacnet::BacnetValue& v);
void write(Writer& w, const bacnet::DiscoveredDevice& r);
void write(Writer& w, const bacnet::ObjectRef& r);
void write(Writer& w, const bacnet::ObjectProperties& r);
void write(Writer& w, const bacnet::PropertyEntry& r);
void write(Writer& w, const bacnet::DeviceDetails& r);
void write(Writer& w, const bacnet::TrendLogData& r);
void write(Writer& w, const bacnet::TrendRecord& r);
void write(Writer& w, const bacnet::ScheduleData& r);
void write(Writer& w, const bacnet::DaySchedule& r);
void write(Writer& w, const bacnet::ScheduleFailedPart& r);
void write(Writer& w, const bacnet::ScheduleTimeValue& r);
void write(Writer& w, const bacnet::AlarmSummaryEntry& r);
void write(Writer& w, const bacnet::EventInformation& r);
void write(Writer& w, const bacnet::EventInfoEntry& r);
void write(Writer& w, const bacnet::CovNotification& r);
void write(Writer& w, const bacnet::CovValue& r);
void write(Writer& w, const CovSubscriptionInfo& r);
void write(Writer& w, const bacnet::SimStatus& r);
void write(Writer& w, const bacnet::SimPointStatus& r);
void write(Writer& w, const SimValueWritten& r);
// {"Float64": n}; without a finite number {"Float64": null, "reason": text}
// when a reason is known. The reason is the one key beside the variant's, so
// a reader that takes the value by its variant's name reads it as before.
void write(Writer& w, const TagValue& v);
void write(Writer& w, const SimStartResult& r);

// A list: "[" elements separated by "," "]".
template <class T>
void write(Writer& w, const std::vector<T>& list) {
    w.begin_array();
    for (const auto& item : list) write(w, item);
    w.end_array();
}

// The whole JSON text of one record or list.
template <class T>
std::string to_json(const T& record) {
    Writer w;
    write(w, record);
    return w.take();
}

}  // namespace app::json
