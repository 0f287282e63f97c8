// The test and decoding of one datagram received during discovery.
#include <string>

#include "bacnet/codec/apdu.h"
#include "bacnet/codec/bvlc.h"
#include "bacnet/codec/i_am.h"
#include "bacnet/codec/npdu.h"
#include "bacnet/codec/vendors.h"
#include "bacnet/discovery/discovery.h"

namespace bacnet {

std::optional<DiscoveredDevice> parse_i_am(std::span<const uint8_t> d, const net::SocketAddress& source) {
    // The BVLC function is not looked at: an I-Am may come unicast,
    // broadcast or forwarded by a BBMD.
    if (d.size() < codec::kBvlcHeaderLength || d[0] != codec::kBvlcType) return std::nullopt;
    if ((size_t(d[2]) << 8 | d[3]) != d.size()) return std::nullopt;

    auto after_bvlc = d.subspan(codec::kBvlcHeaderLength);
    codec::Npdu npdu;
    auto npdu_length = codec::decode_npdu(after_bvlc, &npdu);
    // A network-layer message carries no APDU, whatever its octets look like.
    if (!npdu_length || npdu.network_message) return std::nullopt;

    auto apdu = after_bvlc.subspan(*npdu_length);
    if (apdu.size() < 2 || apdu[0] != 0x10 || apdu[1] != codec::service::kIAm) return std::nullopt;
    auto i_am = codec::decode_i_am(apdu.subspan(2));
    if (!i_am) return std::nullopt;

    DiscoveredDevice device;
    device.device_instance = i_am->device.instance;
    device.ip = source.ip_text();
    device.port = source.port();
    auto vendor = codec::vendor_name(i_am->vendor_id);
    device.vendor_name = vendor ? std::string(*vendor) : std::string("Unknown");
    return device;
}

}  // namespace bacnet
