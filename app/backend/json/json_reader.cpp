/*
 * Reads JSON argument text into typed records and values, and builds error texts that name what
 * was found and what was expected. parse_message builds a full tree with nlohmann's SAX DOM
 * parser. parse_arguments uses ArgumentTreeBuilder instead, which keeps only the wanted argument
 * keys and, inside records, only their known fields, so no unused member is ever stored. The
 * record readers share read_record, driven by one field table per record type, and lists go
 * through read_list. When the builder trims a record given in array form, it adds a count marker
 * so the record's length error still names the original element count.
 */
#include "app/backend/json/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>

#include "bacnet/util/text_prefix.h"

namespace app::json {

namespace {

// Example: a number given where text is wanted gives "invalid type: integer `5`, expected a
// string"; found_text writes the found part.
std::string wrong_type(const Json& v, std::string_view what) {
    return "invalid type: " + found_text(v) + ", expected " + std::string(what);
}

// The caller describes the found value itself, e.g. "invalid value: integer `70000`, expected
// u16".
std::string wrong_value(std::string_view found, std::string_view what) {
    return "invalid value: " + std::string(found) + ", expected " + std::string(what);
}

// Example: "invalid length 2, expected struct BacnetObject with 4 elements".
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
        // Quotation mark, reverse solidus and the common controls get their short escapes.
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
                    // The second byte of the C1 pair is already written, so it is skipped.
                    ++i;
                } else {
                    // Every other byte is copied as it is, which includes the remaining bytes of
                    // multi-byte UTF-8 sequences.
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
    return out;
}

// Only integer JSON numbers are accepted, so 1.0 is a type error. read_u16 of 70000 fails with
// "invalid value: integer `70000`, expected u16".
template <class T>
ReadResult<T> read_unsigned(const Json& v, std::string_view what) {
    if (v.is_number_unsigned()) {
        const uint64_t n = v.get<uint64_t>();
        if (n <= std::numeric_limits<T>::max()) return static_cast<T>(n);
        return bacnet::fail(wrong_value("integer `" + std::to_string(n) + "`", what));
    }
    // The unsigned case was checked first, so a parsed value reaching here is a negative integer.
    if (v.is_number_integer()) {  // negative
        return bacnet::fail(wrong_value("integer `" + std::to_string(v.get<int64_t>()) + "`", what));
    }
    return bacnet::fail(wrong_type(v, what));
}

// One field of a record: its key, whether it is required, and how its value
// is read into the record.
template <class R>
struct Field {
    // Compared with each key of an object-form record, and its table position fixes the element
    // order of the array form.
    const char* key;
    bool required;
    // Converts one JSON value and stores it into the record; a failure ends the whole record with
    // that error.
    ReadResult<bool> (*read)(R& r, const Json& v);
};

// Stores the outcome of a field reader into a member.
template <class T>
ReadResult<bool> store(ReadResult<T> res, T& member) {
    if (!res) return bacnet::fail(std::move(res).error());
    member = std::move(res).value();
    return true;
}

// A null gives an empty optional, so "min": null reads the same as leaving "min" out; any other
// value must pass `reader`.
template <class T>
ReadResult<std::optional<T>> read_optional(const Json& v, ReadResult<T> (*reader)(const Json&)) {
    if (v.is_null()) return std::optional<T>{};
    auto res = reader(v);
    if (!res) return bacnet::fail(std::move(res).error());
    return std::optional<T>{std::move(res).value()};
}

// A record in array form whose extra elements parse_arguments dropped ends
// with a byte array (which no JSON text holds) whose subtype says how many
// elements the record had; its length error names that number.
Json count_marker(std::size_t count) { return Json::binary({}, static_cast<std::uint64_t>(count)); }

// Example: a SimPointDef array of 20 elements arrives as its 14 kept elements plus a marker of
// subtype 20, so 20 is returned. Without a marker, the plain size is returned.
size_t element_count(const Json& v) {
    if (!v.empty() && v.back().is_binary() && v.back().get_binary().has_subtype()) {
        return static_cast<size_t>(v.back().get_binary().subtype());
    }
    return v.size();
}

// Reads a record from either an object (fields by key) or an array (fields by position); any other
// JSON type is a type error.
template <class R>
ReadResult<R> read_record(const Json& v, std::string_view name, std::span<const Field<R>> fields) {
    // Fields that are not given keep the defaults of R{}.
    R r{};
    if (v.is_object()) {
        std::vector<bool> seen(fields.size(), false);
        // Keys that are not fields are ignored. The first field value that fails to read returns
        // at once, before any missing-field check.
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
    // Element i is field i. Trailing optional fields may be left out, so ["n","AI",3] is a whole
    // BacnetObject.
    if (v.is_array()) {
        const size_t n = element_count(v);
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i < n) {
                auto res = fields[i].read(r, v[i]);
                if (!res) return bacnet::fail(std::move(res).error());
            } else if (fields[i].required) {
                return bacnet::fail(length_text(n, "struct " + std::string(name) + " with " +
                                                       std::to_string(fields.size()) + " elements"));
            }
        }
        // Extra elements are checked only after every field has read, so 6 elements for
        // BacnetConfig (5 fields) gives "invalid length 6, expected fewer elements in array".
        if (n > fields.size()) return bacnet::fail(length_text(n, "fewer elements in array"));
        return r;
    }
    return bacnet::fail(wrong_type(v, "struct " + std::string(name)));
}

// Anything but an array fails. The first element that does not read ends the list with that
// element's error.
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

// The lambda captures nothing, so it converts to the function pointer that Field holds.
#define QV_FIELD(R, key, required, member, reader)                                           \
    Field<R> {                                                                                \
        key, required, [](R& r, const Json& v) -> ReadResult<bool> { return store(reader(v), r.member); } \
    }
// The same as QV_FIELD, but the field is never required and null reads as an empty optional.
#define QV_OPT_FIELD(R, key, member, reader)                                                 \
    Field<R> {                                                                                \
        key, false, [](R& r, const Json& v) -> ReadResult<bool> {                             \
            return store(read_optional(v, reader), r.member);                               \
        }                                                                                     \
    }

// Only id and ip are required; the order here is the array form's order.
const Field<BacnetConfig> kConfigFields[] = {
    QV_FIELD(BacnetConfig, "id", true, id, read_text),
    QV_FIELD(BacnetConfig, "ip", true, ip, read_text),
    QV_FIELD(BacnetConfig, "port", false, port, read_u16),
    QV_FIELD(BacnetConfig, "device_id", false, device_id, read_u32),
    QV_FIELD(BacnetConfig, "poll_interval_ms", false, poll_interval_ms, read_u64),
};

// An array-form BacnetObject needs its first three elements, since property is the only optional
// field.
const Field<BacnetObject> kObjectFields[] = {
    QV_FIELD(BacnetObject, "name", true, name, read_text),
    QV_FIELD(BacnetObject, "object_type", true, object_type, read_text),
    QV_FIELD(BacnetObject, "object_instance", true, object_instance, read_u32),
    QV_FIELD(BacnetObject, "property", false, property, read_text),
};

using bacnet::SimPointDef;
// The first four of these 14 fields are required. The three QV_OPT_FIELD entries accept null.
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

// The variant names read_value accepts, listed in this order in the unknown-variant error.
constexpr std::string_view kVariantNames[] = {"Real", "Double", "Unsigned", "Boolean",
                                               "Enum", "Float64", "String", "Null"};

// Example: "unknown variant `Int`, expected one of `Real`, `Double`, …" with the found name passed
// through bacnet::text_prefix.
std::string unknown_variant(const std::string& name) {
    std::string out = "unknown variant `" + bacnet::text_prefix(name) + "`, expected one of ";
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
    // From this magnitude on, rounding to nearest would give infinity; between the largest f32 and
    // this bound, the value rounds down to the largest f32.
    constexpr double kOverflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
    // NaN fails this comparison, so it goes on to the cast and stays NaN.
    if (std::fabs(d) > kMax) {
        if (std::fabs(d) >= kOverflow) return d < 0 ? -std::numeric_limits<float>::infinity()
                                                    : std::numeric_limits<float>::infinity();
        return static_cast<float>(d < 0 ? -kMax : kMax);
    }
    return static_cast<float>(d);
}

// A linear scan of a field table for a key.
template <class R>
bool is_field_of(std::span<const Field<R>> fields, std::string_view key) {
    return std::any_of(fields.begin(), fields.end(), [&](const Field<R>& f) { return key == f.key; });
}

// Builds the tree of an argument object that parse_arguments gives: every
// object and array has a frame, which says what of its members it keeps.
class ArgumentTreeBuilder {
public:
    // root_ is written when the parser reports the first value or container.
    ArgumentTreeBuilder(Json& root, std::span<const WantedArgument> wanted) : root_(root), wanted_(wanted) {}

    // Each scalar callback goes through value(), which places the scalar or drops it.
    bool null() { return value(Json(nullptr)); }
    bool boolean(bool v) { return value(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return value(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(Json(v)); }
    // The number's source text is not needed, since the tree holds only the parsed value.
    bool number_float(Json::number_float_t v, const Json::string_t&) { return value(Json(v)); }
    bool string(Json::string_t& v) { return value(Json(std::move(v))); }
    bool binary(Json::binary_t& v) { return value(Json(std::move(v))); }
    // Decides what the coming value will be read as before it arrives, so place() can drop that
    // value without ever storing it.
    bool key(Json::string_t& k) {
        Frame& f = frames_.back();
        f.next = member_part(f, k);
        f.key = std::move(k);
        return true;
    }
    // Size hints are ignored; members are added one at a time.
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

private:
    // What a value is read as: nothing (dropped), a single value, one of the
    // records or the value record, or a list of records.
    enum class Part { Drop, Scalar, Config, Object, Point, Value, ObjectList, PointList };
    // What a container keeps of its members.
    enum class Rule { Drop, Arguments, Kind, RecordObject, RecordArray, ValueObject, List };

    // One frame per open container; the stack mirrors the nesting of the text.
    struct Frame {
        Json* node;         // null: dropped, with all it holds
        Rule rule;
        Part record = Part::Drop;  // the records of RecordObject, RecordArray, List
        std::size_t count = 0;     // arrays: the elements so far
        bool ended = false;        // List: an element that did not read ended it
        Part next = Part::Drop;    // objects: the part of the value after the last key
        std::string key;
        std::string value_keys[2];  // ValueObject: the first two names; more do not matter
        std::size_t value_key_count = 0;
    };

    // Maps a wanted argument's shape onto the part it is built as.
    static Part part_of(ArgumentShape shape) {
        switch (shape) {
            case ArgumentShape::Scalar: return Part::Scalar;
            case ArgumentShape::Config: return Part::Config;
            case ArgumentShape::Object: return Part::Object;
            case ArgumentShape::Point: return Part::Point;
            case ArgumentShape::Value: return Part::Value;
            case ArgumentShape::ObjectList: return Part::ObjectList;
            case ArgumentShape::PointList: return Part::PointList;
        }
        return Part::Drop;
    }

    static bool is_field(Part record, std::string_view key) {
        switch (record) {
            case Part::Config: return is_field_of<BacnetConfig>(kConfigFields, key);
            case Part::Object: return is_field_of<BacnetObject>(kObjectFields, key);
            case Part::Point: return is_field_of<bacnet::SimPointDef>(kPointFields, key);
            default: return false;
        }
    }

    // The element count that the array form of a record keeps; parts that are not records have 0.
    static std::size_t field_count(Part record) {
        switch (record) {
            case Part::Config: return std::size(kConfigFields);
            case Part::Object: return std::size(kObjectFields);
            case Part::Point: return std::size(kPointFields);
            default: return 0;
        }
    }

    // Whether an element of a list reads as its record.
    static bool reads(Part record, const Json& v) {
        // Called only for List frames, whose record is Object or Point, and only once the element
        // is whole.
        return record == Part::Object ? read_object(v).ok() : read_point(v).ok();
    }

    // For a record given as an object, only known field names are kept, each as a Scalar. A field
    // whose value is a container keeps just an empty container of that kind, which is enough for
    // "map" or "sequence" in a type error.
    Part member_part(Frame& f, std::string_view key) const {
        switch (f.rule) {
            case Rule::Arguments:
                for (const auto& w : wanted_) {
                    if (w.key == key) return part_of(w.shape);
                }
                return Part::Drop;
            case Rule::RecordObject: return is_field(f.record, key) ? Part::Scalar : Part::Drop;
            // A value object keeps its first two distinct keys, which is enough for read_value's
            // single-key check. {"Real":1,"Double":2,"X":3} is kept as {"Real":1,"Double":2}. A
            // repeated key keeps its slot.
            case Rule::ValueObject:
                for (std::size_t i = 0; i < f.value_key_count; ++i) {
                    if (f.value_keys[i] == key) return Part::Scalar;
                }
                if (f.value_key_count == 2) return Part::Drop;
                f.value_keys[f.value_key_count++] = std::string(key);
                return Part::Scalar;
            default: return Part::Drop;
        }
    }

    // count grows for every element, kept or dropped, so close() sees the full length.
    Part element_part(Frame& f) const {
        const std::size_t index = f.count++;
        switch (f.rule) {
            // Example: a BacnetConfig array keeps elements 0 to 4 and drops the rest.
            case Rule::RecordArray: return index < field_count(f.record) ? Part::Scalar : Part::Drop;
            case Rule::List: return f.ended ? Part::Drop : f.record;
            default: return Part::Drop;
        }
    }

    // Where the next value goes, and what it is read as; null: nowhere.
    std::pair<Json*, Part> place(Json v) {
        if (frames_.empty()) {
            root_ = std::move(v);
            return {&root_, Part::Drop};
        }
        Frame& f = frames_.back();
        // Object members take the part chosen at their key. Array elements ask element_part, which
        // also counts the elements of dropped arrays.
        const Part part = f.node && f.node->is_object() ? f.next : element_part(f);
        if (!f.node || part == Part::Drop) return {nullptr, Part::Drop};
        if (f.node->is_object()) {
            // A repeated key overwrites its earlier value.
            Json& slot = (*f.node)[f.key];
            slot = std::move(v);
            return {&slot, part};
        }
        f.node->push_back(std::move(v));
        return {&f.node->back(), part};
    }

    bool value(Json v) {
        const auto [slot, part] = place(std::move(v));
        // A scalar element of a list is checked at once; for example, a number in a point list
        // ends the list.
        if (slot && !frames_.empty()) after_element(frames_.back(), *slot);
        return true;
    }

    // The empty container is placed first, and the frame points at its slot. The pointer stays
    // valid because the parent gets no new member until this frame closes.
    bool open(Json kind) {
        const bool object = kind.is_object();
        const bool root = frames_.empty();
        // A dropped container's members are dropped too.
        const bool parent_dropped = !root && !frames_.back().node;
        const auto [slot, part] = place(std::move(kind));
        Frame f{slot, Rule::Drop};
        if (root) {
            // A root array is kept only as an empty array; it is not an argument object.
            f.rule = object ? Rule::Arguments : Rule::Kind;
        } else if (!parent_dropped && slot) {
            switch (part) {
                case Part::Config:
                case Part::Object:
                case Part::Point:
                    f.rule = object ? Rule::RecordObject : Rule::RecordArray;
                    f.record = part;
                    break;
                // A value given as an array keeps only its kind, which read_value rejects as a
                // type error.
                case Part::Value: f.rule = object ? Rule::ValueObject : Rule::Kind; break;
                case Part::ObjectList:
                case Part::PointList:
                    // A list given as an object keeps only its kind, which read_list rejects.
                    f.rule = object ? Rule::Kind : Rule::List;
                    f.record = part == Part::ObjectList ? Part::Object : Part::Point;
                    break;
                // A Scalar part that turns out to be a container keeps just its kind.
                default: f.rule = Rule::Kind; break;
            }
        }
        frames_.push_back(std::move(f));
        return true;
    }

    bool close() {
        const Frame f = std::move(frames_.back());
        frames_.pop_back();
        // Example: a BacnetConfig array of 7 elements keeps 5 and gets a marker of 7, so
        // read_record reports "invalid length 7". Only RecordArray frames with a slot get that
        // rule, so node is set here.
        if (f.rule == Rule::RecordArray && f.count > field_count(f.record)) f.node->push_back(count_marker(f.count));
        // A finished container is checked as an element of its parent list.
        if (f.node && !frames_.empty()) after_element(frames_.back(), *f.node);
        return true;
    }

    // A list ends at its first element that does not read: nothing after it
    // changes the list's answer.
    static void after_element(Frame& list, const Json& element) {
        if (list.rule == Rule::List && !list.ended && !reads(list.record, element)) list.ended = true;
    }

    Json& root_;
    std::span<const WantedArgument> wanted_;
    std::vector<Frame> frames_;
};

}  // namespace

// Removes the "[json.exception…] " lead and shortens the last-read token with bacnet::text_prefix,
// keeping its closing quote. A text without a last-read part, or one not ending in a quote, is
// returned after only the lead is removed.
std::string parser_cause(std::string_view what) {
    // "[json.exception.parse_error.101] parse error at ...; last read: '...'"
    if (const auto p = what.find("] "); what.substr(0, 15) == "[json.exception" && p != std::string_view::npos) {
        what.remove_prefix(p + 2);
    }
    constexpr std::string_view kLastRead = "; last read: '";
    const auto at = what.find(kLastRead);
    if (at == std::string_view::npos || what.back() != '\'') return std::string(what);
    const auto token = what.substr(at + kLastRead.size(), what.size() - at - kLastRead.size() - 1);
    return std::string(what.substr(0, at + kLastRead.size())) + bacnet::text_prefix(token) + "'";
}

// Builds the full tree with exceptions off. A fault from read_message is returned as it is, and no
// partial tree is returned.
bacnet::Result<Json, MessageFault> parse_message(std::string_view text, MessageBounds bounds) {
    Json root;
    nlohmann::detail::json_sax_dom_parser<Json> tree(root, /*allow_exceptions=*/false);
    if (auto read = read_message(text, tree, bounds); !read) return bacnet::fail(std::move(read).error());
    return root;
}

// The same read as parse_message, except that the tree keeps only what `wanted` asks for.
bacnet::Result<Json, MessageFault> parse_arguments(std::string_view text, std::span<const WantedArgument> wanted,
                                                   MessageBounds bounds) {
    Json root;
    ArgumentTreeBuilder tree(root, wanted);
    if (auto read = read_message(text, tree, bounds); !read) return bacnet::fail(std::move(read).error());
    return root;
}

// Writes a float without exponent, always with a point. 1234.5 formats as "1.2345e+03": digits
// 12345, kk = 4, result "1234.5". 1e20 gives "1" and 20 zeros, then ".0". 0.00125 has kk = -2 and
// gives "0.00125". -0.0 gives "-0.0".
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

// Strings are cut to bacnet::quoted_length octets and marked with an ellipsis when cut. The
// discarded type also reads "null".
std::string found_text(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
        case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
        case Json::value_t::number_float: return "floating point `" + found_float(v.get<double>()) + "`";
        case Json::value_t::string: {
            const auto& text = v.get_ref<const std::string&>();
            const std::size_t kept = bacnet::quoted_length(text);
            return "string " + shown_quoted(std::string_view(text).substr(0, kept)) + (kept < text.size() ? "\u2026" : "");
        }
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        case Json::value_t::binary: return "byte array";
        case Json::value_t::discarded: break;
    }
    return "null";
}

// Only a JSON string is accepted; a number is not turned into text.
ReadResult<std::string> read_text(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    return bacnet::fail(wrong_type(v, "a string"));
}

// Each range check is read_unsigned's, against the type's maximum.
ReadResult<uint16_t> read_u16(const Json& v) { return read_unsigned<uint16_t>(v, "u16"); }
ReadResult<uint32_t> read_u32(const Json& v) { return read_unsigned<uint32_t>(v, "u32"); }
ReadResult<uint64_t> read_u64(const Json& v) { return read_unsigned<uint64_t>(v, "u64"); }

// Accepts integers from -2147483648 to 2147483647; -3000000000 fails as an invalid value, and a
// float fails as a type.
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

// Any JSON number is accepted. Integers above 2^53 in magnitude may lose precision when converted.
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

// The three record readers differ only in the record name used in errors and in their field table.
ReadResult<BacnetConfig> read_config(const Json& v) {
    return read_record<BacnetConfig>(v, "BacnetConfig", kConfigFields);
}

ReadResult<BacnetObject> read_object(const Json& v) {
    return read_record<BacnetObject>(v, "BacnetObject", kObjectFields);
}

ReadResult<bacnet::SimPointDef> read_point(const Json& v) {
    return read_record<bacnet::SimPointDef>(v, "SimPointDef", kPointFields);
}

// A unit variant is the bare string "Null" or {"Null": null}. A newtype variant is a single-key
// map such as {"Real": 1.5}. The name is checked before the shape, so {"Foo": 1} is an unknown
// variant.
ReadResult<bacnet::BacnetValue> read_value(const Json& v) {
    namespace bv = bacnet::bv;
    using bacnet::BacnetValue;
    std::string name;
    const Json* inner = nullptr;
    if (v.is_string()) {
        name = v.get<std::string>();
    } else if (v.is_object()) {
        // {} and maps with two or more keys both fail here.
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
        // Example: the bare string "Real" is rejected here.
        return bacnet::fail(std::string("invalid type: unit variant, expected newtype variant"));
    }
    const Json& x = *inner;
    if (name == "Real") {
        if (!x.is_number()) return bacnet::fail(wrong_type(x, "f32"));
        // is_number was checked, and read_f64 accepts every number kind, so value() here always
        // has a value. Integers are accepted too.
        return BacnetValue{bv::Real{nearest_f32(read_f64(x).value())}};
    }
    if (name == "Double" || name == "Float64") {
        auto d = read_f64(x);
        if (!d) return bacnet::fail(std::move(d).error());
        if (name == "Double") return BacnetValue{bv::Double{d.value()}};
        return BacnetValue{bv::Float64{d.value()}};
    }
    if (name == "Unsigned" || name == "Enum") {
        // Unsigned and Enum both take the u32 range.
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
    // Every other variant name was handled above, so the name here is String.
    auto s = read_text(x);  // String
    if (!s) return bacnet::fail(std::move(s).error());
    return BacnetValue{bv::String{std::move(s).value()}};
}

// The list readers use read_list with one element reader each.
ReadResult<std::vector<BacnetObject>> read_object_list(const Json& v) {
    return read_list<BacnetObject>(v, read_object);
}

ReadResult<std::vector<bacnet::SimPointDef>> read_point_list(const Json& v) {
    return read_list<bacnet::SimPointDef>(v, read_point);
}

}  // namespace app::json
