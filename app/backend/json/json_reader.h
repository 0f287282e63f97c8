// Reading command arguments from a parsed JSON tree. Every reader gives its
// value or the cause text that the front end shows after "invalid args ...: ",
// e.g. "missing field `ip`" or "invalid type: floating point `47808.0`,
// expected u16". The parsed tree keeps whether a number was written as an
// integer or with a fraction/exponent, which those texts depend on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/backend/state/records.h"
#include "bacnet/model/value.h"
#include "bacnet/device/records.h"
#include "bacnet/util/result.h"

namespace app::json {

template <class T>
using ReadResult = bacnet::Result<T, std::string>;

using Json = nlohmann::json;

// The bounds of a message from the page (or from the driver's input): a text
// longer than this, or nested deeper, is refused before any tree is built
// from it, so nothing that walks a tree recursively ever meets a deeper one.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxMessageDepth = 512;

struct MessageBounds {
    std::size_t max_bytes = kMaxMessageBytes;
    std::size_t max_depth = kMaxMessageDepth;  // objects and arrays, the outermost one at depth 1
};

struct MessageFault {
    bool out_of_bounds;  // too long or too deep, rather than no JSON text at all
    std::string text;    // "not a JSON text", "longer than N octets", "nested deeper than N levels"
};

// Parses one JSON text within `bounds`, without recursion on its depth.
bacnet::Result<Json, MessageFault> parse_message(std::string_view text, MessageBounds bounds = {});

ReadResult<std::string> read_text(const Json& v);
ReadResult<uint16_t> read_u16(const Json& v);
ReadResult<uint32_t> read_u32(const Json& v);
ReadResult<uint64_t> read_u64(const Json& v);
ReadResult<int32_t> read_i32(const Json& v);
ReadResult<double> read_f64(const Json& v);
ReadResult<bool> read_bool(const Json& v);

// The four records, in object form (keys in any order, unknown keys skipped)
// or array form (fields in their fixed order).
ReadResult<BacnetConfig> read_config(const Json& v);
ReadResult<BacnetObject> read_object(const Json& v);
ReadResult<bacnet::SimPointDef> read_point(const Json& v);
ReadResult<bacnet::BacnetValue> read_value(const Json& v);

// Lists of records: a JSON array read element by element; the first element
// that fails fails the list.
ReadResult<std::vector<BacnetObject>> read_object_list(const Json& v);
ReadResult<std::vector<bacnet::SimPointDef>> read_point_list(const Json& v);

// How a cause text names the JSON value it met: "null", "boolean `true`",
// "integer `-1`", "floating point `47808.0`", "string \"abc\"", "sequence",
// "map".
std::string found_text(const Json& v);
// A float as a cause text shows it: positional, never an exponent, always a
// decimal point (1e16 is "10000000000000000.0").
std::string found_float(double v);

}  // namespace app::json
