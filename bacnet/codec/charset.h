// Character strings between the network's character sets and valid UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bacnet::codec {

// The text of a character string's content (after the character-set octet)
// as valid UTF-8: UTF-8 with each invalid sequence replaced by U+FFFD,
// ISO 8859-1, UCS-2 and UCS-4 (big-endian) converted; in the other character
// sets ASCII octets are kept and each run of other octets becomes one U+FFFD.
std::string text_from_charset(uint8_t charset, std::span<const uint8_t> octets);

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string make_valid_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);

}  // namespace bacnet::codec
