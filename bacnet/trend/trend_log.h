// The trend module: a Trend Log's record count (ReadProperty of record-count)
// and windows of its log buffer (ReadRange by position), decoded by hand into
// texts ready for display and export. Each operation sends one confirmed
// request through the engine (the socket's invoke ids, 6 s) on the caller's
// socket.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bacnet/client/engine.h"
#include "bacnet/model/error.h"
#include "bacnet/net/socket_address.h"
#include "bacnet/net/udp_socket.h"
#include "bacnet/trend/records.h"

namespace bacnet {

// The record count of Trend Log `instance`. Fails with InvalidConfig before
// anything is sent when the instance does not fit an object identifier, and
// with ReadFailed "Answer for trend-log 7, not trend-log 5" when the answer
// names another object or property.
BResult<uint32_t> fetch_trend_log_count(net::UdpSocket& socket, const net::SocketAddress& target,
                                        uint32_t instance);

// `count` records from `reference_index` on (a negative count: the records
// before it) of Trend Log `instance`. Nothing in the answer makes it fail.
BResult<TrendLogData> fetch_trend_log(net::UdpSocket& socket, const net::SocketAddress& target,
                                      uint32_t instance, uint32_t reference_index, int32_t count);

// ---- The pieces, for tests and for whoever frames the requests elsewhere. ----

// One trend request through the engine: the socket's next invoke id, 6 s, a
// Simple-ACK ends the wait; "BACnet trend log request timeout for " and the
// target, "TrendLog send: " and "TrendLog recv: " before the reasons.
BResult<Octets> send_trend_request(net::UdpSocket& socket, const net::SocketAddress& target,
                                   uint8_t service_choice, std::span<const uint8_t> request);

// The ReadRange service request: log-buffer of Trend Log `instance` by position.
std::vector<uint8_t> trend_log_read_range_request(uint32_t instance, uint32_t reference_index, int32_t count);

// The record count from a ReadProperty-ACK's service data (ReadFailed texts).
BResult<uint32_t> decode_trend_log_count(std::span<const uint8_t> service_data);

// The records and item count of a ReadRange-ACK's service data.
TrendLogData decode_trend_log(std::span<const uint8_t> service_data, uint32_t instance);

}  // namespace bacnet
