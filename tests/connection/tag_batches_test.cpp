// read_tags of many tags: requests that each fit the device's maximum APDU,
// both ways, four side by side; a request refused for its size sent again in
// halves; a tag that cannot be answered even alone reads null while every
// other still reads its number, one answer per tag in request order.
#include <cmath>

#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/objects/tags.h"
#include "harness.h"
#include "support/batch_fit.h"
#include "support/object_device.h"

namespace conntest {
namespace {

using testsupport::ObjectDevice;
using testsupport::ObjectDeviceConfig;

using testsupport::tags_args;

// The answer read_tags gives for them: each object's present value, null
// with `reason` for the instances in `null`.
std::string numbers_json(size_t n, const std::set<uint32_t>& null = {}, const std::string& reason = "") {
    std::string s = "[";
    for (size_t i = 0; i < n; ++i) {
        const auto id = bacnet::codec::ObjectId{testsupport::object_type_at(i), uint32_t(i + 1)};
        const auto v = testsupport::present_value_of(id);
        std::string number;
        if (null.count(id.instance)) {
            number = "null,\"reason\":\"" + reason + "\"";
        } else if (const auto* r = std::get_if<bacnet::codec::Real>(&v)) {
            number = std::to_string(r->value);
            number.erase(number.find_last_not_of('0') + 1);  // 2.500000 -> 2.5
        } else {
            number = std::to_string(std::get<bacnet::codec::Enumerated>(v).value) + ".0";
        }
        s += (i ? "," : "") + std::string(R"({"Float64":)") + number + "}";
    }
    return s + "]";
}

// The number of tags in each ReadPropertyMultiple the device received.
std::vector<size_t> tags_per_request_seen(const testsupport::FakeDevice& device) {
    std::vector<size_t> out;
    for (const auto& r : device.requests()) {
        if (r.service != kReadPropertyMultiple) continue;
        auto req = bacnet::codec::decode_read_property_multiple(r.body);
        out.push_back(req.ok() ? req->size() : 0);
    }
    return out;
}

TEST(TagBatches, ThreeHundredTagsInRequestsThatFitTheDevice) {
    struct Case {
        const char* what;
        size_t max_apdu, sends_up_to;
        testsupport::Octets too_long;
        std::vector<size_t> requests;  // tags in each request, in order
    };
    const std::vector<Case> cases = {
        {"1476 octets", 1476, 0, {0x71, 0, 4}, {66, 66, 66, 66, 36}},
        {"480 octets", 480, 0, {0x71, 0, 4}, {21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 6}},
        // Says 1476 but sends no more than 480: the four requests of 66 that
        // go side by side are refused, their halves of 33 too (four at a
        // time), their halves of 16 and 17 answered; the last 36 tags then go
        // as 17 at most, the larger half that was answered.
        {"Abort segmentation-not-supported, halved", 1476, 480, {0x71, 0, 4},
         {66, 66, 66, 66, 33, 33, 33, 33, 16, 17, 16, 17, 16, 17, 16, 17, 33, 33, 33, 33, 16, 17, 16, 17, 16, 17,
          16, 17, 17, 17, 2}},
        {"Abort buffer-overflow, halved", 1476, 480, {0x71, 0, 1}, {}},
        {"Abort apdu-too-long, halved", 1476, 480, {0x71, 0, 11}, {}},
        {"Reject buffer-overflow, halved", 1476, 480, {0x60, 0, 1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectDeviceConfig config;
        config.objects = 300;
        config.max_apdu = c.max_apdu;
        config.sends_up_to = c.sends_up_to;
        config.segments = false;
        config.too_long = c.too_long;
        ObjectDevice dev(config);
        Client client;
        ASSERT_EQ(client.outcome("connect", connect_args(dev.port(), 100)), "null");
        Answer a = client.call("read_tags", tags_args(300));
        EXPECT_EQ(a.text, numbers_json(300));
        auto seen = tags_per_request_seen(dev.fake());
        if (!c.requests.empty()) {
            EXPECT_EQ(seen, c.requests);
        } else {
            EXPECT_EQ(seen, cases[2].requests);  // the same halving, whatever the refusal
        }
        EXPECT_LE(dev.largest_request(), c.max_apdu);
        EXPECT_LE(dev.largest_answer(), c.sends_up_to ? c.sends_up_to : c.max_apdu);
    }
}

TEST(TagBatches, ATagTooLongToAnswerAloneIsNullAndTheOthersStillRead) {
    ObjectDeviceConfig config;
    config.objects = 300;
    config.max_apdu = 480;
    config.segments = false;
    config.long_present_values = {7, 150};
    ObjectDevice dev(config);
    Client client;
    ASSERT_EQ(client.outcome("connect", connect_args(dev.port(), 100)), "null");
    // Each says why: the device's refusal of it alone.
    EXPECT_EQ(client.outcome("read_tags", tags_args(300)),
              numbers_json(300, {7, 150}, "BACnet abort: segmentation-not-supported"));
}

// The planned batch, at its worst (each tag of another object with the
// highest type and instance, a property of three octets, a Double for its
// value), encoded: the request and its answer each fit the device's maximum
// APDU with their APDU headers, and a batch twice as large would not.
TEST(TagBatches, TagsPerRequestFitTheMaximumApdu) {
    using namespace bacnet::codec;
    const auto sizes = [](size_t n) {
        std::vector<ReadAccessSpec> request;
        std::vector<ReadAccessResult> answer;
        for (size_t i = 0; i < n; ++i) {
            const ObjectId object{1023, kMaxInstance - static_cast<uint32_t>(i)};
            request.push_back({object, {{65535, {}}}});
            answer.push_back({object, {{65535, {}, {Double{-1.5e300}}, {}}}});
        }
        std::vector<uint8_t> body, ack;
        EXPECT_TRUE(encode_read_property_multiple(request, body).ok());
        EXPECT_TRUE(encode_read_property_multiple_ack(answer, ack).ok());
        return std::pair<size_t, size_t>{4 + body.size(), 3 + ack.size()};
    };
    testsupport::expect_planned_batches_fit([](size_t max_apdu) { return bacnet::tags_per_request(max_apdu); }, sizes);
}

}  // namespace
}  // namespace conntest
