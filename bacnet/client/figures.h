// The figures the confirmed-request engine and its callers work by, in one
// place: how long a request may wait, and what a segmented answer may come to.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace bacnet {

// The longest wait for the answer to one request: the connection probe's,
// the object list's (each of its requests) and every other request's.
constexpr std::chrono::seconds kProbeDeadline{3};
constexpr std::chrono::seconds kObjectListWait{5};
constexpr std::chrono::seconds kRequestDeadline{6};

// One received datagram: BACnet/IP over Ethernet carries no more.
constexpr size_t kReceiveBufferSize = 1500;

// What every request announces and takes of a segmented answer: at most 64
// segments (max-segments code 6) of at most 1476 octets, 256 KiB in all;
// windows of at most 16 segments; each segment within 2 s of the one before
// (never past the request's deadline).
constexpr uint8_t kMaxSegmentsCode = 6;
constexpr size_t kMaxAnswerSegments = 64;
constexpr size_t kMaxAnswerOctets = 256 * 1024;
constexpr uint8_t kMaxSegmentWindow = 16;
constexpr std::chrono::seconds kSegmentWait{2};

}  // namespace bacnet
