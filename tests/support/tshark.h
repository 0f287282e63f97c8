// Datagrams handed to tshark (Wireshark's dissector, an independent decoder):
// written as a capture file of UDP over IPv4 on 127.0.0.1, the BACnet side on
// port 47808, and read back with tshark's own BACnet dissector.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

struct CapturedDatagram {
    std::vector<uint8_t> bytes;
    bool to_device = true;  // client -> 47808, else 47808 -> client
};

inline bool have_tshark() { return std::filesystem::exists("/usr/bin/tshark"); }

namespace pcap_detail {

inline void le32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
}
inline void le16(std::string& s, uint16_t v) {
    s.push_back(char(v));
    s.push_back(char(v >> 8));
}
inline void be16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// An IPv4 packet 127.0.0.1:src -> 127.0.0.1:dst carrying `payload`; the UDP
// checksum is left out (0), which IPv4 allows.
inline std::vector<uint8_t> udp_packet(uint16_t src, uint16_t dst, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> p{0x45, 0x00};
    const uint16_t udp_length = uint16_t(8 + payload.size());
    be16(p, uint16_t(20 + udp_length));
    p.insert(p.end(), {0x00, 0x01, 0x40, 0x00, 0x40, 0x11, 0x00, 0x00, 127, 0, 0, 1, 127, 0, 0, 1});
    uint32_t sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum += uint32_t(p[i]) << 8 | p[i + 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    p[10] = uint8_t(~sum >> 8);
    p[11] = uint8_t(~sum);
    be16(p, src);
    be16(p, dst);
    be16(p, udp_length);
    be16(p, 0);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

}  // namespace pcap_detail

// A classic pcap file (link type raw IPv4), one packet a second.
inline void write_capture(const std::filesystem::path& path, const std::vector<CapturedDatagram>& datagrams,
                          uint16_t client_port = 47809) {
    using namespace pcap_detail;
    std::string s;
    le32(s, 0xA1B2C3D4);
    le16(s, 2);
    le16(s, 4);
    le32(s, 0);
    le32(s, 0);
    le32(s, 65535);
    le32(s, 101);
    uint32_t t = 1700000000;
    for (const auto& d : datagrams) {
        auto p = d.to_device ? udp_packet(client_port, 47808, d.bytes) : udp_packet(47808, client_port, d.bytes);
        le32(s, t++);
        le32(s, 0);
        le32(s, uint32_t(p.size()));
        le32(s, uint32_t(p.size()));
        s.append(reinterpret_cast<const char*>(p.data()), p.size());
    }
    std::ofstream(path, std::ios::binary) << s;
}

// tshark's standard output for the capture with `args` (BVLC on port 47808).
inline std::string run_tshark(const std::filesystem::path& capture, const std::string& args) {
    // Bounded in time: a dissector that hangs must not hang the test run.
    const std::string cmd = "timeout 120 /usr/bin/tshark -n -r '" + capture.string() + "' -d udp.port==47808,bvlc " +
                            args + " 2>/dev/null";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// A fresh directory under /tmp for one test's capture files.
inline std::filesystem::path capture_dir(const char* name) {
    std::string tmpl = std::string("/tmp/") + name + "-XXXXXX";
    const char* dir = mkdtemp(tmpl.data());
    return dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

}  // namespace testsupport
