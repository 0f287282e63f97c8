// Reading command arguments from a parsed JSON tree. Every reader gives its
// value or the cause text that the front end shows after "invalid args ...: ",
// e.g. "missing field `ip`" or "invalid type: floating point `47808.0`,
// expected u16". The parsed tree keeps whether a number was written as an
// integer or with a fraction/exponent, which those texts depend on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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
    std::string cause;   // for a text that is no JSON: the parser's own words, a long token cut short
};

// Reads one JSON text within `bounds` event by event, without recursion on
// its depth, handing every event to `handler` (a SAX reader of nlohmann's
// interface); the reading stops at the first object or array past the depth
// bound. parse_message builds a whole tree with it; a handler that keeps
// less can take that one's place.
template <class Handler>
bacnet::Result<void, MessageFault> read_message(std::string_view text, Handler& handler, MessageBounds bounds = {});

// Parses one JSON text within `bounds`, without recursion on its depth.
bacnet::Result<Json, MessageFault> parse_message(std::string_view text, MessageBounds bounds = {});

// What an argument is read as, and so what of its value its reader ever
// looks at.
enum class ArgumentShape { Scalar, Config, Object, Point, Value, ObjectList, PointList };

struct WantedArgument {
    std::string_view key;
    ArgumentShape shape;
};

// The argument object of a call within `bounds`, as a tree of only what its
// readers will look at, so that the tree stays small whatever else the text
// holds: the members named in `wanted` (of a name given twice, the last, as
// always); in a record, its fields; in place of an object or an array where
// a single value is read, an empty one of its kind; of a record in array
// form, its fields and how many elements it had; of a list of records, the
// records up to the first that does not read, which ends it.
bacnet::Result<Json, MessageFault> parse_arguments(std::string_view text, std::span<const WantedArgument> wanted,
                                                   MessageBounds bounds = {});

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

// The parser's words for a text it could not read, without its internal error
// number, and with the token it stopped at (which may be most of a long
// text) cut short.
std::string parser_cause(std::string_view what);

namespace detail {

// Hands every event on, and stops the reading at the first object or array
// past the depth bound or at a malformed text.
template <class Handler>
class BoundedReader {
public:
    BoundedReader(Handler& handler, std::size_t max_depth) : h_(handler), max_(max_depth) {}

    bool null() { return h_.null(); }
    bool boolean(bool v) { return h_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return h_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return h_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return h_.number_float(v, s); }
    bool string(Json::string_t& v) { return h_.string(v); }
    bool binary(Json::binary_t& v) { return h_.binary(v); }
    bool key(Json::string_t& v) { return h_.key(v); }
    bool start_object(std::size_t n) { return deeper() && h_.start_object(n); }
    bool start_array(std::size_t n) { return deeper() && h_.start_array(n); }
    bool end_object() { --depth_; return h_.end_object(); }
    bool end_array() { --depth_; return h_.end_array(); }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        malformed_ = true;
        cause_ = parser_cause(e.what());
        return false;
    }

    bool too_deep() const { return too_deep_; }
    bool malformed() const { return malformed_; }
    const std::string& cause() const { return cause_; }

private:
    bool deeper() {
        if (++depth_ <= max_) return true;
        too_deep_ = true;
        return false;
    }

    Handler& h_;
    std::size_t max_;
    std::size_t depth_ = 0;
    bool too_deep_ = false;
    bool malformed_ = false;
    std::string cause_;
};

}  // namespace detail

template <class Handler>
bacnet::Result<void, MessageFault> read_message(std::string_view text, Handler& handler, MessageBounds bounds) {
    if (text.size() > bounds.max_bytes) {
        return bacnet::fail(MessageFault{true, "longer than " + std::to_string(bounds.max_bytes) + " octets", {}});
    }
    detail::BoundedReader<Handler> reader(handler, bounds.max_depth);
    const bool parsed = Json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, /*strict=*/true);
    if (reader.too_deep()) {
        return bacnet::fail(
            MessageFault{true, "nested deeper than " + std::to_string(bounds.max_depth) + " levels", {}});
    }
    if (!parsed || reader.malformed()) return bacnet::fail(MessageFault{false, "not a JSON text", reader.cause()});
    return {};
}

}  // namespace app::json
