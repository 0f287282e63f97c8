// Texts for the pages: repaired as the codec repairs text from the network,
// so a page reads the same U+FFFD wherever a text came from, and no NUL.
#include <gtest/gtest.h>

#include <string>

#include "app/shell/page_text.h"

namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(ShellPageText, OneReplacementPerIllFormedSequence) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"Geb\xC3\xA4ude \xC2\xB0" "C \xE2\x82\xAC \xF0\x9F\x98\x80", "Geb\xC3\xA4ude \xC2\xB0" "C \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"log\xFF\xFE.csv", "log" + R + R + ".csv"},  // two bad octets, two sequences
        {"\xC3", R},                                   // cut short at the end
        {"\xC3(", R + "("},
        {"a\xE2\x82" "b", "a" + R + "b"},              // a three-octet sequence cut short: one
        {"\xF0\x9F\x98", R},                           // a four-octet sequence cut short: one
        {"\xE2\x82\xE2\x82\xAC", R + "\xE2\x82\xAC"},
        {"\xC0\xAF", R + R},                           // overlong "/": no sequence starts with C0
        {"\xE0\x80\x80", R + R + R},
        {"\xED\xA0\x80", R + R + R},                   // a surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},           // above U+10FFFF
        {"\x80\x80", R + R},                           // continuation octets alone
        {"\xF5", R},
        // A NUL would end the C string the text is handed on as.
        {std::string("a\0b", 3), "a" + R + "b"},
        {std::string(1, '\0'), R},
        {std::string("\0\xFF", 2), R + R},
    };
    for (const auto& c : cases) EXPECT_EQ(app::shell::page_text(c.in), c.out) << testing::PrintToString(c.in);
}

}  // namespace
