// The back end's own JSON writer. Records that cross to the front end are
// written compact, with their keys in a fixed order, every key present, null
// for absent values and non-finite floats, and every text made valid UTF-8
// first: one odd byte in a device's object name must never fail a command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::json {

// Shortest text that reads back as the same 64-bit value: "21.0", "0.001",
// "1e16", "1.5e-7"; whole values keep ".0". Non-finite values give "null".
std::string format_f64(double v);
// The same for a 32-bit value, shortest for f32, so a stored 21.3f is "21.3".
std::string format_f32(float v);

// Appends `text` as a JSON string literal (quotes included) after repairing
// its UTF-8 as the codec does for text from the network (each maximal
// ill-formed subpart becomes one U+FFFD): quotation mark, reverse solidus and
// control characters below 0x20 escaped, everything else written as it is.
// Valid text goes in as runs between its escapes, without a copy of its own.
void append_string(std::string& out, std::string_view text);

class Writer {
public:
    Writer();

    Writer& begin_object();
    Writer& end_object();
    Writer& begin_array();
    Writer& end_array();
    // The next value belongs to this key.
    Writer& key(std::string_view name);

    Writer& string(std::string_view text);
    Writer& u64(uint64_t v);
    Writer& i64(int64_t v);
    Writer& boolean(bool v);
    Writer& f64(double v);
    Writer& f32(float v);
    Writer& null();
    // A JSON text written by another writer, put in as one value.
    Writer& raw(std::string_view json);

    Writer& opt_string(const std::optional<std::string>& v) { return v ? string(*v) : null(); }
    Writer& opt_u64(const std::optional<uint32_t>& v) { return v ? u64(*v) : null(); }
    Writer& opt_boolean(const std::optional<bool>& v) { return v ? boolean(*v) : null(); }
    Writer& opt_f64(const std::optional<double>& v) { return v ? f64(*v) : null(); }

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();

    std::string out_;
    std::vector<bool> first_;  // one entry per open container: nothing written in it yet
    bool after_key_ = false;
};

}  // namespace app::json
