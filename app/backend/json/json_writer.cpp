#include "app/backend/json/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "bacnet/codec/charset.h"

namespace app::json {

namespace {

// The shortest round-trip digits of a finite, non-zero magnitude and its
// decimal exponent `kk`, such that 10^(kk-1) <= |v| < 10^kk.
struct Decimal {
    std::string digits;
    int kk = 0;
};

template <class F>
Decimal shortest_decimal(F magnitude) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));  // "1.5e-07", "2e+01"
    size_t e = sci.find('e');
    Decimal d;
    for (char c : sci.substr(0, e)) {
        if (c != '.') d.digits.push_back(c);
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
std::string format_float(F v, int upper, int lower) {
    if (!std::isfinite(v)) return "null";
    std::string out;
    if (std::signbit(v)) out.push_back('-');
    if (v == 0) return out + "0.0";
    Decimal d = shortest_decimal(std::fabs(v));
    const int len = static_cast<int>(d.digits.size());
    const int kk = d.kk;
    const int k = kk - len;
    if (k >= 0 && kk <= upper) {
        out += d.digits;
        out.append(static_cast<size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= upper) {
        out += d.digits.substr(0, static_cast<size_t>(kk));
        out.push_back('.');
        out += d.digits.substr(static_cast<size_t>(kk));
    } else if (kk > lower && kk <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-kk), '0');
        out += d.digits;
    } else {
        out.push_back(d.digits[0]);
        if (len > 1) {
            out.push_back('.');
            out += d.digits.substr(1);
        }
        out.push_back('e');
        out += std::to_string(kk - 1);
    }
    return out;
}

}  // namespace

std::string format_f64(double v) { return format_float(v, 16, -5); }
std::string format_f32(float v) { return format_float(v, 13, -6); }

void append_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::string valid = bacnet::codec::make_valid_utf8(text);
    out.push_back('"');
    for (char ch : valid) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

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
    out_ += std::to_string(v);
    return *this;
}

Writer& Writer::i64(int64_t v) {
    before_value();
    out_ += std::to_string(v);
    return *this;
}

Writer& Writer::boolean(bool v) {
    before_value();
    out_ += v ? "true" : "false";
    return *this;
}

Writer& Writer::f64(double v) {
    before_value();
    out_ += format_f64(v);
    return *this;
}

Writer& Writer::f32(float v) {
    before_value();
    out_ += format_f32(v);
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
