// The figures the confirmed-request engine and its callers work by, in one
// place: how long a request may wait, and what a segmented answer may come to.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "bacnet/codec/bvlc.h"

#include "bacnet/net/invoke_ids.h"

namespace bacnet {

// The longest wait for the answer to one request: the connection probe's,
// the object list's (each of its requests) and every other request's.
constexpr std::chrono::seconds kProbeDeadline{3};
constexpr std::chrono::seconds kObjectListWait{5};
constexpr std::chrono::seconds kRequestDeadline{6};

// A request waits at most this long for an invoke id of its socket to come
// free, when all 256 are pending or in their quarantine after the request
// that used them (net::kInvokeIdQuarantine): one quarantine and one request's
// deadline, by which one of them has normally ended.
constexpr std::chrono::seconds kInvokeIdWait = net::kInvokeIdQuarantine + kRequestDeadline;
static_assert(net::kInvokeIdQuarantine >= kRequestDeadline, "a late answer may come for a whole deadline");

// A request without an answer after the APDU timeout is sent again, with
// the same invoke id, up to kApduRetries times; all of it inside the
// request's deadline, so the resends come closer together when the
// deadline is short (every deadline / (kApduRetries + 1) at most): three
// sends within 6 s, as a device that lost one datagram expects.
constexpr std::chrono::milliseconds kApduTimeout{2000};
constexpr unsigned kApduRetries = 2;

// The longest a request waits on the socket before it asks again whether
// it is still wanted (a disconnect, or a newer connect, ends it).
constexpr std::chrono::milliseconds kReceiveSlice{100};

// An object list read by index ends, whole or not at all, within a bound that
// grows with the list: 30 s and 5 ms an element, 5 minutes at most, so that a
// slow device that announces 65535 elements cannot hold a browse for an hour.
constexpr std::chrono::seconds kObjectListBoundBase{30};
constexpr std::chrono::milliseconds kObjectListBoundPerElement{5};
constexpr std::chrono::seconds kObjectListLongest{300};

// Reads in batches (tags, an object's properties, an object list by index)
// keep this many requests on their way side by side, so that a lost answer
// holds up one batch's resends, not every batch after it. A batch whose
// answer did not come after all its sends is asked again, as long as the
// device answered another request of the read: within the object list's
// bound above, kTagReadBound for tags, kPropertyListBound for the
// properties of one object.
constexpr size_t kBatchesSideBySide = 4;
constexpr std::chrono::seconds kTagReadBound{30};
constexpr std::chrono::seconds kPropertyListBound = 2 * kRequestDeadline;
// The most datagrams a request drops from its socket's queue before it is
// sent (late copies of earlier answers), so that a flood cannot hold it.
constexpr size_t kStaleDatagramsDropped = 1024;

// One received datagram: the largest BACnet/IP message, a 1497-octet NPDU
// forwarded by a BBMD, read whole.
constexpr size_t kReceiveBufferSize = codec::kLargestBipDatagram;

// What every request announces and takes of a segmented answer: at most 64
// segments (max-segments code 6) of at most 1476 octets, 256 KiB in all;
// windows of at most 16 segments.
constexpr uint8_t kMaxSegmentsCode = 6;
constexpr size_t kMaxAnswerSegments = 64;
constexpr size_t kMaxAnswerOctets = 256 * 1024;
constexpr uint8_t kMaxSegmentWindow = 16;
// A device resends a segment it got no acknowledgement for after its segment
// timeout (commonly 2 s, some take 3 s); the wait for the next segment is
// four of those, begun again with each segment that comes. The whole of a
// segmented answer, however its segments come, ends within
// kSegmentedAnswerBound of the request (or its deadline, when that is later).
constexpr std::chrono::seconds kSegmentTimeout{2};
constexpr std::chrono::seconds kSegmentWait = 4 * kSegmentTimeout;
constexpr std::chrono::seconds kSegmentedAnswerBound{60};

}  // namespace bacnet
