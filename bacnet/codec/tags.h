// Application and context tags of BACnet (ASHRAE 135 clause 20.2): the tag
// header, the encoders that append tagged data to a buffer and the decoders
// that read it back from a span, never past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "bacnet/codec/error.h"
#include "bacnet/codec/types.h"

namespace bacnet::codec {

enum class ApplicationTag : uint8_t {
    Null = 0, Boolean = 1, Unsigned = 2, Signed = 3, Real = 4, Double = 5, OctetString = 6,
    CharacterString = 7, BitString = 8, Enumerated = 9, Date = 10, Time = 11, ObjectId = 12,
};

// The largest tag number the encoding can carry; 255 is reserved.
constexpr uint8_t kMaxTagNumber = 254;

struct TagHeader {
    uint8_t number = 0;
    bool context = false;            // class bit
    bool opening = false;            // context tag, length/value/type 6
    bool closing = false;            // context tag, length/value/type 7
    uint32_t length_value_type = 0;  // content length; for an application Boolean its value
    size_t header_length = 0;        // octets of the header itself

    // Octets of content after the header: none for opening and closing tags and
    // for an application Boolean, which carries its value in the header.
    size_t content_length() const {
        if (opening || closing || (!context && number == uint8_t(ApplicationTag::Boolean))) return 0;
        return length_value_type;
    }
    size_t total_length() const { return header_length + content_length(); }
    bool is_application() const { return !context; }
    bool is_context(uint8_t tag) const { return context && !opening && !closing && number == tag; }
    bool is_opening(uint8_t tag) const { return context && opening && number == tag; }
    bool is_closing(uint8_t tag) const { return context && closing && number == tag; }
};

// Decodes the tag header at `pos`. Succeeds only when the header and its
// content both lie inside `data`.
CodecResult<TagHeader> decode_tag_header(std::span<const uint8_t> data, size_t pos);

// Steps over one element at `pos`: a primitive item with its content, or an
// opening tag with everything up to its matching closing tag. Gives the
// position after it.
CodecResult<size_t> skip_element(std::span<const uint8_t> data, size_t pos);

// True when a primitive context tag `tag`, an opening tag `tag` or a closing
// tag `tag` starts at `pos` and decodes.
bool next_is_context(std::span<const uint8_t> data, size_t pos, uint8_t tag);
bool next_is_opening(std::span<const uint8_t> data, size_t pos, uint8_t tag);
bool next_is_closing(std::span<const uint8_t> data, size_t pos, uint8_t tag);

// ---- Encoders (append to `out`). Tag numbers are 0 to kMaxTagNumber. ----

// A tag header with the shortest length form (5 -> 1, 254 -> 2, 255 -> 4 octets).
void encode_tag_header(std::vector<uint8_t>& out, uint8_t number, bool context, uint32_t length);
void encode_opening_tag(std::vector<uint8_t>& out, uint8_t tag);
// A tag header for `width` (1 to 4) content octets and the low `width` octets
// of `value`: for the few request fields that keep a form other than the shortest.
void encode_fixed_width(std::vector<uint8_t>& out, uint8_t number, bool context, uint32_t value, uint32_t width);
void encode_closing_tag(std::vector<uint8_t>& out, uint8_t tag);

void encode_null(std::vector<uint8_t>& out);
void encode_boolean(std::vector<uint8_t>& out, bool value);
void encode_unsigned(std::vector<uint8_t>& out, uint64_t value);  // shortest, 1 to 8 octets
void encode_signed(std::vector<uint8_t>& out, int64_t value);     // shortest, 1 to 8 octets
void encode_real(std::vector<uint8_t>& out, float value);
void encode_double(std::vector<uint8_t>& out, double value);
void encode_octet_string(std::vector<uint8_t>& out, std::span<const uint8_t> octets);
// Written as UTF-8 (character set 0); invalid UTF-8 in `text` goes out as U+FFFD.
void encode_character_string(std::vector<uint8_t>& out, std::string_view text);
CodecResult<void> encode_bit_string(std::vector<uint8_t>& out, const BitString& bits);
void encode_enumerated(std::vector<uint8_t>& out, uint32_t value);
void encode_date(std::vector<uint8_t>& out, const Date& date);
void encode_time(std::vector<uint8_t>& out, const Time& time);
// OutOfRange for a type above 1023 or an instance above 4194303.
CodecResult<void> encode_object_id(std::vector<uint8_t>& out, const ObjectId& id);
CodecResult<void> encode_application_value(std::vector<uint8_t>& out, const ApplicationValue& value);

void encode_context_unsigned(std::vector<uint8_t>& out, uint8_t tag, uint64_t value);
void encode_context_enumerated(std::vector<uint8_t>& out, uint8_t tag, uint32_t value);
void encode_context_boolean(std::vector<uint8_t>& out, uint8_t tag, bool value);
void encode_context_real(std::vector<uint8_t>& out, uint8_t tag, float value);
void encode_context_character_string(std::vector<uint8_t>& out, uint8_t tag, std::string_view text);
CodecResult<void> encode_context_bit_string(std::vector<uint8_t>& out, uint8_t tag, const BitString& bits);
CodecResult<void> encode_context_object_id(std::vector<uint8_t>& out, uint8_t tag, const ObjectId& id);

// The 32-bit form of an object identifier: type in the top 10 bits, instance
// in the low 22. OutOfRange when either does not fit.
CodecResult<uint32_t> pack_object_id(const ObjectId& id);
ObjectId unpack_object_id(uint32_t packed);

// ---- Decoders. On success `pos` moves past the item; on failure it stays. ----

// Any application-tagged item; tags 13 and up give UnknownTag with the raw content.
CodecResult<ApplicationValue> decode_application_value(std::span<const uint8_t> data, size_t& pos);

// The content of an application-tagged item of the given type, `content` being
// its content octets (for a Boolean, pass the header's value as `bool_value`).
CodecResult<ApplicationValue> decode_application_content(uint8_t tag, std::span<const uint8_t> content,
                                                         uint32_t bool_value = 0);

// Application items of one expected type: InvalidTag when another type is there.
CodecResult<uint64_t> decode_application_unsigned(std::span<const uint8_t> data, size_t& pos);
CodecResult<uint32_t> decode_application_enumerated(std::span<const uint8_t> data, size_t& pos);
CodecResult<ObjectId> decode_application_object_id(std::span<const uint8_t> data, size_t& pos);

// Primitive context-tagged items with tag number `tag`: InvalidTag when the
// next item is not that context tag.
CodecResult<uint64_t> decode_context_unsigned(std::span<const uint8_t> data, size_t& pos, uint8_t tag);
CodecResult<uint32_t> decode_context_enumerated(std::span<const uint8_t> data, size_t& pos, uint8_t tag);
CodecResult<bool> decode_context_boolean(std::span<const uint8_t> data, size_t& pos, uint8_t tag);
CodecResult<float> decode_context_real(std::span<const uint8_t> data, size_t& pos, uint8_t tag);
CodecResult<ObjectId> decode_context_object_id(std::span<const uint8_t> data, size_t& pos, uint8_t tag);
CodecResult<CharacterString> decode_context_character_string(std::span<const uint8_t> data, size_t& pos,
                                                             uint8_t tag);
CodecResult<BitString> decode_context_bit_string(std::span<const uint8_t> data, size_t& pos, uint8_t tag);

// Opening and closing tags: InvalidTag when the next item is not that tag.
CodecResult<void> decode_opening_tag(std::span<const uint8_t> data, size_t& pos, uint8_t tag);
CodecResult<void> decode_closing_tag(std::span<const uint8_t> data, size_t& pos, uint8_t tag);

}  // namespace bacnet::codec
