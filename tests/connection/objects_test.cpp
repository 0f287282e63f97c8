// browse_objects, read_object_properties and inspect_device_cmd against a
// scripted device: the requests on the wire, the answers as the device sends
// them, and the JSON the commands make of them.
#include "bacnet/objects/device_details.h"
#include "bacnet/objects/object_properties.h"
#include "harness.h"
#include "support/fake_device.h"

namespace conntest {
namespace {

// A device answering every ReadPropertyMultiple with `ack_body` as a
// Complex-ACK of the request's invoke id.
std::unique_ptr<testsupport::ScriptedPeer> answering(const std::string& ack_body) {
    // The hex text is parsed once, when the lambda is made. device_script answers the ReadProperty
    // probe itself, so this handler sees every other confirmed request. It answers each one with
    // the same body, wrapped in a Complex-ACK under that request's own invoke id and service, so
    // the same device serves browse, object and inspection tests alike.
    return device([body = hex(ack_body)](const Request& r) {
        return std::vector<Reply>{{complex_ack(r, body)}};
    });
}

// One object read goes out as exactly one ReadPropertyMultiple, and its datagram is checked octet
// by octet, header and all.
TEST(ReadObjectProperties, RequestOnTheWire) {
    // An empty body makes the device acknowledge with no result list, which the command reports as
    // "null". That is all this test needs, since it looks only at the request.
    auto dev = answering("");
    Client client;
    connect(client, *dev);
    // "ai" is analog-input, as "analogInput" is.
    EXPECT_EQ(client.outcome("read_object_properties", R"j({"objectType":"ai","objectInstance":1})j"), "null");
    // requests_of keeps only datagrams whose service octet is 14, so the connect's own traffic is
    // not counted here.
    auto reads = requests_of(dev->received(), kReadPropertyMultiple);
    ASSERT_EQ(reads.size(), 1u);
    // The full datagram below is 41 octets, matching its BVLC length 00 29: 10 header octets, the
    // 0C tag and four identifier octets (5), the 1E opener, twelve 09-tagged property numbers (24)
    // and the closing 1F.
    EXPECT_EQ(reads[0].invoke_id, 0);  // the first of the request's own socket
    // Analog-input 1 and the twelve properties: object-name 77 (4D), description 28 (1C),
    // present-value 85 (55), status-flags 111 (6F), units 117 (75), reliability 103 (67),
    // out-of-service 81 (51), event-state 36 (24), notification-class 17 (11),
    // high-limit 45 (2D), low-limit 59 (3B), cov-increment 22 (16).
    EXPECT_EQ(to_hex(dev->received().back()),
              "81 0A 00 29 01 04 02 65 00 0E 0C 00 00 00 01 1E 09 4D 09 1C 09 55 09 6F 09 75 09 67 09 51 09 24 "
              "09 11 09 2D 09 3B 09 16 1F");
}

// Each case pairs the RPM-ACK service data a device sends with the exact text the command returns.
// A failure shows as "error: " plus the message, and a success as the JSON itself.
TEST(ReadObjectProperties, AnswersAsJson) {
    struct Case {
        const char* what;
        const char* args;
        const char* ack;  // service data of the ReadPropertyMultiple-ACK
        // Expected outcome text: the object's JSON, "null", or an "error: "-prefixed message.
        const char* json;
    };
    // The identifiers here follow the type-in-upper-10-bits layout used further down. For example,
    // binary input 3 is 3 << 22 | 3 = 0x00C00003, written 0C 00 C0 00 03, and analog value 1 is 0C
    // 00 80 00 01. In the top-level fields a property answered with an error shows as its
    // "Error(class, code)" text. Its properties entry carries "Null" as the value and the same
    // text as raw_value.
    const Case cases[] = {
        {"every field of an analog input",
         R"j({"objectType":"analogInput","objectInstance":1})j",
         "0C 00 00 00 01 1E"
         " 29 4D 4E 75 06 00 53 41 54 2D 31 4F"  // object-name "SAT-1"
         " 29 1C 5E 91 02 91 20 5F"              // description: error class property, code unknown-property
         " 29 55 4E 44 41 AC 00 00 4F"           // present-value Real 21.5
         " 29 6F 4E 82 04 40 4F"                 // status-flags: only fault set
         " 29 75 4E 91 3E 4F"                    // units Enumerated 62, degrees-celsius
         " 29 67 4E 91 00 4F"                    // reliability no-fault-detected
         " 29 51 4E 10 4F"                       // out-of-service false
         " 29 24 4E 91 00 4F"                    // event-state normal
         " 29 11 4E 21 05 4F"                    // notification-class Unsigned 5
         " 29 2D 4E 44 42 20 00 00 4F"           // high-limit Real 40
         " 29 3B 4E 44 00 00 00 00 4F"           // low-limit Real 0
         " 29 16 4E 4F"                          // cov-increment with no value
         " 1F",
         R"j({"object_type":"analogInput","object_instance":1,"object_name":"SAT-1","description":"Error(2, 32)",)j"
         R"j("present_value":"21.50","units":"Degrees Celsius","units_symbol":"°C","status_flags":"Bits(0100)",)j"
         R"j("reliability":"Enum(0)","out_of_service":false,"properties":[)j"
         R"j({"property_name":"objectName","property_identifier":77,"value":{"String":"SAT-1"},"raw_value":"SAT-1"},)j"
         R"j({"property_name":"description","property_identifier":28,"value":"Null","raw_value":"Error(2, 32)"},)j"
         R"j({"property_name":"presentValue","property_identifier":85,"value":{"Real":21.5},"raw_value":"21.50"},)j"
         R"j({"property_name":"statusFlags","property_identifier":111,"value":"Null","raw_value":"Bits(0100)"},)j"
         R"j({"property_name":"units","property_identifier":117,"value":{"Enum":62},"raw_value":"Degrees Celsius"},)j"
         R"j({"property_name":"reliability","property_identifier":103,"value":{"Enum":0},"raw_value":"Enum(0)"},)j"
         R"j({"property_name":"outOfService","property_identifier":81,"value":{"Boolean":false},"raw_value":"False"},)j"
         R"j({"property_name":"eventState","property_identifier":36,"value":{"Enum":0},"raw_value":"Enum(0)"},)j"
         R"j({"property_name":"notificationClass","property_identifier":17,"value":{"Unsigned":5},"raw_value":"5"},)j"
         R"j({"property_name":"highLimit","property_identifier":45,"value":{"Real":40.0},"raw_value":"40.00"},)j"
         R"j({"property_name":"lowLimit","property_identifier":59,"value":{"Real":0.0},"raw_value":"0.00"},)j"
         R"j({"property_name":"covIncrement","property_identifier":22,"value":"Null","raw_value":""}]})j"},
        {"a binary input has no units; out-of-service answered with an error stays absent",
         R"j({"objectType":"binaryInput","objectInstance":3})j",
         // Beside the two errors a name read, so the object itself is there.
         "0C 00 C0 00 03 1E 29 4D 4E 75 03 00 42 31 4F 29 75 5E 91 02 91 20 5F 29 51 5E 91 02 91 20 5F 1F",
         R"j({"object_type":"binaryInput","object_instance":3,"object_name":"B1","description":null,)j"
         R"j("present_value":null,"units":"Error(2, 32)","units_symbol":null,"status_flags":null,"reliability":null,)j"
         R"j("out_of_service":null,"properties":[)j"
         R"j({"property_name":"objectName","property_identifier":77,"value":{"String":"B1"},"raw_value":"B1"},)j"
         R"j({"property_name":"units","property_identifier":117,"value":"Null","raw_value":"Error(2, 32)"},)j"
         R"j({"property_name":"outOfService","property_identifier":81,"value":"Null","raw_value":"Error(2, 32)"}]})j"},
        {"a repeated property keeps the later text; units not enumerated; a property of another number",
         R"j({"objectType":"av","objectInstance":1})j",
         "0C 00 80 00 01 1E 29 55 4E 44 3F 80 00 00 4F 29 55 4E 44 40 00 00 00 4F 29 75 4E 21 3E 4F"
         " 29 4B 4E C4 00 80 00 01 4F 29 51 4E 91 01 4F 1F",
         R"j({"object_type":"analogValue","object_instance":1,"object_name":null,"description":null,)j"
         R"j("present_value":"2.00","units":"62","units_symbol":null,"status_flags":null,"reliability":null,)j"
         R"j("out_of_service":null,"properties":[)j"
         R"j({"property_name":"presentValue","property_identifier":85,"value":{"Real":1.0},"raw_value":"1.00"},)j"
         R"j({"property_name":"presentValue","property_identifier":85,"value":{"Real":2.0},"raw_value":"2.00"},)j"
         R"j({"property_name":"units","property_identifier":117,"value":{"Unsigned":62},"raw_value":"62"},)j"
         R"j({"property_name":"property-75","property_identifier":75,"value":"Null",)j"
         R"j("raw_value":"Object(AnalogValue, 1)"},)j"
         R"j({"property_name":"outOfService","property_identifier":81,"value":{"Enum":1},"raw_value":"Enum(1)"}]})j"},
        {"units 100 is per-minute", R"j({"objectType":"ai","objectInstance":1})j",
         "0C 00 00 00 01 1E 29 75 4E 91 64 4F 1F",
         R"j({"object_type":"analogInput","object_instance":1,"object_name":null,"description":null,)j"
         R"j("present_value":null,"units":"Per Minute","units_symbol":"/min","status_flags":null,"reliability":null,)j"
         R"j("out_of_service":null,"properties":[)j"
         R"j({"property_name":"units","property_identifier":117,"value":{"Enum":100},"raw_value":"Per Minute"}]})j"},
        {"texts in ISO 8859-1 and broken UTF-8 become valid UTF-8; a Double; a not-a-number Real",
         R"j({"objectType":"ai","objectInstance":1})j",
         "0C 00 00 00 01 1E 29 4D 4E 75 05 05 43 61 66 E9 4F 29 1C 4E 74 00 41 FF 42 4F"
         " 29 55 4E 55 08 3F B9 99 99 99 99 99 9A 4F 29 2D 4E 44 7F C0 00 00 4F 1F",
         R"j({"object_type":"analogInput","object_instance":1,"object_name":"Café","description":"A)j"
         "\xEF\xBF\xBD"
         R"j(B","present_value":"0.10","units":null,"units_symbol":null,"status_flags":null,"reliability":null,)j"
         R"j("out_of_service":null,"properties":[)j"
         R"j({"property_name":"objectName","property_identifier":77,"value":{"String":"Café"},"raw_value":"Café"},)j"
         R"j({"property_name":"description","property_identifier":28,"value":{"String":"A)j"
         "\xEF\xBF\xBD"
         R"j(B"},"raw_value":"A)j"
         "\xEF\xBF\xBD"
         R"j(B"},)j"
         R"j({"property_name":"presentValue","property_identifier":85,"value":{"Double":0.1},"raw_value":"0.10"},)j"
         R"j({"property_name":"highLimit","property_identifier":45,"value":{"Real":null},"raw_value":"NaN"}]})j"},
        // Another object's results are not this one's, wherever they stand.
        {"another object in the answer too", R"j({"objectType":"av","objectInstance":1})j",
         "0C 00 80 00 01 1E 29 55 4E 44 41 AC 00 00 4F 1F 0C 00 00 00 02 1E 1F",
         "error: Read failed: Answer for analog-input 2, not analog-value 1"},
        {"no object in the answer", R"j({"objectType":"av","objectInstance":1})j", "", "null"},
        // A device lists an object it does not have: each property answers object, unknown-object.
        {"every property refused with unknown-object: the device's error",
         R"j({"objectType":"ai","objectInstance":9})j",
         "0C 00 00 00 09 1E 29 4D 5E 91 01 91 1F 5F 29 55 5E 91 01 91 1F 5F 1F",
         "error: Protocol error: BACnet error: object, unknown-object"},
        {"every property refused, for other reasons: the first one's",
         R"j({"objectType":"ai","objectInstance":9})j",
         "0C 00 00 00 09 1E 29 4D 5E 91 02 91 20 5F 29 55 5E 91 02 91 1B 5F 1F",
         "error: Protocol error: BACnet error: property, unknown-property"},
        {"one value among refusals: the object",
         R"j({"objectType":"ai","objectInstance":9})j",
         "0C 00 00 00 09 1E 29 4D 5E 91 01 91 1F 5F 29 55 4E 44 41 AC 00 00 4F 1F",
         R"j({"object_type":"analogInput","object_instance":9,"object_name":"Error(1, 31)","description":null,)j"
         R"j("present_value":"21.50","units":null,"units_symbol":null,"status_flags":null,"reliability":null,)j"
         R"j("out_of_service":null,"properties":[)j"
         R"j({"property_name":"objectName","property_identifier":77,"value":"Null","raw_value":"Error(1, 31)"},)j"
         R"j({"property_name":"presentValue","property_identifier":85,"value":{"Real":21.5},"raw_value":"21.50"}]})j"},
        {"an answer that does not decode", R"j({"objectType":"av","objectInstance":1})j", "0C 00 80",
         "error: Read failed: RPM response decode: Unexpected end of data"},
    };
    // Every case gets a fresh device and client. Invoke ids therefore start again at 0, and no
    // earlier case's datagrams stay in the received list.
    for (const auto& c : cases) {
        auto dev = answering(c.ack);
        Client client;
        connect(client, *dev);
        EXPECT_EQ(client.outcome("read_object_properties", c.args), c.json) << c.what;
    }
}

// Both bad inputs fail inside the back end without touching the wire. An unknown type name fails
// when the arguments are read. Instance 4194304 is 2^22, one past the largest value the 22-bit
// instance field can hold, so it fails when the request is encoded.
TEST(ReadObjectProperties, RefusedBeforeAnythingIsSent) {
    auto dev = answering("");
    Client client;
    connect(client, *dev);
    EXPECT_EQ(client.outcome("read_object_properties", R"j({"objectType":"foo","objectInstance":1})j"),
              "error: Invalid config: Unknown object type: foo");
    EXPECT_EQ(client.outcome("read_object_properties", R"j({"objectType":"ai","objectInstance":4194304})j"),
              "error: Read failed: RPM encode: Value out of valid range");
    // A short pause gives any datagram that had been sent time to reach the peer, so the check
    // below does not pass just because it ran too early.
    std::this_thread::sleep_for(50ms);
    // Neither refused read reached the device as a ReadPropertyMultiple.
    EXPECT_TRUE(requests_of(dev->received(), kReadPropertyMultiple).empty());
}

// The object browser lists every object under object_type_name's text for
// its type; each of those names reads the same twelve properties of that type.
TEST(ReadObjectProperties, EveryNameTheBrowserShows) {
    // The empty acknowledgement makes every read end in "null", so the loop tests only how each
    // name is turned into a request.
    auto dev = answering("");
    Client client;
    connect(client, *dev);
    // The same twelve property numbers and closing tag that RequestOnTheWire checks for analog
    // input 1. Every type is asked for the same list.
    const std::string twelve = "1E 09 4D 09 1C 09 55 09 6F 09 75 09 67 09 51 09 24 09 11 09 2D 09 3B 09 16 1F";
    // The loop walks every type number up to codec::kMaxObjectType. Each number goes through
    // object_type_name and back in as objectType, so a name the browser shows that could not be
    // parsed again would fail here.
    for (uint32_t n = 0; n <= bacnet::codec::kMaxObjectType; ++n) {
        const std::string name = bacnet::object_type_name(bacnet::BacnetObjectType::from_number(n));
        SCOPED_TRACE(name);
        // Taking the count before the call lets each pass check that exactly one new request went
        // out for that name.
        const size_t before = requests_of(dev->received(), kReadPropertyMultiple).size();
        ASSERT_EQ(client.outcome("read_object_properties", R"({"objectType":")" + name + R"(","objectInstance":7})"),
                  "null");
        auto reads = requests_of(dev->received(), kReadPropertyMultiple);
        ASSERT_EQ(reads.size(), before + 1);
        // Context tag 0: the type in the identifier's upper 10 bits, instance 7.
        const uint32_t id = n << 22 | 7;
        // For example, n = 3 gives id 0x00C00007, which is written as 0C 00 C0 00 07.
        const Bytes object{0x0C, uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)};
        EXPECT_EQ(to_hex(reads.back().body), to_hex(object) + " " + twelve);
    }
    // A type no identifier can carry is no type to read.
    EXPECT_EQ(client.outcome("read_object_properties",
                             R"j({"objectType":"Reserved(ObjectTypeValue { value: 1024 })","objectInstance":7})j"),
              "error: Invalid config: Unknown object type: Reserved(ObjectTypeValue { value: 1024 })");
}

// units_text turns a units number into a display name and an optional symbol. The table checks
// known units and the edges between names: 255 against 256, 47807 against 47813, 49999 against
// 50000, and 65535 against 65536.
TEST(UnitsText, NamesAndSymbols) {
    struct Case {
        uint32_t number;
        const char* name;
        const char* symbol;  // null: none
    };
    const Case cases[] = {
        {62, "Degrees Celsius", "°C"},
        {64, "Degrees Fahrenheit", "°F"},
        {98, "Percent", "%"},
        {95, "No Units", nullptr},
        {48, "Kilowatts", "kW"},
        {19, "Kilowatt Hours", "kW·h"},
        {53, "Pascals", "Pa"},
        {84, "Cubic Feet Per Minute", "cfm"},
        {85, "Cubic Meters Per Second", "m³/s"},
        {104, "Revolutions Per Minute", "rpm"},
        {100, "Per Minute", "/min"},
        {101, "Per Second", "/s"},
        {255, "Reserved(255)", nullptr},
        {256, "Custom(256)", nullptr},
        {47807, "Custom(47807)", nullptr},
        {47813, "Reserved(47813)", nullptr},
        {49999, "Reserved(49999)", nullptr},
        {50000, "Custom(50000)", nullptr},
        {65535, "Custom(65535)", nullptr},
        {65536, "Reserved(65536)", nullptr},
    };
    for (const auto& c : cases) {
        bacnet::UnitsText t = bacnet::units_text(c.number);
        EXPECT_EQ(t.name, c.name) << c.number;
        // A null symbol in the table becomes std::nullopt, so a unit with no symbol must yield an
        // empty optional and not an empty string.
        EXPECT_EQ(t.symbol, c.symbol ? std::optional<std::string>(c.symbol) : std::nullopt) << c.number;
    }
}

// Every case answers the single object-list read with its own ack. The request is checked the same
// way each time, whatever the answer does to the result.
TEST(BrowseObjects, RequestAndAnswers) {
    struct Case {
        const char* what;
        const char* ack;
        const char* json;
    };
    // In the first case the list starts with device 100 itself (02 00 00 64), and that entry is
    // dropped. C4 20 80 00 07 is 0x20800007. Its upper 10 bits are 0b0010000010 = 130, so it
    // prints as Custom type 130, instance 7.
    const Case cases[] = {
        {"the device's own entry is left out, the order kept",
         "0C 02 00 00 64 1E 29 4C 4E C4 02 00 00 64 C4 00 00 00 01 C4 00 80 00 02 C4 00 C0 00 03 C4 20 80 00 07"
         " 4F 1F",
         R"j([{"object_type":"analogInput","object_instance":1,"object_name":null},)j"
         R"j({"object_type":"analogValue","object_instance":2,"object_name":null},)j"
         R"j({"object_type":"binaryInput","object_instance":3,"object_name":null},)j"
         R"j({"object_type":"Custom(ObjectTypeValue { value: 130 })","object_instance":7,"object_name":null}])j"},
        // Not an empty device: the device's error, as an Error PDU would say it.
        {"object-list answered with an error", "0C 02 00 00 64 1E 29 4C 5E 91 02 91 20 5F 1F",
         "error: Read failed: Object list: Protocol error: BACnet error: property, unknown-property"},
        {"object-name in the place of the object list", "0C 02 00 00 64 1E 29 4D 4E 75 02 00 41 4F 1F",
         "error: Read failed: Object list: Answer for device 100 object-name, not device 100 object-list"},
        {"an answer for another device", "0C 02 00 00 65 1E 29 4C 4E C4 00 00 00 01 4F 1F",
         "error: Read failed: Object list: Answer for device 101, not device 100"},
        {"an answer that does not decode", "0C 02 00", "error: Read failed: Object list: Unexpected end of data"},
    };
    for (const auto& c : cases) {
        auto dev = answering(c.ack);
        Client client;
        connect(client, *dev);
        // browse_objects is called with no arguments here. Failures keep the "Object list:" prefix
        // ahead of the underlying message.
        EXPECT_EQ(client.outcome("browse_objects"), c.json) << c.what;
        auto reads = requests_of(dev->received(), kReadPropertyMultiple);
        ASSERT_EQ(reads.size(), 1u);
        // Device 100, object-list (76 = 4C), invoke id 0: the first of the read's own socket.
        EXPECT_EQ(to_hex(dev->received().back()), "81 0A 00 13 01 04 02 65 00 0E 0C 02 00 00 64 1E 09 4C 1F");
    }
}

// The one object-list read is answered six times. Only the last datagram, from the right port,
// with a correct length and the request's own invoke id, is taken. The expected single analog
// value 5 shows that the five before it were all set aside.
TEST(BrowseObjects, OnlyAWholeComplexAckWithItsInvokeIdFromTheDeviceCounts) {
    const Bytes list = hex("0C 02 00 00 64 1E 29 4C 4E C4 00 00 00 01 4F 1F");
    auto dev = device([list](const Request& r) {
        // Adding one to the low octet of the BVLC length makes the declared length one more than
        // the datagram actually carries.
        Bytes bad_length = complex_ack(r, list);
        bad_length[3] += 1;
        Request other_id = r;
        // The real request has invoke id 0, as the first on its socket, so 2 names some other
        // transaction.
        other_id.invoke_id = 2;
        return std::vector<Reply>{
            {error_pdu(other_id, 2, 32)},           // a refusal of another request
            {complex_ack(other_id, list)},          // another invoke id
            {bad_length},                           // BVLC length is not the datagram's
            {hex("81 0A 00 03")},                   // too short for an NPDU
            {complex_ack(r, list), true},           // from another port
            {complex_ack(r, hex("0C 02 00 00 64 1E 29 4C 4E C4 00 80 00 05 4F 1F"))},
        };
    });
    Client client;
    connect(client, *dev);
    EXPECT_EQ(client.outcome("browse_objects"),
              R"j([{"object_type":"analogValue","object_instance":5,"object_name":null}])j");
}

// FakeDevice sends its acknowledgements in segments and expects SegmentACKs. The browse must still
// put together the full four-entry list, of which the device's own entry is dropped.
TEST(BrowseObjects, ASegmentedAnswerComesWhole) {
    // Segments of at most 20 octets: the device segments even this short list.
    testsupport::FakeDevice dev(
        [](const testsupport::FakeRequest& r) {
            // The probe gets the same answer that probe_ack builds: the request's object
            // identifier sent back as the value.
            if (r.service == kReadProperty) {
                Bytes body = r.body;  // the probe: its object-identifier as the value
                body.insert(body.end(), {0x3E, 0xC4});
                body.insert(body.end(), r.body.begin() + 1, r.body.begin() + 5);
                body.push_back(0x3F);
                return testsupport::FakeAnswer::ack(body);
            }
            return testsupport::FakeAnswer::ack(hex("0C 02 00 00 64 1E 29 4C 4E C4 02 00 00 64 C4 00 00 00 01"
                                                    " C4 00 80 00 05 C4 00 C0 00 07 4F 1F"));
        },
        testsupport::Segmenting{true, 20, 2});
    Client client;
    ASSERT_EQ(client.outcome("connect", connect_args(dev.port(), 100)), "null");
    Answer a = client.call("browse_objects");
    EXPECT_EQ(a.text, R"j([{"object_type":"analogInput","object_instance":1,"object_name":null},)j"
                      R"j({"object_type":"analogValue","object_instance":5,"object_name":null},)j"
                      R"j({"object_type":"binaryInput","object_instance":7,"object_name":null}])j");
    // With nothing lost, reassembly finishes well inside the two-second bound.
    EXPECT_LT(a.took, 2000ms);
    // 32 octets in segments of 15: three segments; the first and the last
    // acknowledged (the last ACK may still be on its way).
    const auto acks = [](const std::vector<Bytes>& got) {
        return std::count_if(got.begin(), got.end(), [](const Bytes& d) {
            auto apdu = testsupport::FakeDevice::apdu_of(d);
            return apdu && apdu->type == bacnet::codec::PduType::SegmentAck;
        });
    };
    // The wait covers a final SegmentACK that may still be in flight after the command has
    // returned. The exact count after it shows that no extra acknowledgement was sent.
    EXPECT_TRUE(dev.wait_for_received([&](const std::vector<Bytes>& got) { return acks(got) >= 2; }, 2000ms));
    EXPECT_EQ(acks(dev.received()), 2);
}

TEST(InspectDevice, RequestAndTheRulesOfEachField) {
    // Worked values from the expected JSON: 22 01 04 is 0x0104 = 260, and the Real 1476.7 is cut
    // down to 1476. Signed -1 becomes 4294967295 in 32 bits, and the Real -3.25 clamps to 0, as in
    // DeviceNumber. protocol-version from the first list is replaced by the empty text in the
    // second list and ends up null.
    const char* ack =
        "0C 02 00 00 64 1E"                       // Device 100
        " 29 4D 4E 75 06 00 41 48 55 2D 31 4F"    // object-name "AHU-1"
        " 29 79 4E 74 00 41 43 4D 4F"             // vendor-name "ACM"
        " 29 78 4E 22 01 04 4F"                   // vendor-identifier Unsigned 260
        " 29 46 5E 91 02 91 20 5F"                // model-name: error
        " 29 2C 4E 74 00 31 2E 30 4F"             // firmware-revision "1.0"
        " 29 62 4E 21 01 4F"                      // protocol-version 1 (cleared below)
        " 29 8B 4E 21 16 4F"                      // protocol-revision 22
        " 29 61 4E 82 07 80 4F"                   // protocol-services-supported, one bit set
        " 29 70 4E 91 00 4F"                      // system-status operational
        " 29 3E 4E 44 44 B8 96 66 4F"             // max-apdu-length-accepted Real 1476.7
        " 29 6B 4E 91 03 4F"                      // segmentation-supported Enumerated 3
        " 29 0B 5E 91 02 91 20 5F"                // apdu-timeout: error
        " 29 49 4E 31 FF 4F"                      // number-of-APDU-retries Signed -1
        " 29 39 4E B4 0E 05 09 00 4F"             // local-time 14:05:09.00
        " 29 38 4E A4 7C 03 0F 05 4F"             // local-date 2024-03-15, Friday
        " 29 9B 4E 44 C0 50 00 00 4F"             // database-revision Real -3.25
        " 29 4B 4E C4 02 00 00 65 4F"             // object-identifier: not a field
        " 1F"
        " 0C 02 00 00 64 1E"                      // a second result list for the device counts too
        " 29 62 4E 71 00 4F"                      // protocol-version as an empty text: absent again
        " 29 3A 4E 75 05 00 52 6F 6F 6D 4F"       // location "Room"
        " 1F";
    auto dev = answering(ack);
    Client client;
    connect(client, *dev, 100);
    // Fields the device was not asked about, or did not answer, come out as null. Those include
    // description, object_count and object_types_supported.
    EXPECT_EQ(client.outcome("inspect_device_cmd"),
              R"j({"device_instance":100,"object_name":"AHU-1","vendor_name":"ACM","vendor_id":260,)j"
              R"j("model_name":"Error(2, 32)","firmware_revision":"1.0","application_software_version":null,)j"
              R"j("description":null,"location":"Room","protocol_version":null,"protocol_revision":22,)j"
              R"j("max_apdu_length":1476,"segmentation_supported":"Enum(3)","apdu_timeout":null,)j"
              R"j("number_of_apdu_retries":4294967295,"device_address_binding":null,"object_count":null,)j"
              R"j("system_status":"Enum(0)","local_time":"14:05:09.00","local_date":"2024-03-15 (DoW:5)",)j"
              R"j("database_revision":0,"services_supported":"Bits(1)","object_types_supported":null})j");
    // Device 100 and the twenty properties in their order, invoke id 0.
    EXPECT_EQ(to_hex(dev->received().back()),
              "81 0A 00 39 01 04 02 65 00 0E 0C 02 00 00 64 1E 09 4D 09 79 09 78 09 46 09 2C 09 0C 09 1C 09 3A "
              "09 62 09 8B 09 61 09 60 09 70 09 3E 09 6B 09 0B 09 49 09 39 09 38 09 9B 1F");
    // An answer about another device is not this one's inspection.
    auto other = answering("0C 02 00 00 65 1E 29 4D 4E 75 06 00 41 48 55 2D 31 4F 1F");
    // A new client with a new device keeps the first case's requests and state apart. The answer
    // names device 101 while the connection is for 100, so the inspection is refused.
    Client second;
    connect(second, *other, 100);
    EXPECT_EQ(second.outcome("inspect_device_cmd"), "error: Read failed: Answer for device 101, not device 100");
}

// The device's local-date with BACnet's "unspecified" (255) fields.
TEST(InspectDevice, LocalDateWithUnspecifiedFields) {
    namespace codec = bacnet::codec;
    // The year field is added to 1900. A field of 255 prints as "*", each on its own or all at
    // once.
    struct Case {
        codec::Date date;
        const char* text;
    };
    const Case cases[] = {
        {{124, 3, 15, 5}, "2024-03-15 (DoW:5)"},
        {{255, 255, 255, 255}, "*-*-* (DoW:*)"},
        {{255, 3, 15, 5}, "*-03-15 (DoW:5)"},
        {{124, 255, 15, 5}, "2024-*-15 (DoW:5)"},
        {{124, 3, 255, 5}, "2024-03-* (DoW:5)"},
        {{124, 3, 15, 255}, "2024-03-15 (DoW:*)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // build_device_details is called directly on one result list for device 100 (object type
        // 8) holding only LocalDate, so no network is involved.
        const std::vector<codec::ReadAccessResult> answer{
            {codec::ObjectId{8, 100}, {{codec::property::LocalDate, {}, {c.date}, {}}}}};
        EXPECT_EQ(bacnet::build_device_details(100, answer).local_date, std::optional<std::string>(c.text));
    }
}

// device_number reads only the first value of a property result as a 32-bit number. Reals are cut
// toward zero, with negatives, NaN and -inf clamped to 0 and anything too large clamped to
// 4294967295. An Unsigned keeps its low 32 bits, a Signed wraps, and an Enumerated passes through.
// A Double, a text, no value, a result carrying an error, or a first value of another kind gives
// std::nullopt.
TEST(DeviceNumber, FromTheFirstValue) {
    namespace codec = bacnet::codec;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        codec::PropertyResult result;
        std::optional<uint32_t> number;
    };
    const Case cases[] = {
        {{62, {}, {codec::Real{1476.7f}}, {}}, 1476u},
        {{62, {}, {codec::Real{0.99f}}, {}}, 0u},
        {{62, {}, {codec::Real{-0.5f}}, {}}, 0u},
        {{62, {}, {codec::Real{nan}}, {}}, 0u},
        {{62, {}, {codec::Real{-inf}}, {}}, 0u},
        {{62, {}, {codec::Real{4294967296.0f}}, {}}, 4294967295u},
        {{62, {}, {codec::Real{1e30f}}, {}}, 4294967295u},
        {{62, {}, {codec::Real{inf}}, {}}, 4294967295u},
        {{62, {}, {codec::Unsigned{0x100000001ull}}, {}}, 1u},  // low 32 bits
        {{62, {}, {codec::Signed{-1}}, {}}, 4294967295u},
        {{62, {}, {codec::Enumerated{3}}, {}}, 3u},
        {{62, {}, {codec::Double{5.0}}, {}}, std::nullopt},
        {{62, {}, {codec::CharacterString{0, "5"}}, {}}, std::nullopt},
        {{62, {}, {}, {}}, std::nullopt},
        {{62, {}, {codec::Unsigned{5}}, std::pair<uint32_t, uint32_t>{2, 32}}, std::nullopt},
        {{62, {}, {codec::Boolean{true}, codec::Unsigned{7}}, {}}, std::nullopt},  // only the first counts
    };
    // The cases have no names, so a failure is reported by its index.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(bacnet::device_number(cases[i].result), cases[i].number) << "case " << i;
    }
}

}  // namespace
}  // namespace conntest
