// How long each command waits for a device that does not answer: 3 s for the
// connection probe, 5 s for the object list, 6 s for every other request.
// The cases run side by side, each with its own device and back end. (A
// device that refuses a request is answered at once: refusals_test.cpp.)
#include "harness.h"

namespace conntest {
namespace {

testsupport::ScriptedPeer::Script silent() {
    return [](std::span<const uint8_t>) { return std::vector<Reply>{}; };
}

struct Case {
    const char* what;
    testsupport::ScriptedPeer::Script device;
    bool connect_first;
    const char* command;
    const char* args;
    std::string text;  // "%" stands for the device's address
    std::chrono::milliseconds deadline;
};

std::string with_address(std::string text, const std::string& address) {
    for (size_t p; (p = text.find('%')) != std::string::npos;) text.replace(p, 1, address);
    return text;
}

TEST(Deadlines, EachRequestWaitsItsOwnTime) {
    const std::string timeout = "Timeout: BACnet confirmed request timeout for %";
    std::vector<Case> cases;
    cases.push_back({"probe, silent device", silent(), false, "connect", nullptr,
                     "Connection failed: No BACnet response from % (device 5) within 3s: " + timeout, 3000ms});
    cases.push_back({"object list", device_script({}), true, "browse_objects", "{}",
                     "Read failed: Object list: Request timeout", 5000ms});
    cases.push_back({"object properties", device_script({}), true, "read_object_properties",
                     R"({"objectType":"analogInput","objectInstance":1})", timeout, 6000ms});
    cases.push_back({"device inspection", device_script({}), true, "inspect_device_cmd", "{}", timeout, 6000ms});
    cases.push_back({"tag read", device_script({}), true, "read_tags",
                     R"({"tags":[{"name":"t","object_type":"ai","object_instance":1}]})", timeout, 6000ms});
    cases.push_back({"tag write", device_script({}), true, "write_tag",
                     R"({"tag":["t","av",1],"value":{"Real":1}})", timeout, 6000ms});

    struct Running {
        std::unique_ptr<testsupport::ScriptedPeer> device;
        std::unique_ptr<Client> client;
        std::future<Answer> answer;
    };
    std::vector<Running> running;
    for (auto& c : cases) {
        Running r{std::make_unique<testsupport::ScriptedPeer>(c.device), std::make_unique<Client>(), {}};
        const std::string connect = connect_args(port_of(*r.device), 5);
        if (c.connect_first) {
            EXPECT_EQ(r.client->outcome("connect", connect), "null") << c.what;
        }
        r.answer = r.client->start(c.command, c.args ? c.args : connect);
        running.push_back(std::move(r));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        Answer a = Client::finish(running[i].answer);
        const Case& c = cases[i];
        EXPECT_FALSE(a.ok) << c.what;
        EXPECT_EQ(a.text, with_address(c.text, running[i].device->address().to_string())) << c.what;
        EXPECT_GE(a.took, c.deadline - 50ms) << c.what;
        EXPECT_LT(a.took, c.deadline + 1500ms) << c.what;
    }
}

}  // namespace
}  // namespace conntest
