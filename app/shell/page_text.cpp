/*
 * Repairs text to valid UTF-8, then, only when a NUL remains, copies it byte by byte with each NUL
 * turned into U+FFFD's three bytes.
 */
#include "app/shell/page_text.h"

#include "bacnet/codec/charset.h"

namespace app::shell {

std::string page_text(std::string_view text) {
    std::string valid = bacnet::codec::make_valid_utf8(text);
    if (valid.find('\0') == std::string::npos) return valid;
    std::string out;
    out.reserve(valid.size() + 8);
    for (char c : valid) {
        if (c == '\0') {
            out += "\xEF\xBF\xBD";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace app::shell
