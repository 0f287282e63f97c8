// The test and decoding of one datagram received during discovery.
#include <string>

#include "bacnet/codec/datagram.h"
#include "bacnet/codec/i_am.h"
#include "bacnet/codec/vendors.h"
#include "bacnet/discovery/discovery.h"

namespace bacnet {

std::optional<DiscoveredDevice> parse_i_am(std::span<const uint8_t> d, const net::SocketAddress& source) {
    // An I-Am may come unicast, broadcast or forwarded by a BBMD.
    auto opened = codec::open_datagram(d);
    if (!opened.ok()) return std::nullopt;
    const codec::Apdu& apdu = opened->apdu;
    if (apdu.type != codec::PduType::UnconfirmedRequest || apdu.service_choice != codec::service::kIAm) {
        return std::nullopt;
    }
    auto i_am = codec::decode_i_am(apdu.service_data);
    if (!i_am) return std::nullopt;

    DiscoveredDevice device;
    device.device_instance = i_am->device.instance;
    // A BBMD passes on what devices of another subnet broadcast: the device
    // is the one the Forwarded-NPDU names, not the BBMD that sent it on.
    net::SocketAddress from = source;
    if (const auto& origin = opened->origin) {
        const auto& ip = origin->ip;
        from = net::SocketAddress::ipv4(uint32_t(ip[0]) << 24 | uint32_t(ip[1]) << 16 | uint32_t(ip[2]) << 8 | ip[3],
                                        origin->port);
    }
    device.ip = from.ip_text();
    device.port = from.port();
    auto vendor = codec::vendor_name(i_am->vendor_id);
    device.vendor_name = vendor ? std::string(*vendor) : std::string("Unknown");
    return device;
}

}  // namespace bacnet
