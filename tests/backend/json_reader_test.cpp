// Reading command arguments: the cause texts of every failure form, and the
// defaults and conversions of the four records.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "app/backend/json/json_reader.h"

namespace {

using app::json::Json;
namespace rd = app::json;

// Each reader, its outcome reduced to the cause text (empty when it read).
using Reader = std::function<std::string(const Json&)>;

// Wraps any reader whose result tests as true on success and carries error() on failure; the
// lambda holds its own copy of f, so the Reader stays usable after this call returns.
template <class F>
Reader cause_of(F f) {
    return [f](const Json& v) -> std::string {
        auto r = f(v);
        // A read that succeeds gives the empty string. A case expecting a cause can therefore
        // never pass on a read that succeeded.
        return r ? std::string() : r.error();
    };
}

// The readers are kept as constants so that the case tables can point at them by address rather
// than copy a std::function into every row.
const Reader kText = cause_of(rd::read_text);
const Reader kU16 = cause_of(rd::read_u16);
const Reader kU32 = cause_of(rd::read_u32);
const Reader kU64 = cause_of(rd::read_u64);
const Reader kI32 = cause_of(rd::read_i32);
const Reader kF64 = cause_of(rd::read_f64);
const Reader kBool = cause_of(rd::read_bool);
const Reader kConfig = cause_of(rd::read_config);
const Reader kObject = cause_of(rd::read_object);
const Reader kPoint = cause_of(rd::read_point);
const Reader kValue = cause_of(rd::read_value);
const Reader kObjects = cause_of(rd::read_object_list);
const Reader kPoints = cause_of(rd::read_point_list);

// One failure case: what names it in the trace, reader points at one of the constants above, json
// is parsed with Json::parse before reading, and cause is the exact text expected back.
struct CauseCase {
    const char* what;
    const Reader* reader;
    const char* json;
    const char* cause;
};

// The tail of every unknown-variant cause: the eight accepted names of a value, in the order the
// cause lists them.
const std::string kVariants =
    "expected one of `Real`, `Double`, `Unsigned`, `Boolean`, `Enum`, `Float64`, `String`, `Null`";

// The bounds of a message, small here so that each edge is written out.
TEST(JsonReader, ParseMessageBounds) {
    // By the fault texts below, 16 is the most octets a message may have and 3 the deepest
    // nesting. For example, "[[[]]]" is three levels and reads, while "[[[[]]]]" is four and is
    // refused.
    const app::json::MessageBounds bounds{16, 3};
    struct Case {
        const char* text;
        const char* fault;  // null: parsed
        // Tells a refusal for size or depth apart from a plain syntax error. "[1,]" and the empty
        // text are refused with this flag false.
        bool out_of_bounds;
    };
    // "[[[[" never closes yet reports depth rather than syntax, so the depth bound is met before
    // the parser reaches the missing end. The 16-octet string is 14 characters plus its two
    // quotes.
    const Case cases[] = {
        {"[[[]]]", nullptr, false},
        {R"({"a":[{}]})", nullptr, false},
        {"[[[[]]]]", "nested deeper than 3 levels", true},
        {R"({"a":[{"b":1}]})", nullptr, false},
        {R"({"a":[{"b":[]}]})", "nested deeper than 3 levels", true},
        {"[[[[", "nested deeper than 3 levels", true},
        {"\"0123456789abcd\"", nullptr, false},  // 16 octets
        {"\"0123456789abcde\"", "longer than 16 octets", true},
        {"[1,]", "not a JSON text", false},
        {"", "not a JSON text", false},
        {"[] []", "not a JSON text", false},
        {"1.5e-7", nullptr, false},
    };
    for (const auto& c : cases) {
        // Each text is parsed under the small bounds above.
        const auto r = app::json::parse_message(c.text, bounds);
        if (!c.fault) {
            ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().text;
            // An accepted text must dump exactly as an unbounded parse does, so the bounds only
            // refuse and never change what is read.
            EXPECT_EQ(r->dump(), app::json::Json::parse(c.text).dump()) << c.text;
            continue;
        }
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().text, c.fault) << c.text;
        EXPECT_EQ(r.error().out_of_bounds, c.out_of_bounds) << c.text;
    }
    // Integers and floats keep their form, as the argument texts need.
    const auto n = app::json::parse_message(R"([1,-1,1.0])");
    // Called with no bounds, these three short numbers are well inside any limit.
    ASSERT_TRUE(n.ok());
    // A non-negative integer reads as unsigned, -1 as a signed integer, and 1.0 as a float. The
    // reader's type causes depend on this split.
    EXPECT_TRUE((*n)[0].is_number_unsigned());
    EXPECT_TRUE((*n)[1].is_number_integer());
    EXPECT_TRUE((*n)[2].is_number_float());
}

// Both parts of a cause are checked: its kind (invalid type for a wrong JSON kind, invalid value
// for the right kind out of range), then the found and expected words.
TEST(JsonReader, CauseTexts) {
    // The unknown-name causes are built from kVariants, so the list of names is written out only
    // once.
    const std::string unknown_real = "unknown variant `real`, " + kVariants;
    const std::string unknown_empty = "unknown variant ``, " + kVariants;
    // Rules the rows pin down. A float is shown positionally with a decimal point even when
    // written as 4e2. A number past 2^64 arrives as a float. In the object form the first bad
    // value is reported before any missing field, and missing fields are reported in table order.
    // A short array names its full field count, a long one asks for fewer. A value must be a map
    // of one key or a bare name.
    const CauseCase cases[] = {
        // Scalars: every {found} form against every {what} word.
        {"null as text", &kText, "null", "invalid type: null, expected a string"},
        {"integer as text", &kText, "5", "invalid type: integer `5`, expected a string"},
        {"bool as text", &kText, "true", "invalid type: boolean `true`, expected a string"},
        {"array as text", &kText, "[]", "invalid type: sequence, expected a string"},
        {"object as text", &kText, "{}", "invalid type: map, expected a string"},
        {"string as u32", &kU32, R"("abc")", "invalid type: string \"abc\", expected u32"},
        {"string shown escaped", &kU32, R"("a\"b\\c\nd\u0001")",
         R"(invalid type: string "a\"b\\c\nd\u{1}", expected u32)"},
        {"false as u16", &kU16, "false", "invalid type: boolean `false`, expected u16"},
        {"u16 too large", &kU16, "65536", "invalid value: integer `65536`, expected u16"},
        {"u16 negative", &kU16, "-1", "invalid value: integer `-1`, expected u16"},
        {"u16 whole float", &kU16, "47808.0", "invalid type: floating point `47808.0`, expected u16"},
        {"u16 exponent integer", &kU16, "4e2", "invalid type: floating point `400.0`, expected u16"},
        {"u32 too large", &kU32, "4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"u32 1e16 shown positional", &kU32, "1e16",
         "invalid type: floating point `10000000000000000.0`, expected u32"},
        {"u32 small float", &kU32, "1.5e-7", "invalid type: floating point `0.00000015`, expected u32"},
        {"u32 negative zero float", &kU32, "-0.0", "invalid type: floating point `-0.0`, expected u32"},
        {"u32 null", &kU32, "null", "invalid type: null, expected u32"},
        {"u64 negative", &kU64, "-5", "invalid value: integer `-5`, expected u64"},
        {"u64 past 2^64 reads as float", &kU64, "18446744073709551616",
         "invalid type: floating point `18446744073709552000.0`, expected u64"},
        {"i32 too large", &kI32, "2147483648", "invalid value: integer `2147483648`, expected i32"},
        {"i32 too small", &kI32, "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
        {"i32 float", &kI32, "2.5", "invalid type: floating point `2.5`, expected i32"},
        {"f64 string", &kF64, R"("1.5")", "invalid type: string \"1.5\", expected f64"},
        {"f64 null", &kF64, "null", "invalid type: null, expected f64"},
        {"bool integer", &kBool, "1", "invalid type: integer `1`, expected a boolean"},
        {"bool null", &kBool, "null", "invalid type: null, expected a boolean"},

        // BacnetConfig.
        {"config without id", &kConfig, R"({"ip":"10.0.0.1"})", "missing field `id`"},
        {"config empty: first in table order", &kConfig, "{}", "missing field `id`"},
        {"config without ip", &kConfig, R"({"id":"a"})", "missing field `ip`"},
        {"config port too large", &kConfig, R"({"id":"a","ip":"x","port":65536})",
         "invalid value: integer `65536`, expected u16"},
        {"config port -1", &kConfig, R"({"id":"a","ip":"x","port":-1})",
         "invalid value: integer `-1`, expected u16"},
        {"config port 47808.0", &kConfig, R"({"id":"a","ip":"x","port":47808.0})",
         "invalid type: floating point `47808.0`, expected u16"},
        {"config bad value beats missing key", &kConfig, R"({"port":"x"})",
         "invalid type: string \"x\", expected u16"},
        {"config device_id float", &kConfig, R"({"id":"a","ip":"x","device_id":1.5})",
         "invalid type: floating point `1.5`, expected u32"},
        {"config poll negative", &kConfig, R"({"id":"a","ip":"x","poll_interval_ms":-1})",
         "invalid value: integer `-1`, expected u64"},
        {"config array too short", &kConfig, R"(["a"])",
         "invalid length 1, expected struct BacnetConfig with 5 elements"},
        {"config array too long", &kConfig, R"(["a","b",1,2,3,4])",
         "invalid length 6, expected fewer elements in array"},
        {"config array bad element", &kConfig, R"(["a",7])", "invalid type: integer `7`, expected a string"},
        {"config string", &kConfig, R"("x")", "invalid type: string \"x\", expected struct BacnetConfig"},
        {"config null", &kConfig, "null", "invalid type: null, expected struct BacnetConfig"},

        // BacnetObject.
        {"object without object_type", &kObject, R"({"name":"t"})", "missing field `object_type`"},
        {"object without instance", &kObject, R"({"name":"t","object_type":"analogInput"})",
         "missing field `object_instance`"},
        {"object property null", &kObject,
         R"({"name":"t","object_type":"analogInput","object_instance":1,"property":null})",
         "invalid type: null, expected a string"},
        {"object array too short", &kObject, "[]", "invalid length 0, expected struct BacnetObject with 4 elements"},
        {"object array of 2", &kObject, R"(["t","analogInput"])",
         "invalid length 2, expected struct BacnetObject with 4 elements"},
        {"object array too long", &kObject, R"(["t","analogInput",1,"presentValue",0])",
         "invalid length 5, expected fewer elements in array"},
        {"object integer", &kObject, "5", "invalid type: integer `5`, expected struct BacnetObject"},

        // SimPointDef.
        {"point without label", &kPoint, R"({"key":"k"})", "missing field `label`"},
        {"point is_bool null", &kPoint,
         R"({"key":"k","label":"l","object_type":"analogValue","object_instance":1,"is_bool":null})",
         "invalid type: null, expected a boolean"},
        {"point min string", &kPoint,
         R"({"key":"k","label":"l","object_type":"analogValue","object_instance":1,"min":"0"})",
         "invalid type: string \"0\", expected f64"},
        {"point unit number", &kPoint,
         R"({"key":"k","label":"l","object_type":"analogValue","object_instance":1,"unit":5})",
         "invalid type: integer `5`, expected a string"},
        {"point period float", &kPoint,
         R"({"key":"k","label":"l","object_type":"analogValue","object_instance":1,"period":1000.0})",
         "invalid type: floating point `1000.0`, expected u64"},
        {"point array of 3", &kPoint, R"(["k","l","analogValue"])",
         "invalid length 3, expected struct SimPointDef with 14 elements"},
        {"point array of 15", &kPoint, R"(["k","l","analogValue",1,0,0,0,0,null,null,0,null,false,false,0])",
         "invalid length 15, expected fewer elements in array"},
        {"point boolean", &kPoint, "true", "invalid type: boolean `true`, expected struct SimPointDef"},

        // BacnetValue.
        {"value Unsigned -1", &kValue, R"({"Unsigned":-1})", "invalid value: integer `-1`, expected u32"},
        {"value Enum too large", &kValue, R"({"Enum":4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
        {"value Null with 0", &kValue, R"({"Null":0})", "invalid type: integer `0`, expected unit"},
        {"value bare Real", &kValue, R"("Real")", "invalid type: unit variant, expected newtype variant"},
        {"value bare String", &kValue, R"("String")", "invalid type: unit variant, expected newtype variant"},
        {"value empty map", &kValue, "{}", "invalid value: map, expected map with a single key"},
        {"value two keys", &kValue, R"({"Real":1,"Double":2})", "invalid value: map, expected map with a single key"},
        {"value two unknown keys", &kValue, R"({"real":1,"x":2})",
         "invalid value: map, expected map with a single key"},
        {"value lower-case key", &kValue, R"({"real":1})", unknown_real.c_str()},
        {"value unknown bare name", &kValue, R"("real")", unknown_real.c_str()},
        {"value empty name", &kValue, R"("")", unknown_empty.c_str()},
        {"value float", &kValue, "1.5", "invalid type: floating point `1.5`, expected string or map"},
        {"value null", &kValue, "null", "invalid type: null, expected string or map"},
        {"value array", &kValue, "[1]", "invalid type: sequence, expected string or map"},
        {"value bool", &kValue, "true", "invalid type: boolean `true`, expected string or map"},
        {"value Real string", &kValue, R"({"Real":"1"})", "invalid type: string \"1\", expected f32"},
        {"value Double null", &kValue, R"({"Double":null})", "invalid type: null, expected f64"},
        {"value Float64 bool", &kValue, R"({"Float64":true})", "invalid type: boolean `true`, expected f64"},
        {"value Boolean 1", &kValue, R"({"Boolean":1})", "invalid type: integer `1`, expected a boolean"},
        {"value String 1", &kValue, R"({"String":1})", "invalid type: integer `1`, expected a string"},
        {"value Unsigned float", &kValue, R"({"Unsigned":1.0})", "invalid type: floating point `1.0`, expected u32"},

        // Lists.
        {"tags not a list", &kObjects, "{}", "invalid type: map, expected a sequence"},
        {"tags null", &kObjects, "null", "invalid type: null, expected a sequence"},
        {"tags second element bad", &kObjects,
         R"([{"name":"a","object_type":"analogInput","object_instance":1},{"name":"b"}])",
         "missing field `object_type`"},
        {"points string", &kPoints, R"("x")", "invalid type: string \"x\", expected a sequence"},
    };
    // Each case's JSON is parsed fresh and handed to its reader; SCOPED_TRACE puts the case name
    // on any failure inside the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ((*c.reader)(Json::parse(c.json)), c.cause) << c.json;
    }
}

// The object form and the array form leave off the same three trailing fields, and both must fill
// port 47808, device_id 0 and poll_interval_ms 1000.
TEST(JsonReader, ConfigDefaultsInBothForms) {
    for (const char* text : {R"({"id":"a","ip":"10.0.0.1"})", R"(["a","10.0.0.1"])"}) {
        auto c = rd::read_config(Json::parse(text));
        ASSERT_TRUE(c) << text;
        EXPECT_EQ(c->id, "a");
        EXPECT_EQ(c->ip, "10.0.0.1");
        EXPECT_EQ(c->port, 47808);
        EXPECT_EQ(c->device_id, 0u);
        EXPECT_EQ(c->poll_interval_ms, 1000u);
    }
    // Each numeric field at the top of its type: 65535 for u16, 4294967295 for u32,
    // 18446744073709551615 for u64. The ip "[::1]" is read as plain text with no check of its
    // form.
    auto full = rd::read_config(Json::parse(R"(["a","[::1]",65535,4294967295,18446744073709551615])"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->port, 65535);
    EXPECT_EQ(full->device_id, 4294967295u);
    EXPECT_EQ(full->poll_interval_ms, 18446744073709551615u);
}

TEST(JsonReader, UnknownKeysOfAnyKindAreSkipped) {
    // Unknown keys holding arrays, nested objects and null come before, between and after the
    // known fields, and none stops the read.
    auto c = rd::read_config(Json::parse(R"({"x":[1,{}],"id":"a","y":{"z":null},"ip":"b","n":null})"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ip, "b");
    auto o = rd::read_object(
        Json::parse(R"({"name":"t","object_type":"ai","object_instance":3,"extra":[null]})"));
    ASSERT_TRUE(o);
    // property was not given, so it takes its default. object_type "ai" reads as any text would.
    EXPECT_EQ(o->property, "presentValue");
    auto p = rd::read_point(
        Json::parse(R"({"key":"k","label":"l","object_type":"av","object_instance":1,"junk":{"a":1}})"));
    ASSERT_TRUE(p);
}

TEST(JsonReader, PointFieldsAndOptionalNulls) {
    // Integers such as base 21 are accepted for f64 fields. The null given for min and unit leaves
    // those optionals empty rather than failing.
    auto p = rd::read_point(Json::parse(
        R"({"key":"k","label":"L","object_type":"analogValue","object_instance":7,"base":21,"variance":1.5,)"
        R"("noise":0.25,"period":60000,"min":null,"max":30,"decimals":1,"unit":null,"is_bool":false,"writable":true})"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->object_instance, 7u);
    EXPECT_EQ(p->base, 21.0);
    EXPECT_EQ(p->variance, 1.5);
    EXPECT_EQ(p->noise, 0.25);
    EXPECT_EQ(p->period, 60000u);
    EXPECT_FALSE(p->min.has_value());
    EXPECT_EQ(p->max, 30.0);
    EXPECT_EQ(p->decimals, 1u);
    EXPECT_FALSE(p->unit.has_value());
    EXPECT_TRUE(p->writable);

    // Four elements are exactly the fields with no default: key, label, object_type and
    // object_instance. Every later field takes its default.
    auto short_array = rd::read_point(Json::parse(R"(["k","L","binaryValue",2])"));
    ASSERT_TRUE(short_array);
    EXPECT_EQ(short_array->base, 0.0);
    EXPECT_FALSE(short_array->min.has_value());
    EXPECT_FALSE(short_array->is_bool);

    // All 14 positions follow the object field order: base through period are 1 to 4, min is ninth
    // (-1), unit is twelfth ("%"), then is_bool and writable.
    auto full_array = rd::read_point(
        Json::parse(R"(["k","L","binaryValue",2,1,2,3,4,-1,1,0,"%",true,true])"));
    ASSERT_TRUE(full_array);
    EXPECT_EQ(full_array->min, -1.0);
    EXPECT_EQ(full_array->unit, std::string("%"));
    EXPECT_TRUE(full_array->is_bool);
}

TEST(JsonReader, ValueVariants) {
    namespace bv = bacnet::bv;
    using bacnet::BacnetValue;
    struct Case {
        const char* json;
        BacnetValue want;
    };
    const Case cases[] = {
        {R"({"Float64":1})", bv::Float64{1.0}},
        {R"({"Real":0.1})", bv::Real{0.1f}},
        {R"({"Real":3})", bv::Real{3.0f}},
        {R"({"Double":-2.5})", bv::Double{-2.5}},
        {R"({"Unsigned":4294967295})", bv::Unsigned{4294967295u}},
        {R"({"Enum":0})", bv::Enum{0}},
        {R"({"Boolean":true})", bv::Boolean{true}},
        {R"({"String":"\u00e9"})", bv::String{"\xC3\xA9"}},
        {R"("Null")", bv::Null{}},
        {R"({"Null":null})", bv::Null{}},
    };
    for (const auto& c : cases) {
        auto v = rd::read_value(Json::parse(c.json));
        ASSERT_TRUE(v) << c.json << ": " << v.error();
        EXPECT_EQ(v.value(), c.want) << c.json;
    }
    // Past the largest f32 a Real is infinite, as rounding to nearest gives.
    auto huge = rd::read_value(Json::parse(R"({"Real":1e300})"));
    ASSERT_TRUE(huge);
    EXPECT_TRUE(std::isinf(std::get<bacnet::bv::Real>(huge.value()).value));
}

// found_float is the form a cause text uses. It stays positional at every magnitude, so 1e21
// prints all 22 digits, and it always keeps a digit after the point.
TEST(JsonReader, FoundFloatIsPositionalWithDecimalPoint) {
    const std::pair<double, const char*> cases[] = {
        {47808.0, "47808.0"}, {1e16, "10000000000000000.0"}, {1.5e-7, "0.00000015"},
        {0.1, "0.1"},         {-2.5, "-2.5"},                {0.0, "0.0"},
        {1e21, "1000000000000000000000.0"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(rd::found_float(v), want);
}

// The argument tree keeps only what the readers look at: the table gives
// what it keeps of each value, and every reader's answer to the kept value
// is its answer to the whole value.
TEST(JsonReader, ArgumentTreesKeepWhatTheReadersRead) {
    using Shape = rd::ArgumentShape;
    // A 100-octet string checks that the tree keeps long strings whole; shortening applies only to
    // the quotes in cause texts.
    const std::string cut(100, 'x');
    struct Case {
        const char* what;
        Shape shape;
        const Reader* reader;
        std::string json;  // the argument's value
        std::string kept;  // what the tree keeps of it
    };
    // Rules the rows pin down. A value of a kind a reader rejects shrinks to an empty value of
    // that kind. Wrong-kind fields shrink to their kind, and a repeated field keeps its last
    // value. Array elements past the record's count become one placeholder whose subtype is the
    // whole length (6, 105, 5, 15). A value keeps at most two keys, and a list is cut after its
    // first element that does not read.
    const Case cases[] = {
        {"a string", Shape::Scalar, &kText, R"("abc")", R"("abc")"},
        {"a long string, whole", Shape::Scalar, &kText, "\"" + cut + "\"", "\"" + cut + "\""},
        {"a number where text is read", Shape::Scalar, &kText, "1.5", "1.5"},
        {"an array where text is read: its kind", Shape::Scalar, &kText, "[1,[2],{\"a\":3}]", "[]"},
        {"an object where a number is read: its kind", Shape::Scalar, &kU16, R"({"a":{"b":[1]}})", "{}"},
        {"null", Shape::Scalar, &kBool, "null", "null"},
        {"a config: its fields", Shape::Config, &kConfig,
         R"({"id":"a","ip":"1.2.3.4","port":47808,"more":[{},{}],"device_id":{"x":1}})",
         R"({"device_id":{},"id":"a","ip":"1.2.3.4","port":47808})"},
        {"a config missing its ip", Shape::Config, &kConfig, R"({"id":"a","x":"1.2.3.4"})", R"({"id":"a"})"},
        {"a config field given twice: the last", Shape::Config, &kConfig,
         R"({"id":"a","ip":"b","port":1,"port":"x"})", R"({"id":"a","ip":"b","port":"x"})"},
        {"a config in array form", Shape::Config, &kConfig, R"(["a","b",1,2,3])", R"(["a","b",1,2,3])"},
        {"a config in array form with a field of another kind", Shape::Config, &kConfig, R"(["a",{"ip":"b"}])",
         R"(["a",{}])"},
        {"a config in array form one element too long", Shape::Config, &kConfig, R"(["a","b",1,2,3,[4]])",
         R"(["a","b",1,2,3,{"bytes":[],"subtype":6}])"},
        {"a config in array form 100 elements too long", Shape::Config, &kConfig,
         "[\"a\",\"b\",1,2,3" + [] {
             // Adds 100 empty objects after the five fields, so the array's length is 105, the
             // subtype expected below.
             std::string s;
             for (int i = 0; i < 100; ++i) s += ",{}";
             return s;
         }() + "]",
         R"(["a","b",1,2,3,{"bytes":[],"subtype":105}])"},
        {"a config in array form too short", Shape::Config, &kConfig, R"(["a"])", R"(["a"])"},
        {"a config that is text", Shape::Config, &kConfig, R"("a")", R"("a")"},
        {"a tag", Shape::Object, &kObject, R"({"name":"t","object_type":"ai","object_instance":1,"x":{}})",
         R"({"name":"t","object_instance":1,"object_type":"ai"})"},
        {"a tag in array form too long", Shape::Object, &kObject, R"(["t","ai",1,"pv",5])",
         R"(["t","ai",1,"pv",{"bytes":[],"subtype":5}])"},
        {"a point", Shape::Point, &kPoint,
         R"({"key":"k","label":"l","object_type":"ai","object_instance":1,"min":null,"unit":"C","z":[]})",
         R"({"key":"k","label":"l","min":null,"object_instance":1,"object_type":"ai","unit":"C"})"},
        {"a value", Shape::Value, &kValue, R"({"Real":1.5})", R"({"Real":1.5})"},
        {"a value named twice: the last", Shape::Value, &kValue, R"({"Real":1,"Real":2})", R"({"Real":2})"},
        {"a value of two names", Shape::Value, &kValue, R"({"Real":1.5,"Double":2})", R"({"Double":2,"Real":1.5})"},
        {"a value of many names: two kept", Shape::Value, &kValue, R"({"a":1,"b":2,"c":3,"d":{}})",
         R"({"a":1,"b":2})"},
        {"a value holding an array", Shape::Value, &kValue, R"({"Null":[1,[2]]})", R"({"Null":[]})"},
        {"a value that is text", Shape::Value, &kValue, R"("Null")", R"("Null")"},
        {"a value that is an array", Shape::Value, &kValue, "[1]", "[]"},
        {"a list of tags", Shape::ObjectList, &kObjects,
         R"([{"name":"a","object_type":"ai","object_instance":1,"q":[1]},["b","ai",2]])",
         R"([{"name":"a","object_instance":1,"object_type":"ai"},["b","ai",2]])"},
        {"a list ends at its first element that does not read", Shape::ObjectList, &kObjects,
         R"([["b","ai",2],{},{"name":"a","object_type":"ai","object_instance":1},7])", R"([["b","ai",2],{}])"},
        {"a list of empty objects: the first", Shape::ObjectList, &kObjects, "[{},{},{},{},{}]", "[{}]"},
        {"a list whose first element is a number", Shape::ObjectList, &kObjects, "[5,{}]", "[5]"},
        {"a list that is an object", Shape::ObjectList, &kObjects, R"({"a":[1]})", "{}"},
        {"an empty list", Shape::ObjectList, &kObjects, "[]", "[]"},
        {"a list of points ends at a point too long", Shape::PointList, &kPoints,
         R"([["k","l","ai",1,0,0,0,0,null,null,0,null,false,false,1],["k","l","ai",2]])",
         R"([["k","l","ai",1,0,0,0,0,null,null,0,null,false,false,{"bytes":[],"subtype":15}]])"},
    };
    for (const auto& c : cases) {
        // Each value is buried under the key "x" between unwanted keys on both sides, so the tree
        // must drop them whatever they hold.
        const std::string text = R"({"junk":[{},{"x":[]}],"x":)" + c.json + R"(,"more":"y"})";
        // Only "x" is asked for, so a tree holding anything besides it fails the size check that
        // follows.
        const rd::WantedArgument wanted[] = {{"x", c.shape}};
        const auto tree = rd::parse_arguments(text, wanted);
        ASSERT_TRUE(tree) << c.what << ": " << tree.error().text;
        ASSERT_EQ(tree->size(), 1u) << c.what << ": " << tree->dump();
        EXPECT_EQ((*tree)["x"].dump(), c.kept) << c.what;
        // The main property: each reader gives the same cause, or the same success, on the kept
        // value as on the full one.
        EXPECT_EQ((*c.reader)((*tree)["x"]), (*c.reader)(Json::parse(c.json))) << c.what;
    }
}

// A cause text quotes a long string by its first 64 octets, never cutting a
// character in two.
TEST(JsonReader, CauseTextsQuoteTheStartOfALongString) {
    // Exactly 64 octets are quoted whole with no ellipsis; one more octet cuts the quote at 64 and
    // puts the ellipsis after the closing quote.
    const std::string a64(64, 'a');
    const std::pair<std::string, std::string> cases[] = {
        {a64, "invalid type: string \"" + a64 + "\", expected u16"},
        {a64 + "b", "invalid type: string \"" + a64 + "\"\u2026, expected u16"},
        {std::string(63, 'a') + "\u00e9", "invalid type: string \"" + std::string(63, 'a') + "\"\u2026, expected u16"},
        {std::string(1 << 20, '"'), "invalid type: string \"" + [] {
             std::string s;
             for (int i = 0; i < 64; ++i) s += "\\\"";
             return s;
         }() + "\"\u2026, expected u16"},
    };
    for (const auto& [text, cause] : cases) EXPECT_EQ(kU16(Json(text)), cause) << text.substr(0, 80);
    // An unknown name of 1000 octets is also cut at 64, with the ellipsis inside the backticks.
    EXPECT_EQ(kValue(Json::parse(R"({")" + std::string(1000, 'v') + R"(":1})")),
              "unknown variant `" + std::string(64, 'v') + "\u2026`, " + kVariants);
}

// A long argument text of what no reader reads leaves a small tree, and a
// parser's complaint quotes only the start of a long token.
TEST(JsonReader, ArgumentTreesStaySmall) {
    // 100000 empty objects, large enough that a tree copying them whole would be plain to see.
    std::string empties = "[";
    for (int i = 0; i < 100000; ++i) empties += i ? ",{}" : "{}";
    empties += "]";
    using Shape = rd::ArgumentShape;
    // Five arguments are asked for, one of each shape; "other" is not asked for, so it must vanish
    // from the tree.
    const rd::WantedArgument wanted[] = {{"text", Shape::Scalar}, {"config", Shape::Config},
                                         {"value", Shape::Value}, {"tags", Shape::ObjectList},
                                         {"points", Shape::PointList}};
    const std::string text = R"({"other":)" + empties + R"(,"text":)" + empties + R"(,"config":)" + empties +
                             R"(,"value":)" + empties + R"(,"tags":)" + empties + R"(,"points":)" + empties + "}";
    const auto tree = rd::parse_arguments(text, wanted);
    ASSERT_TRUE(tree) << tree.error().text;
    // A config in array form keeps its five fields and its length.
    EXPECT_EQ(tree->dump(), R"({"config":[{},{},{},{},{},{"bytes":[],"subtype":100000}],)"
                            R"("points":[{}],"tags":[{}],"text":[],"value":[]})");

    // The raw 0x01 byte inside the string is a syntax error. It sits at column 1007: six octets
    // for {"x":" and then 1000 y.
    const auto refused = rd::parse_arguments(R"({"x":")" + std::string(1000, 'y') + "\x01\"}", wanted);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "not a JSON text");
    // The parser's "last read" quotes 64 octets, the opening quote and 63 y, followed by an
    // ellipsis.
    EXPECT_EQ(refused.error().cause,
              "parse error at line 1, column 1007: syntax error while parsing value - invalid string: control "
              "character U+0001 (SOH) must be escaped to \\u0001; last read: '\"" + std::string(63, 'y') +
                  "\u2026'");
}

}  // namespace
