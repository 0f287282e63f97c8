// read_tags and write_tag over the connection's client socket, against a
// scripted device: the requests on the wire and the answers made of the
// device's values.
#include "harness.h"

namespace conntest {
namespace {

// Builds the object form of a tag as JSON text. When `property` is empty the key is left out, and
// the tests below then expect the present value to be read or written.
std::string tag(const std::string& name, const std::string& type, uint32_t instance,
                const std::string& property = "") {
    std::string t = R"({"name":")" + name + R"(","object_type":")" + type + R"(","object_instance":)" +
                    std::to_string(instance);
    if (!property.empty()) t += R"(,"property":")" + property + "\"";
    return t + "}";
}

// Wraps the tag texts in {"tags":[...]}, putting a comma before every entry but the first. An
// empty vector gives {"tags":[]}, as NothingToRequest sends by hand.
std::string tags_args(const std::vector<std::string>& tags) {
    std::string s = R"({"tags":[)";
    for (size_t i = 0; i < tags.size(); ++i) s += (i ? "," : "") + tags[i];
    return s + "]}";
}

// A scripted device that answers a WriteProperty with a Simple-ACK and any other confirmed request
// with a Complex-ACK carrying `ack_body`. The init-capture turns the hex text into bytes once,
// when the lambda is made, and every reply reuses them. An empty `ack_body` gives an answer with
// no results in it.
std::unique_ptr<testsupport::ScriptedPeer> answering(const std::string& ack_body) {
    return device([body = hex(ack_body)](const Request& r) {
        return std::vector<Reply>{{r.service == kWriteProperty ? simple_ack(r) : complex_ack(r, body)}};
    });
}

// A tag whose object type is unknown gets its reason in its own slot without being put on the
// wire. The valid tags still go out together in one ReadPropertyMultiple, and the answers keep the
// order of the tags asked for.
TEST(ReadTags, OneRequestForTheTagsThatCanBeRequested) {
    auto dev = answering("0C 00 00 00 01 1E 29 55 4E 44 41 AC 00 00 4F 1F");
    Client client;
    connect(client, *dev);
    EXPECT_EQ(client.outcome("read_tags", tags_args({tag("SupplyTemp", "analogInput", 1), tag("Bad", "foo", 1)})),
              R"([{"Float64":21.5},{"Float64":null,"reason":"Unknown object type: foo"}])");
    // Exactly one ReadPropertyMultiple: the bad tag neither opens a request of its own nor holds
    // back the good one.
    auto reads = requests_of(dev->received(), kReadPropertyMultiple);
    ASSERT_EQ(reads.size(), 1u);
    // Analog-input 1, present-value.
    EXPECT_EQ(with_invoke_id(dev->received().back(), 0), "81 0A 00 13 01 04 02 65 00 0E 0C 00 00 00 01 1E 09 55 1F");
}

// Results are matched to tags by the object they name, not by their position in the answer. A
// result for an object no tag asked for is dropped rather than shifting the others.
TEST(ReadTags, TheFirstValueOfEachResultByWhatItNames) {
    // Ten tags, analog-input 1 to 10, each answered under its own object, in
    // another order than asked; an eleventh result is for no tag.
    const char* ack =
        "0C 00 00 00 02 1E 29 55 4E 73 00 32 31 4F 1F"                    // 2: Character String "21"
        " 0C 00 00 00 01 1E 29 55 5E 91 02 91 20 5F 1F"                   // 1: error
        " 0C 00 00 00 0B 1E 29 55 4E 44 3F 80 00 00 4F 1F"                // 11: no tag asked for it
        " 0C 00 00 00 03 1E 29 55 4E 44 41 AC 00 00 4F 1F"                // 3: Real 21.5
        " 0C 00 00 00 04 1E 29 55 4E 23 01 00 00 4F 1F"                   // 4: Unsigned 65536 in three octets
        " 0C 00 00 00 05 1E 29 55 4E 31 FB 4F 1F"                         // 5: Signed -5
        " 0C 00 00 00 06 1E 29 55 4E 44 7F C0 00 00 4F 1F"                // 6: Real not-a-number
        " 0C 00 00 00 07 1E 29 55 4E 55 08 3F B9 99 99 99 99 99 9A 4F 1F" // 7: Double 0.1
        " 0C 00 00 00 08 1E 29 55 4E 11 4F 1F"                            // 8: Boolean true
        " 0C 00 00 00 09 1E 29 55 4E 91 02 4F 1F"                         // 9: Enumerated 2
        " 0C 00 00 00 0A 1E 29 55 4E 4F 1F";                              // 10: no value
    auto dev = answering(ack);
    Client client;
    connect(client, *dev);
    std::vector<std::string> tags;
    for (uint32_t i = 1; i <= 10; ++i) tags.push_back(tag("t" + std::to_string(i), "analogInput", i));
    // The expected list follows t1 to t10. The first entry is the error for instance 1, which came
    // second in the answer, and the third entry is the Real for instance 3, which came fourth
    // after the unasked-for result. Each kind of value yields either a number or null with its own
    // reason.
    EXPECT_EQ(client.outcome("read_tags", tags_args(tags)),
              R"([{"Float64":null,"reason":"BACnet error: property, unknown-property"},)"
              R"({"Float64":null,"reason":"Not a number: Character String"},{"Float64":21.5},{"Float64":65536.0},)"
              R"({"Float64":-5.0},{"Float64":null,"reason":"Not a finite number"},{"Float64":0.1},{"Float64":1.0},)"
              R"({"Float64":2.0},{"Float64":null,"reason":"No value"}])");
}

// The answer is cut short inside the first result. The whole command then fails with the decoder's
// message, instead of returning a null for each tag.
TEST(ReadTags, AnAnswerThatDoesNotDecodeIsAFailureNotNulls) {
    auto dev = answering("0C 00 00 00 01 1E 29 55 4E 44 41 AC");
    Client client;
    connect(client, *dev);
    EXPECT_EQ(client.outcome("read_tags", tags_args({tag("t", "ai", 1)})),
              "error: Read failed: RPM response decode: Unexpected end of data");
}

// Values are stored under the tag's name, so tags that share a name share one number. All three
// tags here are named "x".
TEST(ReadTags, NumbersAreKeptByName) {
    struct Case {
        const char* what;
        const char* ack;
        const char* json;
    };
    // In the first case, 1.0 is stored for instance 1 and then 2.0 for instance 2 under the same
    // name, so every tag reads 2.0. In the second case the error for instance 2 does not replace
    // the 1.0 already stored.
    const Case cases[] = {
        {"the number stored last",
         "0C 00 00 00 01 1E 29 55 4E 44 3F 80 00 00 4F 1F 0C 00 00 00 02 1E 29 55 4E 44 40 00 00 00 4F 1F",
         R"([{"Float64":2.0},{"Float64":2.0},{"Float64":2.0}])"},
        {"an error keeps the earlier number",
         "0C 00 00 00 01 1E 29 55 4E 44 3F 80 00 00 4F 1F 0C 00 00 00 02 1E 29 55 5E 91 02 91 20 5F 1F",
         R"([{"Float64":1.0},{"Float64":1.0},{"Float64":1.0}])"},
    };
    // Each case gets a fresh device and client, so one case's answer body and received requests
    // cannot leak into the next.
    for (const auto& c : cases) {
        auto dev = answering(c.ack);
        Client client;
        connect(client, *dev);
        // The third tag cannot be requested, yet its name finds the number.
        EXPECT_EQ(client.outcome("read_tags", tags_args({tag("x", "ai", 1), tag("x", "ai", 2), tag("x", "foo", 3)})),
                  c.json)
            << c.what;
    }
}

// With an empty answer body no tag gets a result, so each reads "No answer for this tag". Only the
// request bytes carry what this test checks: how each property name was resolved.
TEST(ReadTags, PropertyNames) {
    auto dev = answering("");
    Client client;
    connect(client, *dev);
    // read_tags accepts names in other cases and with underscores, like HIGH_LIMIT and
    // outOfService. A name it does not know, presentVal, is requested as the present value.
    // write_tag instead refuses that same name, in RefusalsInTheirOrderAndNothingSent.
    EXPECT_EQ(client.outcome("read_tags", tags_args({tag("a", "av", 1, "presentVal"), tag("b", "av", 1, "HIGH_LIMIT"),
                                                      tag("c", "bv", 2, "outOfService")})),
              R"([{"Float64":null,"reason":"No answer for this tag"},{"Float64":null,"reason":"No answer for this tag"},)"
              R"({"Float64":null,"reason":"No answer for this tag"}])");
    // presentVal is no name: present-value (55); high-limit (2D); outofservice (51).
    EXPECT_EQ(to_hex(requests_of(dev->received(), kReadPropertyMultiple).at(0).body),
              "0C 00 80 00 01 1E 09 55 1F 0C 00 80 00 01 1E 09 2D 1F 0C 01 40 00 02 1E 09 51 1F");
}

// The checks run in this order: "Not connected" comes before looking at the tag list, and an empty
// list then gives "[]".
TEST(ReadTags, NothingToRequest) {
    Client client;
    EXPECT_EQ(client.outcome("read_tags", R"({"tags":[]})"), "error: Not connected");
    auto dev = answering("");
    connect(client, *dev);
    EXPECT_EQ(client.outcome("read_tags", R"({"tags":[]})"), "[]");
    // When no tag can be requested the answer is an empty list. This differs from a mix of good
    // and bad tags, where the bad ones still get null with a reason.
    EXPECT_EQ(client.outcome("read_tags", tags_args({tag("a", "foo", 1), tag("b", "analog input", 2)})), "[]");
    // An instance past the encoder's range fails the whole command at encoding, so nothing reaches
    // the wire.
    EXPECT_EQ(client.outcome("read_tags", tags_args({tag("a", "ai", 4194304)})),
              "error: Read failed: RPM encode: Value out of valid range");
    // The pause gives any stray datagram time to reach the device before the check that none of
    // these calls sent a ReadPropertyMultiple.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(requests_of(dev->received(), kReadPropertyMultiple).empty());
}

// Each case writes one value and compares the datagram the device received last with the expected
// bytes. with_invoke_id sets the invoke id to zero first, so the cases do not depend on the order
// in which ids are handed out.
TEST(WriteTag, RequestsOnTheWire) {
    struct Case {
        const char* tag_and_value;
        const char* datagram;  // invoke id 00
    };
    const Case cases[] = {
        // Analog-value 1, present-value, Real 21.5, no priority.
        {R"("tag":{"name":"sp","object_type":"analogValue","object_instance":1},"value":{"Real":21.5})",
         "81 0A 00 18 01 04 02 65 00 0F 0C 00 80 00 01 19 55 3E 44 41 AC 00 00 3F"},
        {R"("tag":{"name":"sp","object_type":"av","object_instance":1,"property":"high_limit"},"value":{"Float64":21.5})",
         "81 0A 00 18 01 04 02 65 00 0F 0C 00 80 00 01 19 2D 3E 44 41 AC 00 00 3F"},
        // A binary present value is Enumerated: 91 01 active, 91 00 inactive.
        {R"("tag":{"name":"fan","object_type":"bv","object_instance":2},"value":{"Boolean":true})",
         "81 0A 00 15 01 04 02 65 00 0F 0C 01 40 00 02 19 55 3E 91 01 3F"},
        {R"("tag":["fan","binaryOutput",1],"value":{"Float64":0})",
         "81 0A 00 15 01 04 02 65 00 0F 0C 01 00 00 01 19 55 3E 91 00 3F"},
        {R"("tag":["fan","bi",7],"value":{"Enum":1})",
         "81 0A 00 15 01 04 02 65 00 0F 0C 00 C0 00 07 19 55 3E 91 01 3F"},
        {R"("tag":["fan","bv",2],"value":{"Real":1})",
         "81 0A 00 15 01 04 02 65 00 0F 0C 01 40 00 02 19 55 3E 91 01 3F"},
        // A multi-state present value is Unsigned, the state number in as few octets as it needs.
        {R"("tag":["mode","mv",1],"value":{"Unsigned":3})",
         "81 0A 00 15 01 04 02 65 00 0F 0C 04 C0 00 01 19 55 3E 21 03 3F"},
        {R"("tag":["mode","multiStateOutput",2],"value":{"Float64":300})",
         "81 0A 00 16 01 04 02 65 00 0F 0C 03 80 00 02 19 55 3E 22 01 2C 3F"},
        {R"("tag":["mode","mi",3],"value":{"Boolean":true})",
         "81 0A 00 15 01 04 02 65 00 0F 0C 03 40 00 03 19 55 3E 21 01 3F"},
        {R"("tag":["mode","mv",1],"value":{"Double":4294967295})",
         "81 0A 00 18 01 04 02 65 00 0F 0C 04 C0 00 01 19 55 3E 24 FF FF FF FF 3F"},
        // Every other property in its own datatype: out-of-service (81 = 51)
        // Boolean (11 true, 10 false), units (117 = 75) Enumerated,
        // notification-class (17 = 11) Unsigned, a limit Real; the relinquish
        // default (104 = 68) as the present value; Null (00) relinquishes.
        {R"("tag":["fan","bv",2,"outOfService"],"value":{"Boolean":true})",
         "81 0A 00 14 01 04 02 65 00 0F 0C 01 40 00 02 19 51 3E 11 3F"},
        {R"("tag":["t","ai",1,"outOfService"],"value":{"Float64":0})",
         "81 0A 00 14 01 04 02 65 00 0F 0C 00 00 00 01 19 51 3E 10 3F"},
        {R"("tag":["t","ao",2,"units"],"value":{"Float64":62})",
         "81 0A 00 15 01 04 02 65 00 0F 0C 00 40 00 02 19 75 3E 91 3E 3F"},
        {R"("tag":["t","av",1,"notificationClass"],"value":{"Unsigned":300})",
         "81 0A 00 16 01 04 02 65 00 0F 0C 00 80 00 01 19 11 3E 22 01 2C 3F"},
        {R"("tag":["mode","mv",1,"high_limit"],"value":{"Real":2.5})",
         "81 0A 00 18 01 04 02 65 00 0F 0C 04 C0 00 01 19 2D 3E 44 40 20 00 00 3F"},
        {R"("tag":["mode","mv",1,"relinquishDefault"],"value":{"Float64":2})",
         "81 0A 00 15 01 04 02 65 00 0F 0C 04 C0 00 01 19 68 3E 21 02 3F"},
        {R"("tag":["sp","ao",1],"value":"Null")", "81 0A 00 14 01 04 02 65 00 0F 0C 00 40 00 01 19 55 3E 00 3F"},
        // The largest Real is still one.
        {R"("tag":["sp","av",1],"value":{"Double":3.4028234663852886e38})",
         "81 0A 00 18 01 04 02 65 00 0F 0C 00 80 00 01 19 55 3E 44 7F 7F FF FF 3F"},
        // 16777217 has no float; the nearest is 16777216.
        {R"("tag":["n","ao",3],"value":{"Unsigned":16777217})",
         "81 0A 00 18 01 04 02 65 00 0F 0C 00 40 00 03 19 55 3E 44 4B 80 00 00 3F"},
        {R"("tag":["n","ao",3],"value":{"Enum":2})",
         "81 0A 00 18 01 04 02 65 00 0F 0C 00 40 00 03 19 55 3E 44 40 00 00 00 3F"},
        {R"("tag":["n","ao",3],"value":{"Double":-3.25})",
         "81 0A 00 18 01 04 02 65 00 0F 0C 00 40 00 03 19 55 3E 44 C0 50 00 00 3F"},
    };
    // One device and one client serve every case, in order. That is why each case reads
    // received().back(): the datagram its own write just produced.
    auto dev = answering("");
    Client client;
    connect(client, *dev);
    for (const auto& c : cases) {
        // A write that succeeds answers the text "null". The tag is given as an object or as an
        // array of name, type, instance and an optional property; both forms must give the same
        // request.
        EXPECT_EQ(client.outcome("write_tag", std::string("{") + c.tag_and_value + "}"), "null") << c.tag_and_value;
        EXPECT_EQ(with_invoke_id(dev->received().back(), 0), c.datagram);
    }
}

// The device answers the write with a Complex-ACK instead of a Simple-ACK, and the write still
// counts as done.
TEST(WriteTag, AComplexAckIsAnAnswerToo) {
    auto dev = device([](const Request& r) { return std::vector<Reply>{{complex_ack(r, {})}}; });
    Client client;
    connect(client, *dev);
    EXPECT_EQ(client.outcome("write_tag", R"({"tag":["t","av",1],"value":{"Real":1}})"), "null");
}

// Each case must be refused before anything is sent, with the exact message shown; the client adds
// the "error: " prefix. The cases cover unknown names, values of the wrong kind, values out of
// range, and an instance the encoder cannot take.
TEST(WriteTag, RefusalsInTheirOrderAndNothingSent) {
    struct Case {
        std::string args;
        std::string text;
    };
    const Case cases[] = {
        {R"({"tag":["t","foo",1,"presentVal"],"value":"Null"})", "Invalid config: Unknown object type: foo"},
        // Long names are quoted by their first 64 octets.
        {R"({"tag":["t",")" + std::string(1000, 'y') + R"(",1],"value":"Null"})",
         "Invalid config: Unknown object type: " + std::string(64, 'y') + "\u2026"},
        {R"({"tag":["t","av",1,")" + std::string(1000, 'p') + R"("],"value":"Null"})",
         "Invalid config: Unknown property: " + std::string(64, 'p') + "\u2026"},
        {R"({"tag":["t","av",1,"presentVal"],"value":"Null"})", "Invalid config: Unknown property: presentVal"},
        {R"({"tag":["t","av",1,""],"value":{"Real":1}})", "Invalid config: Unknown property: "},
        {R"({"tag":["t","av",1,"outOfService"],"value":"Null"})",
         "Invalid config: Null cannot be written to outOfService"},
        {R"({"tag":["t","av",1],"value":{"String":"21.5"}})", "Invalid config: Value is not a finite number"},
        {R"({"tag":["t","av",1],"value":{"Double":1e39}})",
         "Invalid config: 1e+39 is outside the range of a BACnet Real (-3.4028235e38 to 3.4028235e38)"},
        {R"({"tag":["t","av",1],"value":{"Float64":-1e300}})",
         "Invalid config: -1e+300 is outside the range of a BACnet Real (-3.4028235e38 to 3.4028235e38)"},
        {R"({"tag":["t","av",1,"highLimit"],"value":{"Double":1e39}})",
         "Invalid config: 1e+39 is outside the range of a BACnet Real (-3.4028235e38 to 3.4028235e38)"},
        // Numbers other properties cannot take.
        {R"({"tag":["t","ai",1,"outOfService"],"value":{"Float64":2}})",
         "Invalid config: outOfService is true or false (1 or 0), not 2"},
        {R"({"tag":["t","bo",1,"reliability"],"value":{"Float64":-1}})",
         "Invalid config: reliability is an enumerated value from 0 to 4294967295, not -1"},
        {R"({"tag":["t","av",1,"notificationClass"],"value":{"Float64":1.5}})",
         "Invalid config: notificationClass is a whole number from 0 to 4294967295, not 1.5"},
        {R"({"tag":["t","bv",1,"relinquishDefault"],"value":{"Float64":3}})",
         "Invalid config: A binary relinquishDefault is 0 (inactive) or 1 (active), not 3"},
        {R"({"tag":["t","av",4194304],"value":{"Real":1}})", "Write failed: Encode: Value out of valid range"},
        // Numbers the object's present value cannot take.
        {R"({"tag":["t","bv",1],"value":{"Float64":2}})",
         "Invalid config: A binary present value is 0 (inactive) or 1 (active), not 2"},
        {R"({"tag":["t","bo",1],"value":{"Real":0.5}})",
         "Invalid config: A binary present value is 0 (inactive) or 1 (active), not 0.5"},
        {R"({"tag":["t","binaryInput",1],"value":{"Double":-1}})",
         "Invalid config: A binary present value is 0 (inactive) or 1 (active), not -1"},
        {R"({"tag":["t","bv",1],"value":{"String":"active"}})", "Invalid config: Value is not a finite number"},
        {R"({"tag":["t","mv",1],"value":{"Float64":0}})",
         "Invalid config: A multi-state present value is a state number from 1 to 4294967295, not 0"},
        {R"({"tag":["t","mo",1],"value":{"Float64":2.5}})",
         "Invalid config: A multi-state present value is a state number from 1 to 4294967295, not 2.5"},
        {R"({"tag":["t","mi",1],"value":{"Boolean":false}})",
         "Invalid config: A multi-state present value is a state number from 1 to 4294967295, not 0"},
        {R"({"tag":["t","mv",1],"value":{"Float64":4294967296}})",
         "Invalid config: A multi-state present value is a state number from 1 to 4294967295, not 4294967296"},
        {R"({"tag":["t","mv",1],"value":{"Float64":-3}})",
         "Invalid config: A multi-state present value is a state number from 1 to 4294967295, not -3"},
        {R"({"tag":["t","mv",1],"value":{"Double":1e300}})",
         "Invalid config: A multi-state present value is a state number from 1 to 4294967295, not 1e+300"},
    };
    Client client;
    // The first case is tried before connecting. "Not connected" wins over its unknown object
    // type, so the connection is checked before the tag is validated.
    EXPECT_EQ(client.outcome("write_tag", cases[0].args), "error: Not connected");
    auto dev = answering("");
    connect(client, *dev);
    // The cases share one connection. A refusal must leave it usable for the next case, and the
    // messages must not depend on what came before.
    for (const auto& c : cases) EXPECT_EQ(client.outcome("write_tag", c.args), std::string("error: ") + c.text);
    // The pause lets any datagram already sent arrive before the check. Even "Write failed:
    // Encode", which fails past validation, must not have sent a WriteProperty.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(requests_of(dev->received(), kWriteProperty).empty());
}

}  // namespace
}  // namespace conntest
