#include "app/backend/json/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "bacnet/codec/charset.h"

namespace app::json {

namespace {

// Room for the text of any 64-bit integer, and for any float in the
// scientific form of std::to_chars ("1.7976931348623157e+308").
constexpr size_t kNumberRoom = 64;

// The shortest round-trip digits of a finite, non-zero magnitude and its
// decimal exponent `kk`, such that 10^(kk-1) <= |v| < 10^kk.
struct Decimal {
    char digits[32];
    int len = 0;
    int kk = 0;
};

template <class F>
Decimal shortest_decimal(F magnitude) {
    char buf[kNumberRoom];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));  // "1.5e-07", "2e+01"
    const size_t e = sci.find('e');
    Decimal d;
    for (char c : sci.substr(0, e)) {
        if (c != '.') d.digits[d.len++] = c;
    }
    int exp10 = 0;
    std::string_view ex = sci.substr(e + 1);
    if (!ex.empty() && ex.front() == '+') ex.remove_prefix(1);
    std::from_chars(ex.data(), ex.data() + ex.size(), exp10);
    d.kk = exp10 + 1;
    return d;
}

// Positional form between the two thresholds, exponent form outside them.
// For f64 that is 1e-5 .. below 1e16, for f32 1e-6 .. below 1e13: the forms a
// JSON writer with shortest round-trip floats is known to produce, which the
// front end and its tests read back.
template <class F>
void append_float(std::string& out, F v, int upper, int lower) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    if (std::signbit(v)) out.push_back('-');
    if (v == 0) {
        out += "0.0";
        return;
    }
    const Decimal d = shortest_decimal(std::fabs(v));
    const std::string_view digits(d.digits, static_cast<size_t>(d.len));
    const int len = d.len;
    const int kk = d.kk;
    const int k = kk - len;
    if (k >= 0 && kk <= upper) {
        out += digits;
        out.append(static_cast<size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= upper) {
        out += digits.substr(0, static_cast<size_t>(kk));
        out.push_back('.');
        out += digits.substr(static_cast<size_t>(kk));
    } else if (kk > lower && kk <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-kk), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (len > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        char buf[kNumberRoom];
        auto res = std::to_chars(buf, buf + sizeof buf, kk - 1);
        out.append(buf, res.ptr);
    }
}

void append_f64(std::string& out, double v) { append_float(out, v, 16, -5); }
void append_f32(std::string& out, float v) { append_float(out, v, 13, -6); }

template <class N>
void append_integer(std::string& out, N v) {
    char buf[kNumberRoom];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

bool all_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// `valid` (valid UTF-8) between its quotes: the runs between characters that
// need an escape go in whole.
void append_escaped(std::string& out, std::string_view valid) {
    static constexpr char kHex[] = "0123456789abcdef";
    size_t run = 0;
    for (size_t i = 0; i < valid.size(); ++i) {
        const auto c = static_cast<unsigned char>(valid[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(valid.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                out.append(esc, sizeof esc);
            }
        }
    }
    out.append(valid.data() + run, valid.size() - run);
}

}  // namespace

std::string format_f64(double v) {
    std::string out;
    append_f64(out, v);
    return out;
}

std::string format_f32(float v) {
    std::string out;
    append_f32(out, v);
    return out;
}

void append_string(std::string& out, std::string_view text) {
    // Only a text with an ill-formed sequence is copied, to be repaired.
    std::string repaired;
    if (!all_ascii(text) && !bacnet::codec::is_valid_utf8(text)) {
        repaired = bacnet::codec::make_valid_utf8(text);
        text = repaired;
    }
    out.push_back('"');
    append_escaped(out, text);
    out.push_back('"');
}

Writer::Writer() { out_.reserve(256); }

void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_.push_back(',');
        first_.back() = false;
    }
}

Writer& Writer::begin_object() {
    before_value();
    out_.push_back('{');
    first_.push_back(true);
    return *this;
}

Writer& Writer::end_object() {
    out_.push_back('}');
    first_.pop_back();
    return *this;
}

Writer& Writer::begin_array() {
    before_value();
    out_.push_back('[');
    first_.push_back(true);
    return *this;
}

Writer& Writer::end_array() {
    out_.push_back(']');
    first_.pop_back();
    return *this;
}

Writer& Writer::key(std::string_view name) {
    before_value();
    append_string(out_, name);
    out_.push_back(':');
    after_key_ = true;
    return *this;
}

Writer& Writer::string(std::string_view text) {
    before_value();
    append_string(out_, text);
    return *this;
}

Writer& Writer::u64(uint64_t v) {
    before_value();
    append_integer(out_, v);
    return *this;
}

Writer& Writer::i64(int64_t v) {
    before_value();
    append_integer(out_, v);
    return *this;
}

Writer& Writer::boolean(bool v) {
    before_value();
    out_ += v ? "true" : "false";
    return *this;
}

Writer& Writer::f64(double v) {
    before_value();
    append_f64(out_, v);
    return *this;
}

Writer& Writer::f32(float v) {
    before_value();
    append_f32(out_, v);
    return *this;
}

Writer& Writer::null() {
    before_value();
    out_ += "null";
    return *this;
}

Writer& Writer::raw(std::string_view json) {
    before_value();
    out_ += json;
    return *this;
}

}  // namespace app::json
