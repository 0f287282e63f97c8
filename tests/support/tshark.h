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
#include <span>
#include <string>
#include <string_view>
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

inline uint16_t ones_complement_sum(const std::vector<uint8_t>& b, size_t from, size_t to, uint32_t sum = 0) {
    for (size_t i = from; i < to; i += 2) sum += uint32_t(b[i]) << 8 | (i + 1 < to ? b[i + 1] : 0);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(sum);
}

// An IPv4 packet 127.0.0.1:src -> 127.0.0.1:dst carrying `payload`, checksums included.
inline std::vector<uint8_t> udp_packet(uint16_t src, uint16_t dst, const std::vector<uint8_t>& payload) {
    const uint16_t udp_length = uint16_t(8 + payload.size());
    const uint16_t total = uint16_t(20 + udp_length);
    // Version 4, 20-octet header, length, id 1, don't fragment, TTL 64, UDP, checksum (below), addresses.
    std::vector<uint8_t> p{0x45, 0x00, uint8_t(total >> 8), uint8_t(total), 0x00, 0x01, 0x40, 0x00, 0x40, 0x11,
                           0x00, 0x00, 127, 0, 0, 1, 127, 0, 0, 1};
    const uint16_t ip_sum = ~ones_complement_sum(p, 0, 20);
    p[10] = uint8_t(ip_sum >> 8);
    p[11] = uint8_t(ip_sum);
    be16(p, src);
    be16(p, dst);
    be16(p, udp_length);
    be16(p, 0);
    p.insert(p.end(), payload.begin(), payload.end());
    // UDP checksum over the pseudo header (addresses, protocol, length) and the datagram.
    const uint32_t pseudo = 0x7F00 + 0x0001 + 0x7F00 + 0x0001 + 17 + udp_length;
    uint16_t udp_sum = ~ones_complement_sum(p, 20, p.size(), pseudo);
    if (udp_sum == 0) udp_sum = 0xFFFF;
    p[26] = uint8_t(udp_sum >> 8);
    p[27] = uint8_t(udp_sum);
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

// tshark's standard output for the capture with `args` (BVLC on port 47808);
// its exit status in *status when asked (-1 when it did not exit).
inline std::string run_tshark(const std::filesystem::path& capture, const std::string& args, int* status = nullptr) {
    // Bounded in time: a dissector that hangs must not hang the test run.
    const std::string cmd = "timeout 120 /usr/bin/tshark -n -r '" + capture.string() + "' -d udp.port==47808,bvlc " +
                            args + " 2>/dev/null";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// The arguments that list only the frames the dissector finds malformed or
// warns about: its output must be empty for traffic of ours.
inline const std::string kFlaggedFrames = "-Y '_ws.malformed || _ws.expert.severity >= warning'";

// The arguments that print, a line a frame, "type;service;object type;
// instance;property" of each BACnet APDU (several values joined with ",").
inline const std::string kServiceFields =
    "-T fields -E separator=';' -e bacapp.type -e bacapp.confirmed_service -e bacapp.objectType "
    "-e bacapp.instance_number -e bacapp.property_identifier";

// tshark's detail view (-V) cut into one text a frame, each from its line
// "Frame N: ..." to the next such line.
inline std::vector<std::string> frame_details(std::string_view detail) {
    std::vector<std::string> frames;
    while (!detail.empty()) {
        const size_t end = detail.find('\n');
        const std::string_view line = detail.substr(0, end == std::string_view::npos ? detail.size() : end + 1);
        if (line.starts_with("Frame ")) frames.emplace_back();
        if (!frames.empty()) frames.back() += line;
        detail.remove_prefix(line.size());
    }
    return frames;
}

// Each request a scripted device received, followed by the answer it gave.
template <class AnswerFor>
std::vector<CapturedDatagram> requests_and_answers(const std::vector<std::vector<uint8_t>>& requests,
                                                   AnswerFor answer_for) {
    std::vector<CapturedDatagram> capture;
    for (const auto& req : requests) {
        capture.push_back({req, true});
        capture.push_back({answer_for(std::span<const uint8_t>(req)), false});
    }
    return capture;
}

// A fresh directory under /tmp for one test's capture files; empty when none
// could be made (never /tmp itself: the test removes the directory it gets).
inline std::filesystem::path capture_dir(const char* name) {
    std::string tmpl = std::string("/tmp/") + name + "-XXXXXX";
    const char* dir = mkdtemp(tmpl.data());
    return dir ? std::filesystem::path(dir) : std::filesystem::path();
}

}  // namespace testsupport
