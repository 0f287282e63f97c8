// A target's refusal of a confirmed request, read from its Error, Reject or
// Abort PDU, and the text that names it from the standard's enumerations.
#pragma once

#include <optional>
#include <string>

#include "bacnet/model/error.h"
#include "bacnet/codec/apdu.h"

namespace bacnet {

// The engine's failure for an answer longer than this client takes in
// segments: ProtocolError "Segmented response not supported", cause
// AnswerTooLong.
BacnetError answer_too_long_error();

// The refusal an APDU carries: an Error PDU whose class and code can be read,
// a Reject, or an Abort that a server sent. None for any other APDU; the
// invoke id is not looked at.
std::optional<Refusal> refusal_of(const codec::Apdu& apdu);

// "BACnet error: property, write-access-denied", "BACnet reject:
// unrecognized-service", "BACnet abort: segmentation-not-supported"; a number
// the standard does not name is written in decimal.
std::string refusal_text(const Refusal& refusal);

// The ProtocolError of a refusal: its text as the message, the refusal kept.
BacnetError refusal_error(const Refusal& refusal);

// Whether a failure says that the answer was too long to come whole: an
// Abort buffer-overflow, segmentation-not-supported or apdu-too-long, a Reject
// buffer-overflow (or an Error with the error code of one of these, which
// some devices send instead), or an answer past the engine's bound on
// segments.
bool refused_for_size(const BacnetError& e);

// Whether the target refused the request's service as one it does not
// know: a Reject unrecognized-service, or an Error reject-unrecognized-service.
bool refused_as_unknown_service(const BacnetError& e);

}  // namespace bacnet
