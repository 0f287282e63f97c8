// Octets written out as hexadecimal text in tests: hex("81 0A 00 11").
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

inline std::vector<uint8_t> hex(std::string_view text) {
    std::vector<uint8_t> out;
    int hi = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c == ' ' || c == '\n' || c == ',') continue;
        else throw std::invalid_argument("bad hex text");
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<uint8_t>(hi << 4 | v));
            hi = -1;
        }
    }
    if (hi >= 0) throw std::invalid_argument("odd hex text");
    return out;
}

inline std::string to_hex(std::span<const uint8_t> data) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < data.size(); ++i) {
        if (i) s += ' ';
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

// A confirmed request as hex text with its invoke id (octet 8) written as
// "II", for requests whose id comes from a counter the test does not set.
inline std::string to_hex_without_invoke_id(std::span<const uint8_t> request) {
    auto text = to_hex(request);
    return request.size() > 8 ? text.replace(24, 2, "II") : text;
}

// A whole BACnet/IP datagram around an APDU: BVLC Original-Unicast and a
// two-octet NPDU without addresses.
inline std::vector<uint8_t> bip(const std::vector<uint8_t>& apdu, uint8_t npdu_control = 0x00,
                                uint8_t bvlc_function = 0x0A) {
    const size_t len = 6 + apdu.size();
    // Sized once and filled in place: growing a six-octet vector by an insert
    // trips a false -Warray-bounds in GCC 12.
    std::vector<uint8_t> d(len);
    d[0] = 0x81;
    d[1] = bvlc_function;
    d[2] = static_cast<uint8_t>(len >> 8);
    d[3] = static_cast<uint8_t>(len);
    d[4] = 0x01;
    d[5] = npdu_control;
    std::copy(apdu.begin(), apdu.end(), d.begin() + 6);
    return d;
}

}  // namespace testsupport
