#include "app/backend/json/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>

namespace app::json {

namespace {

// Builds the tree through nlohmann's public SAX interface, as its own parser
// would (a repeated key keeps its last value), without recursion: a stack of
// the open arrays and objects. Stops the parse at the first object or array
// past the depth bound.
class BoundedTreeBuilder final : public Json::json_sax_t {
public:
    BoundedTreeBuilder(Json& root, std::size_t max_depth) : root_(root), max_(max_depth) {}

    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool v) override { return put(Json(v)); }
    bool number_integer(number_integer_t v) override { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
    bool string(string_t& v) override { return put(Json(std::move(v))); }
    bool binary(binary_t& v) override { return put(Json::binary(std::move(v))); }
    bool key(string_t& k) override {
        slot_ = &(*open_.back())[std::move(k)];
        return true;
    }
    bool start_object(std::size_t) override { return open(Json::value_t::object); }
    bool start_array(std::size_t) override { return open(Json::value_t::array); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const Json::exception&) override {
        malformed_ = true;
        return false;
    }

    bool too_deep() const { return too_deep_; }
    bool malformed() const { return malformed_; }

private:
    // Where the next value goes: the root, the end of the open array, or the
    // slot of the key just read in the open object.
    Json* place(Json&& v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(v));
            return &parent.back();
        }
        *slot_ = std::move(v);
        return slot_;
    }
    bool put(Json&& v) {
        place(std::move(v));
        return true;
    }
    bool open(Json::value_t kind) {
        if (open_.size() >= max_) {
            too_deep_ = true;
            return false;
        }
        open_.push_back(place(Json(kind)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    Json& root_;
    std::size_t max_;
    std::vector<Json*> open_;  // the open arrays and objects, outermost first
    Json* slot_ = nullptr;     // the value of the key last read
    bool too_deep_ = false;
    bool malformed_ = false;
};

std::string wrong_type(const Json& v, std::string_view what) {
    return "invalid type: " + found_text(v) + ", expected " + std::string(what);
}

std::string wrong_value(std::string_view found, std::string_view what) {
    return "invalid value: " + std::string(found) + ", expected " + std::string(what);
}

std::string length_text(size_t n, std::string_view what) {
    return "invalid length " + std::to_string(n) + ", expected " + std::string(what);
}

// A text quoted the way the cause texts show strings: quotation marks, with
// quotation mark, reverse solidus and control characters escaped.
std::string shown_quoted(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        char buf[16];
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else if (c == 0xC2 && i + 1 < s.size() &&
                           static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                           static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
                    // C1 control characters (U+0080..U+009F) are escaped too.
                    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned char>(s[i + 1]));
                    out += buf;
                    ++i;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
    return out;
}

template <class T>
ReadResult<T> read_unsigned(const Json& v, std::string_view what) {
    if (v.is_number_unsigned()) {
        const uint64_t n = v.get<uint64_t>();
        if (n <= std::numeric_limits<T>::max()) return static_cast<T>(n);
        return bacnet::fail(wrong_value("integer `" + std::to_string(n) + "`", what));
    }
    if (v.is_number_integer()) {  // negative
        return bacnet::fail(wrong_value("integer `" + std::to_string(v.get<int64_t>()) + "`", what));
    }
    return bacnet::fail(wrong_type(v, what));
}

// One field of a record: its key, whether it is required, and how its value
// is read into the record.
template <class R>
struct Field {
    const char* key;
    bool required;
    ReadResult<bool> (*read)(R& r, const Json& v);
};

// Stores the outcome of a field reader into a member.
template <class T>
ReadResult<bool> store(ReadResult<T> res, T& member) {
    if (!res) return bacnet::fail(std::move(res).error());
    member = std::move(res).value();
    return true;
}

template <class T>
ReadResult<std::optional<T>> read_optional(const Json& v, ReadResult<T> (*reader)(const Json&)) {
    if (v.is_null()) return std::optional<T>{};
    auto res = reader(v);
    if (!res) return bacnet::fail(std::move(res).error());
    return std::optional<T>{std::move(res).value()};
}

template <class R>
ReadResult<R> read_record(const Json& v, std::string_view name, std::span<const Field<R>> fields) {
    R r{};
    if (v.is_object()) {
        std::vector<bool> seen(fields.size(), false);
        for (const auto& [key, value] : v.items()) {
            for (size_t i = 0; i < fields.size(); ++i) {
                if (key == fields[i].key) {
                    auto res = fields[i].read(r, value);
                    if (!res) return bacnet::fail(std::move(res).error());
                    seen[i] = true;
                    break;
                }
            }
        }
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].required && !seen[i]) {
                return bacnet::fail("missing field `" + std::string(fields[i].key) + "`");
            }
        }
        return r;
    }
    if (v.is_array()) {
        const size_t n = v.size();
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i < n) {
                auto res = fields[i].read(r, v[i]);
                if (!res) return bacnet::fail(std::move(res).error());
            } else if (fields[i].required) {
                return bacnet::fail(length_text(n, "struct " + std::string(name) + " with " +
                                                       std::to_string(fields.size()) + " elements"));
            }
        }
        if (n > fields.size()) return bacnet::fail(length_text(n, "fewer elements in array"));
        return r;
    }
    return bacnet::fail(wrong_type(v, "struct " + std::string(name)));
}

template <class T>
ReadResult<std::vector<T>> read_list(const Json& v, ReadResult<T> (*reader)(const Json&)) {
    if (!v.is_array()) return bacnet::fail(wrong_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& item : v) {
        auto res = reader(item);
        if (!res) return bacnet::fail(std::move(res).error());
        out.push_back(std::move(res).value());
    }
    return out;
}

#define QV_FIELD(R, key, required, member, reader)                                           \
    Field<R> {                                                                                \
        key, required, [](R& r, const Json& v) -> ReadResult<bool> { return store(reader(v), r.member); } \
    }
#define QV_OPT_FIELD(R, key, member, reader)                                                 \
    Field<R> {                                                                                \
        key, false, [](R& r, const Json& v) -> ReadResult<bool> {                             \
            return store(read_optional(v, reader), r.member);                               \
        }                                                                                     \
    }

const Field<BacnetConfig> kConfigFields[] = {
    QV_FIELD(BacnetConfig, "id", true, id, read_text),
    QV_FIELD(BacnetConfig, "ip", true, ip, read_text),
    QV_FIELD(BacnetConfig, "port", false, port, read_u16),
    QV_FIELD(BacnetConfig, "device_id", false, device_id, read_u32),
    QV_FIELD(BacnetConfig, "poll_interval_ms", false, poll_interval_ms, read_u64),
};

const Field<BacnetObject> kObjectFields[] = {
    QV_FIELD(BacnetObject, "name", true, name, read_text),
    QV_FIELD(BacnetObject, "object_type", true, object_type, read_text),
    QV_FIELD(BacnetObject, "object_instance", true, object_instance, read_u32),
    QV_FIELD(BacnetObject, "property", false, property, read_text),
};

using bacnet::SimPointDef;
const Field<SimPointDef> kPointFields[] = {
    QV_FIELD(SimPointDef, "key", true, key, read_text),
    QV_FIELD(SimPointDef, "label", true, label, read_text),
    QV_FIELD(SimPointDef, "object_type", true, object_type, read_text),
    QV_FIELD(SimPointDef, "object_instance", true, object_instance, read_u32),
    QV_FIELD(SimPointDef, "base", false, base, read_f64),
    QV_FIELD(SimPointDef, "variance", false, variance, read_f64),
    QV_FIELD(SimPointDef, "noise", false, noise, read_f64),
    QV_FIELD(SimPointDef, "period", false, period, read_u64),
    QV_OPT_FIELD(SimPointDef, "min", min, read_f64),
    QV_OPT_FIELD(SimPointDef, "max", max, read_f64),
    QV_FIELD(SimPointDef, "decimals", false, decimals, read_u32),
    QV_OPT_FIELD(SimPointDef, "unit", unit, read_text),
    QV_FIELD(SimPointDef, "is_bool", false, is_bool, read_bool),
    QV_FIELD(SimPointDef, "writable", false, writable, read_bool),
};

#undef QV_FIELD
#undef QV_OPT_FIELD

constexpr std::string_view kVariantNames[] = {"Real", "Double", "Unsigned", "Boolean",
                                               "Enum", "Float64", "String", "Null"};

std::string unknown_variant(const std::string& name) {
    std::string out = "unknown variant `" + name + "`, expected one of ";
    for (size_t i = 0; i < std::size(kVariantNames); ++i) {
        if (i) out += ", ";
        out += "`" + std::string(kVariantNames[i]) + "`";
    }
    return out;
}

// The f32 nearest to `d`; magnitudes past the largest f32 (by half a unit in
// its last place or more) become infinite rather than undefined.
float nearest_f32(double d) {
    constexpr double kMax = std::numeric_limits<float>::max();
    constexpr double kOverflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
    if (std::fabs(d) > kMax) {
        if (std::fabs(d) >= kOverflow) return d < 0 ? -std::numeric_limits<float>::infinity()
                                                    : std::numeric_limits<float>::infinity();
        return static_cast<float>(d < 0 ? -kMax : kMax);
    }
    return static_cast<float>(d);
}

}  // namespace

bacnet::Result<Json, MessageFault> parse_message(std::string_view text, MessageBounds bounds) {
    if (text.size() > bounds.max_bytes) {
        return bacnet::fail(MessageFault{true, "longer than " + std::to_string(bounds.max_bytes) + " octets"});
    }
    Json root;
    BoundedTreeBuilder builder(root, bounds.max_depth);
    const bool parsed = Json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, /*strict=*/true);
    if (builder.too_deep()) {
        return bacnet::fail(MessageFault{true, "nested deeper than " + std::to_string(bounds.max_depth) + " levels"});
    }
    if (!parsed || builder.malformed()) return bacnet::fail(MessageFault{false, "not a JSON text"});
    return root;
}

std::string found_float(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    std::string out;
    if (std::signbit(v)) out.push_back('-');
    if (v == 0) return out + "0.0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    const size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    std::string_view ex = sci.substr(e + 1);
    if (!ex.empty() && ex.front() == '+') ex.remove_prefix(1);
    int exp10 = 0;
    std::from_chars(ex.data(), ex.data() + ex.size(), exp10);
    const int kk = exp10 + 1;  // 10^(kk-1) <= |v| < 10^kk
    const int len = static_cast<int>(digits.size());
    if (kk >= len) {
        out += digits;
        out.append(static_cast<size_t>(kk - len), '0');
        out += ".0";
    } else if (kk > 0) {
        out += digits.substr(0, static_cast<size_t>(kk));
        out.push_back('.');
        out += digits.substr(static_cast<size_t>(kk));
    } else {
        out += "0.";
        out.append(static_cast<size_t>(-kk), '0');
        out += digits;
    }
    return out;
}

std::string found_text(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
        case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
        case Json::value_t::number_float: return "floating point `" + found_float(v.get<double>()) + "`";
        case Json::value_t::string: return "string " + shown_quoted(v.get_ref<const std::string&>());
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        case Json::value_t::binary: return "byte array";
        case Json::value_t::discarded: break;
    }
    return "null";
}

ReadResult<std::string> read_text(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    return bacnet::fail(wrong_type(v, "a string"));
}

ReadResult<uint16_t> read_u16(const Json& v) { return read_unsigned<uint16_t>(v, "u16"); }
ReadResult<uint32_t> read_u32(const Json& v) { return read_unsigned<uint32_t>(v, "u32"); }
ReadResult<uint64_t> read_u64(const Json& v) { return read_unsigned<uint64_t>(v, "u64"); }

ReadResult<int32_t> read_i32(const Json& v) {
    constexpr std::string_view what = "i32";
    if (v.is_number_unsigned()) {
        const uint64_t n = v.get<uint64_t>();
        if (n <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return static_cast<int32_t>(n);
        return bacnet::fail(wrong_value("integer `" + std::to_string(n) + "`", what));
    }
    if (v.is_number_integer()) {
        const int64_t n = v.get<int64_t>();
        if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max()) {
            return static_cast<int32_t>(n);
        }
        return bacnet::fail(wrong_value("integer `" + std::to_string(n) + "`", what));
    }
    return bacnet::fail(wrong_type(v, what));
}

ReadResult<double> read_f64(const Json& v) {
    if (v.is_number_unsigned()) return static_cast<double>(v.get<uint64_t>());
    if (v.is_number_integer()) return static_cast<double>(v.get<int64_t>());
    if (v.is_number_float()) return v.get<double>();
    return bacnet::fail(wrong_type(v, "f64"));
}

ReadResult<bool> read_bool(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    return bacnet::fail(wrong_type(v, "a boolean"));
}

ReadResult<BacnetConfig> read_config(const Json& v) {
    return read_record<BacnetConfig>(v, "BacnetConfig", kConfigFields);
}

ReadResult<BacnetObject> read_object(const Json& v) {
    return read_record<BacnetObject>(v, "BacnetObject", kObjectFields);
}

ReadResult<bacnet::SimPointDef> read_point(const Json& v) {
    return read_record<bacnet::SimPointDef>(v, "SimPointDef", kPointFields);
}

ReadResult<bacnet::BacnetValue> read_value(const Json& v) {
    namespace bv = bacnet::bv;
    using bacnet::BacnetValue;
    std::string name;
    const Json* inner = nullptr;
    if (v.is_string()) {
        name = v.get<std::string>();
    } else if (v.is_object()) {
        if (v.size() != 1) return bacnet::fail(wrong_value("map", "map with a single key"));
        auto it = v.begin();
        name = it.key();
        inner = &it.value();
    } else {
        return bacnet::fail(wrong_type(v, "string or map"));
    }

    if (std::find(std::begin(kVariantNames), std::end(kVariantNames), name) == std::end(kVariantNames)) {
        return bacnet::fail(unknown_variant(name));
    }

    if (name == "Null") {
        if (inner == nullptr || inner->is_null()) return BacnetValue{bv::Null{}};
        return bacnet::fail(wrong_type(*inner, "unit"));
    }
    if (inner == nullptr) {
        return bacnet::fail(std::string("invalid type: unit variant, expected newtype variant"));
    }
    const Json& x = *inner;
    if (name == "Real") {
        if (!x.is_number()) return bacnet::fail(wrong_type(x, "f32"));
        return BacnetValue{bv::Real{nearest_f32(read_f64(x).value())}};
    }
    if (name == "Double" || name == "Float64") {
        auto d = read_f64(x);
        if (!d) return bacnet::fail(std::move(d).error());
        if (name == "Double") return BacnetValue{bv::Double{d.value()}};
        return BacnetValue{bv::Float64{d.value()}};
    }
    if (name == "Unsigned" || name == "Enum") {
        auto n = read_u32(x);
        if (!n) return bacnet::fail(std::move(n).error());
        if (name == "Unsigned") return BacnetValue{bv::Unsigned{n.value()}};
        return BacnetValue{bv::Enum{n.value()}};
    }
    if (name == "Boolean") {
        auto b = read_bool(x);
        if (!b) return bacnet::fail(std::move(b).error());
        return BacnetValue{bv::Boolean{b.value()}};
    }
    auto s = read_text(x);  // String
    if (!s) return bacnet::fail(std::move(s).error());
    return BacnetValue{bv::String{std::move(s).value()}};
}

ReadResult<std::vector<BacnetObject>> read_object_list(const Json& v) {
    return read_list<BacnetObject>(v, read_object);
}

ReadResult<std::vector<bacnet::SimPointDef>> read_point_list(const Json& v) {
    return read_list<bacnet::SimPointDef>(v, read_point);
}

}  // namespace app::json
