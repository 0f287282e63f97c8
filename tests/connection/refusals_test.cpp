// A device that refuses a request (Error, Reject or Abort PDU) is answered at
// once, by every command that sends one, with the refusal named from the
// standard's enumerations inside the command's own text where it has one.
#include "harness.h"

namespace conntest {
namespace {

// The connection probe: a ReadProperty of the Device object's
// object-identifier (0C 02 .. .. .. 19 4B).
bool is_probe(const Request& r) {
    return r.service == kReadProperty && r.body.size() == 7 && r.body[0] == 0x0C &&
           ((r.body[1] << 8 | r.body[2]) >> 6) == 8 && r.body[5] == 0x19 && r.body[6] == 0x4B;
}

struct Refusal {
    const char* what;
    std::function<Bytes(const Request&)> pdu;
    const char* text;
};

const std::vector<Refusal>& refusals() {
    static const std::vector<Refusal> list = {
        {"Error", [](const Request& r) { return error_pdu(r, 1, 31); }, "BACnet error: object, unknown-object"},
        {"Reject", [](const Request& r) { return apdu({0x60, r.invoke_id, 0x09}); },
         "BACnet reject: unrecognized-service"},
        {"Abort", [](const Request& r) { return apdu({0x71, r.invoke_id, 0x09}); }, "BACnet abort: out-of-resources"},
    };
    return list;
}

// A device that answers the probe and refuses every other request; with
// `refuse_probe` it refuses the probe too.
testsupport::ScriptedPeer::Script refusing(const Refusal& refusal, bool refuse_probe) {
    return [&refusal, refuse_probe](std::span<const uint8_t> d) -> std::vector<Reply> {
        auto r = confirmed_request(d);
        if (!r) return {};
        if (is_probe(*r) && !refuse_probe) return {{probe_ack(*r)}};
        return {{refusal.pdu(*r)}};
    };
}

struct Command {
    const char* name;
    const char* args;
    const char* before;  // the command's own text before the refusal's
};

TEST(Refusals, EveryCommandAnswersTheRefusalAtOnce) {
    const Command commands[] = {
        {"browse_objects", "{}", "Read failed: Object list: "},
        {"read_object_properties", R"({"objectType":"analogInput","objectInstance":1})", ""},
        {"inspect_device_cmd", "{}", ""},
        {"read_tags", R"({"tags":[{"name":"t","object_type":"ai","object_instance":1}]})", ""},
        {"write_tag", R"({"tag":["t","av",1],"value":{"Real":1}})", ""},
        {"read_trend_log_count", R"({"objectInstance":1})", ""},
        {"read_trend_log", R"({"objectInstance":1,"startIndex":1,"count":10})", ""},
        {"read_schedule", R"({"objectInstance":1})", ""},
        {"get_alarm_summary", "{}", ""},
        {"get_event_information", "{}", ""},
        {"acknowledge_alarm_cmd", R"({"objectType":"analogInput","objectInstance":1,"eventState":2,"ackText":"x"})",
         ""},
    };
    for (const auto& refusal : refusals()) {
        for (const auto& c : commands) {
            SCOPED_TRACE(std::string(refusal.what) + " to " + c.name);
            testsupport::ScriptedPeer dev(refusing(refusal, false));
            Client client;
            connect(client, dev, 5);
            Answer a = client.call(c.name, c.args);
            // An Error for the object is the tag's own answer: its row says why.
            if (std::string(c.name) == "read_tags" && std::string(refusal.what) == "Error") {
                EXPECT_TRUE(a.ok);
                EXPECT_EQ(a.text, std::string(R"([{"Float64":null,"reason":")") + refusal.text + "\"}]");
            } else {
                EXPECT_FALSE(a.ok);
                EXPECT_EQ(a.text, std::string(c.before) + "Protocol error: " + refusal.text);
            }
            // Far below the 5 s and 6 s deadlines: nothing waited for them.
            EXPECT_LT(a.took, 2500ms);
        }
    }
}

TEST(Refusals, ARefusedProbeSaysTheDeviceRefused) {
    for (const auto& refusal : refusals()) {
        SCOPED_TRACE(refusal.what);
        testsupport::ScriptedPeer dev(refusing(refusal, true));
        Client client;
        Answer a = client.call("connect", connect_args(port_of(dev), 5));
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.text, "Connection failed: " + dev.address().to_string() +
                              " (device 5) refused the probe: Protocol error: " + refusal.text);
        EXPECT_LT(a.took, 2500ms);  // not the probe's 3 s
        EXPECT_EQ(client.outcome("browse_objects"), "error: Not connected");
    }
}

}  // namespace
}  // namespace conntest
