// Device discovery: one Who-Is broadcast to every local IPv4 network and to
// 255.255.255.255, then the I-Am answers collected for the caller's timeout,
// one entry per device instance in the order of first answer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "bacnet/model/error.h"
#include "bacnet/discovery/records.h"
#include "bacnet/net/socket_address.h"

namespace bacnet {

// The target of discovery's log events.
inline constexpr std::string_view kDiscoveryLogTarget = "pk_bacnet::discovery";

// Binds 0.0.0.0:47808, or an ephemeral port when that is taken, sends the
// Who-Is and collects I-Ams while the whole seconds elapsed are fewer than
// `timeout_secs`. Fails only when no socket can be set up, or when every
// Who-Is send failed (WriteFailed "Who-Is send failed: " and the last cause).
BResult<std::vector<DiscoveredDevice>> discover_devices(uint64_t timeout_secs);

// The blocking job of the `discover` command: discover_devices whole.
BResult<std::vector<DiscoveredDevice>> discover_blocking(uint64_t timeout_secs);

// The device an I-Am datagram announces, or none for anything else: a
// datagram that codec::open_datagram opens (unicast, broadcast or forwarded
// by a BBMD) carrying an Unconfirmed-Request I-Am that decodes. A forwarded
// I-Am names the device by the origin address it carries; any other by
// `source`.
std::optional<DiscoveredDevice> parse_i_am(std::span<const uint8_t> datagram, const net::SocketAddress& source);

// The Who-Is discovery sends: Original-Broadcast-NPDU to network 65535, no
// instance range (81 0B 00 0C 01 20 FF FF 00 FF 10 08).
BResult<std::vector<uint8_t>> who_is_datagram();

}  // namespace bacnet
