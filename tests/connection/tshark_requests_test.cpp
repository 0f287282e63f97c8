// The requests our commands really sent, as a device received them, handed to
// tshark: Wireshark's BACnet dissector must read each as the service we meant
// and find nothing malformed and no warning.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "harness.h"

namespace conntest {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kFrom = 47930, kTo = 47931;  // labels in the capture only

void put_le(std::string& s, uint32_t v, int octets) {
    for (int i = 0; i < octets; ++i) s.push_back(char(v >> (8 * i)));
}

uint16_t ones_complement_sum(const Bytes& b, size_t from, size_t to, uint32_t sum = 0) {
    for (size_t i = from; i < to; i += 2) sum += uint32_t(b[i]) << 8 | (i + 1 < to ? b[i + 1] : 0);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(sum);
}

// An IPv4/UDP packet from 127.0.0.1:kFrom to 127.0.0.1:kTo, checksums included.
Bytes udp_packet(const Bytes& payload) {
    const uint16_t udp_length = uint16_t(8 + payload.size());
    const uint16_t total = uint16_t(20 + udp_length);
    Bytes p{0x45, 0x00, uint8_t(total >> 8), uint8_t(total), 0x00, 0x01, 0x40, 0x00, 0x40, 0x11, 0x00, 0x00,
            127,  0,    0,                   1,             127,  0,    0,    1};
    const uint16_t ip_sum = ~ones_complement_sum(p, 0, 20);
    p[10] = uint8_t(ip_sum >> 8);
    p[11] = uint8_t(ip_sum);
    for (uint16_t v : {kFrom, kTo, udp_length, uint16_t(0)}) {
        p.push_back(uint8_t(v >> 8));
        p.push_back(uint8_t(v));
    }
    p.insert(p.end(), payload.begin(), payload.end());
    const uint32_t pseudo = 0x7F00 + 0x0001 + 0x7F00 + 0x0001 + 17 + udp_length;
    uint16_t udp_sum = ~ones_complement_sum(p, 20, p.size(), pseudo);
    if (udp_sum == 0) udp_sum = 0xFFFF;
    p[26] = uint8_t(udp_sum >> 8);
    p[27] = uint8_t(udp_sum);
    return p;
}

void write_pcap(const fs::path& path, const std::vector<Bytes>& datagrams) {
    std::string s;
    put_le(s, 0xA1B2C3D4, 4);
    put_le(s, 2, 2);
    put_le(s, 4, 2);
    put_le(s, 0, 4);
    put_le(s, 0, 4);
    put_le(s, 65535, 4);
    put_le(s, 101, 4);  // raw IP
    uint32_t seconds = 1700000000;
    for (const auto& d : datagrams) {
        const Bytes p = udp_packet(d);
        put_le(s, seconds++, 4);
        put_le(s, 0, 4);
        put_le(s, uint32_t(p.size()), 4);
        put_le(s, uint32_t(p.size()), 4);
        s.append(reinterpret_cast<const char*>(p.data()), p.size());
    }
    std::ofstream(path, std::ios::binary) << s;
}

std::string tshark(const fs::path& pcap, const std::string& args) {
    const std::string cmd = "timeout 120 /usr/bin/tshark -n -r '" + pcap.string() + "' -d udp.port==" +
                            std::to_string(kTo) + ",bvlc " + args + " 2>/dev/null";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

TEST(Tshark, DecodesTheRequestsOfEveryCommand) {
    if (!fs::exists("/usr/bin/tshark")) GTEST_SKIP() << "tshark is not installed";
    auto dev = device([](const Request& r) {
        return std::vector<Reply>{{r.service == kWriteProperty ? simple_ack(r) : complex_ack(r, {})}};
    });
    Client client;
    connect(client, *dev, 100);
    EXPECT_EQ(client.outcome("browse_objects"), "[]");
    EXPECT_EQ(client.outcome("read_object_properties", R"({"objectType":"analogInput","objectInstance":1})"), "null");
    EXPECT_TRUE(client.call("inspect_device_cmd").ok);
    EXPECT_TRUE(client.call("read_tags", R"({"tags":[["a","ai",1],["b","bv",2,"outOfService"]]})").ok);
    EXPECT_EQ(client.outcome("write_tag", R"({"tag":["t","av",3],"value":{"Real":21.5}})"), "null");
    const auto sent = dev->received();
    ASSERT_EQ(sent.size(), 6u);

    char tmpl[] = "/tmp/quarvel-connection-tshark-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path pcap = fs::path(tmpl) / "requests.pcap";
    write_pcap(pcap, sent);

    EXPECT_EQ(tshark(pcap, "-T fields -e bacapp.confirmed_service"), "12\n14\n14\n14\n14\n15\n");
    EXPECT_EQ(tshark(pcap, "-T fields -E separator=: -e bacapp.invoke_id -e bacapp.instance_number"
                           " -e bacapp.property_identifier"),
              // The probe's and the tags' invoke ids come from the client counter.
              std::to_string(sent[0][8]) + ":100:75\n" +
              "1:100:76\n"
              "2:1:77,28,85,111,117,103,81,36,17,45,59,22\n"
              "3:100:77,121,120,70,44,12,28,58,98,139,97,96,112,62,107,11,73,57,56,155\n" +
              std::to_string(sent[4][8]) + ":1,2:85,81\n" + std::to_string(sent[5][8]) + ":3:85\n");
    EXPECT_EQ(tshark(pcap, "-T fields -e bacapp.present_value.real"), "\n\n\n\n\n21.5\n");
    EXPECT_EQ(tshark(pcap, "-Y \"_ws.malformed || _ws.expert.severity >= warning\""), "");
    fs::remove_all(tmpl);
}

}  // namespace
}  // namespace conntest
