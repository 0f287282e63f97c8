// Errors of the BACnet codec: encoding and decoding failures.
#pragma once

#include <string>

#include "bacnet/util/result.h"

namespace bacnet::codec {

enum class CodecErrorKind {
    BufferOverflow,   // "Buffer overflow during encoding"
    BufferUnderflow,  // "Buffer underflow during decoding"
    InvalidTag,       // "Invalid tag number encountered"
    InvalidLength,    // "Invalid length value"
    UnexpectedEnd,    // "Unexpected end of data"
    InvalidFormat,    // "Invalid format: " + detail
    OutOfRange,       // "Value out of valid range"
};

struct CodecError {
    CodecErrorKind kind;
    std::string detail;  // only for InvalidFormat
};

std::string codec_error_text(const CodecError& e);

template <class T>
using CodecResult = Result<T, CodecError>;

inline Failure<CodecError> codec_fail(CodecErrorKind k, std::string detail = {}) {
    return Failure<CodecError>{CodecError{k, std::move(detail)}};
}

}  // namespace bacnet::codec
