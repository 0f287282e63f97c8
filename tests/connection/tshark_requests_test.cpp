// The requests our commands really sent, as a device received them, handed to
// tshark: Wireshark's BACnet dissector must read each as the service we meant
// and find nothing malformed and no warning.
#include <filesystem>

#include "harness.h"
#include "support/tshark.h"

namespace conntest {
namespace {

using testsupport::run_tshark;

TEST(Tshark, DecodesTheRequestsOfEveryCommand) {
    if (!testsupport::have_tshark()) GTEST_SKIP() << "tshark is not installed";
    auto dev = device([](const Request& r) {
        return std::vector<Reply>{{r.service == kWriteProperty ? simple_ack(r) : complex_ack(r, {})}};
    });
    Client client;
    connect(client, *dev, 100);
    // An empty answer holds no object list: no browse, but the request went out.
    EXPECT_EQ(client.outcome("browse_objects"), "error: Read failed: Object list: No answer for object-list");
    EXPECT_EQ(client.outcome("read_object_properties", R"({"objectType":"analogInput","objectInstance":1})"), "null");
    EXPECT_TRUE(client.call("inspect_device_cmd").ok);
    EXPECT_TRUE(client.call("read_tags", R"({"tags":[["a","ai",1],["b","bv",2,"outOfService"]]})").ok);
    EXPECT_EQ(client.outcome("write_tag", R"({"tag":["t","av",3],"value":{"Real":21.5}})"), "null");
    const auto sent = dev->received();
    ASSERT_EQ(sent.size(), 7u);

    const auto dir = testsupport::capture_dir("quarvel-connection-tshark");
    ASSERT_FALSE(dir.empty());
    const auto pcap = dir / "requests.pcap";
    std::vector<testsupport::CapturedDatagram> capture;
    for (const auto& d : sent) capture.push_back({d, true});
    testsupport::write_capture(pcap, capture);

    EXPECT_EQ(run_tshark(pcap, "-T fields -e bacapp.confirmed_service"), "12\n12\n14\n14\n14\n14\n15\n");
    EXPECT_EQ(run_tshark(pcap, "-T fields -E separator=: -e bacapp.invoke_id -e bacapp.instance_number"
                               " -e bacapp.property_identifier"),
              // Each socket counts its own invoke ids from 0: the connection's
              // (the probe, the max-APDU read, then the tags), the browse's own,
              // and the one the object reads share.
              "0:100:75\n1:100:62\n"
              "0:100:76\n"
              "0:1:77,28,85,111,117,103,81,36,17,45,59,22\n"
              "1:100:77,121,120,70,44,12,28,58,98,139,97,96,112,62,107,11,73,57,56,155\n"
              "2:1,2:85,81\n3:3:85\n");
    EXPECT_EQ(run_tshark(pcap, "-T fields -e bacapp.present_value.real"), "\n\n\n\n\n\n21.5\n");
    EXPECT_EQ(run_tshark(pcap, testsupport::kFlaggedFrames), "");
    std::filesystem::remove_all(dir);
}

// Wireshark's decoder reads each write's present value in the object's own
// datatype: Enumerated for binary objects, Unsigned for multi-state ones.
TEST(Tshark, DecodesWritesInThePointsDatatypes) {
    if (!testsupport::have_tshark()) GTEST_SKIP() << "tshark is not installed";
    auto dev = device([](const Request& r) { return std::vector<Reply>{{simple_ack(r)}}; });
    Client client;
    connect(client, *dev, 100);
    for (const char* write : {R"({"tag":["t","bv",3],"value":{"Boolean":true}})",
                              R"({"tag":["t","bo",4],"value":{"Float64":0}})",
                              R"({"tag":["t","mv",5],"value":{"Unsigned":3}})",
                              R"({"tag":["t","mo",6],"value":{"Float64":300}})",
                              R"({"tag":["t","ao",7],"value":{"Float64":12.5}})"}) {
        EXPECT_EQ(client.outcome("write_tag", write), "null") << write;
    }
    const auto writes = requests_of(dev->received(), kWriteProperty);
    ASSERT_EQ(writes.size(), 5u);

    const auto dir = testsupport::capture_dir("quarvel-connection-tshark");
    ASSERT_FALSE(dir.empty());
    const auto pcap = dir / "writes.pcap";
    std::vector<testsupport::CapturedDatagram> capture;
    for (const auto& d : dev->received()) {
        if (auto r = confirmed_request(d); r && r->service == kWriteProperty) capture.push_back({d, true});
    }
    testsupport::write_capture(pcap, capture);
    EXPECT_EQ(run_tshark(pcap, "-T fields -E separator=: -e bacapp.instance_number -e bacapp.present_value.enum_index"
                               " -e bacapp.present_value.uint -e bacapp.present_value.real"),
              "3:1::\n4:0::\n5::3:\n6::300:\n7:::12.5\n");
    EXPECT_EQ(run_tshark(pcap, testsupport::kFlaggedFrames), "");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace conntest
