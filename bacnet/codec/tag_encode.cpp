// Encoders of application- and context-tagged primitive data (clause 20.2).
#include <bit>
#include <cstring>

#include "bacnet/codec/charset.h"
#include "bacnet/codec/tags.h"

namespace bacnet::codec {
namespace {

// Octets needed for `v` as an unsigned number: 1 to 8, 0 taking one octet.
size_t unsigned_width(uint64_t v) {
    // Starting at one octet gives 0 its one content octet; the loop grows n while any bit at or
    // above octet n is set, e.g. 0x1234 gives 0x12 after shifting by 8, so n becomes 2, then 0
    // after shifting by 16, so it stops at 2.
    size_t n = 1;
    while (n < 8 && (v >> (8 * n)) != 0) ++n;
    return n;
}

// Octets needed for `v` in two's complement with its sign bit kept.
size_t signed_width(int64_t v) {
    // Picks the smallest n whose two's-complement range holds v, e.g. 127 fits one octet but 200
    // needs two (0x00 0xC8), and -128 fits one; the loop never works out the bounds for n = 8, so
    // reaching 8 just means all octets.
    size_t n = 1;
    while (n < 8) {
        int64_t lo = -(int64_t(1) << (8 * n - 1));
        int64_t hi = (int64_t(1) << (8 * n - 1)) - 1;
        if (v >= lo && v <= hi) break;
        ++n;
    }
    return n;
}

// Writes only the low `width` octets of v, most significant first, e.g. 0x1234 with width 2 gives
// 0x12 0x34; higher octets are dropped, so callers pass a computed or fixed width.
void put_be(std::vector<uint8_t>& out, uint64_t v, size_t width) {
    for (size_t i = width; i-- > 0;) out.push_back(uint8_t(v >> (8 * i)));
}

void tagged_unsigned(std::vector<uint8_t>& out, uint8_t tag, bool context, uint64_t v) {
    size_t w = unsigned_width(v);
    encode_tag_header(out, tag, context, uint32_t(w));
    put_be(out, v, w);
}

void tagged_real(std::vector<uint8_t>& out, uint8_t tag, bool context, float v) {
    encode_tag_header(out, tag, context, 4);
    // bit_cast keeps the float's exact bit pattern, and put_be writes it big-endian whatever the
    // host's byte order.
    put_be(out, std::bit_cast<uint32_t>(v), 4);
}

void tagged_string(std::vector<uint8_t>& out, uint8_t tag, bool context, std::string_view text) {
    // The repaired copy lives here so that `text`, a view, still points at live storage when it is
    // written below.
    std::string valid;
    if (!is_valid_utf8(text)) {
        valid = make_valid_utf8(text);
        text = valid;
    }
    // The length counts the charset octet ahead of the text, so an empty string still has one
    // content octet.
    encode_tag_header(out, tag, context, uint32_t(text.size() + 1));
    out.push_back(uint8_t(Charset::Utf8));
    out.insert(out.end(), text.begin(), text.end());
}

// Every check runs before anything is written, so `out` is unchanged when the bit string is
// refused.
CodecResult<void> tagged_bits(std::vector<uint8_t>& out, uint8_t tag, bool context, const BitString& bits) {
    // An empty bit string has no last octet that could have unused bits.
    if (bits.unused_bits > 7 || (bits.octets.empty() && bits.unused_bits != 0))
        return codec_fail(CodecErrorKind::OutOfRange);
    encode_tag_header(out, tag, context, uint32_t(bits.octets.size() + 1));
    // The content is the unused-bit count, then the octets; e.g. 10 bits are 2 octets with 6
    // unused bits, giving a length of 3.
    out.push_back(bits.unused_bits);
    out.insert(out.end(), bits.octets.begin(), bits.octets.end());
    return {};
}

CodecResult<void> tagged_object_id(std::vector<uint8_t>& out, uint8_t tag, bool context, const ObjectId& id) {
    auto packed = pack_object_id(id);
    // An out-of-range id fails here, again before any octet is written.
    if (!packed) return Failure<CodecError>{packed.error()};
    encode_tag_header(out, tag, context, 4);
    put_be(out, *packed, 4);
    return {};
}

}  // namespace

// Keeps leading zeros up to `width` octets instead of choosing the shortest width as
// tagged_unsigned does.
void encode_fixed_width(std::vector<uint8_t>& out, uint8_t number, bool context, uint32_t value, uint32_t width) {
    encode_tag_header(out, number, context, width);
    put_be(out, value, width);
}

CodecResult<uint32_t> pack_object_id(const ObjectId& id) {
    // Both fields are checked before the shift and OR, so an out-of-range id fails instead of
    // being packed; e.g. type 8, instance 5 gives 8 << 22 | 5 = 0x02000005.
    if (id.type > kMaxObjectType || id.instance > kMaxInstance) return codec_fail(CodecErrorKind::OutOfRange);
    return uint32_t(id.type) << 22 | id.instance;
}

// No range check is needed, since every 32-bit value splits into a type above bit 22 and an
// instance under the kMaxInstance mask.
ObjectId unpack_object_id(uint32_t packed) { return ObjectId{uint16_t(packed >> 22), packed & kMaxInstance}; }

void encode_null(std::vector<uint8_t>& out) { out.push_back(0x00); }

// The value rides in the low three bits of the tag octet, tag 1 with 1 or 0, with no content,
// matching the Boolean branch of read_tag_slow.
void encode_boolean(std::vector<uint8_t>& out, bool value) { out.push_back(value ? 0x11 : 0x10); }

void encode_unsigned(std::vector<uint8_t>& out, uint64_t value) {
    tagged_unsigned(out, uint8_t(ApplicationTag::Unsigned), false, value);
}

void encode_signed(std::vector<uint8_t>& out, int64_t value) {
    size_t w = signed_width(value);
    encode_tag_header(out, uint8_t(ApplicationTag::Signed), false, uint32_t(w));
    // The cast keeps the two's-complement bits, and put_be keeps only the low w octets, which
    // signed_width sized to hold the sign; e.g. -1 becomes 0xFF and 128 becomes 0x00 0x80.
    put_be(out, uint64_t(value), w);
}

void encode_real(std::vector<uint8_t>& out, float value) {
    tagged_real(out, uint8_t(ApplicationTag::Real), false, value);
}

void encode_double(std::vector<uint8_t>& out, double value) {
    // Eight is above 4, so encode_tag_header adds an extended-length octet after the tag octet.
    encode_tag_header(out, uint8_t(ApplicationTag::Double), false, 8);
    put_be(out, std::bit_cast<uint64_t>(value), 8);
}

void encode_octet_string(std::vector<uint8_t>& out, std::span<const uint8_t> octets) {
    encode_tag_header(out, uint8_t(ApplicationTag::OctetString), false, uint32_t(octets.size()));
    out.insert(out.end(), octets.begin(), octets.end());
}

void encode_character_string(std::vector<uint8_t>& out, std::string_view text) {
    tagged_string(out, uint8_t(ApplicationTag::CharacterString), false, text);
}

CodecResult<void> encode_bit_string(std::vector<uint8_t>& out, const BitString& bits) {
    return tagged_bits(out, uint8_t(ApplicationTag::BitString), false, bits);
}

void encode_enumerated(std::vector<uint8_t>& out, uint32_t value) {
    // Uses the same shortest-width unsigned content as Unsigned; only the tag number differs.
    tagged_unsigned(out, uint8_t(ApplicationTag::Enumerated), false, value);
}

void encode_date(std::vector<uint8_t>& out, const Date& d) {
    // 0xA4 is application tag 10 with length 4, written directly because a Date always has four
    // content octets.
    out.insert(out.end(), {0xA4, d.year_since_1900, d.month, d.day, d.weekday});
}

void encode_time(std::vector<uint8_t>& out, const Time& t) {
    // 0xB4 is application tag 11 with length 4, since a Time always has four content octets.
    out.insert(out.end(), {0xB4, t.hour, t.minute, t.second, t.hundredths});
}

CodecResult<void> encode_object_id(std::vector<uint8_t>& out, const ObjectId& id) {
    return tagged_object_id(out, uint8_t(ApplicationTag::ObjectId), false, id);
}

CodecResult<void> encode_application_value(std::vector<uint8_t>& out, const ApplicationValue& value) {
    // One overload per alternative: std::visit needs every alternative of ApplicationValue
    // handled, so adding a type there needs an overload here.
    struct Visitor {
        std::vector<uint8_t>& out;
        CodecResult<void> operator()(const Null&) { encode_null(out); return {}; }
        CodecResult<void> operator()(const Boolean& v) { encode_boolean(out, v.value); return {}; }
        CodecResult<void> operator()(const Unsigned& v) { encode_unsigned(out, v.value); return {}; }
        CodecResult<void> operator()(const Signed& v) { encode_signed(out, v.value); return {}; }
        CodecResult<void> operator()(const Real& v) { encode_real(out, v.value); return {}; }
        CodecResult<void> operator()(const Double& v) { encode_double(out, v.value); return {}; }
        CodecResult<void> operator()(const OctetString& v) { encode_octet_string(out, v.octets); return {}; }
        CodecResult<void> operator()(const CharacterString& v) { encode_character_string(out, v.text); return {}; }
        CodecResult<void> operator()(const BitString& v) { return encode_bit_string(out, v); }
        CodecResult<void> operator()(const Enumerated& v) { encode_enumerated(out, v.value); return {}; }
        CodecResult<void> operator()(const Date& v) { encode_date(out, v); return {}; }
        CodecResult<void> operator()(const Time& v) { encode_time(out, v); return {}; }
        CodecResult<void> operator()(const ObjectId& v) { return encode_object_id(out, v); }
        CodecResult<void> operator()(const UnknownTag& v) {
            // Only the reserved application tags: the others have their own types.
            if (v.tag < 13 || v.tag > kMaxTagNumber) return codec_fail(CodecErrorKind::InvalidTag);
            // The content is copied raw, with its size as the length.
            encode_tag_header(out, v.tag, false, uint32_t(v.content.size()));
            out.insert(out.end(), v.content.begin(), v.content.end());
            return {};
        }
    };
    // Only the BitString, ObjectId and UnknownTag overloads can fail; all the others always
    // succeed.
    return std::visit(Visitor{out}, value);
}

void encode_context_unsigned(std::vector<uint8_t>& out, uint8_t tag, uint64_t value) {
    tagged_unsigned(out, tag, true, value);
}

void encode_context_enumerated(std::vector<uint8_t>& out, uint8_t tag, uint32_t value) {
    tagged_unsigned(out, tag, true, value);
}

void encode_context_boolean(std::vector<uint8_t>& out, uint8_t tag, bool value) {
    // Context-tagged Booleans carry one content octet, unlike application ones.
    encode_tag_header(out, tag, true, 1);
    // With tag 2 and true this gives 0x29 0x01.
    out.push_back(value ? 1 : 0);
}

void encode_context_real(std::vector<uint8_t>& out, uint8_t tag, float value) { tagged_real(out, tag, true, value); }

void encode_context_character_string(std::vector<uint8_t>& out, uint8_t tag, std::string_view text) {
    tagged_string(out, tag, true, text);
}

CodecResult<void> encode_context_bit_string(std::vector<uint8_t>& out, uint8_t tag, const BitString& bits) {
    return tagged_bits(out, tag, true, bits);
}

CodecResult<void> encode_context_object_id(std::vector<uint8_t>& out, uint8_t tag, const ObjectId& id) {
    return tagged_object_id(out, tag, true, id);
}

}  // namespace bacnet::codec
