/*
 * Reads and writes the BVLC header of BACnet/IP datagrams. decode_bvlc checks the length field
 * against the datagram and, for the functions that have fixed fields, pulls those fields out and
 * points payload past them. The NPDU-carrying encoders share one helper that writes the type, the
 * function, the length, an optional origin address and then the NPDU.
 */
#include "bacnet/codec/bvlc.h"

#include "bacnet/codec/detail.h"

namespace bacnet::codec {
namespace {

using detail::get_u16;
using detail::put_u16;

CodecResult<void> encode_with_npdu(BvlcFunction f, const BipAddress* source, std::span<const uint8_t> npdu,
                                   std::vector<uint8_t>& out) {
    // The length field counts the whole message: 4 header octets, 6 more for a forwarded origin,
    // then the NPDU; a forwarded 20-octet NPDU gives 30.
    size_t total = kBvlcHeaderLength + (source ? 6 : 0) + npdu.size();
    // The check comes before anything is written, so out is left unchanged when the message would
    // not fit the 16-bit field.
    if (total > 0xFFFF) return codec_fail(CodecErrorKind::BufferOverflow);
    out.reserve(out.size() + total);
    out.push_back(kBvlcType);
    out.push_back(uint8_t(f));
    put_u16(out, uint16_t(total));
    if (source) {
        out.insert(out.end(), source->ip.begin(), source->ip.end());
        put_u16(out, source->port);
    }
    out.insert(out.end(), npdu.begin(), npdu.end());
    return {};
}

}  // namespace

bool Bvlc::carries_npdu() const {
    return function == BvlcFunction::OriginalUnicastNpdu || function == BvlcFunction::OriginalBroadcastNpdu ||
           function == BvlcFunction::ForwardedNpdu || function == BvlcFunction::DistributeBroadcastToNetwork;
}

CodecResult<Bvlc> decode_bvlc(std::span<const uint8_t> d) {
    if (d.size() < kBvlcHeaderLength) return codec_fail(CodecErrorKind::BufferUnderflow);
    if (d[0] != kBvlcType) return codec_fail(CodecErrorKind::InvalidFormat, "not a BACnet/IP datagram");
    Bvlc b;
    // Any function octet is accepted; values the enum does not name fall to the default case, with
    // the payload after the four-octet header.
    b.function = BvlcFunction(d[1]);
    b.length = get_u16(d, 2);
    // The length field must match exactly, so a datagram with trailing octets, or one cut short,
    // is refused.
    if (b.length != d.size()) return codec_fail(CodecErrorKind::InvalidLength);
    b.payload = d.subspan(kBvlcHeaderLength);
    switch (b.function) {
        case BvlcFunction::Result:
        case BvlcFunction::RegisterForeignDevice:
            // Exactly 6 octets, so the 16-bit field after the header is the whole payload: a
            // result code or a time to live.
            if (b.length != 6) return codec_fail(CodecErrorKind::InvalidLength);
            (b.function == BvlcFunction::Result ? b.result_code : b.time_to_live) = get_u16(d, 4);
            break;
        case BvlcFunction::ForwardedNpdu:
            if (b.length < kForwardedNpduHeaderLength) return codec_fail(CodecErrorKind::InvalidLength);
            for (size_t i = 0; i < 4; ++i) b.original_source.ip[i] = d[4 + i];
            b.original_source.port = get_u16(d, 8);
            // The NPDU starts after the origin: four IPv4 octets at offsets 4 to 7 and the port at
            // 8 and 9.
            b.payload = d.subspan(kForwardedNpduHeaderLength);
            break;
        default:
            break;
    }
    return b;
}

CodecResult<void> encode_bvlc_original_unicast(std::span<const uint8_t> npdu, std::vector<uint8_t>& out) {
    return encode_with_npdu(BvlcFunction::OriginalUnicastNpdu, nullptr, npdu, out);
}

CodecResult<void> encode_bvlc_original_broadcast(std::span<const uint8_t> npdu, std::vector<uint8_t>& out) {
    return encode_with_npdu(BvlcFunction::OriginalBroadcastNpdu, nullptr, npdu, out);
}

CodecResult<void> encode_bvlc_forwarded_npdu(const BipAddress& original_source, std::span<const uint8_t> npdu,
                                             std::vector<uint8_t>& out) {
    return encode_with_npdu(BvlcFunction::ForwardedNpdu, &original_source, npdu, out);
}

void encode_bvlc_register_foreign_device(uint16_t time_to_live, std::vector<uint8_t>& out) {
    // A fixed 6-octet message, so the length field is written as a constant and needs no overflow
    // check.
    out.insert(out.end(), {kBvlcType, uint8_t(BvlcFunction::RegisterForeignDevice), 0x00, 0x06});
    put_u16(out, time_to_live);
}

void encode_bvlc_result(uint16_t result_code, std::vector<uint8_t>& out) {
    out.insert(out.end(), {kBvlcType, uint8_t(BvlcFunction::Result), 0x00, 0x06});
    put_u16(out, result_code);
}

}  // namespace bacnet::codec
