/*
 * Decodes the fixed header of each of the eight APDU types into one Apdu and leaves the rest as a
 * view of the input; it also appends the headers of the types sent and converts max-APDU and
 * max-segments codes to counts and back. Decoding copies nothing: service_data points into the
 * caller's buffer, so that buffer must outlive the Apdu. Decoders check the header length per type
 * before reading any octet of it.
 */
#include "bacnet/codec/apdu.h"

#include "bacnet/codec/detail.h"
#include "bacnet/codec/tags.h"

namespace bacnet::codec {
namespace {

constexpr uint8_t kSegmented = 0x08;
constexpr uint8_t kMoreFollows = 0x04;
constexpr uint8_t kSegmentedResponseAccepted = 0x02;

// The PDU type sits in the high four bits of the first octet; the low four bits hold the type's
// flags, which callers OR in.
uint8_t type_octet(PduType t) { return uint8_t(uint8_t(t) << 4); }

}  // namespace

CodecResult<Apdu> decode_apdu(std::span<const uint8_t> d) {
    if (d.empty()) return codec_fail(CodecErrorKind::BufferUnderflow);
    uint8_t first = d[0];
    // The type field has four bits, so values 8 to 15 can arrive but name no PduType; refusing
    // them here lets the switch below cover every value without a default.
    if ((first >> 4) > uint8_t(PduType::Abort)) return codec_fail(CodecErrorKind::InvalidFormat, "PDU type");
    Apdu a;
    a.type = PduType(first >> 4);
    // Octets of header that each type needs before its service data.
    auto need = [&](size_t n) { return d.size() >= n; };
    size_t p = 0;
    switch (a.type) {
        case PduType::ConfirmedRequest:
            a.segmented = first & kSegmented;
            a.more_follows = first & kMoreFollows;
            a.segmented_response_accepted = first & kSegmentedResponseAccepted;
            // A segmented request carries a sequence number and a window size after the invoke id,
            // so its header is 6 octets instead of 4.
            if (!need(a.segmented ? 6 : 4)) return codec_fail(CodecErrorKind::BufferUnderflow);
            // The second octet holds the max-segments code in bits 4 to 6 and the max-APDU code in
            // the low four bits; bit 7 is not read.
            a.max_segments = (d[1] >> 4) & 0x07;
            a.max_apdu = d[1] & 0x0F;
            a.invoke_id = d[2];
            p = 3;
            if (a.segmented) {
                a.sequence_number = d[p++];
                a.window_size = d[p++];
            }
            a.service_choice = d[p++];
            break;
        case PduType::UnconfirmedRequest:
            if (!need(2)) return codec_fail(CodecErrorKind::BufferUnderflow);
            a.service_choice = d[1];
            p = 2;
            break;
        case PduType::SimpleAck:
        case PduType::Error:
            if (!need(3)) return codec_fail(CodecErrorKind::BufferUnderflow);
            a.invoke_id = d[1];
            a.service_choice = d[2];
            p = 3;
            break;
        case PduType::ComplexAck:
            a.segmented = first & kSegmented;
            a.more_follows = first & kMoreFollows;
            // A Complex-ACK has no octet of max codes, so its header is one octet shorter than a
            // request's: 3 octets, or 5 when segmented.
            if (!need(a.segmented ? 5 : 3)) return codec_fail(CodecErrorKind::BufferUnderflow);
            a.invoke_id = d[1];
            p = 2;
            if (a.segmented) {
                a.sequence_number = d[p++];
                a.window_size = d[p++];
            }
            a.service_choice = d[p++];
            break;
        case PduType::SegmentAck:
            if (!need(4)) return codec_fail(CodecErrorKind::BufferUnderflow);
            // In a Segment-ACK, bit 1 of the first octet is the negative-ACK flag and bit 0 the
            // server flag.
            a.negative_ack = first & 0x02;
            a.server = first & 0x01;
            a.invoke_id = d[1];
            a.sequence_number = d[2];
            a.window_size = d[3];
            p = 4;
            break;
        case PduType::Reject:
        case PduType::Abort:
            if (!need(3)) return codec_fail(CodecErrorKind::BufferUnderflow);
            // Only an Abort has a server bit; a Reject always decodes with server false, whatever
            // bit 0 holds.
            a.server = a.type == PduType::Abort && (first & 0x01);
            a.invoke_id = d[1];
            a.reason = d[2];
            p = 3;
            break;
    }
    // After each case p is at most the size that need checked, so the subspan stays inside the
    // data.
    a.service_data = d.subspan(p);
    return a;
}

CodecResult<void> encode_confirmed_request(std::vector<uint8_t>& out, uint8_t invoke_id, uint8_t service_choice,
                                           bool segmented_response_accepted, uint8_t max_segments,
                                           uint8_t max_apdu) {
    // The two codes share one octet, so a max_apdu above 15 would spill into the max-segments
    // bits; nothing is appended when the check fails.
    if (max_segments > 7 || max_apdu > 15) return codec_fail(CodecErrorKind::OutOfRange);
    uint8_t first = type_octet(PduType::ConfirmedRequest);
    // The segmented bit is never set, so the header is always the unsegmented four octets; with
    // the defaults (accepted, 0, 5) the first two are 0x02 and 0x05.
    if (segmented_response_accepted) first |= kSegmentedResponseAccepted;
    out.insert(out.end(), {first, uint8_t(max_segments << 4 | max_apdu), invoke_id, service_choice});
    return {};
}

void encode_unconfirmed_request(std::vector<uint8_t>& out, uint8_t service_choice) {
    out.insert(out.end(), {type_octet(PduType::UnconfirmedRequest), service_choice});
}

void encode_simple_ack(std::vector<uint8_t>& out, uint8_t invoke_id, uint8_t service_choice) {
    out.insert(out.end(), {type_octet(PduType::SimpleAck), invoke_id, service_choice});
}

void encode_complex_ack(std::vector<uint8_t>& out, uint8_t invoke_id, uint8_t service_choice) {
    out.insert(out.end(), {type_octet(PduType::ComplexAck), invoke_id, service_choice});
}

void encode_error(std::vector<uint8_t>& out, uint8_t invoke_id, uint8_t service_choice, uint32_t error_class,
                  uint32_t error_code) {
    out.insert(out.end(), {type_octet(PduType::Error), invoke_id, service_choice});
    encode_enumerated(out, error_class);
    encode_enumerated(out, error_code);
}

void encode_reject(std::vector<uint8_t>& out, uint8_t invoke_id, uint8_t reason) {
    out.insert(out.end(), {type_octet(PduType::Reject), invoke_id, reason});
}

void encode_abort(std::vector<uint8_t>& out, uint8_t invoke_id, uint8_t reason, bool server) {
    out.insert(out.end(), {uint8_t(type_octet(PduType::Abort) | (server ? 1 : 0)), invoke_id, reason});
}

void encode_segment_ack(std::vector<uint8_t>& out, uint8_t invoke_id, uint8_t sequence_number, uint8_t window_size,
                        bool negative, bool server) {
    const uint8_t first = uint8_t(type_octet(PduType::SegmentAck) | (negative ? 0x02 : 0) | (server ? 0x01 : 0));
    out.insert(out.end(), {first, invoke_id, sequence_number, window_size});
}

CodecResult<std::pair<uint32_t, uint32_t>> decode_error_class_code(std::span<const uint8_t> data) {
    size_t pos = 0;
    auto cls = decode_application_enumerated(data, pos);
    if (!cls) return detail::pass(cls);
    auto code = decode_application_enumerated(data, pos);
    if (!code) return detail::pass(code);
    // Unlike the reader of refusals, this takes no opening tag and refuses any octet after the two
    // values.
    if (pos != data.size()) return codec_fail(CodecErrorKind::InvalidFormat, "data after the error code");
    return std::pair{*cls, *code};
}

size_t max_apdu_octets(uint8_t code) {
    static constexpr size_t sizes[] = {50, 128, 206, 480, 1024, 1476};
    // Codes 6 and above are reserved and give 0 instead of reading past the table.
    return code < 6 ? sizes[code] : 0;
}

uint8_t max_apdu_code(size_t octets) {
    uint8_t code = 0;
    while (code < 5 && max_apdu_octets(code + 1) <= octets) ++code;
    return code;
}

size_t max_segments_count(uint8_t code) {
    if (code == 0) return 0;
    // Code n stands for 2 to the n segments: code 3 gives 1 << 3 = 8.
    return code >= 7 ? 65 : size_t(1) << code;
}

}  // namespace bacnet::codec
