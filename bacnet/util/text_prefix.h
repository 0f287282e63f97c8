// The part of a rejected input that an error text quotes: enough for a reader
// to recognise it, never the whole of a long one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bacnet {

inline constexpr std::size_t kQuotedPrefixOctets = 64;

// `text` itself when it has at most `limit` octets; else its first octets up
// to `limit`, cut before a UTF-8 sequence rather than inside one, and "…".
inline std::string text_prefix(std::string_view text, std::size_t limit = kQuotedPrefixOctets) {
    if (text.size() <= limit) return std::string(text);
    std::size_t end = limit;
    // Back to the first octet of the sequence the cut falls in (at most three
    // continuation octets), so the prefix ends on a whole character.
    for (int i = 0; i < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++i) --end;
    return std::string(text.substr(0, end)) + "\xE2\x80\xA6";
}

}  // namespace bacnet
