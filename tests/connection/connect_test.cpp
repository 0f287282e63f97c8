// connect and disconnect against scripted devices on 127.0.0.1: the probe on
// the wire, what is stored, the refusals and their texts.
#include "harness.h"

namespace conntest {
namespace {

TEST(Connect, ProbesTheDeviceObjectAndStoresLinkAndRecord) {
    auto dev = device();
    Client client;
    const uint16_t port = port_of(*dev);
    EXPECT_EQ(client.outcome("connect", connect_args(port, 100)), "null");

    auto reads = requests_of(dev->received(), kReadProperty);
    ASSERT_EQ(reads.size(), 2u);
    // ReadProperty of Device 100 (08 << 22 | 100), property object-identifier (75), no index.
    EXPECT_EQ(with_invoke_id(dev->received()[0], 0), "81 0A 00 11 01 04 02 65 00 0C 0C 02 00 00 64 19 4B");
    // Then its max-apdu-length-accepted (62), once.
    EXPECT_EQ(with_invoke_id(dev->received()[1], 0), "81 0A 00 11 01 04 02 65 00 0C 0C 02 00 00 64 19 3E");
    {
        auto connection = client.state().connection.lock();
        ASSERT_TRUE(connection->has_value());
        EXPECT_EQ((*connection)->ip, "127.0.0.1");
        EXPECT_EQ((*connection)->port, port);
        EXPECT_EQ((*connection)->device_id, 100u);
    }
    auto link = client.state().client_link.lock();
    ASSERT_TRUE(link->has_value());
    EXPECT_EQ((*link)->peer.to_string(), "127.0.0.1:" + std::to_string(port));
}

TEST(Connect, InstanceLimitsOfTheProbe) {
    auto dev = device();
    Client client;
    // 4194303 is the largest instance an object identifier holds: 02 3F FF FF.
    EXPECT_EQ(client.outcome("connect", connect_args(port_of(*dev), 4194303)), "null");
    EXPECT_EQ(with_invoke_id(dev->received().at(0), 0), "81 0A 00 11 01 04 02 65 00 0C 0C 02 3F FF FF 19 4B");

    // One more cannot be encoded: refused at once as the user's value, nothing sent.
    for (uint32_t id : {4194304u, 5000000u, 4294967295u}) {
        Answer a = client.call("connect", connect_args(port_of(*dev), id));
        EXPECT_EQ(a.text, "Invalid config: Device ID " + std::to_string(id) +
                              " is out of range: a device instance is 0 to 4194303");
        EXPECT_LT(a.took, 1000ms);
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(dev->received().size(), 2u);  // the probe and the max-APDU read of the first connect
}

TEST(Connect, AddressesThatAreNotNumericSocketAddresses) {
    struct Case {
        const char* ip;
        const char* text;
    };
    const Case cases[] = {
        {"localhost", "Invalid config: Invalid address 'localhost:47808': invalid socket address syntax"},
        {"::1", "Invalid config: Invalid address '::1:47808': invalid socket address syntax"},
        {"fe80::1", "Invalid config: Invalid address 'fe80::1:47808': invalid socket address syntax"},
        {"192.168.1", "Invalid config: Invalid address '192.168.1:47808': invalid socket address syntax"},
        {"", "Invalid config: Invalid address ':47808': invalid socket address syntax"},
    };
    Client client;
    for (const auto& c : cases) {
        Answer a = client.call("connect", connect_args(47808, 1, c.ip));
        EXPECT_FALSE(a.ok) << c.ip;
        EXPECT_EQ(a.text, c.text);
        EXPECT_LT(a.took, 1000ms);
    }
    EXPECT_FALSE(client.state().connection.lock()->has_value());
    EXPECT_FALSE(client.state().client_link.lock()->has_value());
}

// A stray blank around the address is dropped, and the record keeps the
// address without it; a NUL inside it is no address at all.
TEST(Connect, BlanksAroundTheAddressAndANulInIt) {
    auto dev = device();
    Client client;
    for (const char* ip : {"127.0.0.1 ", " \\t127.0.0.1\\n"}) {
        SCOPED_TRACE(ip);
        ASSERT_EQ(client.outcome("connect", connect_args(port_of(*dev), 100, ip)), "null");
        EXPECT_EQ(client.state().connection.lock()->value().ip, "127.0.0.1");
    }
    // Each connect: the probe and the max-APDU read.
    EXPECT_EQ(requests_of(dev->received(), kReadProperty).size(), 4u);
    EXPECT_EQ(client.outcome("disconnect"), "null");

    const std::string port = std::to_string(port_of(*dev));
    for (const char* ip : {"127.0.0.1\\u0000", "127.0.0.1\\u0000junk"}) {
        SCOPED_TRACE(ip);
        Answer a = client.call("connect", connect_args(port_of(*dev), 100, ip));
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.text.rfind("Invalid config: Invalid address '127.0.0.1", 0), 0u) << a.text;
        EXPECT_NE(a.text.find(std::string(1, '\0')), std::string::npos) << a.text;
        EXPECT_NE(a.text.find(":" + port + "': invalid socket address syntax"), std::string::npos) << a.text;
    }
    EXPECT_FALSE(client.state().connection.lock()->has_value());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(requests_of(dev->received(), kReadProperty).size(), 4u);
}

TEST(Connect, BracketedIpv6Address) {
    // An IPv4-mapped address reaches the device on 127.0.0.1 through an IPv6
    // socket: the client socket follows the family of the device's address.
    auto dev = device();
    Client client;
    const std::string ip = "[::ffff:127.0.0.1]";
    Answer a = client.call("connect", connect_args(port_of(*dev), 7, ip));
    if (!a.ok && a.text.find("Socket bind") != std::string::npos) GTEST_SKIP() << "no IPv6 here: " << a.text;
    EXPECT_EQ(a.text, "null");
    EXPECT_EQ(requests_of(dev->received(), kReadProperty).size(), 2u);  // the probe and the max-APDU read
    EXPECT_EQ(client.state().connection.lock()->value().ip, ip);
}

TEST(Connect, AnySimpleAckOrComplexAckIsAnAnswer) {
    // A Simple-ACK with the probe's invoke id proves the device as well.
    testsupport::ScriptedPeer dev([](std::span<const uint8_t> d) -> std::vector<Reply> {
        auto r = confirmed_request(d);
        return r ? std::vector<Reply>{Reply{simple_ack(*r)}} : std::vector<Reply>{};
    });
    Client client;
    EXPECT_EQ(client.outcome("connect", connect_args(port_of(dev), 9)), "null");
}

TEST(Connect, FailedConnectKeepsTheEarlierDeviceAndASuccessfulOneReplacesIt) {
    auto device_a = device([](const Request& r) { return std::vector<Reply>{{complex_ack(r, hex(
        "0C 00 00 00 01 1E 29 55 4E 44 41 AC 00 00 4F 1F"))}}; });
    auto device_b = device();
    Client client;
    connect(client, *device_a, 1);
    std::weak_ptr<app::ClientSocket> socket_a = client.state().client_link.lock()->value().socket;

    EXPECT_EQ(client.call("connect", connect_args(port_of(*device_b), 4194304)).ok, false);
    EXPECT_EQ(client.state().connection.lock()->value().port, port_of(*device_a));
    const std::string tags = R"({"tags":[{"name":"t","object_type":"analogInput","object_instance":1}]})";
    EXPECT_EQ(client.outcome("read_tags", tags), R"([{"Float64":21.5}])");

    connect(client, *device_b, 2);
    EXPECT_EQ(client.state().connection.lock()->value().port, port_of(*device_b));
    EXPECT_EQ(client.state().client_link.lock()->value().peer.port(), port_of(*device_b));
    // Nothing holds device A's socket any more: it is closed.
    EXPECT_TRUE(socket_a.expired());
}

TEST(Disconnect, EmptiesEverythingAndAnswersNullEvenWhenNotConnected) {
    Client client;
    EXPECT_EQ(client.outcome("disconnect"), "null");
    EXPECT_EQ(client.outcome("disconnect"), "null");

    auto dev = device();
    connect(client, *dev);
    ASSERT_EQ(client.outcome("subscribe_cov_cmd",
                             R"({"objectType":"analogInput","objectInstance":1,"lifetime":60,"confirmed":false})"),
              "null");
    client.state().cov_listener_running.store(true);
    std::weak_ptr<app::ClientSocket> socket = client.state().client_link.lock()->value().socket;

    EXPECT_EQ(client.outcome("disconnect"), "null");
    EXPECT_FALSE(client.state().connection.lock()->has_value());
    EXPECT_FALSE(client.state().client_link.lock()->has_value());
    EXPECT_FALSE(client.state().cov_listener_running.load());
    EXPECT_EQ(client.outcome("get_cov_subscriptions"), "[]");
    EXPECT_TRUE(socket.expired());
    EXPECT_EQ(client.outcome("disconnect"), "null");

    // And a later connect works as the first one did.
    connect(client, *dev);
}

TEST(Commands, NeedAConnectionRightAfterStart) {
    Client client;
    const std::pair<const char*, const char*> cases[] = {
        {"browse_objects", "{}"},
        {"read_object_properties", R"({"objectType":"foo","objectInstance":1})"},
        {"inspect_device_cmd", "{}"},
        {"read_tags", R"({"tags":[]})"},
        {"write_tag", R"({"tag":{"name":"t","object_type":"foo","object_instance":1},"value":"Null"})"},
    };
    for (const auto& [name, args] : cases) EXPECT_EQ(client.outcome(name, args), "error: Not connected") << name;
}

}  // namespace
}  // namespace conntest

namespace conntest {
namespace {

// After the probe, connect reads the device's max-apdu-length-accepted once
// and keeps it with the link and the record, within 50 to 1476 octets; a
// read that fails leaves 480, and never fails the connection.
TEST(Connect, KeepsTheDevicesMaximumApdu) {
    struct Case {
        const char* what;
        const char* value;  // the ReadProperty-ACK's value octets; null: an Error; "": no answer
        size_t kept;
    };
    const Case cases[] = {
        {"1476", "22 05 C4", 1476}, {"480", "22 01 E0", 480},  {"206", "21 CE", 206},
        {"above 1476", "22 07 D0", 1476}, {"below 50", "21 0A", 50}, {"a Real", "44 43 F0 00 00", 480},
        {"an Error", nullptr, 480},       {"no answer", "", 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScriptedPeer dev([&c](std::span<const uint8_t> d) -> std::vector<Reply> {
            auto r = confirmed_request(d);
            if (!r || r->service != kReadProperty || r->body.size() < 7) return {};
            if (r->body[6] == 0x4B) return {{probe_ack(*r)}};
            if (c.value == nullptr) return {{error_pdu(*r, 2, 32)}};
            if (std::string(c.value).empty()) return {};
            Bytes body = r->body;  // 0C <device> 19 3E
            body.push_back(0x3E);
            const Bytes v = hex(c.value);
            body.insert(body.end(), v.begin(), v.end());
            body.push_back(0x3F);
            return {{complex_ack(*r, body)}};
        });
        Client client;
        ASSERT_EQ(client.outcome("connect", connect_args(port_of(dev), 100)), "null");
        EXPECT_EQ(client.state().client_link.lock()->value().max_apdu, c.kept);
        EXPECT_EQ(client.state().connection.lock()->value().max_apdu, c.kept);
        // The probe, and the max-APDU read: sent three times when it goes unanswered.
        const size_t sent = std::string(c.what) == "no answer" ? 4u : 2u;
        EXPECT_EQ(requests_of(dev.received(), kReadProperty).size(), sent);
    }
}

}  // namespace
}  // namespace conntest
