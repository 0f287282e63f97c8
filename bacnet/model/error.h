// The library's error: seven kinds, each shown through its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bacnet/util/result.h"

namespace bacnet {

enum class ErrorKind {
    ConnectionFailed,  // "Connection failed: "
    Timeout,           // "Timeout: "
    ReadFailed,        // "Read failed: "
    WriteFailed,       // "Write failed: "
    NotConnected,      // "Not connected"
    InvalidConfig,     // "Invalid config: "
    ProtocolError,     // "Protocol error: "
};

// How the target refused a request: an Error PDU's class and code, or the
// reason of a Reject or an Abort PDU, as numbers of the standard.
struct Refusal {
    enum class Pdu : uint8_t { Error, Reject, Abort };
    Pdu pdu = Pdu::Error;
    uint32_t error_class = 0;  // Error only
    uint32_t code = 0;         // Error: the error code; Reject, Abort: the reason

    bool operator==(const Refusal&) const = default;
};

// A failure this side found in an answer, for callers that act on it: told
// apart by this, never by the message's text.
enum class ErrorCause : uint8_t {
    None,
    AnswerTooLong,  // a segmented answer past what this client takes
};

struct BacnetError {
    ErrorKind kind;
    std::string message;  // empty for NotConnected
    // Set when the target refused the request: a ProtocolError whose message
    // names the refusal. Commands that wrap the error keep it.
    std::optional<Refusal> refusal;
    ErrorCause cause = ErrorCause::None;

    static BacnetError connection_failed(std::string m) { return {ErrorKind::ConnectionFailed, std::move(m)}; }
    static BacnetError timeout(std::string m) { return {ErrorKind::Timeout, std::move(m)}; }
    static BacnetError read_failed(std::string m) { return {ErrorKind::ReadFailed, std::move(m)}; }
    static BacnetError write_failed(std::string m) { return {ErrorKind::WriteFailed, std::move(m)}; }
    static BacnetError not_connected() { return {ErrorKind::NotConnected, {}}; }
    static BacnetError invalid_config(std::string m) { return {ErrorKind::InvalidConfig, std::move(m)}; }
    static BacnetError protocol_error(std::string m) { return {ErrorKind::ProtocolError, std::move(m)}; }

    bool operator==(const BacnetError&) const = default;
};

// The variant's prefix followed by its message; "Not connected" alone.
std::string bacnet_error_text(const BacnetError& e);

template <class T>
using BResult = Result<T, BacnetError>;

inline Failure<BacnetError> fail(BacnetError e) { return Failure<BacnetError>{std::move(e)}; }

// An object instance the 22 bits of an object identifier cannot carry: it
// would be cut to its low bits and name another object, or none. Invalid
// config "Object instance out of range: " and the instance; nothing for one
// that fits (0 to 4194303).
std::optional<BacnetError> check_object_instance(uint32_t instance);

}  // namespace bacnet
