// The application-layer PDU headers of BACnet (ASHRAE 135 clause 20.1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "bacnet/codec/error.h"
#include "bacnet/codec/identifiers.h"  // the service choices

namespace bacnet::codec {

enum class PduType : uint8_t {
    ConfirmedRequest = 0, UnconfirmedRequest = 1, SimpleAck = 2, ComplexAck = 3,
    SegmentAck = 4, Error = 5, Reject = 6, Abort = 7
};


struct Apdu {
    PduType type{};
    bool segmented = false, more_follows = false, segmented_response_accepted = false;
    uint8_t max_segments = 0;  // the 3-bit code, confirmed request
    uint8_t max_apdu = 0;      // the 4-bit code, confirmed request
    uint8_t invoke_id = 0;
    uint8_t sequence_number = 0, window_size = 0;  // when segmented
    uint8_t service_choice = 0;  // confirmed/unconfirmed/simple/complex/error
    uint8_t reason = 0;          // reject and abort
    bool server = false;         // abort, segment-ack
    bool negative_ack = false;   // segment-ack
    std::span<const uint8_t> service_data;  // what follows the header (error: class and code tags)
};

// Decodes the APDU header; `service_data` points into `data`. PDU types 8 to
// 15 are refused.
CodecResult<Apdu> decode_apdu(std::span<const uint8_t> data);

// Header encoders, appending to `out`.
// Max-segments code 0..7 and max-APDU code 0..15, else OutOfRange.
CodecResult<void> encode_confirmed_request(std::vector<uint8_t>& out, uint8_t invoke_id, uint8_t service_choice,
                                           bool segmented_response_accepted = true, uint8_t max_segments = 0,
                                           uint8_t max_apdu = 5);
void encode_unconfirmed_request(std::vector<uint8_t>& out, uint8_t service_choice);
void encode_simple_ack(std::vector<uint8_t>& out, uint8_t invoke_id, uint8_t service_choice);
void encode_complex_ack(std::vector<uint8_t>& out, uint8_t invoke_id, uint8_t service_choice);  // unsegmented
// The whole Error PDU: header, then class and code as application Enumerated.
void encode_error(std::vector<uint8_t>& out, uint8_t invoke_id, uint8_t service_choice, uint32_t error_class,
                  uint32_t error_code);
void encode_reject(std::vector<uint8_t>& out, uint8_t invoke_id, uint8_t reason);
void encode_abort(std::vector<uint8_t>& out, uint8_t invoke_id, uint8_t reason, bool server);
// A Segment-ACK: 0x40 with the negative-ACK (0x02) and server (0x01) bits,
// the invoke id, the sequence number acknowledged and the actual window size.
void encode_segment_ack(std::vector<uint8_t>& out, uint8_t invoke_id, uint8_t sequence_number, uint8_t window_size,
                        bool negative, bool server);

// The error class and error code that follow an Error PDU's header.
CodecResult<std::pair<uint32_t, uint32_t>> decode_error_class_code(std::span<const uint8_t> service_data);

// The least APDU every device must take, and the most one BACnet/IP datagram
// on Ethernet carries (max-APDU code 5).
constexpr size_t kSmallestMaxApdu = 50;
constexpr size_t kLargestMaxApdu = 1476;

// Octets of a max-APDU code: 0->50, 1->128, 2->206, 3->480, 4->1024, 5->1476;
// 0 for the reserved codes 6 to 15.
size_t max_apdu_octets(uint8_t code);
// The largest code whose size does not exceed `octets` (0 below 128).
uint8_t max_apdu_code(size_t octets);
// Segments of a max-segments code: 0 for 0 (unspecified), 2 for 1, 4 for 2,
// ... 64 for 6; 65 ("more than 64") for 7 and above.
size_t max_segments_count(uint8_t code);

}  // namespace bacnet::codec
