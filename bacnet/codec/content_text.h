// Texts of the content octets of primitive items, shared by the hand decoders
// that read with the tolerant tag scanner (trend log, schedule, COV). Each
// reads only the octets it is given; the callers check the lengths a text needs.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace bacnet::codec {

// `value` with exactly `digits` fraction digits, whatever the process locale
// (the GUI sets it, and a decimal comma must not reach these texts); a value
// that is not finite as to_chars writes it ("nan", "-nan", "inf", "-inf").
std::string fixed_text(double value, int digits);

// The same, but "NaN", "inf" and "-inf" for a value that is not finite.
std::string number_text(double value, int digits);

// The Real of four content octets and the Double of eight.
float real_of(std::span<const uint8_t> content);
double double_of(std::span<const uint8_t> content);

// The unsigned number of the first (at most four) octets; "0" for none.
std::string unsigned_text(std::span<const uint8_t> content);

// The signed number of the first (at most four) octets, sign-extended from
// the first octet's top bit; "0" for none.
std::string signed_text(std::span<const uint8_t> content);

// One field of a Date: "*" when its octet is BACnet's "unspecified" (255),
// else `number` with at least `digits` digits. Every date text is made of these,
// so a date the device leaves open reads as open rather than as year 2155.
std::string date_field_text(uint8_t octet, unsigned number, int digits);

// "2024-03-05" from the first three octets of a Date (year since 1900,
// month, day; "*" for an unspecified one) and "08:00:00" from the first three
// of a Time; each needs three.
std::string date_text(std::span<const uint8_t> content);
std::string time_text(std::span<const uint8_t> content);

// A character string's text, repaired to valid UTF-8; the character-set
// octet is dropped only when it says UTF-8 and text follows it. Needs one octet.
std::string character_text(std::span<const uint8_t> content);

}  // namespace bacnet::codec
