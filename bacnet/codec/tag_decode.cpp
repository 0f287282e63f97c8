// Decoders of application- and context-tagged primitive data (clause 20.2).
#include <bit>
#include <limits>

#include "bacnet/codec/charset.h"
#include "bacnet/codec/detail.h"
#include "bacnet/codec/tag_reader.h"
#include "bacnet/codec/tags.h"

namespace bacnet::codec {
namespace {

using detail::refuse;
using detail::Why;
using Content = std::span<const uint8_t>;

// Numbers may come in more octets than they need; the surplus leading octets
// must then be zero, or the value does not fit 64 bits.
bool unsigned_of(Content c, uint64_t& v, Why& why) {
    // Empty content is refused. Only the last 8 octets carry the value. Example: the 9 octets 00
    // 00 00 00 00 00 00 01 02 skip the zero first octet and give 0x0102 = 258; a non-zero first
    // octet would be OutOfRange.
    if (c.empty()) return refuse(why, CodecErrorKind::InvalidLength);
    size_t skip = c.size() > 8 ? c.size() - 8 : 0;
    for (size_t i = 0; i < skip; ++i)
        if (c[i] != 0) return refuse(why, CodecErrorKind::OutOfRange);
    v = 0;
    for (size_t i = skip; i < c.size(); ++i) v = v << 8 | c[i];
    return true;
}

bool signed_of(Content c, int64_t& out, Why& why) {
    if (c.empty()) return refuse(why, CodecErrorKind::InvalidLength);
    size_t skip = c.size() > 8 ? c.size() - 8 : 0;
    // The sign comes from the first of the last 8 octets, and each surplus leading octet must
    // repeat the sign bits.
    uint8_t fill = (c[skip] & 0x80) ? 0xFF : 0x00;
    for (size_t i = 0; i < skip; ++i)
        if (c[i] != fill) return refuse(why, CodecErrorKind::OutOfRange);
    // `v` starts as all ones for a negative number, so the shifts sign-extend it. Example: 80 00
    // gives 0xFF…FF8000, which is -32768.
    uint64_t v = (c[skip] & 0x80) ? ~uint64_t(0) : 0;
    for (size_t i = skip; i < c.size(); ++i) v = v << 8 | c[i];
    out = int64_t(v);
    return true;
}

bool u32_of(Content c, uint32_t& v, Why& why) {
    uint64_t wide;
    if (!unsigned_of(c, wide, why)) return false;
    // Example: 05 00 00 00 00 decodes to 5·2^32, which is above 2^32-1 and so OutOfRange.
    if (wide > std::numeric_limits<uint32_t>::max()) return refuse(why, CodecErrorKind::OutOfRange);
    v = uint32_t(wide);
    return true;
}

// Reads four big-endian octets without checking the size; every caller shown checks for exactly 4
// or 8 octets first.
uint32_t be32(Content c) { return uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3]; }

bool object_id_of(Content c, ObjectId& v, Why& why) {
    if (c.size() != 4) return refuse(why, CodecErrorKind::InvalidLength);
    v = unpack_object_id(be32(c));
    return true;
}

bool real_of(Content c, float& v, Why& why) {
    if (c.size() != 4) return refuse(why, CodecErrorKind::InvalidLength);
    v = std::bit_cast<float>(be32(c));
    return true;
}

bool boolean_of(Content c, bool& v, Why& why) {
    // Context-tagged Booleans carry their value in one content octet.
    if (c.size() != 1) return refuse(why, CodecErrorKind::InvalidLength);
    // Content octets above 1 are refused rather than read as true.
    if (c[0] > 1) return refuse(why, CodecErrorKind::InvalidFormat, "boolean value");
    v = c[0] == 1;
    return true;
}

bool string_of(Content c, CharacterString& v, Why& why) {
    if (c.empty()) return refuse(why, CodecErrorKind::InvalidLength);
    // The first octet names the character set, and the remaining octets are handed to
    // text_from_charset.
    v.charset = c[0];
    v.text = text_from_charset(c[0], c.subspan(1));
    return true;
}

bool bits_of(Content c, BitString& v, Why& why) {
    if (c.empty()) return refuse(why, CodecErrorKind::InvalidLength);
    // unused_bits must be 0 to 7, and must be 0 when no data octets follow. Example: 00 alone is
    // an empty bit string, while 03 alone is refused.
    if (c[0] > 7 || (c.size() == 1 && c[0] != 0))
        return refuse(why, CodecErrorKind::InvalidFormat, "bit string unused bits");
    v.unused_bits = c[0];
    v.octets.assign(c.begin() + 1, c.end());
    return true;
}

// The content of an application item of type `tag`, handed to `sink` as the
// C++ type of that tag.
template <class Sink>
bool application_content(uint8_t tag, Content c, uint32_t bool_value, Sink&& sink, Why& why) {
    // An application Boolean carries its value in the tag's length field, hence `bool_value`;
    // every other type reads the content span. The sink runs only after the content is checked, so
    // a refused item hands nothing to it.
    switch (tag) {
        case uint8_t(ApplicationTag::Null):
            if (!c.empty()) return refuse(why, CodecErrorKind::InvalidLength);
            sink(Null{});
            return true;
        case uint8_t(ApplicationTag::Boolean):
            if (bool_value > 1) return refuse(why, CodecErrorKind::InvalidFormat, "boolean value");
            sink(Boolean{bool_value == 1});
            return true;
        case uint8_t(ApplicationTag::Unsigned): {
            uint64_t v;
            if (!unsigned_of(c, v, why)) return false;
            sink(Unsigned{v});
            return true;
        }
        case uint8_t(ApplicationTag::Signed): {
            int64_t v;
            if (!signed_of(c, v, why)) return false;
            sink(Signed{v});
            return true;
        }
        case uint8_t(ApplicationTag::Real): {
            float v;
            if (!real_of(c, v, why)) return false;
            sink(Real{v});
            return true;
        }
        case uint8_t(ApplicationTag::Double):
            if (c.size() != 8) return refuse(why, CodecErrorKind::InvalidLength);
            // The eight octets are joined big-endian, high four first, and reinterpreted as a
            // double.
            sink(Double{std::bit_cast<double>(uint64_t(be32(c)) << 32 | be32(c.subspan(4)))});
            return true;
        case uint8_t(ApplicationTag::OctetString):
            sink(OctetString{std::vector<uint8_t>(c.begin(), c.end())});
            return true;
        case uint8_t(ApplicationTag::CharacterString): {
            CharacterString v;
            if (!string_of(c, v, why)) return false;
            sink(std::move(v));
            return true;
        }
        case uint8_t(ApplicationTag::BitString): {
            BitString v;
            if (!bits_of(c, v, why)) return false;
            sink(std::move(v));
            return true;
        }
        case uint8_t(ApplicationTag::Enumerated): {
            uint32_t v;
            if (!u32_of(c, v, why)) return false;
            sink(Enumerated{v});
            return true;
        }
        case uint8_t(ApplicationTag::Date):
            if (c.size() != 4) return refuse(why, CodecErrorKind::InvalidLength);
            sink(Date{c[0], c[1], c[2], c[3]});
            return true;
        case uint8_t(ApplicationTag::Time):
            if (c.size() != 4) return refuse(why, CodecErrorKind::InvalidLength);
            sink(Time{c[0], c[1], c[2], c[3]});
            return true;
        case uint8_t(ApplicationTag::ObjectId): {
            ObjectId v;
            if (!object_id_of(c, v, why)) return false;
            sink(v);
            return true;
        }
        // An unrecognised tag number is kept as UnknownTag with its content, so an unknown type is
        // never a failure.
        default:
            sink(UnknownTag{tag, std::vector<uint8_t>(c.begin(), c.end())});
            return true;
    }
}

// A content reader as a type of its own, so that the templates below inline it.
template <auto F>
struct Read {
    template <class T>
    bool operator()(Content c, T& v, Why& why) const { return F(c, v, why); }
};

// The next item, which must be a primitive context tag `tag`, read by `content`.
template <class T, class F>
bool read_context(std::span<const uint8_t> d, size_t& pos, uint8_t tag, T& v, Why& why, F content) {
    // `pos` moves past the item only when both the tag and its content read, so a failed read
    // leaves `pos` at the item's header.
    TagHeader h;
    if (!detail::read_tag(d, pos, h, why)) return false;
    if (!h.is_context(tag)) return refuse(why, CodecErrorKind::InvalidTag);
    if (!content(detail::content_of(d, pos, h), v, why)) return false;
    pos += h.total_length();
    return true;
}

// The next item, which must be an application item of type `tag`.
template <class T, class F>
bool read_application(std::span<const uint8_t> d, size_t& pos, ApplicationTag tag, T& v, Why& why, F content) {
    TagHeader h;
    if (!detail::read_tag(d, pos, h, why)) return false;
    // The item must be application-tagged and carry exactly this type's number; a context tag with
    // the same number is refused.
    if (h.context || h.number != uint8_t(tag)) return refuse(why, CodecErrorKind::InvalidTag);
    if (!content(detail::content_of(d, pos, h), v, why)) return false;
    pos += h.total_length();
    return true;
}

template <class T, class F>
CodecResult<T> context_result(std::span<const uint8_t> d, size_t& pos, uint8_t tag, F content) {
    // These wrappers turn the bool-and-Why readers into a CodecResult through detail::failure,
    // leaving `pos` unmoved on failure.
    T v{};
    Why why;
    if (!read_context(d, pos, tag, v, why, content)) return detail::failure(why);
    return v;
}

template <class T, class F>
CodecResult<T> application_result(std::span<const uint8_t> d, size_t& pos, ApplicationTag tag, F content) {
    T v{};
    Why why;
    if (!read_application(d, pos, tag, v, why, content)) return detail::failure(why);
    return v;
}

}  // namespace

// The detail forms keep the bool-and-Why interface that read_property_result and
// read_property_value call directly.
bool detail::read_context_unsigned(std::span<const uint8_t> d, size_t& pos, uint8_t tag, uint64_t& v, Why& why) {
    return read_context(d, pos, tag, v, why, Read<unsigned_of>{});
}

bool detail::read_context_u32(std::span<const uint8_t> d, size_t& pos, uint8_t tag, uint32_t& v, Why& why) {
    return read_context(d, pos, tag, v, why, Read<u32_of>{});
}

bool detail::read_context_object_id(std::span<const uint8_t> d, size_t& pos, uint8_t tag, ObjectId& v, Why& why) {
    return read_context(d, pos, tag, v, why, Read<object_id_of>{});
}

bool detail::read_application_enumerated(std::span<const uint8_t> d, size_t& pos, uint32_t& v, Why& why) {
    return read_application(d, pos, ApplicationTag::Enumerated, v, why, Read<u32_of>{});
}

// At most one value is appended, and only when the item decodes, so `out` is unchanged on failure.
bool detail::append_application_value(uint8_t tag, std::span<const uint8_t> content, uint32_t bool_value,
                                      std::vector<ApplicationValue>& out, Why& why) {
    return application_content(
        tag, content, bool_value, [&](auto&& v) { out.emplace_back(std::forward<decltype(v)>(v)); }, why);
}

CodecResult<ApplicationValue> decode_application_content(uint8_t tag, std::span<const uint8_t> c,
                                                         uint32_t bool_value) {
    ApplicationValue value;
    Why why;
    if (!application_content(tag, c, bool_value, [&](auto&& v) { value = std::forward<decltype(v)>(v); }, why))
        return detail::failure(why);
    return value;
}

CodecResult<ApplicationValue> decode_application_value(std::span<const uint8_t> data, size_t& pos) {
    TagHeader h;
    Why why;
    if (!detail::read_tag(data, pos, h, why)) return detail::failure(why);
    // A context-tagged item is refused, as its tag says nothing of its type.
    if (h.context) return codec_fail(CodecErrorKind::InvalidTag);
    auto v = decode_application_content(h.number, detail::content_of(data, pos, h), h.length_value_type);
    // `pos` moves only when the content decodes.
    if (v) pos += h.total_length();
    return v;
}

CodecResult<uint64_t> decode_application_unsigned(std::span<const uint8_t> data, size_t& pos) {
    return application_result<uint64_t>(data, pos, ApplicationTag::Unsigned, Read<unsigned_of>{});
}

CodecResult<uint32_t> decode_application_enumerated(std::span<const uint8_t> data, size_t& pos) {
    return application_result<uint32_t>(data, pos, ApplicationTag::Enumerated, Read<u32_of>{});
}

CodecResult<ObjectId> decode_application_object_id(std::span<const uint8_t> data, size_t& pos) {
    return application_result<ObjectId>(data, pos, ApplicationTag::ObjectId, Read<object_id_of>{});
}

CodecResult<uint64_t> decode_context_unsigned(std::span<const uint8_t> data, size_t& pos, uint8_t tag) {
    return context_result<uint64_t>(data, pos, tag, Read<unsigned_of>{});
}

// Read through u32_of, so an enumeration above 2^32-1 is OutOfRange.
CodecResult<uint32_t> decode_context_enumerated(std::span<const uint8_t> data, size_t& pos, uint8_t tag) {
    return context_result<uint32_t>(data, pos, tag, Read<u32_of>{});
}

// A context Boolean needs exactly one content octet of 0 or 1, unlike the application form decoded
// above.
CodecResult<bool> decode_context_boolean(std::span<const uint8_t> data, size_t& pos, uint8_t tag) {
    return context_result<bool>(data, pos, tag, Read<boolean_of>{});
}

// Exactly four content octets are required, read big-endian as an IEEE float.
CodecResult<float> decode_context_real(std::span<const uint8_t> data, size_t& pos, uint8_t tag) {
    return context_result<float>(data, pos, tag, Read<real_of>{});
}

CodecResult<ObjectId> decode_context_object_id(std::span<const uint8_t> data, size_t& pos, uint8_t tag) {
    return context_result<ObjectId>(data, pos, tag, Read<object_id_of>{});
}

// The first content octet becomes the character set, so empty content is refused.
CodecResult<CharacterString> decode_context_character_string(std::span<const uint8_t> data, size_t& pos,
                                                             uint8_t tag) {
    return context_result<CharacterString>(data, pos, tag, Read<string_of>{});
}

CodecResult<BitString> decode_context_bit_string(std::span<const uint8_t> data, size_t& pos, uint8_t tag) {
    return context_result<BitString>(data, pos, tag, Read<bits_of>{});
}

}  // namespace bacnet::codec
