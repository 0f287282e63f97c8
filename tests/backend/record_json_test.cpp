// Every written record: all keys present, in their fixed order, null for
// absent values and non-finite floats.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "app/backend/json/record_json.h"

namespace {

using app::json::to_json;
namespace bv = bacnet::bv;

// One row of a table test: a label that names the row when it fails, a callable that builds a
// record and writes it, and the exact text it must give. The callable lets rows of different
// record types, each using its own to_json overload, share one array type.
struct Case {
    const char* what;
    // Runs only inside the checking loop, so each row's record is built and written there, one row
    // at a time.
    std::function<std::string()> write;
    // Compared as a whole string, so key order, spacing and number formatting all count.
    const char* want;
};

// Single values: each BacnetValue kind is written as a one-key object named after the kind, except
// Null, which is written as the bare string "Null". A NaN number is written as null.
TEST(RecordJson, Values) {
    // One NaN, captured by value in the lambdas that need it. Cast to float for the Real row, it
    // is still NaN.
    const double nan = std::nan("");
    // The 21.3f row checks that a Real is written with float precision. Widened to double first,
    // it would come out as 21.299999237060547. Double 21.0 keeps its ".0". The largest 32-bit
    // unsigned, 4294967295, is written in full with no exponent.
    const Case cases[] = {
        {"Real", [] { return to_json(bacnet::BacnetValue{bv::Real{21.5f}}); }, R"j({"Real":21.5})j"},
        {"Real keeps its f32 digits", [] { return to_json(bacnet::BacnetValue{bv::Real{21.3f}}); },
         R"j({"Real":21.3})j"},
        {"Real NaN", [nan] { return to_json(bacnet::BacnetValue{bv::Real{static_cast<float>(nan)}}); },
         R"j({"Real":null})j"},
        {"Double NaN", [nan] { return to_json(bacnet::BacnetValue{bv::Double{nan}}); }, R"j({"Double":null})j"},
        {"Double whole", [] { return to_json(bacnet::BacnetValue{bv::Double{21.0}}); }, R"j({"Double":21.0})j"},
        {"Unsigned", [] { return to_json(bacnet::BacnetValue{bv::Unsigned{4294967295u}}); },
         R"j({"Unsigned":4294967295})j"},
        {"Boolean", [] { return to_json(bacnet::BacnetValue{bv::Boolean{false}}); }, R"j({"Boolean":false})j"},
        {"Enum", [] { return to_json(bacnet::BacnetValue{bv::Enum{3}}); }, R"j({"Enum":3})j"},
        {"Float64 NaN (a tag without a value)",
         [nan] { return to_json(bacnet::BacnetValue{bv::Float64{nan}}); }, R"j({"Float64":null})j"},
        {"String", [] { return to_json(bacnet::BacnetValue{bv::String{"Zone \"1\""}}); },
         R"j({"String":"Zone \"1\""})j"},
        {"Null", [] { return to_json(bacnet::BacnetValue{bv::Null{}}); }, R"j("Null")j"},
        {"list of values",
         [nan] {
             // A list is written as a JSON array of each value's own form, in order. The NaN
             // element becomes null in its place.
             return to_json(std::vector<bacnet::BacnetValue>{bv::Float64{21.5}, bv::Float64{nan}});
         },
         R"j([{"Float64":21.5},{"Float64":null}])j"},
        {"empty list", [] { return to_json(std::vector<bacnet::BacnetValue>{}); }, "[]"},
        // A tag's value: its reason only beside a value that holds no number.
        {"tag value with a number", [] { return to_json(app::TagValue{21.5, std::nullopt}); }, R"j({"Float64":21.5})j"},
        {"tag value with a number and a reason", [] { return to_json(app::TagValue{1.0, "ignored"}); },
         R"j({"Float64":1.0})j"},
        {"tag value without a number", [nan] { return to_json(app::TagValue{nan, "BACnet error: object, unknown-object"}); },
         R"j({"Float64":null,"reason":"BACnet error: object, unknown-object"})j"},
        {"tag value without a number or a reason", [nan] { return to_json(app::TagValue{nan, std::nullopt}); },
         R"j({"Float64":null})j"},
        {"tag value whose reason needs escapes", [nan] { return to_json(app::TagValue{nan, "a \"b\"\n"}); },
         R"j({"Float64":null,"reason":"a \"b\"\n"})j"},
    };
    // EXPECT_EQ does not stop at a failure, so every row is checked, and the streamed label says
    // which row broke.
    for (const auto& c : cases) EXPECT_EQ(c.write(), c.want) << c.what;
}

// Records: each struct writes every key in its fixed order whether or not it has a value. Absent
// optionals are written as null and empty lists as [].
TEST(RecordJson, Records) {
    // Adjacent raw literals join into one expected string. The j delimiter lets quotes stand
    // unescaped inside them.
    const Case cases[] = {
        {"DiscoveredDevice, optionals absent",
         [] { return to_json(bacnet::DiscoveredDevice{1234, "192.168.1.10", 47808, {}, {}, {}, {}}); },
         R"j({"device_instance":1234,"ip":"192.168.1.10","port":47808,"vendor_name":null,"model_name":null,)j"
         R"j("firmware_version":null,"object_list_count":null})j"},
        {"DiscoveredDevice, optionals present",
         [] { return to_json(bacnet::DiscoveredDevice{1, "10.0.0.2", 47809, "V", "M", "1.0", 12}); },
         R"j({"device_instance":1,"ip":"10.0.0.2","port":47809,"vendor_name":"V","model_name":"M",)j"
         R"j("firmware_version":"1.0","object_list_count":12})j"},
        {"ObjectRef",
         [] { return to_json(std::vector<bacnet::ObjectRef>{{"analogInput", 1, {}}, {"binaryValue", 2, "B"}}); },
         R"j([{"object_type":"analogInput","object_instance":1,"object_name":null},)j"
         R"j({"object_type":"binaryValue","object_instance":2,"object_name":"B"}])j"},
        {"ObjectProperties, empty",
         [] {
             // Only type and instance are set, so all eight optional keys write null and
             // properties writes [].
             bacnet::ObjectProperties p;
             p.object_type = "analogInput";
             p.object_instance = 3;
             return to_json(p);
         },
         R"j({"object_type":"analogInput","object_instance":3,"object_name":null,"description":null,)j"
         R"j("present_value":null,"units":null,"units_symbol":null,"status_flags":null,"reliability":null,)j"
         R"j("out_of_service":null,"properties":[]})j"},
        {"ObjectProperties with a property",
         [] {
             // Aggregate order follows the member order. The literal is split after the hex
             // escapes because C is a hex digit: "\xB0C" would read as one escape. Together the
             // pieces give the bytes the expected text shows as "°C".
             bacnet::ObjectProperties p{"analogValue", 1, "AV1", "d", "21.50", "degrees-celsius", "\xC2\xB0" "C",
                                     "Bits(0000)", "Enum(0)", false, {}};
             // One property, identifier 85, is written as a nested object whose value uses the
             // single-value form above.
             p.properties.push_back({"presentValue", 85, bv::Real{21.5f}, "21.50"});
             return to_json(p);
         },
         R"j({"object_type":"analogValue","object_instance":1,"object_name":"AV1","description":"d",)j"
         R"j("present_value":"21.50","units":"degrees-celsius","units_symbol":"°C","status_flags":"Bits(0000)",)j"
         R"j("reliability":"Enum(0)","out_of_service":false,"properties":[{"property_name":"presentValue",)j"
         R"j("property_identifier":85,"value":{"Real":21.5},"raw_value":"21.50"}]})j"},
        {"DeviceDetails, 23 keys",
         [] {
             // Only three fields are set. The expected text lists all 23 keys, in an order unlike
             // the assignment order below.
             bacnet::DeviceDetails d;
             d.device_instance = 389999;
             // A zero vendor id is a present value and is written as 0, not null.
             d.vendor_id = 0;
             d.object_name = "Dev";
             return to_json(d);
         },
         R"j({"device_instance":389999,"object_name":"Dev","vendor_name":null,"vendor_id":0,"model_name":null,)j"
         R"j("firmware_revision":null,"application_software_version":null,"description":null,"location":null,)j"
         R"j("protocol_version":null,"protocol_revision":null,"max_apdu_length":null,)j"
         R"j("segmentation_supported":null,"apdu_timeout":null,"number_of_apdu_retries":null,)j"
         R"j("device_address_binding":null,"object_count":null,"system_status":null,"local_time":null,)j"
         R"j("local_date":null,"database_revision":null,"services_supported":null,"object_types_supported":null})j"},
        {"TrendLogData",
         [] {
             // total_count is written as given (100) and does not depend on the two records
             // listed. The second record's missing status flags is written as null.
             return to_json(bacnet::TrendLogData{
                 5, {{"2024-01-02 03:04:05.00", "21.50", "Bits(0000)"}, {"t", "v", {}}}, 100});
         },
         R"j({"object_instance":5,"records":[{"timestamp":"2024-01-02 03:04:05.00","value":"21.50",)j"
         R"j("status_flags":"Bits(0000)"},{"timestamp":"t","value":"v","status_flags":null}],"total_count":100})j"},
        {"ScheduleData",
         [] {
             // Tuesday has no entries, so its entries array is []. The missing default and end
             // dates are written as null. The references are written as a plain string array.
             return to_json(bacnet::ScheduleData{
                 2, {{"Monday", {{"08:00:00.00", "Enum(1)"}}}, {"Tuesday", {}}}, {}, "2024-01-01 (DoW:1)", {},
                 {"AnalogValue 1 presentValue"}});
         },
         R"j({"object_instance":2,"weekly_schedule":[{"day_name":"Monday","entries":[{"time":"08:00:00.00",)j"
         R"j("value":"Enum(1)"}]},{"day_name":"Tuesday","entries":[]}],"schedule_default":null,)j"
         R"j("effective_period_start":"2024-01-01 (DoW:1)","effective_period_end":null,)j"
         R"j("object_property_references":["AnalogValue 1 presentValue"]})j"},
        {"AlarmSummaryEntry",
         [] {
             // A vector of entries becomes a JSON array with one object per entry.
             return to_json(std::vector<bacnet::AlarmSummaryEntry>{
                 {"analogInput:1", "analogInput", 1, "high-limit", "Bits(011)"}});
         },
         R"j([{"object_identifier":"analogInput:1","object_type":"analogInput","object_instance":1,)j"
         R"j("alarm_state":"high-limit","acked_transitions":"Bits(011)"}])j"},
        {"EventInformation",
         [] {
             // The three timestamps become a string array in order, and more_events is written as
             // a JSON boolean.
             return to_json(bacnet::EventInformation{
                 {{"binaryInput:4", "binaryInput", 4, "offnormal", "Bits(011)", "Bits(111)", {"a", "b", "c"}}},
                 true});
         },
         R"j({"entries":[{"object_identifier":"binaryInput:4","object_type":"binaryInput","object_instance":4,)j"
         R"j("event_state":"offnormal","acknowledged_transitions":"Bits(011)","event_enable":"Bits(111)",)j"
         R"j("event_time_stamps":["a","b","c"]}],"more_events":true})j"},
        {"EventInformation, empty", [] { return to_json(bacnet::EventInformation{}); },
         R"j({"entries":[],"more_events":false})j"},
        {"CovNotification",
         [] {
             // The notified values carry no property_identifier key, unlike ObjectProperties
             // entries. The millisecond timestamp is written as a plain integer.
             return to_json(bacnet::CovNotification{
                 7, 1234, "analogInput", 1, 300, {{"presentValue", bv::Real{21.5f}, "21.50"}}, 1700000000123});
         },
         R"j({"subscriber_process_identifier":7,"initiating_device_identifier":1234,)j"
         R"j("monitored_object_type":"analogInput","monitored_object_instance":1,"time_remaining":300,)j"
         R"j("values":[{"property_name":"presentValue","value":{"Real":21.5},"raw_value":"21.50"}],)j"
         R"j("timestamp":1700000000123})j"},
        {"CovSubscriptionInfo",
         [] { return to_json(std::vector<app::CovSubscriptionInfo>{{1, "ai", 2, 0, true, true}}); },
         R"j([{"subscriber_process_id":1,"object_type":"ai","object_instance":2,"lifetime":0,)j"
         R"j("confirmed_notifications":true,"active":true}])j"},
        {"SimStatus with a point, no clamps",
         [] {
             bacnet::SimStatus s{389001, 47808, true, {}};
             // Members left out of the designated initializer keep their defaults, and the
             // expected text shows them: writable false, min and max null. The kind is "analog"
             // here because is_bool is unset.
             s.points.push_back({{.key = "sat", .label = "Supply Air Temp", .object_instance = 1, .decimals = 1,
                                  .unit = "\xC2\xB0" "C"},
                                 "analogInput",
                                 13.0,
                                 "13.0"});
             return to_json(s);
         },
         R"j({"device_id":389001,"port":47808,"running":true,"points":[{"key":"sat","label":"Supply Air Temp",)j"
         R"j("object_type":"analogInput","object_instance":1,"unit":"°C","value":13.0,"display":"13.0",)j"
         R"j("writable":false,"kind":"analog","decimals":1,"min":null,"max":null}]})j"},
        {"SimPointStatus, NaN value and clamps",
         [] {
             // is_bool true makes the kind "bool". The NaN value becomes null while display keeps
             // "Off". The bounds are written with a decimal point (0.0, 1.0), and the unset
             // decimals is written as 0.
             return to_json(bacnet::SimPointStatus{{.key = "fan", .label = "Fan", .object_instance = 2, .min = 0.0,
                                                    .max = 1.0, .is_bool = true, .writable = true},
                                                   "binaryValue",
                                                   std::nan(""),
                                                   "Off"});
         },
         R"j({"key":"fan","label":"Fan","object_type":"binaryValue","object_instance":2,"unit":null,"value":null,)j"
         R"j("display":"Off","writable":true,"kind":"bool","decimals":0,"min":0.0,"max":1.0})j"},
        {"SimValueWritten", [] { return to_json(app::SimValueWritten{"sp", 1.0}); }, R"j({"key":"sp","value":1.0})j"},
        {"SimValueWritten, infinite",
         [] { return to_json(app::SimValueWritten{"sp", -std::numeric_limits<double>::infinity()}); },
         R"j({"key":"sp","value":null})j"},
        {"SimStartResult", [] { return to_json(app::SimStartResult{389001, 51234}); },
         R"j({"device_id":389001,"port":51234})j"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.write(), c.want) << c.what;
}

// Device texts may hold bytes that are not valid UTF-8. The writer must still produce valid JSON
// text.
TEST(RecordJson, BadDeviceTextsStillWriteValidJson) {
    // 0xFF and 0xFE can never appear in valid UTF-8.
    bacnet::ObjectRef r{"analogInput", 1, std::string("Zone\xFF\xFE")};
    // Each bad byte becomes its own EF BF BD, the UTF-8 replacement character, so two bad bytes
    // give two replacements. The valid "Zone" before them is kept unchanged.
    EXPECT_EQ(to_json(r), "{\"object_type\":\"analogInput\",\"object_instance\":1,"
                          "\"object_name\":\"Zone\xEF\xBF\xBD\xEF\xBF\xBD\"}");
}

}  // namespace
