#include "bacnet/discovery/foreign_device.h"

#include <cstdio>

#include "bacnet/discovery/bip_datalink.h"
#include "bacnet/net/socket_address.h"

namespace bacnet {

BResult<void> register_foreign_device(const std::string& bbmd_ip, uint16_t bbmd_port, uint16_t ttl_secs) {
    auto link = BipDataLink::open("0.0.0.0:0");
    if (!link) return fail(BacnetError::connection_failed("Datalink: " + link.error()));

    // Only a numeric IPv4 address followed by the port parses; no name is looked up.
    auto bbmd = net::SocketAddress::parse(std::string(net::trim_blanks(bbmd_ip)) + ":" + std::to_string(bbmd_port));
    if (!bbmd) return fail(BacnetError::invalid_config("Invalid BBMD addr: " + bbmd.error()));

    auto sent = link->send_register_foreign_device(ttl_secs, *bbmd);
    if (!sent) return fail(BacnetError::protocol_error("BBMD registration: " + sent.error()));

    // Without the BBMD's answer a refused registration, or no BBMD at all,
    // would look like success.
    auto result = link->await_bvlc_result(*bbmd, kBbmdResultWait);
    if (!result) return fail(BacnetError::protocol_error("BBMD registration: " + result.error()));
    if (!result->has_value())
        return fail(BacnetError::timeout("BBMD registration: no BVLC-Result from " + bbmd->to_string()));
    if (**result != 0) {
        char code[8];
        std::snprintf(code, sizeof code, "%04X", unsigned(**result));
        return fail(BacnetError::protocol_error(std::string("BBMD registration: NAK 0x") + code));
    }
    return {};
}

}  // namespace bacnet
