/*
 * Builds outgoing BACnet/IP datagrams and opens incoming ones. A request is built from the inside
 * out: the APDU header and service data go into one vector, then frame_datagram prefixes the BVLC
 * header and the encoded NPDU and patches in the length. open_datagram goes the other way and
 * checks the BVLC, the NPDU and the APDU in turn. Its result holds spans into the caller's
 * datagram, so that buffer must outlive the result.
 */
#include "bacnet/codec/datagram.h"

#include "bacnet/codec/apdu.h"
#include "bacnet/codec/detail.h"

namespace bacnet::codec {

CodecResult<std::vector<uint8_t>> frame_datagram(const Npdu& npdu, std::span<const uint8_t> apdu,
                                                 BvlcFunction function) {
    if (function != BvlcFunction::OriginalUnicastNpdu && function != BvlcFunction::OriginalBroadcastNpdu &&
        function != BvlcFunction::DistributeBroadcastToNetwork)
        return codec_fail(CodecErrorKind::InvalidFormat, "BVLC function carries no NPDU of ours");
    std::vector<uint8_t> out;
    // The reserve is only a size estimate, and the vector grows if the NPDU is longer.
    out.reserve(kBvlcHeaderLength + 32 + apdu.size());
    out.push_back(kBvlcType);
    out.push_back(uint8_t(function));
    out.push_back(0);  // length, filled in below
    out.push_back(0);
    encode_npdu(npdu, out);
    out.insert(out.end(), apdu.begin(), apdu.end());
    if (out.size() > 0xFFFF) return codec_fail(CodecErrorKind::BufferOverflow);
    // The length field counts the whole datagram, header included, and is big-endian: 600 octets
    // gives 0x02 0x58.
    out[2] = uint8_t(out.size() >> 8);
    out[3] = uint8_t(out.size());
    return out;
}

CodecResult<std::vector<uint8_t>> confirmed_request_datagram(uint8_t invoke_id, uint8_t service_choice,
                                                             std::span<const uint8_t> service_request,
                                                             uint8_t max_segments) {
    std::vector<uint8_t> apdu;
    apdu.reserve(4 + service_request.size());
    auto header = encode_confirmed_request(apdu, invoke_id, service_choice, true, max_segments);
    // If the APDU header cannot be encoded, the request fails before anything is framed.
    if (!header) return detail::pass(header);
    apdu.insert(apdu.end(), service_request.begin(), service_request.end());
    Npdu npdu;
    npdu.expecting_reply = true;
    // The default BVLC function applies, so the request goes out as Original-Unicast-NPDU.
    return frame_datagram(npdu, apdu);
}

Npdu global_broadcast_npdu() {
    Npdu n;
    n.destination = NpduAddress{kGlobalBroadcastNetwork, {}};
    // Network 65535 with an empty MAC addresses every station, and the hop count starts at its
    // largest value.
    n.hop_count = 255;
    return n;
}

CodecResult<std::vector<uint8_t>> unconfirmed_request_datagram(uint8_t service_choice,
                                                               std::span<const uint8_t> service_request,
                                                               bool global_broadcast) {
    std::vector<uint8_t> apdu;
    apdu.reserve(2 + service_request.size());
    encode_unconfirmed_request(apdu, service_choice);
    apdu.insert(apdu.end(), service_request.begin(), service_request.end());
    if (global_broadcast) return frame_datagram(global_broadcast_npdu(), apdu, BvlcFunction::OriginalBroadcastNpdu);
    // A default NPDU has no destination, so no hop count is written and the request stays on the
    // local network.
    return frame_datagram(Npdu{}, apdu);
}

CodecResult<OpenedDatagram> open_datagram(std::span<const uint8_t> datagram) {
    auto bvlc = decode_bvlc(datagram);
    if (!bvlc) return detail::pass(bvlc);
    OpenedDatagram d;
    d.function = bvlc->function;
    switch (bvlc->function) {
        case BvlcFunction::OriginalUnicastNpdu:
        case BvlcFunction::OriginalBroadcastNpdu:
            break;
        case BvlcFunction::ForwardedNpdu:
            d.origin = bvlc->original_source;
            break;
        default:
            // BVLC-Result, the BBMD's tables, and Distribute-Broadcast-To-Network
            // (which only a BBMD takes from its foreign devices) are not a
            // device's messages.
            return codec_fail(CodecErrorKind::InvalidFormat, "BVLC function carries no message of a device");
    }
    // decode_npdu returns how many octets its header took, and that count is where the APDU starts
    // in the payload.
    auto length = decode_npdu(bvlc->payload, &d.npdu);
    if (!length) return detail::pass(length);
    // A network-layer message carries no APDU, so it is refused before the APDU decoder would
    // misread its octets.
    if (d.npdu.network_message) return codec_fail(CodecErrorKind::InvalidFormat, "network-layer message");
    d.apdu_octets = bvlc->payload.subspan(*length);
    auto apdu = decode_apdu(d.apdu_octets);
    if (!apdu) return detail::pass(apdu);
    d.apdu = *apdu;
    return d;
}

}  // namespace bacnet::codec
