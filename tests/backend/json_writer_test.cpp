// The writer's number forms, string escapes and UTF-8 repair.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "app/backend/json/json_writer.h"

namespace {

namespace js = app::json;

TEST(JsonWriter, F64Forms) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {
        {21.0, "21.0"},
        {21.5, "21.5"},
        {-21.5, "-21.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {0.3, "0.3"},
        {100.0, "100.0"},
        {1234.5678, "1234.5678"},
        {0.001234, "0.001234"},
        // The large boundary: 16 digits before the point stay positional.
        {1e15, "1000000000000000.0"},
        {9007199254740992.0, "9007199254740992.0"},
        {1e16, "1e16"},
        {1.5e16, "1.5e16"},
        {123456789012345680.0, "1.2345678901234568e17"},
        {1e21, "1e21"},
        // The small boundary: four zeros after the point stay positional.
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {1.5e-5, "0.000015"},
        {1e-6, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {-1.5e-7, "-1.5e-7"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::nan(""), "null"},
        {inf, "null"},
        {-inf, "null"},
    };
    for (const auto& [v, want] : cases) {
        EXPECT_EQ(js::format_f64(v), want) << want;
        if (std::isfinite(v)) {
            // Every form reads back as the same value.
            EXPECT_EQ(nlohmann::json::parse(js::format_f64(v)).get<double>(), v) << want;
        }
    }
}

TEST(JsonWriter, F32FormsAreShortestForF32) {
    const std::pair<float, const char*> cases[] = {
        {21.3f, "21.3"},      // not the digits of its widening, 21.299999237060547
        {0.1f, "0.1"},
        {21.0f, "21.0"},
        {16777216.0f, "16777216.0"},
        {1e12f, "1000000000000.0"},
        {1e13f, "1e13"},
        {1e-5f, "0.00001"},
        {1e-6f, "0.000001"},
        {1e-7f, "1e-7"},
        {std::numeric_limits<float>::max(), "3.4028235e38"},
        {std::nanf(""), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
    };
    for (const auto& [v, want] : cases) {
        EXPECT_EQ(js::format_f32(v), want) << want;
        if (std::isfinite(v)) {
            EXPECT_EQ(std::stof(js::format_f32(v)), v) << want;
        }
    }
}

TEST(JsonWriter, StringEscapesAndRepair) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", R"("plain")"},
        {"a\"b", R"("a\"b")"},
        {"a\\b", R"("a\\b")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f/", "\"\x7f/\""},                        // DEL and solidus as they are
        {"\xC3\xA9\xE2\x82\xAC", "\"\xC3\xA9\xE2\x82\xAC\""},  // é € kept
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},  // U+1F600 kept
        // Ill-formed UTF-8: one U+FFFD per maximal ill-formed subpart.
        {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
        {"\x80", "\"\xEF\xBF\xBD\""},                  // lone continuation
        {"\xC3", "\"\xEF\xBF\xBD\""},                  // cut at the end
        {"\xE2\x82", "\"\xEF\xBF\xBD\""},              // cut 3-octet form: one replacement
        {"\xE2\x82" "A", "\"\xEF\xBF\xBD" "A\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // overlong: never valid leads
        {"\xE0\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},       // overlong 3-octet
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},       // surrogate D800
        {"\xF4\x90\x80\x80",
         "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},            // above U+10FFFF
        {"\xF0\x9F\x98", "\"\xEF\xBF\xBD\""},          // cut 4-octet form
    };
    for (const auto& [in, want] : cases) {
        std::string out;
        js::append_string(out, in);
        EXPECT_EQ(out, want);
        // What we write is always something a strict JSON parser takes.
        EXPECT_TRUE(nlohmann::json::accept(out)) << out;
    }
}

TEST(JsonWriter, CompactNesting) {
    js::Writer w;
    w.begin_object();
    w.key("a").begin_array().u64(1).i64(-2).boolean(true).null().end_array();
    w.key("b").begin_object().end_object();
    w.key("c").begin_array().end_array();
    w.key("d").raw(R"({"x":1})");
    w.key("e").f64(std::nan(""));
    w.end_object();
    EXPECT_EQ(w.text(), R"({"a":[1,-2,true,null],"b":{},"c":[],"d":{"x":1},"e":null})");
}

}  // namespace
