/*
 * Maps each codec error kind to a fixed message for the user; only InvalidFormat adds the error's
 * detail text.
 */
#include "bacnet/codec/error.h"

namespace bacnet::codec {

std::string codec_error_text(const CodecError& e) {
    switch (e.kind) {
        case CodecErrorKind::BufferOverflow: return "Buffer overflow during encoding";
        case CodecErrorKind::BufferUnderflow: return "Buffer underflow during decoding";
        case CodecErrorKind::InvalidTag: return "Invalid tag number encountered";
        case CodecErrorKind::InvalidLength: return "Invalid length value";
        case CodecErrorKind::UnexpectedEnd: return "Unexpected end of data";
        case CodecErrorKind::InvalidFormat: return "Invalid format: " + e.detail;
        case CodecErrorKind::OutOfRange: return "Value out of valid range";
    }
    // This line is reached only for a kind value outside the enumerators, such as one cast from a
    // number.
    return "Invalid format: unknown error";
}

}  // namespace bacnet::codec
