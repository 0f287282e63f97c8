// The part of a rejected input that an error text quotes: enough for a reader
// to recognise it, never the whole of a long one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bacnet {

inline constexpr std::size_t kQuotedPrefixOctets = 64;

// How many octets of `text` a quotation keeps: all of them when there are at
// most `limit`; else at most `limit`, cut before a UTF-8 sequence rather
// than inside one.
inline std::size_t quoted_length(std::string_view text, std::size_t limit = kQuotedPrefixOctets) {
    if (text.size() <= limit) return text.size();
    std::size_t end = limit;
    // Back to the first octet of the sequence the cut falls in (at most three
    // continuation octets), so the prefix ends on a whole character.
    for (int i = 0; i < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++i) --end;
    return end;
}

// `text` itself when it has at most `limit` octets; else the prefix that
// quoted_length keeps, and "…".
inline std::string text_prefix(std::string_view text, std::size_t limit = kQuotedPrefixOctets) {
    const std::size_t kept = quoted_length(text, limit);
    if (kept == text.size()) return std::string(text);
    return std::string(text.substr(0, kept)) + "\xE2\x80\xA6";
}

}  // namespace bacnet
