// Tag headers, application and context tag encoders and decoders, and the
// character-set conversions, against wire bytes written out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bacnet/codec/charset.h"
#include "bacnet/codec/property_value.h"
#include "bacnet/codec/tags.h"
#include "support/hex.h"

namespace bacnet::codec {
namespace {

using testsupport::hex;
using testsupport::to_hex;

// Builds the hex header prefix followed by count content octets, the i-th being i*7 truncated to
// eight bits (i = 37 gives 259 mod 256 = 3). These are the same octets that octets() produces, so
// an encoded octet string can be compared with filled().
std::vector<uint8_t> filled(std::string_view prefix, size_t count) {
    auto v = hex(prefix);
    for (size_t i = 0; i < count; ++i) v.push_back(uint8_t(i * 7));
    return v;
}

// ---- Tag headers ----

struct HeaderCase {
    // lvt is the length/value/type field. header_length counts the tag octet plus any extended
    // tag-number and length octets, but no content.
    const char* name;
    std::vector<uint8_t> data;
    uint8_t number;
    bool context, opening, closing;
    uint32_t lvt;
    size_t header_length;
};

TEST(TagHeader, DecodesEveryForm) {
    // Worked example: in 65 FE 00 FE the high nibble 6 is the tag number and the clear bit 3 means
    // application class. The low bits 5 say a length follows, and FE says it takes two octets, so
    // the length is 0x00FE = 254 and the header is 4 octets. In F9 14 05 the nibble F moves the
    // tag number to the next octet (0x14 = 20), and bit 3 marks a context tag. An application
    // boolean keeps its value in lvt.
    const HeaderCase cases[] = {
        {"application unsigned", hex("21 05"), 2, false, false, false, 1, 1},
        {"application boolean keeps its value", hex("11"), 1, false, false, false, 1, 1},
        {"context tag 1", hex("19 55"), 1, true, false, false, 1, 1},
        {"opening tag 3", hex("3E"), 3, true, true, false, 0, 1},
        {"closing tag 4", hex("4F"), 4, true, false, true, 0, 1},
        {"extended tag number 20", hex("F9 14 05"), 20, true, false, false, 1, 2},
        {"extended tag number 254", hex("F9 FE 05"), 254, true, false, false, 1, 2},
        {"opening tag 20", hex("FE 14"), 20, true, true, false, 0, 2},
        {"length 4 in the header", filled("64", 4), 6, false, false, false, 4, 1},
        {"length 5 in one octet", filled("65 05", 5), 6, false, false, false, 5, 2},
        {"length 253 in one octet", filled("65 FD", 253), 6, false, false, false, 253, 2},
        {"length 254 in two octets", filled("65 FE 00 FE", 254), 6, false, false, false, 254, 4},
        {"length 65535 in two octets", filled("65 FE FF FF", 65535), 6, false, false, false, 65535, 4},
        {"length 65536 in four octets", filled("65 FF 00 01 00 00", 65536), 6, false, false, false, 65536, 6},
        {"extended tag and extended length", filled("FD 14 06", 6), 20, true, false, false, 6, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Decodes from offset 0. Every case supplies full content after the header, since a header
        // whose content runs past the end is refused.
        auto h = decode_tag_header(c.data, 0);
        // ASSERT stops the case on failure, so the dereferences below never touch an error.
        ASSERT_TRUE(h.ok()) << codec_error_text(h.error());
        EXPECT_EQ(h->number, c.number);
        EXPECT_EQ(h->context, c.context);
        EXPECT_EQ(h->opening, c.opening);
        EXPECT_EQ(h->closing, c.closing);
        // For opening and closing tags the length field reads 0.
        EXPECT_EQ(h->length_value_type, c.lvt);
        EXPECT_EQ(h->header_length, c.header_length);
    }
}

// Shared by the failure tests below: the input octets and the error kind they must produce.
struct ErrorCase {
    const char* name;
    std::vector<uint8_t> data;
    CodecErrorKind kind;
};

TEST(TagHeader, RefusesWhatDoesNotFit) {
    // The 4 GB case puts 0xFFFFFFFF in the four-octet length, which must be measured against the
    // seven octets present and reported as UnexpectedEnd. 26 is application tag 2 with length
    // field 6, the opening form that only context tags may use, hence InvalidLength.
    const ErrorCase cases[] = {
        {"no octet", hex(""), CodecErrorKind::UnexpectedEnd},
        {"extended tag number missing", hex("F9"), CodecErrorKind::UnexpectedEnd},
        {"tag number 255 is reserved", hex("F9 FF 00"), CodecErrorKind::InvalidTag},
        {"length octet missing", hex("65"), CodecErrorKind::UnexpectedEnd},
        {"two-octet length cut", hex("65 FE 01"), CodecErrorKind::UnexpectedEnd},
        {"four-octet length cut", hex("65 FF 00 00 01"), CodecErrorKind::UnexpectedEnd},
        {"content runs past the end", hex("22 01"), CodecErrorKind::UnexpectedEnd},
        {"a 4 GB length", hex("65 FF FF FF FF FF 00"), CodecErrorKind::UnexpectedEnd},
        {"application tag with opening form", hex("26"), CodecErrorKind::InvalidLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = decode_tag_header(c.data, 0);
        ASSERT_FALSE(h.ok());
        EXPECT_EQ(h.error().kind, c.kind);
    }
}

// ---- Application values: exact encoding and the way back ----

struct ValueCase {
    // Each case holds a value and its exact wire form, and the form is used in both directions.
    const char* name;
    ApplicationValue value;
    std::vector<uint8_t> wire;
};

// Content octets i*7 truncated to eight bits, matching filled().
std::vector<uint8_t> octets(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7);
    return v;
}

// Integers use the fewest big-endian octets. Unsigned 256 needs 01 00, signed 128 needs 00 80 so
// it is not read as negative, and -129 is FF 7F in two's complement. Beyond four octets the length
// moves to an extra octet, as in 25 05 for 2^32. Object ids pack the type into the top 10 bits and
// the instance into the low 22: device 8 gives 8 << 22 = 0x02000000, plus 100 = 0x64, so 02 00 00
// 64.
TEST(ApplicationValue, EncodesAndDecodesEveryTag) {
    // A character string's first content octet is its character set, 0 here. A bit string's first
    // content octet counts the unused trailing bits, so 10 bits in two octets leave 6. Date years
    // are stored as an offset, 2024 - 1900 = 124, and all-FF octets mean every field is
    // unspecified.
    const ValueCase cases[] = {
        {"null", Null{}, hex("00")},
        {"boolean false", Boolean{false}, hex("10")},
        {"boolean true", Boolean{true}, hex("11")},
        {"unsigned 0 takes one octet", Unsigned{0}, hex("21 00")},
        {"unsigned 255", Unsigned{255}, hex("21 FF")},
        {"unsigned 256", Unsigned{256}, hex("22 01 00")},
        {"unsigned 65536", Unsigned{65536}, hex("23 01 00 00")},
        {"unsigned 2^32-1", Unsigned{0xFFFFFFFF}, hex("24 FF FF FF FF")},
        {"unsigned 2^32 needs five octets", Unsigned{0x100000000}, hex("25 05 01 00 00 00 00")},
        {"unsigned 2^64-1", Unsigned{UINT64_MAX}, hex("25 08 FF FF FF FF FF FF FF FF")},
        {"signed 0", Signed{0}, hex("31 00")},
        {"signed -1", Signed{-1}, hex("31 FF")},
        {"signed 127", Signed{127}, hex("31 7F")},
        {"signed 128 keeps its sign bit clear", Signed{128}, hex("32 00 80")},
        {"signed -128", Signed{-128}, hex("31 80")},
        {"signed -129", Signed{-129}, hex("32 FF 7F")},
        {"signed minimum", Signed{INT64_MIN}, hex("35 08 80 00 00 00 00 00 00 00")},
        {"signed maximum", Signed{INT64_MAX}, hex("35 08 7F FF FF FF FF FF FF FF")},
        {"real 22.5", Real{22.5f}, hex("44 41 B4 00 00")},
        {"real infinity", Real{std::numeric_limits<float>::infinity()}, hex("44 7F 80 00 00")},
        {"double 1.0", Double{1.0}, hex("55 08 3F F0 00 00 00 00 00 00")},
        {"octet string empty", OctetString{}, hex("60")},
        {"octet string 4", OctetString{octets(4)}, filled("64", 4)},
        {"octet string 5", OctetString{octets(5)}, filled("65 05", 5)},
        {"octet string 253", OctetString{octets(253)}, filled("65 FD", 253)},
        {"octet string 254", OctetString{octets(254)}, filled("65 FE 00 FE", 254)},
        {"octet string 65535", OctetString{octets(65535)}, filled("65 FE FF FF", 65535)},
        {"octet string 65536", OctetString{octets(65536)}, filled("65 FF 00 01 00 00", 65536)},
        {"character string empty", CharacterString{0, ""}, hex("71 00")},
        {"character string AB", CharacterString{0, "AB"}, hex("73 00 41 42")},
        {"character string SimDevice-100", CharacterString{0, "SimDevice-100"},
         hex("75 0E 00 53 69 6D 44 65 76 69 63 65 2D 31 30 30")},
        {"character string in UTF-8", CharacterString{0, "21\xC2\xB0" "C"}, hex("75 06 00 32 31 C2 B0 43")},
        {"bit string empty", BitString{0, {}}, hex("81 00")},
        {"bit string status flags clear", BitString{4, {0x00}}, hex("82 04 00")},
        {"bit string fault set", BitString{4, {0x40}}, hex("82 04 40")},
        {"bit string of 10 bits", BitString{6, {0xFF, 0xC0}}, hex("83 06 FF C0")},
        {"enumerated 0", Enumerated{0}, hex("91 00")},
        {"enumerated 70000", Enumerated{70000}, hex("93 01 11 70")},
        {"enumerated 2^32-1", Enumerated{0xFFFFFFFF}, hex("94 FF FF FF FF")},
        {"date 2024-03-15 Friday", Date{124, 3, 15, 5}, hex("A4 7C 03 0F 05")},
        {"date unspecified", Date{}, hex("A4 FF FF FF FF")},
        {"time 14:05:09.00", Time{14, 5, 9, 0}, hex("B4 0E 05 09 00")},
        {"object id device 100", ObjectId{8, 100}, hex("C4 02 00 00 64")},
        {"object id analog-value 1", ObjectId{2, 1}, hex("C4 00 80 00 01")},
        {"object id at both limits", ObjectId{1023, 4194303}, hex("C4 FF FF FF FF")},
        {"reserved tag 13", UnknownTag{13, {0xAA}}, hex("D1 AA")},
        {"reserved tag 14 empty", UnknownTag{14, {}}, hex("E0")},
        {"extended application tag 15", UnknownTag{15, {0xAA}}, hex("F1 0F AA")},
        {"extended application tag 200", UnknownTag{200, {0xAA, 0xBB}}, hex("F2 C8 AA BB")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out;
        ASSERT_TRUE(encode_application_value(out, c.value).ok());
        // Short forms are compared as hex text so a failure shows readable octets. Long ones are
        // compared as vectors to keep the message small.
        if (c.wire.size() <= 32) {
            EXPECT_EQ(to_hex(out), to_hex(c.wire));
        } else {
            EXPECT_EQ(out, c.wire);  // too long to show
        }
        size_t pos = 0;
        // Decoding reads the hand-written wire octets rather than out, so the decoder is checked
        // on its own against the expected form.
        auto back = decode_application_value(c.wire, pos);
        ASSERT_TRUE(back.ok()) << codec_error_text(back.error());
        // The decoder must consume exactly the whole item and leave pos just after it.
        EXPECT_EQ(pos, c.wire.size());
        EXPECT_TRUE(*back == c.value);
    }
}

// NaN never compares equal to itself, so this round trip checks isnan instead of using ==.
TEST(ApplicationValue, NotANumberRealRoundTrips) {
    std::vector<uint8_t> out;
    encode_real(out, std::numeric_limits<float>::quiet_NaN());
    size_t pos = 0;
    auto back = decode_application_value(out, pos);
    ASSERT_TRUE(back.ok());
    // std::get throws if the decoded alternative is not Real, which also fails the test.
    EXPECT_TRUE(std::isnan(std::get<Real>(*back).value));
}

// Longer forms than the encoder writes must still decode to the same values. They would not
// re-encode to the same octets, so there is no round trip. A nine-octet unsigned fits only because
// its first octet is zero, and nine octets of FF are only sign extension of -1.
TEST(ApplicationValue, DecodesLongerFormsThanNeeded) {
    struct Case {
        const char* name;
        std::vector<uint8_t> wire;
        ApplicationValue value;
    } cases[] = {
        {"unsigned 1476 in four octets", hex("24 00 00 05 C4"), Unsigned{1476}},
        {"unsigned in nine octets with a zero first", hex("25 09 00 FF FF FF FF FF FF FF FF"), Unsigned{UINT64_MAX}},
        {"signed -1 in nine octets", hex("35 09 FF FF FF FF FF FF FF FF FF"), Signed{-1}},
        {"signed -2 in four octets", hex("34 FF FF FF FE"), Signed{-2}},
        {"enumerated 3 in two octets", hex("92 00 03"), Enumerated{3}},
        {"character string in ISO 8859-1", hex("73 05 E9 41"), CharacterString{5, "\xC3\xA9" "A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t pos = 0;
        // Character-set content is converted on decode: the set 5 octet E9 comes back as UTF-8 C3
        // A9, with the set number kept.
        auto v = decode_application_value(c.wire, pos);
        ASSERT_TRUE(v.ok()) << codec_error_text(v.error());
        EXPECT_TRUE(*v == c.value);
    }
}

// Nine integer octets are allowed only while the value still fits. A leading 01, or a signed value
// of 2^63, is OutOfRange, and enumerated values are capped at 32 bits. Fixed-size types refuse any
// other length. Context and opening tags are not application values.
TEST(ApplicationValue, RefusesMalformedContent) {
    const ErrorCase cases[] = {
        {"null with content", hex("01 00"), CodecErrorKind::InvalidLength},
        {"boolean value 2", hex("12"), CodecErrorKind::InvalidFormat},
        {"unsigned without octets", hex("20"), CodecErrorKind::InvalidLength},
        {"unsigned beyond 64 bits", hex("25 09 01 00 00 00 00 00 00 00 00"), CodecErrorKind::OutOfRange},
        {"signed without octets", hex("30"), CodecErrorKind::InvalidLength},
        {"signed beyond 64 bits", hex("35 09 00 80 00 00 00 00 00 00 00"), CodecErrorKind::OutOfRange},
        {"real of three octets", hex("43 00 00 00"), CodecErrorKind::InvalidLength},
        {"double of four octets", hex("54 00 00 00 00"), CodecErrorKind::InvalidLength},
        {"character string without character set", hex("70"), CodecErrorKind::InvalidLength},
        {"bit string without unused-bits octet", hex("80"), CodecErrorKind::InvalidLength},
        {"bit string unused bits without octets", hex("81 03"), CodecErrorKind::InvalidFormat},
        {"bit string with 8 unused bits", hex("82 08 00"), CodecErrorKind::InvalidFormat},
        {"enumerated beyond 32 bits", hex("95 05 01 00 00 00 00"), CodecErrorKind::OutOfRange},
        {"date of three octets", hex("A3 01 02 03"), CodecErrorKind::InvalidLength},
        {"time of five octets", hex("B5 05 01 02 03 04 05"), CodecErrorKind::InvalidLength},
        {"object id of three octets", hex("C3 02 00 00"), CodecErrorKind::InvalidLength},
        {"a context tag", hex("09 01"), CodecErrorKind::InvalidTag},
        {"an opening tag", hex("3E"), CodecErrorKind::InvalidTag},
        {"content cut", hex("44 41 B4 00"), CodecErrorKind::UnexpectedEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t pos = 0;
        auto v = decode_application_value(c.data, pos);
        ASSERT_FALSE(v.ok());
        EXPECT_EQ(v.error().kind, c.kind);
        // A failed decode leaves pos where it was, so the caller can report from, or retry at, the
        // same offset.
        EXPECT_EQ(pos, 0u);
    }
}

// ---- Context tags ----

TEST(ContextTags, EncodeToTheWireForm) {
    using Out = std::vector<uint8_t>;
    // Each case builds its octets in a captureless lambda, which converts to this function
    // pointer. The fallible encoders' results are discarded with (void), since their inputs are in
    // range.
    struct Case {
        const char* name;
        Out (*encode)();
        std::vector<uint8_t> wire;
    } cases[] = {
        {"unsigned 0", [] { Out o; encode_context_unsigned(o, 0, 0); return o; }, hex("09 00")},
        {"unsigned 300", [] { Out o; encode_context_unsigned(o, 0, 300); return o; }, hex("0A 01 2C")},
        {"unsigned 3600 tag 3", [] { Out o; encode_context_unsigned(o, 3, 3600); return o; }, hex("3A 0E 10")},
        {"unsigned 2^32-1", [] { Out o; encode_context_unsigned(o, 0, 0xFFFFFFFF); return o; }, hex("0C FF FF FF FF")},
        {"unsigned tag 20", [] { Out o; encode_context_unsigned(o, 20, 5); return o; }, hex("F9 14 05")},
        {"enumerated 85", [] { Out o; encode_context_enumerated(o, 1, 85); return o; }, hex("19 55")},
        {"enumerated 350", [] { Out o; encode_context_enumerated(o, 1, 350); return o; }, hex("1A 01 5E")},
        {"boolean false", [] { Out o; encode_context_boolean(o, 2, false); return o; }, hex("29 00")},
        {"boolean true", [] { Out o; encode_context_boolean(o, 2, true); return o; }, hex("29 01")},
        {"real 22.5", [] { Out o; encode_context_real(o, 0, 22.5f); return o; }, hex("0C 41 B4 00 00")},
        {"character string A", [] { Out o; encode_context_character_string(o, 2, "A"); return o; }, hex("2A 00 41")},
        {"bit string", [] { Out o; (void)encode_context_bit_string(o, 3, BitString{4, {0x80}}); return o; },
         hex("3A 04 80")},
        {"object id analog-input 1",
         [] { Out o; (void)encode_context_object_id(o, 1, ObjectId{0, 1}); return o; }, hex("1C 00 00 00 01")},
        {"opening and closing 3", [] { Out o; encode_opening_tag(o, 3); encode_closing_tag(o, 3); return o; },
         hex("3E 3F")},
        {"opening and closing 20", [] { Out o; encode_opening_tag(o, 20); encode_closing_tag(o, 20); return o; },
         hex("FE 14 FF 14")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_hex(c.encode()), to_hex(c.wire));
    }
}

TEST(ContextTags, DecodeWhatTheEncodersWrite) {
    // One buffer holds a sequence of context items, decoded in turn from the advancing pos. Each
    // call names the tag number it expects, so the order of calls must match the octets.
    auto data = hex("09 00 1A 01 5E 29 01 3C 41 B4 00 00 4C 00 00 00 01 F9 14 05 2A 00 41 3A 04 80 5E 5F");
    size_t pos = 0;
    EXPECT_EQ(*decode_context_unsigned(data, pos, 0), 0u);
    EXPECT_EQ(*decode_context_enumerated(data, pos, 1), 350u);
    EXPECT_EQ(*decode_context_boolean(data, pos, 2), true);
    // 3C is tag 3 with four content octets, carrying the same real bits as the application form 44
    // 41 B4 00 00.
    EXPECT_EQ(*decode_context_real(data, pos, 3), 22.5f);
    EXPECT_EQ(*decode_context_object_id(data, pos, 4), (ObjectId{0, 1}));
    // F9 14 05 uses the extended tag-number form for tag 20.
    EXPECT_EQ(*decode_context_unsigned(data, pos, 20), 5u);
    EXPECT_EQ(decode_context_character_string(data, pos, 2)->text, "A");
    EXPECT_EQ(*decode_context_bit_string(data, pos, 3), (BitString{4, {0x80}}));
    // 5E and 5F open and close tag 5 and consume the last two octets.
    EXPECT_TRUE(decode_opening_tag(data, pos, 5).ok());
    EXPECT_TRUE(decode_closing_tag(data, pos, 5).ok());
    EXPECT_EQ(pos, data.size());
}

TEST(ContextTags, RefuseTheWrongItemAndStayPut) {
    // Each case is read as a context-tag-0 unsigned, and every refusal must also leave pos at 0.
    const ErrorCase cases[] = {
        {"another tag number", hex("19 01"), CodecErrorKind::InvalidTag},
        {"an application tag", hex("21 01"), CodecErrorKind::InvalidTag},
        {"an opening tag", hex("0E"), CodecErrorKind::InvalidTag},
        {"no content", hex("08"), CodecErrorKind::InvalidLength},
        {"cut content", hex("0A 01"), CodecErrorKind::UnexpectedEnd},
        {"nothing left", hex(""), CodecErrorKind::UnexpectedEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t pos = 0;
        auto v = decode_context_unsigned(c.data, pos, 0);
        ASSERT_FALSE(v.ok());
        EXPECT_EQ(v.error().kind, c.kind);
        EXPECT_EQ(pos, 0u);
    }
    // pos is reused across the three calls because each must fail and leave it at 0.
    size_t pos = 0;
    // A context boolean holds one content octet that must be 0 or 1. A value of 2 is
    // InvalidFormat, while two content octets are InvalidLength.
    EXPECT_EQ(decode_context_boolean(hex("29 02"), pos, 2).error().kind, CodecErrorKind::InvalidFormat);
    EXPECT_EQ(decode_context_boolean(hex("2A 00 01"), pos, 2).error().kind, CodecErrorKind::InvalidLength);
    // An object id needs four content octets, so three are refused.
    EXPECT_EQ(decode_context_object_id(hex("1B 00 00 01"), pos, 1).error().kind, CodecErrorKind::InvalidLength);
}

TEST(ObjectIdentifier, RefusesWhatDoesNotFitItsBits) {
    // Type 1024 and instance 4194304 are each one past what 10 and 22 bits can hold.
    const ObjectId bad[] = {{1024, 0}, {0, 4194304}, {0xFFFF, 0xFFFFFFFF}};
    for (const auto& id : bad) {
        std::vector<uint8_t> out;
        auto a = encode_object_id(out, id);
        ASSERT_FALSE(a.ok());
        EXPECT_EQ(codec_error_text(a.error()), "Value out of valid range");
        auto c = encode_context_object_id(out, 1, id);
        ASSERT_FALSE(c.ok());
        EXPECT_EQ(c.error().kind, CodecErrorKind::OutOfRange);
        // Neither encoder writes an octet when it refuses, so out stays empty across both
        // attempts.
        EXPECT_TRUE(out.empty());
    }
}

TEST(BitString, RefusesImpossibleUnusedBits) {
    std::vector<uint8_t> out;
    // Eight unused bits would leave a whole octet unused, and unused bits with no octets name bits
    // that do not exist. Both are refused before anything is written.
    EXPECT_EQ(encode_bit_string(out, BitString{8, {0}}).error().kind, CodecErrorKind::OutOfRange);
    EXPECT_EQ(encode_bit_string(out, BitString{1, {}}).error().kind, CodecErrorKind::OutOfRange);
    EXPECT_TRUE(out.empty());
}

TEST(CharacterString, InvalidUtf8GoesOutRepaired) {
    std::vector<uint8_t> out;
    // The invalid octet is replaced by U+FFFD (EF BF BD). The content is therefore charset 0 plus
    // four octets, length 5.
    encode_character_string(out, "A\xFF");
    EXPECT_EQ(to_hex(out), "75 05 00 41 EF BF BD");
}

// ---- Character sets from the network ----

TEST(Charset, EveryTextBecomesValidUtf8) {
    const std::string R = "\xEF\xBF\xBD";  // U+FFFD
    // Each character set is turned into UTF-8, with U+FFFD for whatever cannot be read. The count
    // of R per case shows the UTF-8 rule. A cut sequence whose octets were valid so far becomes
    // one replacement (E2 82, then A). An overlong form, a surrogate or a value above U+10FFFF
    // gives one replacement per octet. UCS-2 and UCS-4 are read big-endian, and UCS-2 joins a
    // surrogate pair into one character.
    struct Case {
        const char* name;
        uint8_t charset;
        std::vector<uint8_t> content;
        std::string text;
    } cases[] = {
        {"UTF-8 ASCII", 0, hex("41 42"), "AB"},
        {"UTF-8 two-octet", 0, hex("C3 A9"), "\xC3\xA9"},
        {"UTF-8 four-octet", 0, hex("F0 9F 98 80"), "\xF0\x9F\x98\x80"},
        {"UTF-8 NUL kept", 0, hex("00"), std::string(1, '\0')},
        {"UTF-8 lone lead octet", 0, hex("C3"), R},
        {"UTF-8 invalid octet inside", 0, hex("41 FF 42"), "A" + R + "B"},
        {"UTF-8 cut three-octet sequence is one", 0, hex("E2 82 41"), R + "A"},
        {"UTF-8 overlong form", 0, hex("C0 AF"), R + R},
        {"UTF-8 surrogate", 0, hex("ED A0 80"), R + R + R},
        {"UTF-8 above U+10FFFF", 0, hex("F4 90 80 80"), R + R + R + R},
        {"ISO 8859-1", 5, hex("41 E9 FF"), "A\xC3\xA9\xC3\xBF"},
        {"UCS-2", 4, hex("00 41 00 E9 20 AC"), "A\xC3\xA9\xE2\x82\xAC"},
        {"UCS-2 odd octet", 4, hex("00 41 00"), "A" + R},
        {"UCS-2 surrogate pair", 4, hex("D8 3D DE 00"), "\xF0\x9F\x98\x80"},
        {"UCS-2 lone surrogate", 4, hex("D8 3D 00 41"), R + "A"},
        {"UCS-4", 3, hex("00 00 00 41 00 01 F6 00"), "A\xF0\x9F\x98\x80"},
        {"UCS-4 beyond Unicode", 3, hex("00 11 00 00"), R},
        {"UCS-4 cut", 3, hex("00 00 00 41 00"), "A" + R},
        {"DBCS skips its code page", 1, hex("03 A4 41 82 A0 42"), "A" + R + "B"},
        {"JIS keeps ASCII", 2, hex("41 B0 A1 42"), "A" + R + "B"},
        {"unknown set keeps ASCII", 9, hex("41 80 42"), "A" + R + "B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For sets 1 and 2 a two-octet non-ASCII character becomes one replacement (82 A0, B0 A1),
        // and set 1 first skips its two-octet code page. An unknown set keeps ASCII and replaces
        // each other octet.
        auto text = text_from_charset(c.charset, c.content);
        // Compared as hex so that invisible differences, such as the kept NUL, show in a failure
        // message.
        EXPECT_EQ(to_hex({reinterpret_cast<const uint8_t*>(text.data()), text.size()}),
                  to_hex({reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()}));
        // Whatever the input, the result must pass the library's own UTF-8 check.
        EXPECT_TRUE(is_valid_utf8(text));
    }
}

// ---- Constructed property values ----

TEST(PropertyValue, KeepsPrimitiveValuesOfNestedData) {
    // decode_property_value expects the given opening tag (3 here), reads to its matching closing
    // tag and returns the raw octets between them. It also appends every application-tagged
    // primitive found at any depth to values. Context-tagged items such as 1C 00 00 00 01 are not
    // collected. An application item that cannot be decoded, such as a three-octet real, is
    // stepped over rather than failing the whole value.
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        std::vector<ApplicationValue> values;
        std::string raw;
    } cases[] = {
        {"one real", hex("3E 44 41 B4 00 00 3F"), {Real{22.5f}}, "44 41 B4 00 00"},
        {"empty", hex("3E 3F"), {}, ""},
        {"nested list with a context item", hex("3E 0E 91 01 1C 00 00 00 01 0F 21 05 3F"),
         {Enumerated{1}, Unsigned{5}}, "0E 91 01 1C 00 00 00 01 0F 21 05"},
        {"two levels", hex("3E 0E 1E 21 07 1F 0F 3F"), {Unsigned{7}}, "0E 1E 21 07 1F 0F"},
        {"an unreadable real is stepped over", hex("3E 43 01 02 03 21 01 3F"), {Unsigned{1}}, "43 01 02 03 21 01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t pos = 0;
        std::vector<ApplicationValue> values;
        auto raw = decode_property_value(c.data, pos, 3, &values);
        ASSERT_TRUE(raw.ok()) << codec_error_text(raw.error());
        // pos ends just past the closing tag.
        EXPECT_EQ(pos, c.data.size());
        EXPECT_TRUE(values == c.values);
        EXPECT_EQ(to_hex(*raw), c.raw);
    }
}

TEST(PropertyValue, RefusesUnbalancedTags) {
    // deep is opening tag 3 followed by 65 nested opening tags 0. That is deeper than the decoder
    // accepts, so it fails on depth before noticing the missing closing tags.
    std::vector<uint8_t> deep;
    deep.push_back(0x3E);
    for (int i = 0; i < 65; ++i) deep.push_back(0x0E);
    // Crossed nesting closes tag 1 while tag 0 is open. A closing tag other than the expected 3,
    // or a missing opening tag, is likewise InvalidTag.
    const ErrorCase cases[] = {
        {"no closing tag", hex("3E 21 01"), CodecErrorKind::UnexpectedEnd},
        {"nested tags crossed", hex("3E 0E 21 01 1F 3F"), CodecErrorKind::InvalidTag},
        {"closed by another tag", hex("3E 21 01 4F"), CodecErrorKind::InvalidTag},
        {"no opening tag", hex("21 01 3F"), CodecErrorKind::InvalidTag},
        {"nested too deeply", deep, CodecErrorKind::InvalidFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t pos = 0;
        // values starts with one element, so the checks below show that a failure appends nothing;
        // pos must also stay at 0.
        std::vector<ApplicationValue> values{Null{}};
        auto raw = decode_property_value(c.data, pos, 3, &values);
        ASSERT_FALSE(raw.ok());
        EXPECT_EQ(raw.error().kind, c.kind);
        EXPECT_EQ(pos, 0u);
        EXPECT_EQ(values.size(), 1u);
    }
}

TEST(SkipElement, StepsOverPrimitiveAndConstructedItems) {
    auto data = hex("21 05 3E 0E 21 01 0F 3F 11");
    // skip_element returns the offset just past the element. The two-octet unsigned ends at 2. The
    // constructed item runs from 3E through its matching 3F, including the nested 0E..0F pair, and
    // ends at 8. The one-octet boolean 11 ends at 9.
    EXPECT_EQ(*skip_element(data, 0), 2u);
    EXPECT_EQ(*skip_element(data, 2), 8u);
    EXPECT_EQ(*skip_element(data, 8), 9u);
    EXPECT_EQ(skip_element(data, 7).error().kind, CodecErrorKind::InvalidTag);  // a closing tag alone
    // A closing tag 1 cannot match the open tag 0, so the mismatched nesting is refused.
    EXPECT_EQ(skip_element(hex("3E 0E 1F 3F"), 0).error().kind, CodecErrorKind::InvalidTag);
}

}  // namespace
}  // namespace bacnet::codec
