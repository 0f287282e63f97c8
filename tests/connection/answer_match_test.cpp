// Answers taken by what they name: results listed in another order are
// paired by object and property; an answer about another object fails the
// item asked for and says so, never files another object's value under it;
// and through a relay that sends answers twice, the copy up to 1.5 s late,
// every read on one connection answers what the device holds.
#include "harness.h"
#include "support/lossy_relay.h"
#include "support/object_device.h"

namespace conntest {
namespace {

using testsupport::Faults;
using testsupport::LossyRelay;
using testsupport::ObjectDevice;
using testsupport::ObjectDeviceConfig;
using testsupport::tags_args;

// t1 to t3: analog-input 1, analog-value 2, binary-value 3.
const std::string kClean = R"([{"Float64":1.5},{"Float64":2.5},{"Float64":1.0}])";

TEST(AnswerMatch, ResultsAreTakenByWhatTheyName) {
    struct Case {
        const char* what;
        ObjectDeviceConfig device;
        const char* tags;
        const char* object;  // read_object_properties of analog-input 1
    };
    ObjectDeviceConfig reversed;
    reversed.results_reversed = true;
    ObjectDeviceConfig next;
    next.answers_for_next = 3;
    ObjectDeviceConfig next_one_by_one = next;
    next_one_by_one.read_property_multiple = false;
    const std::string others =
        R"([{"Float64":null,"reason":"Answer for analog-input 4, not analog-input 1"},)"
        R"({"Float64":null,"reason":"Answer for analog-value 5, not analog-value 2"},)"
        R"({"Float64":null,"reason":"Answer for binary-value 6, not binary-value 3"}])";
    const Case cases[] = {
        {"an ACK listing its results last first", reversed, kClean.c_str(), nullptr},
        {"an ACK about the objects three on", next, others.c_str(),
         "Read failed: Answer for analog-input 4, not analog-input 1"},
        {"ReadProperty answers about the objects three on", next_one_by_one, others.c_str(),
         "Read failed: Answer for analog-input 4, not analog-input 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectDevice dev(c.device);
        Client client;
        ASSERT_EQ(client.outcome("connect", connect_args(dev.port(), 100)), "null");
        EXPECT_EQ(client.outcome("read_tags", tags_args(3)), c.tags);
        const Answer props = client.call("read_object_properties", R"({"objectType":"analogInput","objectInstance":1})");
        if (c.object) {
            EXPECT_FALSE(props.ok);
            EXPECT_EQ(props.text, c.object);
        } else {
            EXPECT_TRUE(props.ok) << props.text;
        }
    }
}

// Half the answers sent twice, the copy up to 1.5 s late, while one
// connection reads on: 60 reads of 300 tags (300 requests, more than the
// socket's 256 ids) and 30 object reads from a device that takes ReadProperty
// only (360 requests). Each answers what a clean link gives; none takes an
// older answer for its own.
TEST(AnswerMatch, LateCopiesOfAnswersAreNeverTakenForANewerRequest) {
    struct Case {
        const char* what;
        bool read_property_multiple;
        int reads;
        const char* command;
        std::function<std::string(int)> args;
    };
    const std::string tags = tags_args(300);
    const Case cases[] = {
        {"300 tags", true, 60, "read_tags", [&](int) { return tags; }},
        {"one object after another, by ReadProperty", false, 30, "read_object_properties",
         [](int i) {
             return std::string(R"({"objectType":")") + testsupport::object_type_name_at(size_t(i % 10)) +
                    R"(","objectInstance":)" + std::to_string(i % 10 + 1) + "}";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectDeviceConfig config;
        config.objects = 300;
        config.read_property_multiple = c.read_property_multiple;
        ObjectDevice dev(config);
        std::vector<std::string> clean;
        {
            Client client;
            ASSERT_EQ(client.outcome("connect", connect_args(dev.port(), 100)), "null");
            for (int i = 0; i < 10; ++i) clean.push_back(client.outcome(c.command, c.args(i)));
        }
        Faults faults;
        faults.duplicate_every = 2;
        faults.duplicate_late = std::chrono::milliseconds(1500);
        LossyRelay relay(dev.fake().address(), faults);
        Client client;
        ASSERT_EQ(client.outcome("connect", connect_args(relay.port(), 100)), "null");
        int wrong = 0;
        for (int i = 0; i < c.reads; ++i) {
            if (client.outcome(c.command, c.args(i)) != clean[size_t(i % 10)]) ++wrong;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(relay.counts().duplicated, 0u);
    }
}

}  // namespace
}  // namespace conntest
