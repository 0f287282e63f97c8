/*
 * Gives each error kind its text, and checks object instances against the codec's largest
 * instance.
 */
#include "bacnet/model/error.h"

#include "bacnet/codec/types.h"

namespace bacnet {

std::string bacnet_error_text(const BacnetError& e) {
    switch (e.kind) {
        case ErrorKind::ConnectionFailed: return "Connection failed: " + e.message;
        case ErrorKind::Timeout: return "Timeout: " + e.message;
        case ErrorKind::ReadFailed: return "Read failed: " + e.message;
        case ErrorKind::WriteFailed: return "Write failed: " + e.message;
        case ErrorKind::NotConnected: return "Not connected";
        case ErrorKind::InvalidConfig: return "Invalid config: " + e.message;
        case ErrorKind::ProtocolError: return "Protocol error: " + e.message;
    }
    // Reached only for a kind value outside the enumerators, which then reads as a protocol error.
    return "Protocol error: " + e.message;
}

std::optional<BacnetError> check_object_instance(uint32_t instance) {
    // Example: 4194303 passes, and 4194304 fails with its number in the message.
    if (instance <= codec::kMaxInstance) return std::nullopt;
    return BacnetError::invalid_config("Object instance out of range: " + std::to_string(instance));
}

}  // namespace bacnet
