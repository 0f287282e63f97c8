// A device that answers ReadProperty only, and rejects ReadPropertyMultiple as
// a service it does not know, as many small field devices do: the tags, an
// object's properties and the Device inspector read the same as from a device
// that takes ReadPropertyMultiple, one ReadProperty a property, and the link
// remembers it, so the refused service is asked for once.
#include "harness.h"
#include "support/object_device.h"

namespace conntest {
namespace {

using testsupport::ObjectDevice;
using testsupport::ObjectDeviceConfig;
using testsupport::tags_args;

size_t requests_for(const ObjectDevice& dev, uint8_t service) {
    size_t n = 0;
    for (const auto& r : dev.fake().requests()) n += r.service == service;
    return n;
}

TEST(ReadPropertyOnly, EachCommandAnswersAsWithReadPropertyMultiple) {
    ObjectDeviceConfig config;
    config.objects = 30;
    ObjectDevice multiple(config);
    config.read_property_multiple = false;
    ObjectDevice single(config);
    Client with_multiple, with_single;
    ASSERT_EQ(with_multiple.outcome("connect", connect_args(multiple.port(), 100)), "null");
    ASSERT_EQ(with_single.outcome("connect", connect_args(single.port(), 100)), "null");

    struct Call {
        const char* name;
        std::string args;
    };
    const Call calls[] = {
        {"read_object_properties", R"({"objectType":"analogInput","objectInstance":1})"},
        {"read_tags", tags_args(12)},
        {"inspect_device_cmd", "{}"},
        {"read_object_properties", R"({"objectType":"binaryValue","objectInstance":3})"},
        // Listed nowhere: every property is answered with unknown-object.
        {"read_object_properties", R"({"objectType":"analogInput","objectInstance":999})"},
        {"browse_objects", "{}"},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args);
        const std::string expected = with_multiple.outcome(c.name, c.args);
        EXPECT_EQ(with_single.outcome(c.name, c.args), expected);
        EXPECT_EQ(expected.rfind("error: BACnet reject", 0), std::string::npos);
    }
    // Refused once, by the first read; everything after, the object list too,
    // went by ReadProperty.
    EXPECT_EQ(requests_for(single, kReadPropertyMultiple), 1u);
    EXPECT_GT(requests_for(single, kReadProperty), 40u);
}

}  // namespace
}  // namespace conntest
