// browse_objects against devices with many objects: a list that comes whole
// (in one answer or in segments) and one that does not, read by index within
// the device's maximum APDU, by ReadPropertyMultiple or, for a device without
// it, by ReadProperty; the device's order kept and its own entry left out.
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/objects/object_list_client.h"
#include "connection/harness.h"
#include "support/batch_fit.h"
#include "support/object_device.h"

namespace conntest {
namespace {

using testsupport::ObjectDevice;
using testsupport::ObjectDeviceConfig;

// The JSON answer browse_objects gives for a device's list.
std::string refs_json(const ObjectDeviceConfig& c) {
    std::string out = "[";
    for (const auto& id : ObjectDevice::object_list(c)) {
        if (id.type == 8) continue;
        if (out.size() > 1) out += ",";
        out += R"({"object_type":")" + std::string(testsupport::object_type_name_at(id.instance - 1)) +
               R"(","object_instance":)" + std::to_string(id.instance) + R"(,"object_name":null})";
    }
    return out + "]";
}

// Each object-list request the device received, as "RP" or "RPM" followed by
// the array indexes asked for ("whole" when none): "RPM whole", "RPM 0",
// "RPM 1-122", "RP 7".
std::vector<std::string> list_requests(const testsupport::FakeDevice& device) {
    std::vector<std::string> out;
    auto span_text = [](const std::vector<std::optional<uint32_t>>& indexes) {
        if (indexes.size() == 1 && !indexes[0]) return std::string("whole");
        std::string t = std::to_string(*indexes.front());
        if (indexes.size() > 1) t += "-" + std::to_string(*indexes.back());
        return t;
    };
    for (const auto& r : device.requests()) {
        std::vector<std::optional<uint32_t>> indexes;
        std::string service;
        if (r.service == kReadPropertyMultiple) {
            auto req = bacnet::codec::decode_read_property_multiple(r.body);
            if (!req.ok() || req->empty() || req->front().properties.front().property != 76) continue;
            for (const auto& p : req->front().properties) indexes.push_back(p.array_index);
            service = "RPM ";
        } else if (r.service == kReadProperty) {
            auto req = bacnet::codec::decode_read_property(r.body);
            if (!req.ok() || req->property != 76) continue;
            indexes.push_back(req->array_index);
            service = "RP ";
        } else {
            continue;
        }
        out.push_back(service + span_text(indexes));
    }
    return out;
}

// "RPM a-b" for each batch of `per` from 1 to `n`.
std::vector<std::string> batches(const char* service, size_t n, size_t per) {
    std::vector<std::string> out;
    for (size_t first = 1; first <= n; first += per) {
        const size_t last = std::min(n, first + per - 1);
        out.push_back(std::string(service) + std::to_string(first) + (last > first ? "-" + std::to_string(last) : ""));
    }
    return out;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* what;
    ObjectDeviceConfig device;
    std::vector<std::string> requests;  // the object-list requests, in order
};

TEST(ObjectList, ComesWholeOrIsReadByIndexWithinTheMaximumApdu) {
    const auto config = [](size_t objects, size_t max_apdu, bool segments) {
        ObjectDeviceConfig c;
        c.objects = objects;
        c.max_apdu = max_apdu;
        c.segments = segments;
        return c;
    };
    auto abort_buffer_overflow = config(1000, 1476, false);
    abort_buffer_overflow.too_long = {0x71, 0x00, 0x01};
    auto abort_apdu_too_long = config(1000, 1476, false);
    abort_apdu_too_long.too_long = {0x71, 0x00, 0x0B};
    // Says 1476, sends no more than 480: a batch planned for 1476 is refused and halved.
    auto sends_less = config(300, 1476, false);
    sends_less.sends_up_to = 480;
    auto without_rpm = config(40, 206, false);
    without_rpm.read_property_multiple = false;
    auto small_without_rpm = config(5, 1476, false);
    small_without_rpm.read_property_multiple = false;
    // The refusal for size inside the ACK, as the object list's error.
    auto segmentation_error = config(1000, 1476, true);
    segmentation_error.whole_list_error = {{5, 54}};  // services, abort-segmentation-not-supported
    auto apdu_too_long_error = config(1000, 1476, true);
    apdu_too_long_error.whole_list_error = {{5, 123}};  // services, abort-apdu-too-long

    const std::vector<Case> cases = {
        {"1000 objects, segmented", config(1000, 1476, true), {"RPM whole"}},
        {"1000 objects, not segmented, 1476 octets", config(1000, 1476, false),
         joined({"RPM whole", "RPM 0"}, batches("RPM ", 1001, 122))},
        {"1000 objects, not segmented, 480 octets", config(1000, 480, false),
         joined({"RPM whole", "RPM 0"}, batches("RPM ", 1001, 39))},
        {"Abort buffer-overflow", abort_buffer_overflow, joined({"RPM whole", "RPM 0"}, batches("RPM ", 1001, 122))},
        {"Abort apdu-too-long", abort_apdu_too_long, joined({"RPM whole", "RPM 0"}, batches("RPM ", 1001, 122))},
        {"a batch the device does not send is read in halves", sends_less,
         // Side by side: the three batches of 122, then their six halves (four at
         // a time), then the halves of those.
         {"RPM whole", "RPM 0", "RPM 1-122", "RPM 123-244", "RPM 245-301", "RPM 1-61", "RPM 62-122", "RPM 123-183",
          "RPM 184-244", "RPM 1-30", "RPM 31-61", "RPM 62-91", "RPM 92-122", "RPM 123-152", "RPM 153-183",
          "RPM 184-213", "RPM 214-244", "RPM 245-272", "RPM 273-301"}},
        {"without ReadPropertyMultiple, by ReadProperty", without_rpm,
         joined({"RPM whole", "RP whole", "RP 0"}, batches("RP ", 41, 1))},
        {"without ReadPropertyMultiple, a short list whole", small_without_rpm, {"RPM whole", "RP whole"}},
        {"abort-segmentation-not-supported inside the ACK", segmentation_error,
         joined({"RPM whole", "RPM 0"}, batches("RPM ", 1001, 122))},
        {"abort-apdu-too-long inside the ACK", apdu_too_long_error,
         joined({"RPM whole", "RPM 0"}, batches("RPM ", 1001, 122))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectDevice dev(c.device);
        Client client;
        ASSERT_EQ(client.outcome("connect", connect_args(dev.port(), 100)), "null");
        Answer a = client.call("browse_objects");
        EXPECT_TRUE(a.ok) << a.text.substr(0, 300);
        EXPECT_EQ(a.text, refs_json(c.device));
        EXPECT_EQ(list_requests(dev.fake()), c.requests);
        EXPECT_LE(dev.largest_request(), c.device.max_apdu);
        if (!c.device.segments) {
            EXPECT_LE(dev.largest_answer(), c.device.sends_up_to ? c.device.sends_up_to : c.device.max_apdu);
        }
    }
}

// The list is whole or the browse fails: another error for the list inside
// the ACK is the device's answer, and an element answered under another
// index leaves a hole that no browse passes off as the list.
TEST(ObjectList, IsWholeOrTheBrowseFails) {
    struct Failing {
        const char* what;
        ObjectDeviceConfig device;
        const char* text;
    };
    ObjectDeviceConfig other_error;
    other_error.whole_list_error = {{2, 27}};  // property, read-access-denied
    ObjectDeviceConfig misnamed;
    misnamed.objects = 600;
    misnamed.segments = false;
    misnamed.misnamed_index = 300;
    const Failing cases[] = {
        {"another error inside the ACK", other_error,
         "Read failed: Object list: Protocol error: BACnet error: property, read-access-denied"},
        {"an element answered as the next", misnamed,
         "Read failed: Object list: Answer for device 100 object-list[301], not device 100 object-list[300]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectDevice dev(c.device);
        Client client;
        ASSERT_EQ(client.outcome("connect", connect_args(dev.port(), 100)), "null");
        Answer a = client.call("browse_objects");
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.text, c.text);
    }
}

TEST(ObjectList, PastTheBoundOnSegmentsTheListIsReadByIndex) {
    // 20000 identifiers take about 100 kB: more than 64 segments of 1476 octets.
    ObjectDeviceConfig c;
    c.objects = 20000;
    ObjectDevice dev(c);
    Client client;
    ASSERT_EQ(client.outcome("connect", connect_args(dev.port(), 100)), "null");
    Answer a = client.call("browse_objects");
    EXPECT_EQ(a.text, refs_json(c));
    EXPECT_EQ(list_requests(dev.fake()), joined({"RPM whole", "RPM 0"}, batches("RPM ", 20001, 122)));
}

TEST(ObjectList, WhatEachRequestByIndexSaysOnTheWire) {
    ObjectDeviceConfig c;
    c.objects = 8;
    c.max_apdu = 50;  // too short for the whole list; 3 elements a request
    c.segments = false;
    ObjectDevice dev(c);
    Client client;
    ASSERT_EQ(client.outcome("connect", connect_args(dev.port(), 100)), "null");
    EXPECT_EQ(client.outcome("browse_objects"), refs_json(c));
    std::vector<std::string> bodies;
    for (const auto& r : dev.fake().requests()) {
        if (r.service == kReadPropertyMultiple) bodies.push_back(to_hex(r.body));
    }
    // Device 100, object-list (09 4C) without index, with index 0 (19 00),
    // then 1 to 3, 4 to 6 and 7 to 9.
    EXPECT_EQ(bodies, (std::vector<std::string>{
                          "0C 02 00 00 64 1E 09 4C 1F",
                          "0C 02 00 00 64 1E 09 4C 19 00 1F",
                          "0C 02 00 00 64 1E 09 4C 19 01 09 4C 19 02 09 4C 19 03 1F",
                          "0C 02 00 00 64 1E 09 4C 19 04 09 4C 19 05 09 4C 19 06 1F",
                          "0C 02 00 00 64 1E 09 4C 19 07 09 4C 19 08 09 4C 19 09 1F",
                      }));
}

// The planned batch, at its worst (the highest device instance, the highest
// indexes, elements of the longest identifier), encoded: the request and its
// answer each fit the device's maximum APDU, with their APDU headers, and a
// batch twice as large would not.
TEST(ObjectList, ElementsPerRequestFitTheMaximumApdu) {
    using namespace bacnet::codec;
    const auto sizes = [](size_t n) {
        std::vector<uint32_t> indexes;
        ReadAccessResult answer{ObjectId{object_type::Device, kMaxInstance}, {}};
        for (size_t i = 0; i < n; ++i) {
            const auto index = static_cast<uint32_t>(65535 - i);
            indexes.push_back(index);
            answer.results.push_back({property::ObjectList, index, {ObjectId{1023, kMaxInstance}}, {}});
        }
        const auto body = bacnet::ObjectListClient::request_body(kMaxInstance, indexes);
        std::vector<uint8_t> ack;
        EXPECT_TRUE(body.ok());
        EXPECT_TRUE(encode_read_property_multiple_ack({&answer, 1}, ack).ok());
        // A confirmed request's header takes 4 octets, a Complex-ACK's 3.
        return std::pair<size_t, size_t>{4 + body.value().size(), 3 + ack.size()};
    };
    testsupport::expect_planned_batches_fit([](size_t max_apdu) { return bacnet::ObjectListClient::elements_per_request(max_apdu); }, sizes);
}

}  // namespace
}  // namespace conntest
