// One application-tagged primitive value as text, for the hand decoders of
// COV notifications, schedules and trend logs: one renderer, and a spelling
// for each decoder. The decoders' texts are read by others (the trend-log
// chart and CSV export, the schedule viewer, the "cov-notification" event),
// so each keeps the forms it has; a ValueSpelling names every way in which
// they differ, and everything else is rendered alike.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bacnet/model/value.h"

namespace bacnet {

// Each field's default is the most common choice; a spelling names only
// where it departs from them.
struct ValueSpelling {
    // How a Date (tag 10) and a Time (tag 11) read.
    enum class DateTimes {
        Unknown,    // both as unknown tags
        DateAsHex,  // a Date as its content octets in hexadecimal ("7C010203"), a Time unknown
        Calendar,   // "2024-03-05" and "07:08:09" from their first three octets
    };
    // How a tag this spelling gives no text of its own reads.
    enum class Unknown {
        UnknownTag,  // "unknown_tag_8"
        Tag,         // "tag_8"
        Bracketed,   // "[tag 0x0d: ABCD]", the first eight content octets
    };

    std::string_view null = "Null";  // the text of a Null
    int real_digits = 4;             // fraction digits of a Real
    int double_digits = 6;           // ... and of a Double
    // "NaN", "inf", "-inf"; else as to_chars writes them ("nan", "-nan", "inf").
    bool non_finite_words = false;
    // An integer of more than four octets reads 0; else its first four count.
    bool long_integers_zero = false;
    // A Character String's text follows its character-set octet whatever that
    // says, so it needs two octets; else the octet is dropped only when it
    // says UTF-8 (0) and text follows, and one octet will do.
    bool charset_always_dropped = false;
    // Octet String "0x0AFF" and Bit String "bits(4unused):11110000"; else unknown.
    bool octets_and_bits = false;
    DateTimes date_times = DateTimes::DateAsHex;
    // An Object Identifier as this prefix, the type, ":" and the instance;
    // empty: unknown.
    std::string_view object_prefix = "";
    // ... from the first four of at least four octets; else exactly four.
    bool object_first_four = false;
    Unknown unknown = Unknown::UnknownTag;
    // A tag this spelling shows, with content of a length it cannot read
    // (a Real not of four octets, a Date of two): the Null text; else the
    // unknown text of the tag.
    bool wrong_length_null = false;
};

// COV notifications' values: nothing in the front end parses them, and these
// are the texts a notification has always carried.
inline constexpr ValueSpelling kCovValueSpelling{
    .non_finite_words = true,
};

// A schedule's default and its time-value entries as the schedule viewer
// shows them; the reader also drops a default that reads "Null".
inline constexpr ValueSpelling kScheduleValueSpelling{
    .object_prefix = "object_",
};

// The tagged value held inside a context-tagged time-value entry.
inline constexpr ValueSpelling kScheduleEntryValueSpelling{
    .date_times = ValueSpelling::DateTimes::Unknown,
    .unknown = ValueSpelling::Unknown::Tag,
};

// Trend-log records: the viewer charts the number a value starts with, and
// the trend-log CSV files hold these texts.
inline constexpr ValueSpelling kTrendLogValueSpelling{
    .null = "null",
    .real_digits = 2,
    .double_digits = 2,
    .long_integers_zero = true,
    .charset_always_dropped = true,
    .octets_and_bits = true,
    .date_times = ValueSpelling::DateTimes::Calendar,
    .object_prefix = "obj:",
    .object_first_four = true,
    .unknown = ValueSpelling::Unknown::Bracketed,
    .wrong_length_null = true,
};

struct RenderedValue {
    // Null for what a BacnetValue cannot hold; a Date its text; a Signed the
    // 32-bit pattern of its number as Unsigned.
    BacnetValue value;
    std::string text;
};

// The application item of tag number `tag` (0 to 15), the length/value/type
// field `lvt` of its tag octet and its content octets, as `spelling` has it.
// Reads only `content`, whatever its length.
RenderedValue render_value(const ValueSpelling& spelling, uint8_t tag, uint8_t lvt,
                           std::span<const uint8_t> content);

// The text alone.
std::string value_text(const ValueSpelling& spelling, uint8_t tag, uint8_t lvt, std::span<const uint8_t> content);

}  // namespace bacnet
