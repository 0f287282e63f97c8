/*
 * Turns an Error, Reject or Abort APDU that answers a confirmed request into a Refusal, names it
 * in text, and wraps it in a ProtocolError that keeps the Refusal. Later checks then sort a
 * failure by its PDU kind and code instead of parsing the message. A failure that carries no
 * refusal is recognised only by its cause, which answer_too_long_error sets.
 */
#include "bacnet/client/refusal.h"

#include "bacnet/codec/error_names.h"
#include "bacnet/codec/identifiers.h"
#include "bacnet/codec/tags.h"

namespace bacnet {

namespace {

// Gives the standard's name when the lookup finds one, otherwise the number in decimal, so an
// unnamed class or code still shows up in the text.
std::string named(std::optional<std::string_view> name, uint32_t number) {
    return name ? std::string(*name) : std::to_string(number);
}

// The class and code of an Error PDU. Most services send the two Enumerated
// values alone; a few wrap them in an opening tag 0 and add parameters after
// it, which are not needed to name the refusal.
std::optional<Refusal> error_refusal(std::span<const uint8_t> data) {
    size_t pos = 0;
    // Only that single opening-tag octet is skipped, and decoding stops after the code, so a
    // closing tag or parameters that follow are never read and cannot make the refusal unreadable.
    if (!data.empty() && data[0] == 0x0E) pos = 1;
    auto cls = codec::decode_application_enumerated(data, pos);
    // An Error PDU whose class or code cannot be decoded gives no refusal, so refusal_of reports
    // it the same way as an APDU of another type.
    if (!cls.ok()) return std::nullopt;
    auto code = codec::decode_application_enumerated(data, pos);
    if (!code.ok()) return std::nullopt;
    return Refusal{Refusal::Pdu::Error, *cls, *code};
}

}  // namespace

std::optional<Refusal> refusal_of(const codec::Apdu& apdu) {
    switch (apdu.type) {
        case codec::PduType::Error: return error_refusal(apdu.service_data);
        // A Reject carries no class, so class is 0 and its reason goes into code.
        case codec::PduType::Reject: return Refusal{Refusal::Pdu::Reject, 0, apdu.reason};
        case codec::PduType::Abort:
            // An Abort without the server bit ends a transaction the other side
            // began as a client: its invoke id is none of ours.
            if (!apdu.server) return std::nullopt;
            return Refusal{Refusal::Pdu::Abort, 0, apdu.reason};
        default: return std::nullopt;
    }
}

std::string refusal_text(const Refusal& r) {
    switch (r.pdu) {
        case Refusal::Pdu::Error:
            return "BACnet error: " + named(codec::error_class_name(r.error_class), r.error_class) + ", " +
                   named(codec::error_code_name(r.code), r.code);
        case Refusal::Pdu::Reject: return "BACnet reject: " + named(codec::reject_reason_name(r.code), r.code);
        case Refusal::Pdu::Abort: return "BACnet abort: " + named(codec::abort_reason_name(r.code), r.code);
    }
    return {};
}

BacnetError refusal_error(const Refusal& r) {
    BacnetError e = BacnetError::protocol_error(refusal_text(r));
    e.refusal = r;
    return e;
}

BacnetError answer_too_long_error() {
    BacnetError e = BacnetError::protocol_error("Segmented response not supported");
    e.cause = ErrorCause::AnswerTooLong;
    return e;
}

bool refused_for_size(const BacnetError& e) {
    namespace abort_reason = codec::abort_reason;
    namespace error_code = codec::error_code;
    // Without a refusal only the cause can tell, and answer_too_long_error sets AnswerTooLong for
    // an answer past the segment bound.
    if (!e.refusal) return e.cause == ErrorCause::AnswerTooLong;
    const uint32_t code = e.refusal->code;
    switch (e.refusal->pdu) {
        case Refusal::Pdu::Abort:
            return code == abort_reason::BufferOverflow || code == abort_reason::SegmentationNotSupported ||
                   code == abort_reason::ApduTooLong;
        case Refusal::Pdu::Reject: return code == codec::reject_reason::BufferOverflow;
        case Refusal::Pdu::Error:
            // Each kind's code is compared against that kind's own enumeration, so an Error
            // matches only on the error codes listed here.
            return code == error_code::AbortBufferOverflow || code == error_code::AbortSegmentationNotSupported ||
                   code == error_code::AbortApduTooLong || code == error_code::RejectBufferOverflow;
    }
    return false;
}

bool refused_as_unknown_service(const BacnetError& e) {
    if (!e.refusal) return false;
    switch (e.refusal->pdu) {
        // An Abort never counts here, whatever its reason.
        case Refusal::Pdu::Reject: return e.refusal->code == codec::reject_reason::UnrecognizedService;
        case Refusal::Pdu::Error: return e.refusal->code == codec::error_code::RejectUnrecognizedService;
        case Refusal::Pdu::Abort: return false;
    }
    return false;
}

}  // namespace bacnet
