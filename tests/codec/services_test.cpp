// Service requests and acknowledgements, against wire bytes written out by hand.
#include <gtest/gtest.h>

#include "bacnet/codec/apdu.h"
#include "bacnet/codec/i_am.h"
#include "bacnet/codec/read_property.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/codec/read_range.h"
#include "bacnet/codec/subscribe_cov.h"
#include "bacnet/codec/who_is.h"
#include "bacnet/codec/write_property.h"
#include "support/hex.h"

namespace bacnet::codec {
namespace {

using testsupport::hex;
using testsupport::to_hex;

constexpr ObjectId kDevice100{8, 100};
constexpr ObjectId kAnalogInput1{0, 1};
constexpr ObjectId kAnalogValue1{2, 1};
constexpr ObjectId kTooLarge{0, 4194304};

struct ErrorCase {
    const char* name;
    std::vector<uint8_t> data;
    CodecErrorKind kind;
};

// Each service's encoder must give `wire`, and its decoder `value` back.
template <class T, class Enc, class Dec>
void check_round_trip(const char* name, const T& value, const std::string& wire, Enc encode, Dec decode) {
    // SCOPED_TRACE puts the case name on every failure below, so a mismatch inside this shared
    // helper still shows which call produced it.
    SCOPED_TRACE(name);
    std::vector<uint8_t> out;
    // The encoder appends to `out`. The ASSERT returns from the helper when encoding fails, so no
    // partial output is compared or decoded.
    auto e = encode(value, out);
    ASSERT_TRUE(e.ok()) << codec_error_text(e.error());
    // The match is done on text, so each expected string must be spelled exactly as to_hex writes
    // it. In the literals here that is uppercase octets separated by single spaces, and "" for no
    // octets.
    EXPECT_EQ(to_hex(out), wire);
    // The decoder reads the hand-written octets rather than `out`, so it is checked against the
    // expected wire even when the encoder's comparison above has failed.
    auto d = decode(hex(wire));
    ASSERT_TRUE(d.ok()) << codec_error_text(d.error());
    // Uses T's operator== and not EXPECT_EQ, so T only needs equality and no printer.
    EXPECT_TRUE(*d == value);
}

// Each case must be refused, and with exactly the listed error kind. The offset and text of the
// error are not checked.
template <class Dec>
void check_errors(std::span<const ErrorCase> cases, Dec decode) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = decode(c.data);
        // An ASSERT inside the loop returns from check_errors, so the first input that is wrongly
        // accepted also skips the remaining cases.
        ASSERT_FALSE(d.ok());
        EXPECT_EQ(d.error().kind, c.kind);
    }
}

// ---- Who-Is and I-Am ----

TEST(WhoIs, RoundTrips) {
    // Without a range the request has no service data at all, and an empty input must decode back
    // to the same WhoIs.
    check_round_trip("no range", WhoIs{}, "", encode_who_is, decode_who_is);
    check_round_trip("one device", WhoIs{InstanceRange{100, 100}}, "09 64 19 64", encode_who_is, decode_who_is);
    check_round_trip("every instance", WhoIs{InstanceRange{0, 4194303}}, "09 00 1B 3F FF FF", encode_who_is,
                     decode_who_is);
}

TEST(WhoIs, RangeChecks) {
    const ErrorCase cases[] = {
        {"low limit alone", hex("09 00"), CodecErrorKind::UnexpectedEnd},
        {"limits swapped in tag order", hex("19 00 09 05"), CodecErrorKind::InvalidTag},
        {"limit beyond an instance", hex("0B 40 00 00 1B 40 00 00"), CodecErrorKind::OutOfRange},
        {"data after the range", hex("09 00 19 05 21 00"), CodecErrorKind::InvalidFormat},
    };
    check_errors(cases, decode_who_is);
    std::vector<uint8_t> out;
    // Calls error() directly on the result, so this line relies on the encoder refusing an
    // instance one past the 4194303 accepted above.
    EXPECT_EQ(encode_who_is(WhoIs{InstanceRange{4194304, 4194304}}, out).error().kind, CodecErrorKind::OutOfRange);
    // A WhoIs without a range matches any instance. With a range both limits are inclusive: 9
    // matches and 10 does not.
    EXPECT_TRUE(WhoIs{}.matches(7));
    EXPECT_TRUE((WhoIs{InstanceRange{5, 9}}.matches(9)));
    EXPECT_FALSE((WhoIs{InstanceRange{5, 9}}.matches(10)));
}

TEST(IAm, TheSimulatedDeviceAnnouncement) {
    std::vector<uint8_t> apdu;
    // The unconfirmed-request header goes into `apdu` first, and encode_i_am appends the service
    // data after it, so the expected string holds both.
    encode_unconfirmed_request(apdu, service::kIAm);
    // The IAm fields are, in order, the object, the max APDU, the segmentation and the vendor, as
    // the other I-Am tests show.
    ASSERT_TRUE(encode_i_am({kDevice100, 480, segmentation::kNone, 0}, apdu).ok());
    EXPECT_EQ(to_hex(apdu), "10 00 C4 02 00 00 64 22 01 E0 91 03 21 00");
}

// The first and third cases carry the same values in different octet widths. Both must decode to
// the same IAm, so the decoder accepts a value written in more octets than it needs.
TEST(IAm, DecodesWhatPeersSend) {
    struct Case {
        const char* name;
        const char* wire;
        IAm expected;
    } cases[] = {
        {"a device of vendor 15", "C4 02 00 00 64 22 05 C4 91 03 21 0F", {kDevice100, 1476, 3, 15}},
        {"max APDU 1482", "C4 02 00 00 64 22 05 CA 91 00 21 0F", {kDevice100, 1482, 0, 15}},
        {"max APDU in four octets", "C4 02 00 00 64 24 00 00 05 C4 91 03 21 0F", {kDevice100, 1476, 3, 15}},
        {"vendor in two octets", "C4 02 00 00 64 22 01 E0 91 01 22 01 04", {kDevice100, 480, 1, 260}},
        {"an object type other than device", "C4 00 00 00 07 21 32 91 03 21 00", {ObjectId{0, 7}, 50, 3, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto i = decode_i_am(hex(c.wire));
        ASSERT_TRUE(i.ok()) << codec_error_text(i.error());
        EXPECT_EQ(*i, c.expected);
    }
}

// Beside truncation, the cases cover a segmentation value of 4, a vendor wider than 16 bits, a
// fixed field order, and trailing octets.
TEST(IAm, RefusesIncompleteAnnouncements) {
    const ErrorCase cases[] = {
        {"no vendor", hex("C4 02 00 00 64 22 01 E0 91 03"), CodecErrorKind::UnexpectedEnd},
        {"segmentation 4", hex("C4 02 00 00 64 22 01 E0 91 04 21 00"), CodecErrorKind::OutOfRange},
        {"vendor beyond 16 bits", hex("C4 02 00 00 64 22 01 E0 91 03 23 01 00 00"), CodecErrorKind::OutOfRange},
        {"fields in the wrong order", hex("C4 02 00 00 64 91 03 22 01 E0 21 00"), CodecErrorKind::InvalidTag},
        {"data after the vendor", hex("C4 02 00 00 64 22 01 E0 91 03 21 00 00"), CodecErrorKind::InvalidFormat},
    };
    check_errors(cases, decode_i_am);
    std::vector<uint8_t> out;
    // The encoder applies the same instance limit as the decoder.
    EXPECT_EQ(encode_i_am({kTooLarge, 480, 3, 0}, out).error().kind, CodecErrorKind::OutOfRange);
}

// ---- ReadProperty ----

TEST(ReadProperty, RequestRoundTrips) {
    // The third member is the optional array index. An absent index writes nothing, while `0u`
    // writes an index of zero, so the two are distinct requests.
    check_round_trip("object identifier of device 100", ReadPropertyRequest{kDevice100, 75, {}},
                     "0C 02 00 00 64 19 4B", encode_read_property, decode_read_property);
    // Properties 123 and 350 make the encoder use two different widths for the property number.
    check_round_trip("schedule 5, property 123", ReadPropertyRequest{ObjectId{17, 5}, 123, {}},
                     "0C 04 40 00 05 19 7B", encode_read_property, decode_read_property);
    check_round_trip("schedule 5, property 350", ReadPropertyRequest{ObjectId{17, 5}, 350, {}},
                     "0C 04 40 00 05 1A 01 5E", encode_read_property, decode_read_property);
    check_round_trip("object-list length", ReadPropertyRequest{kDevice100, 76, 0u},
                     "0C 02 00 00 64 19 4C 29 00", encode_read_property, decode_read_property);
}

TEST(ReadProperty, RequestChecks) {
    const ErrorCase cases[] = {
        {"object identifier cut", hex("0C 02 00 00"), CodecErrorKind::UnexpectedEnd},
        {"no object identifier", hex("19 4B"), CodecErrorKind::InvalidTag},
        {"no property", hex("0C 02 00 00 64"), CodecErrorKind::UnexpectedEnd},
        {"data after the index", hex("0C 02 00 00 64 19 4C 29 00 39 00"), CodecErrorKind::InvalidFormat},
        {"array index beyond 32 bits", hex("0C 02 00 00 64 19 4C 2D 05 01 00 00 00 00"),
         CodecErrorKind::OutOfRange},
    };
    check_errors(cases, decode_read_property);
    std::vector<uint8_t> out;
    // An instance that is too large must fail before anything is written, which the check on `out`
    // below confirms.
    auto r = encode_read_property({kTooLarge, 85, {}}, out);
    ASSERT_FALSE(r.ok());
    // codec_error_text gives this exact text for an out-of-range error.
    EXPECT_EQ(codec_error_text(r.error()), "Value out of valid range");
    EXPECT_TRUE(out.empty());
}

TEST(ReadProperty, AckRoundTrips) {
    // The last member, `raw`, is left empty when encoding. The decoder fills it with the octets
    // between the opening and closing tags of the value.
    ReadPropertyAck name{kDevice100, 77, {}, {CharacterString{0, "SimDevice-100"}}, {}};
    std::vector<uint8_t> out;
    ASSERT_TRUE(encode_read_property_ack(name, out).ok());
    EXPECT_EQ(to_hex(out), "0C 02 00 00 64 19 4D 3E 75 0E 00 53 69 6D 44 65 76 69 63 65 2D 31 30 30 3F");
    auto back = decode_read_property_ack(out);
    ASSERT_TRUE(back.ok());
    // `raw` is set to the expected inner octets before comparing, because the decoder always fills
    // it and equality includes it.
    name.raw = hex("75 0E 00 53 69 6D 44 65 76 69 63 65 2D 31 30 30");
    EXPECT_EQ(*back, name);

    ReadPropertyAck list{kDevice100, 76, {}, {ObjectId{8, 100}, ObjectId{0, 1}, ObjectId{3, 2}}, {}};
    out.clear();
    ASSERT_TRUE(encode_read_property_ack(list, out).ok());
    EXPECT_EQ(to_hex(out), "0C 02 00 00 64 19 4C 3E C4 02 00 00 64 C4 00 00 00 01 C4 00 C0 00 02 3F");
    // Only `values` is compared here, because `list.raw` was never filled in.
    EXPECT_EQ(decode_read_property_ack(out)->values, list.values);

    // An index of 0 with one Unsigned value. The index is written before the value's opening tag.
    ReadPropertyAck count{kDevice100, 76, 0u, {Unsigned{3}}, {}};
    out.clear();
    ASSERT_TRUE(encode_read_property_ack(count, out).ok());
    EXPECT_EQ(to_hex(out), "0C 02 00 00 64 19 4C 29 00 3E 21 03 3F");
}

// The decoder flattens a constructed value into its primitive values and drops the inner opening
// and closing tags from `values`. `raw` keeps the whole constructed octets, inner tags included.
TEST(ReadProperty, AckWithConstructedValue) {
    // A weekly-schedule day: a list of (time, value) pairs inside context tag 0.
    auto wire = hex("0C 04 40 00 01 19 7B 3E 0E B4 08 00 00 00 44 41 B4 00 00 B4 12 00 00 00 00 0F 3F");
    auto ack = decode_read_property_ack(wire);
    ASSERT_TRUE(ack.ok()) << codec_error_text(ack.error());
    std::vector<ApplicationValue> expected{Time{8, 0, 0, 0}, Real{22.5f}, Time{18, 0, 0, 0}, Null{}};
    EXPECT_EQ(ack->values, expected);
    EXPECT_EQ(to_hex(ack->raw), "0E B4 08 00 00 00 44 41 B4 00 00 B4 12 00 00 00 00 0F");
}

TEST(ReadProperty, AckChecks) {
    const ErrorCase cases[] = {
        {"no value", hex("0C 02 00 00 64 19 4D"), CodecErrorKind::UnexpectedEnd},
        {"value not closed", hex("0C 02 00 00 64 19 4D 3E 21 01"), CodecErrorKind::UnexpectedEnd},
        {"value not opened", hex("0C 02 00 00 64 19 4D 21 01"), CodecErrorKind::InvalidTag},
        {"data after the value", hex("0C 02 00 00 64 19 4D 3E 21 01 3F 00"), CodecErrorKind::InvalidFormat},
    };
    check_errors(cases, decode_read_property_ack);
    std::vector<uint8_t> out;
    // The second object identifier is too large. The whole acknowledgement fails, and the empty
    // `out` shows that the valid first value was not left behind.
    ReadPropertyAck bad{kDevice100, 76, {}, {ObjectId{8, 100}, kTooLarge}, {}};
    EXPECT_EQ(encode_read_property_ack(bad, out).error().kind, CodecErrorKind::OutOfRange);
    EXPECT_TRUE(out.empty());
}

// ---- ReadPropertyMultiple ----

TEST(ReadRange, RequestByPosition) {
    struct Case {
        ReadRangeByPosition range;
        const char* wire;
    };
    const Case cases[] = {
        {{ObjectId{20, 1}, 131, 100, -60}, "0C 05 00 00 01 19 83 3E 21 64 31 C4 3F"},
        {{ObjectId{20, 1}, 131, 65536, -128}, "0C 05 00 00 01 19 83 3E 24 00 01 00 00 32 FF 80 3F"},
        {{ObjectId{20, 1}, 131, 0, 40000}, "0C 05 00 00 01 19 83 3E 21 00 34 00 00 9C 40 3F"},
        {{ObjectId{27, 9}, 4194337, 1, 32767}, "0C 06 C0 00 09 1B 40 00 21 3E 21 01 32 7F FF 3F"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(encode_read_range(c.range, out).ok()) << c.wire;
        EXPECT_EQ(to_hex(out), c.wire);
    }
    std::vector<uint8_t> out;
    // As with the other encoders, a refused object leaves `out` untouched.
    auto r = encode_read_range({kTooLarge, 131, 0, 1}, out);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(codec_error_text(r.error()), "Value out of valid range");
    EXPECT_TRUE(out.empty());
}

TEST(ReadPropertyMultiple, RequestRoundTrips) {
    using Accesses = std::vector<ReadAccessSpec>;
    // The lambda gives check_round_trip a single callable that takes the vector and the output,
    // matching how the helper calls encode(value, out).
    auto enc = [](const Accesses& s, std::vector<uint8_t>& out) { return encode_read_property_multiple(s, out); };
    check_round_trip("present value of analog input 1", Accesses{{kAnalogInput1, {{85, {}}}}},
                     "0C 00 00 00 01 1E 09 55 1F", enc, decode_read_property_multiple);
    check_round_trip("object list of device 100", Accesses{{kDevice100, {{76, {}}}}},
                     "0C 02 00 00 64 1E 09 4C 1F", enc, decode_read_property_multiple);
    check_round_trip("an array index and two objects",
                     Accesses{{kDevice100, {{76, 0u}, {77, {}}}}, {kAnalogValue1, {{85, {}}, {111, {}}}}},
                     "0C 02 00 00 64 1E 09 4C 19 00 09 4D 1F 0C 00 80 00 01 1E 09 55 09 6F 1F", enc,
                     decode_read_property_multiple);
    // An empty list of accesses encodes to no octets, and no octets decode back to an empty list.
    check_round_trip("nothing", Accesses{}, "", enc, decode_read_property_multiple);
}

TEST(ReadPropertyMultiple, RequestChecks) {
    const ErrorCase cases[] = {
        {"list not closed", hex("0C 00 00 00 01 1E 09 55"), CodecErrorKind::UnexpectedEnd},
        {"list not opened", hex("0C 00 00 00 01 09 55 1F"), CodecErrorKind::InvalidTag},
        {"property reference of another tag", hex("0C 00 00 00 01 1E 29 55 1F"), CodecErrorKind::InvalidTag},
    };
    check_errors(cases, decode_read_property_multiple);
    std::vector<uint8_t> out;
    // Only the second entry is invalid. The empty `out` shows that nothing from the valid first
    // entry remains after the failure.
    std::vector<ReadAccessSpec> bad{{kAnalogInput1, {{85, {}}}}, {kTooLarge, {{85, {}}}}};
    auto r = encode_read_property_multiple(bad, out);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(codec_error_text(r.error()), "Value out of valid range");
    EXPECT_TRUE(out.empty());
}

TEST(ReadPropertyMultiple, AckRoundTrips) {
    using Results = std::vector<ReadAccessResult>;
    auto enc = [](const Results& r, std::vector<uint8_t>& out) { return encode_read_property_multiple_ack(r, out); };
    // Each property result holds the property, an optional index, its values, and an optional
    // error pair that is used in place of values.
    check_round_trip("present value 22.5", Results{{kAnalogInput1, {{85, {}, {Real{22.5f}}, {}}}}},
                     "0C 00 00 00 01 1E 29 55 4E 44 41 B4 00 00 4F 1F", enc, decode_read_property_multiple_ack);
    check_round_trip("an access error beside a value",
                     Results{{kAnalogInput1,
                              {{85, {}, {Real{22.5f}}, {}}, {117, {}, {}, std::pair{2u, 32u}}}}},
                     "0C 00 00 00 01 1E 29 55 4E 44 41 B4 00 00 4F 29 75 5E 91 02 91 20 5F 1F", enc,
                     decode_read_property_multiple_ack);
    // A result with neither values nor an error pair is written as an empty value, not as an
    // error.
    check_round_trip("an array index and an empty value",
                     Results{{kDevice100, {{76, 0u, {Unsigned{3}}, {}}, {28, {}, {}, {}}}}},
                     "0C 02 00 00 64 1E 29 4C 39 00 4E 21 03 4F 29 1C 4E 4F 1F", enc,
                     decode_read_property_multiple_ack);
    check_round_trip("no result", Results{}, "", enc, decode_read_property_multiple_ack);
}

// The three entries of the property become three values. The constructed one gives up its inner
// Real, and Null entries stay as Null.
TEST(ReadPropertyMultiple, AckStepsOverConstructedValues) {
    // priority-array (87) as three entries, one of them a constructed value.
    auto wire = hex("0C 00 80 00 01 1E 29 57 4E 00 0E 44 41 B4 00 00 0F 00 4F 29 55 4E 44 41 B4 00 00 4F 1F");
    auto acks = decode_read_property_multiple_ack(wire);
    ASSERT_TRUE(acks.ok()) << codec_error_text(acks.error());
    ASSERT_EQ(acks->size(), 1u);
    const auto& results = (*acks)[0].results;
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].values, (std::vector<ApplicationValue>{Null{}, Real{22.5f}, Null{}}));
    EXPECT_EQ(results[1].values, (std::vector<ApplicationValue>{Real{22.5f}}));
}

// A missing closing tag gives InvalidTag when another tag follows it, and UnexpectedEnd only when
// the data runs out.
TEST(ReadPropertyMultiple, AckChecks) {
    const ErrorCase cases[] = {
        {"neither value nor error", hex("0C 00 00 00 01 1E 29 55 1F"), CodecErrorKind::InvalidTag},
        {"error without code", hex("0C 00 00 00 01 1E 29 55 5E 91 02 5F 1F"), CodecErrorKind::InvalidTag},
        {"error not closed", hex("0C 00 00 00 01 1E 29 55 5E 91 02 91 20 1F"), CodecErrorKind::InvalidTag},
        {"value not closed", hex("0C 00 00 00 01 1E 29 55 4E 44 41 B4 00 00"), CodecErrorKind::UnexpectedEnd},
        {"list not closed", hex("0C 00 00 00 01 1E 29 55 4E 4F"), CodecErrorKind::UnexpectedEnd},
        {"object identifier cut", hex("0C 00 00"), CodecErrorKind::UnexpectedEnd},
    };
    check_errors(cases, decode_read_property_multiple_ack);
}

// The prefix decoder keeps every complete access read before the first fault. It reports where the
// fault is, its offset in the data and its error. With Stop::None the offset and error are not
// compared.
TEST(ReadPropertyMultiple, RequestReadUpToItsFirstFault) {
    using Stop = ReadAccessSpecPrefix::Stop;
    using Accesses = std::vector<ReadAccessSpec>;
    struct Case {
        const char* name;
        const char* data;
        Accesses accesses;
        Stop stop;
        size_t offset;
        CodecErrorKind kind;
    };
    // The offsets show how far reading got. For Stop::Access it is where the failing entry begins
    // (9 for the second entry, 0 for the first). For the other stops it is the failing element
    // itself: the foreign tag at 8, the end of data at 8, or the index tag at 10. In the last case
    // property 77 is kept and the property with the bad index is dropped.
    const Case cases[] = {
        {"whole", "0C 00 00 00 01 1E 09 55 1F", {{kAnalogInput1, {{85, {}}}}}, Stop::None, 0, {}},
        {"a second read-access entry without its list", "0C 00 00 00 01 1E 09 55 1F 0C 02 00 00 64 09 4C",
         {{kAnalogInput1, {{85, {}}}}}, Stop::Access, 9, CodecErrorKind::InvalidTag},
        {"no object identifier", "09 55", {}, Stop::Access, 0, CodecErrorKind::InvalidLength},
        {"a reference of another tag", "0C 00 00 00 01 1E 09 55 29 00 1F", {{kAnalogInput1, {{85, {}}}}},
         Stop::Property, 8, CodecErrorKind::InvalidTag},
        {"the list not closed", "0C 00 00 00 01 1E 09 55", {{kAnalogInput1, {{85, {}}}}}, Stop::Property, 8,
         CodecErrorKind::UnexpectedEnd},
        {"an array index beyond 32 bits", "0C 02 00 00 64 1E 09 4D 09 4C 1D 05 01 00 00 00 00 1F",
         {{kDevice100, {{77, {}}}}}, Stop::ArrayIndex, 10, CodecErrorKind::OutOfRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = decode_read_property_multiple_prefix(hex(c.data));
        EXPECT_EQ(read.accesses, c.accesses);
        EXPECT_EQ(read.stop, c.stop);
        if (c.stop == Stop::None) continue;
        EXPECT_EQ(read.stop_offset, c.offset);
        EXPECT_EQ(read.error.kind, c.kind);
    }
}

TEST(ReadPropertyMultiple, AckWrittenOneResultAtATime) {
    // The first result's values include kTooLarge, and the second result is an access error given
    // as an error class and code.
    const ReadAccessResult whole{kDevice100,
                                 {{76, {}, {kAnalogInput1, kTooLarge, kAnalogValue1}, {}},
                                  {28, {}, {}, std::pair{2u, 32u}}}};
    std::vector<uint8_t> out;
    // Encoding everything at once fails as a whole and leaves `out` empty.
    EXPECT_FALSE(encode_read_property_multiple_ack({&whole, 1}, out).ok());
    EXPECT_TRUE(out.empty());

    // The value that cannot be encoded is left out alone, or fails its result.
    ASSERT_TRUE(encode_read_access_result_start(whole.object, out).ok());
    ASSERT_TRUE(encode_property_result(whole.results[0], out, UnencodableValue::LeaveOut).ok());
    EXPECT_FALSE(encode_property_result(whole.results[0], out).ok());
    ASSERT_TRUE(encode_property_result(whole.results[1], out).ok());
    encode_read_access_result_end(out);
    EXPECT_EQ(to_hex(out), "0C 02 00 00 64 1E 29 4C 4E C4 00 00 00 01 C4 00 80 00 01 4F 29 1C 5E 91 02 91 20 5F 1F");
    // A refused start appends nothing, so `out` keeps the 29 octets of the finished result.
    EXPECT_FALSE(encode_read_access_result_start(kTooLarge, out).ok());
    EXPECT_EQ(out.size(), 29u);
}

// ---- WriteProperty ----

TEST(WriteProperty, RoundTrips) {
    // The value is held as the octets written between the opening and closing tags, not as decoded
    // values. That is why a constructed value comes back exactly as it was sent.
    check_round_trip("present value 21.5", WritePropertyRequest{kAnalogValue1, 85, {}, hex("44 41 AC 00 00"), {}},
                     "0C 00 80 00 01 19 55 3E 44 41 AC 00 00 3F", encode_write_property, decode_write_property);
    // The optional priority is written after the value's closing tag, and the optional index
    // before its opening tag.
    check_round_trip("index and priority 8",
                     WritePropertyRequest{kAnalogValue1, 87, 8u, hex("44 41 AC 00 00"), uint8_t(8)},
                     "0C 00 80 00 01 19 57 29 08 3E 44 41 AC 00 00 3F 49 08", encode_write_property,
                     decode_write_property);
    check_round_trip("relinquish with Null at priority 16",
                     WritePropertyRequest{kAnalogValue1, 85, {}, hex("00"), uint8_t(16)},
                     "0C 00 80 00 01 19 55 3E 00 3F 49 10", encode_write_property, decode_write_property);
    check_round_trip("constructed value kept as sent",
                     WritePropertyRequest{ObjectId{17, 1}, 123, 2u, hex("0E B4 08 00 00 00 91 01 0F"), {}},
                     "0C 04 40 00 01 19 7B 29 02 3E 0E B4 08 00 00 00 91 01 0F 3F", encode_write_property,
                     decode_write_property);
}

TEST(WriteProperty, Checks) {
    const ErrorCase cases[] = {
        {"no value", hex("0C 00 80 00 01 19 55"), CodecErrorKind::UnexpectedEnd},
        {"value not closed", hex("0C 00 80 00 01 19 55 3E 44 41 AC 00 00"), CodecErrorKind::UnexpectedEnd},
        {"priority 0", hex("0C 00 80 00 01 19 55 3E 00 3F 49 00"), CodecErrorKind::OutOfRange},
        {"priority 17", hex("0C 00 80 00 01 19 55 3E 00 3F 49 11"), CodecErrorKind::OutOfRange},
        {"something else than a priority", hex("0C 00 80 00 01 19 55 3E 00 3F 59 01"), CodecErrorKind::InvalidTag},
    };
    // Priorities must lie from 1 to 16, and the decoder refuses 0 and 17.
    check_errors(cases, decode_write_property);
    std::vector<uint8_t> out;
    // `out` is not cleared between these four calls. The final check that it is empty shows that
    // none of the failing encodes appended anything.
    EXPECT_EQ(encode_write_property({kAnalogValue1, 85, {}, hex("00"), uint8_t(0)}, out).error().kind,
              CodecErrorKind::OutOfRange);
    EXPECT_EQ(encode_write_property({kAnalogValue1, 85, {}, hex("00"), uint8_t(17)}, out).error().kind,
              CodecErrorKind::OutOfRange);
    // A value whose octets stop partway through fails with InvalidFormat, so the encoder checks
    // the raw value octets it is given.
    EXPECT_EQ(encode_write_property({kAnalogValue1, 85, {}, hex("44 41 AC"), {}}, out).error().kind,
              CodecErrorKind::InvalidFormat);
    auto r = encode_write_property({ObjectId{2, 4194304}, 85, {}, hex("00"), {}}, out);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(codec_error_text(r.error()), "Value out of valid range");
    EXPECT_TRUE(out.empty());
}

// ---- SubscribeCOV ----

TEST(SubscribeCov, RoundTrips) {
    // The members are the process identifier, the monitored object, the optional confirmed flag
    // and the optional lifetime. Each optional is written only when present.
    check_round_trip("subscription for an hour", SubscribeCovRequest{1, kAnalogInput1, false, 3600u},
                     "09 01 1C 00 00 00 01 29 00 3A 0E 10", encode_subscribe_cov, decode_subscribe_cov);
    check_round_trip("confirmed without lifetime", SubscribeCovRequest{0, kAnalogInput1, true, {}},
                     "09 00 1C 00 00 00 01 29 01", encode_subscribe_cov, decode_subscribe_cov);
    check_round_trip("cancellation", SubscribeCovRequest{300, kAnalogInput1, {}, {}},
                     "0A 01 2C 1C 00 00 00 01", encode_subscribe_cov, decode_subscribe_cov);
    // A request is a cancellation only when both the confirmed flag and the lifetime are absent. A
    // flag of false without a lifetime is still a subscription.
    EXPECT_TRUE((SubscribeCovRequest{300, kAnalogInput1, {}, {}}.is_cancellation()));
    EXPECT_FALSE((SubscribeCovRequest{300, kAnalogInput1, false, {}}.is_cancellation()));
}

TEST(SubscribeCov, Checks) {
    // A boolean value of 2 and fields out of order are refused as InvalidFormat here, while I-Am
    // refuses fields in the wrong order as InvalidTag.
    const ErrorCase cases[] = {
        {"no monitored object", hex("09 01"), CodecErrorKind::UnexpectedEnd},
        {"boolean 2", hex("09 01 1C 00 00 00 01 29 02"), CodecErrorKind::InvalidFormat},
        {"process identifier beyond 32 bits", hex("0D 05 01 00 00 00 00 1C 00 00 00 01"),
         CodecErrorKind::OutOfRange},
        {"fields out of order", hex("09 01 1C 00 00 00 01 3A 0E 10 29 00"), CodecErrorKind::InvalidFormat},
    };
    check_errors(cases, decode_subscribe_cov);
    std::vector<uint8_t> out;
    // A monitored object that is too large is refused with OutOfRange, and nothing is written to
    // `out`.
    EXPECT_EQ(encode_subscribe_cov({1, kTooLarge, false, 60u}, out).error().kind, CodecErrorKind::OutOfRange);
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace bacnet::codec
