// Devices of a small max APDU (50, 128, 206 octets) that do not segment:
// the Device inspector, an object's properties, tags (and the browse, for a
// device that refuses with an Abort) come whole, the same as from a device that sends answers of any length. When
// the device's max-apdu-length-accepted is known, the first requests are
// planned within it and nothing is refused; when it claims more than it
// sends, each refusal (an Abort, or the error inside the ACK) is met with
// smaller requests, and the link remembers the size that was answered.
#include "bacnet/codec/read_property_multiple.h"
#include "harness.h"
#include "support/object_device.h"

namespace conntest {
namespace {

using testsupport::ObjectDevice;
using testsupport::ObjectDeviceConfig;

// Each command's answer, one line each: the inspector, three objects'
// properties, thirty tags.
std::string answers_of(Client& client) {
    std::string out;
    for (const auto& [name, args] : std::vector<std::pair<const char*, std::string>>{
             {"inspect_device_cmd", "{}"},
             {"read_object_properties", R"({"objectType":"analogInput","objectInstance":1})"},
             {"read_object_properties", R"({"objectType":"analogValue","objectInstance":2})"},
             {"read_object_properties", R"({"objectType":"binaryValue","objectInstance":3})"},
             {"read_tags", testsupport::tags_args(30)},
         }) {
        out += std::string(name) + ": " + client.outcome(name, args) + "\n";
    }
    return out;
}

// The refusals for size the device sent: Aborts, and ReadPropertyMultiple-ACKs
// holding the error (services, abort-segmentation-not-supported).
size_t refusals_sent(const testsupport::FakeDevice& device) {
    size_t n = 0;
    for (const auto& d : device.sent()) {
        auto apdu = testsupport::FakeDevice::apdu_of(d);
        if (!apdu) continue;
        if (apdu->type == bacnet::codec::PduType::Abort) ++n;
        if (apdu->type != bacnet::codec::PduType::ComplexAck || apdu->service_choice != kReadPropertyMultiple) continue;
        auto ack = bacnet::codec::decode_read_property_multiple_ack(apdu->service_data);
        if (!ack.ok()) continue;
        bool refused = false;
        for (const auto& access : *ack) {
            for (const auto& r : access.results) refused = refused || (r.error && r.error->second == 54);
        }
        n += refused;
    }
    return n;
}

ObjectDeviceConfig small_device(size_t max_apdu, size_t sends_up_to, bool error_in_ack) {
    ObjectDeviceConfig c;
    c.objects = 30;
    c.max_apdu = max_apdu;
    c.sends_up_to = sends_up_to;
    c.segments = false;
    c.described = true;
    c.size_error_in_ack = error_in_ack;
    return c;
}

TEST(SmallDevices, EveryReadComesWhole) {
    struct Case {
        size_t sends;        // the most octets its answers take
        bool says_so;        // its max-apdu-length-accepted is that, else 1476
        bool error_in_ack;   // refuses inside the ACK, else with an Abort
    };
    std::vector<Case> cases;
    for (size_t sends : {50u, 128u, 206u}) {
        for (bool says_so : {true, false}) {
            for (bool error_in_ack : {false, true}) cases.push_back({sends, says_so, error_in_ack});
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sends) + (c.says_so ? " octets, said" : " octets, 1476 said") +
                     (c.error_in_ack ? ", error in the ACK" : ", Abort"));
        const size_t said = c.says_so ? c.sends : 1476;
        // The same device, sending answers of any length.
        ObjectDevice unbounded(small_device(said, 1476, false));
        Client reference;
        ASSERT_EQ(reference.outcome("connect", connect_args(unbounded.port(), 100)), "null");
        const std::string whole = answers_of(reference);
        ASSERT_EQ(whole.find("error"), std::string::npos) << whole;
        ASSERT_NE(whole.find("Controller without segments"), std::string::npos) << whole;
        const std::string browse = reference.outcome("browse_objects", "{}");
        ASSERT_EQ(browse.rfind("[{", 0), 0u) << browse;

        ObjectDevice dev(small_device(said, c.sends, c.error_in_ack));
        Client client;
        ASSERT_EQ(client.outcome("connect", connect_args(dev.port(), 100)), "null");
        EXPECT_EQ(answers_of(client), whole);
        const size_t refused = refusals_sent(dev.fake());
        // The object list's length cannot be known before it is asked for:
        // a refusal of the whole list is its answer to that.
        if (!c.error_in_ack) {
            EXPECT_EQ(client.outcome("browse_objects", "{}"), browse);
        }
        EXPECT_LE(dev.largest_answer(), c.sends);
        EXPECT_LE(dev.largest_request(), said);
        if (c.says_so) {
            // Planned within what it said: nothing to refuse.
            EXPECT_EQ(refused, 0u);
        } else {
            EXPECT_GT(refused, 0u);
            // The sizes answered are remembered: the same reads again draw
            // fewer refusals.
            dev.fake().clear();
            EXPECT_EQ(answers_of(client), whole);
            EXPECT_LT(refusals_sent(dev.fake()), refused);
        }
    }
}

// A device that answers a ReadPropertyMultiple holding any object it lacks,
// or any property an object lacks, with one Error PDU: each tag still gets
// its own value or its own reason.
TEST(SmallDevices, ATagReadRefusedWholeGivesEachTagItsAnswer) {
    ObjectDeviceConfig config;
    config.objects = 40;
    config.refuses_whole_rpm = true;
    ObjectDevice dev(config);
    Client client;
    ASSERT_EQ(client.outcome("connect", connect_args(dev.port(), 100)), "null");
    std::string args = R"({"tags":[)";
    std::string expected = "[";
    for (size_t i = 0; i < 40; ++i) {
        const uint32_t instance = uint32_t(i + 1);
        std::string tag = R"({"name":"t)" + std::to_string(i) + R"(","object_type":")" +
                          testsupport::object_type_name_at(i) + R"(","object_instance":)";
        std::string value;
        if (i % 9 == 4) {  // an object the device lacks
            tag += "5000" + std::to_string(i) + "}";
            value = R"({"Float64":null,"reason":"BACnet error: object, unknown-object"})";
        } else if (i % 13 == 7) {  // a property the object lacks
            tag += std::to_string(instance) + R"(,"property":"units"})";
            value = R"({"Float64":null,"reason":"BACnet error: property, unknown-property"})";
        } else {
            tag += std::to_string(instance) + "}";
            const auto v = testsupport::present_value_of({testsupport::object_type_at(i), instance});
            if (const auto* r = std::get_if<bacnet::codec::Real>(&v)) {
                value = R"({"Float64":)" + std::to_string(int(r->value)) + ".5}";
            } else {
                value = R"({"Float64":)" + std::to_string(std::get<bacnet::codec::Enumerated>(v).value) + ".0}";
            }
        }
        args += (i ? "," : "") + tag;
        expected += (i ? "," : "") + value;
    }
    args += "]}";
    expected += "]";
    EXPECT_EQ(client.outcome("read_tags", args), expected);
}

}  // namespace
}  // namespace conntest
