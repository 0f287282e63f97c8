// Registration of this machine as a foreign device with a BBMD, which then
// forwards its network's broadcasts here for the time-to-live.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "bacnet/client/figures.h"
#include "bacnet/model/error.h"

namespace bacnet {

// How long registration waits for the BBMD's BVLC-Result: as long as any
// confirmed request waits for its answer.
inline constexpr std::chrono::milliseconds kBbmdResultWait = kRequestDeadline;

// Sends one Register-Foreign-Device from an ephemeral port to bbmd_ip:bbmd_port
// and waits for the BVLC-Result from that address: code 0 is success, any
// other code is a NAK, silence a Timeout. Nothing re-registers later.
BResult<void> register_foreign_device(const std::string& bbmd_ip, uint16_t bbmd_port, uint16_t ttl_secs);

}  // namespace bacnet
