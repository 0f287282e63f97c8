/*
 * Encodes and decodes the NPDU header: the version, the control octet, optional destination and
 * source addresses, a hop count that is present only with a destination, and for network messages
 * the message type, followed by a vendor id when the type is 0x80 or higher. Both directions use
 * the same field order. decode_npdu returns the number of octets it consumed, so the caller can
 * find the APDU after them.
 */
#include "bacnet/codec/npdu.h"

#include "bacnet/codec/detail.h"

namespace bacnet::codec {
namespace {

constexpr uint8_t kNetworkMessage = 0x80;
constexpr uint8_t kDestinationPresent = 0x20;
constexpr uint8_t kSourcePresent = 0x08;
constexpr uint8_t kExpectingReply = 0x04;

// NET (2 octets), LEN (1) and LEN octets of address at `p`.
CodecResult<NpduAddress> read_address(std::span<const uint8_t> d, size_t& p, bool is_source) {
    // Here p never lies past the end, so the subtraction cannot wrap. The three octets checked are
    // the network number and the length octet.
    if (d.size() - p < 3) return codec_fail(CodecErrorKind::UnexpectedEnd);
    NpduAddress a;
    a.net = detail::get_u16(d, p);
    size_t len = d[p + 2];
    p += 3;
    // A destination with length 0 addresses every station on its network, but a source must name a
    // station.
    if (is_source && len == 0) return codec_fail(CodecErrorKind::InvalidLength);
    if (d.size() - p < len) return codec_fail(CodecErrorKind::UnexpectedEnd);
    a.mac.assign(d.begin() + p, d.begin() + p + len);
    p += len;
    return a;
}

void write_address(std::vector<uint8_t>& out, const NpduAddress& a) {
    // A MAC longer than 255 octets is cut to 255, so that the length octet matches what is
    // written.
    size_t len = a.mac.size() > 255 ? 255 : a.mac.size();
    detail::put_u16(out, a.net);
    out.push_back(uint8_t(len));
    out.insert(out.end(), a.mac.begin(), a.mac.begin() + len);
}

}  // namespace

CodecResult<size_t> decode_npdu(std::span<const uint8_t> d, Npdu* out) {
    if (d.size() < 2) return codec_fail(CodecErrorKind::BufferUnderflow);
    if (d[0] != kNpduVersion) return codec_fail(CodecErrorKind::InvalidFormat, "NPDU version");
    uint8_t control = d[1];
    Npdu n;
    n.network_message = control & kNetworkMessage;
    n.expecting_reply = control & kExpectingReply;
    // The two low bits are the network priority, from 0 to 3.
    n.priority = control & 0x03;
    size_t p = 2;
    if (control & kDestinationPresent) {
        auto a = read_address(d, p, false);
        if (!a) return detail::pass(a);
        n.destination = std::move(*a);
    }
    if (control & kSourcePresent) {
        auto a = read_address(d, p, true);
        if (!a) return detail::pass(a);
        n.source = std::move(*a);
    }
    if (n.destination) {
        if (p >= d.size()) return codec_fail(CodecErrorKind::UnexpectedEnd);
        n.hop_count = d[p++];
    }
    if (n.network_message) {
        if (p >= d.size()) return codec_fail(CodecErrorKind::UnexpectedEnd);
        n.message_type = d[p++];
        if (n.message_type >= 0x80) {
            if (d.size() - p < 2) return codec_fail(CodecErrorKind::UnexpectedEnd);
            n.vendor_id = detail::get_u16(d, p);
            p += 2;
        }
    }
    // The caller's Npdu is written only on success; with a null pointer the call only measures the
    // header.
    if (out) *out = std::move(n);
    return p;
}

void encode_npdu(const Npdu& n, std::vector<uint8_t>& out) {
    uint8_t control = n.priority & 0x03;
    if (n.network_message) control |= kNetworkMessage;
    if (n.destination) control |= kDestinationPresent;
    if (n.source) control |= kSourcePresent;
    if (n.expecting_reply) control |= kExpectingReply;
    out.push_back(kNpduVersion);
    out.push_back(control);
    if (n.destination) write_address(out, *n.destination);
    if (n.source) write_address(out, *n.source);
    if (n.destination) out.push_back(n.hop_count);
    if (n.network_message) {
        out.push_back(n.message_type);
        if (n.message_type >= 0x80) detail::put_u16(out, n.vendor_id);
    }
}

}  // namespace bacnet::codec
