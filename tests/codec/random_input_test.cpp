// Every decoder that reads network input, fed with cut, altered and random
// octets. Run under AddressSanitizer (QUARVEL_SANITIZE) this shows that no
// input makes a decoder read outside its data; in every build it checks what
// must hold for any input: results lie inside the data, whatever decodes can
// be encoded again, and requests decode back to themselves after encoding.
#include <gtest/gtest.h>

#include <random>

#include "bacnet/codec/apdu.h"
#include "bacnet/codec/bvlc.h"
#include "bacnet/codec/charset.h"
#include "bacnet/codec/datagram.h"
#include "bacnet/codec/i_am.h"
#include "bacnet/codec/npdu.h"
#include "bacnet/codec/property_value.h"
#include "bacnet/codec/read_property.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/codec/subscribe_cov.h"
#include "bacnet/codec/tags.h"
#include "bacnet/codec/who_is.h"
#include "bacnet/codec/write_property.h"
#include "support/hex.h"

namespace bacnet::codec {
namespace {

using testsupport::hex;
using testsupport::to_hex;
using Bytes = std::vector<uint8_t>;

bool inside(std::span<const uint8_t> part, std::span<const uint8_t> whole) {
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

// A request decoded from anything must encode, and that encoding must decode
// to the same request.
template <class T, class Enc, class Dec>
void check_stable(const CodecResult<T>& decoded, Enc encode, Dec decode, std::span<const uint8_t> input) {
    if (!decoded.ok()) return;
    Bytes again;
    auto e = encode(*decoded, again);
    ASSERT_TRUE(e.ok()) << to_hex(input);
    auto back = decode(again);
    ASSERT_TRUE(back.ok()) << to_hex(input);
    EXPECT_TRUE(*back == *decoded) << to_hex(input);
}

void service_decoders(std::span<const uint8_t> d) {
    check_stable(decode_who_is(d), encode_who_is, decode_who_is, d);
    check_stable(decode_i_am(d), encode_i_am, decode_i_am, d);
    check_stable(decode_read_property(d), encode_read_property, decode_read_property, d);
    check_stable(decode_write_property(d), encode_write_property, decode_write_property, d);
    check_stable(decode_subscribe_cov(d), encode_subscribe_cov, decode_subscribe_cov, d);
    check_stable(
        decode_read_property_multiple(d),
        [](const auto& v, Bytes& o) { return encode_read_property_multiple(v, o); }, decode_read_property_multiple, d);
    // Acknowledgements carry values whose text or NaN does not compare equal
    // after a round trip; they must still encode.
    if (auto ack = decode_read_property_ack(d); ack.ok()) {
        Bytes again;
        EXPECT_TRUE(encode_read_property_ack(*ack, again).ok()) << to_hex(d);
        EXPECT_LE(ack->raw.size(), d.size());
    }
    if (auto acks = decode_read_property_multiple_ack(d); acks.ok()) {
        Bytes again;
        EXPECT_TRUE(encode_read_property_multiple_ack(*acks, again).ok()) << to_hex(d);
    }
    (void)decode_error_class_code(d);
}

void tag_decoders(std::span<const uint8_t> d) {
    if (auto h = decode_tag_header(d, 0); h.ok()) {
        EXPECT_LE(h->total_length(), d.size());
    }
    if (auto end = skip_element(d, 0); end.ok()) {
        EXPECT_LE(*end, d.size());
    }
    size_t pos = 0;
    for (;;) {
        size_t before = pos;
        auto v = decode_application_value(d, pos);
        if (!v.ok()) {
            EXPECT_EQ(pos, before);
            break;
        }
        ASSERT_GT(pos, before);
        ASSERT_LE(pos, d.size());
        Bytes again;
        EXPECT_TRUE(encode_application_value(again, *v).ok());
    }
    pos = 0;
    std::vector<ApplicationValue> values;
    if (auto raw = decode_property_value(d, pos, 3, &values); raw.ok()) {
        EXPECT_TRUE(inside(*raw, d));
        EXPECT_LE(pos, d.size());
    }
    for (uint8_t charset = 0; charset <= 6; ++charset) {
        EXPECT_TRUE(is_valid_utf8(text_from_charset(charset, d)));
    }
}

void layer_decoders(std::span<const uint8_t> d) {
    if (auto b = decode_bvlc(d); b.ok()) {
        EXPECT_TRUE(inside(b->payload, d));
    }
    Npdu n;
    if (auto len = decode_npdu(d, &n); len.ok()) {
        EXPECT_LE(*len, d.size());
    }
    if (auto a = decode_apdu(d); a.ok()) {
        EXPECT_TRUE(inside(a->service_data, d));
    }
    if (auto dg = open_datagram(d); dg.ok()) {
        EXPECT_TRUE(inside(dg->apdu_octets, d));
        EXPECT_TRUE(inside(dg->apdu.service_data, d));
        service_decoders(dg->apdu.service_data);
    }
}

// The input is copied into a heap block of exactly its size, so that any read
// past its end touches memory AddressSanitizer watches.
void decode_everything(std::span<const uint8_t> input) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[input.size() ? input.size() : 1]);
    std::copy(input.begin(), input.end(), block.get());
    std::span<const uint8_t> d(block.get(), input.size());
    layer_decoders(d);
    tag_decoders(d);
    service_decoders(d);
}

// Valid frames and service data, as the standard encodes them.
std::vector<Bytes> corpus() {
    return {
        hex("81 0A 00 11 01 04 02 05 00 0C 0C 02 00 00 64 19 4B"),
        hex("81 0B 00 0C 01 20 FF FF 00 FF 10 08"),
        hex("81 0B 00 14 01 00 10 00 C4 02 00 00 64 22 05 C4 91 03 21 0F"),
        hex("81 0A 00 17 01 00 30 00 0C 0C 02 00 00 64 19 4B 3E C4 02 00 00 64 3F"),
        hex("81 0A 00 16 01 04 02 05 0A 05 09 01 1C 00 00 00 01 29 00 3A 0E 10"),
        hex("81 04 00 0E C0 A8 01 32 BA C0 01 00 10 08"),
        hex("81 0A 00 1A 01 2C 00 0A 06 C0 A8 01 0A BA C0 00 05 01 07 FE 30 05 0E 0C 00 00"),
        hex("81 05 00 06 01 2C"),
        hex("81 0A 00 0D 01 00 50 01 0C 91 02 91 20"),
        hex("01 80 80 01 04"),
        hex("10 00 C4 02 00 00 64 22 01 E0 91 03 21 00"),
        hex("0C 00 80 00 01 19 55 3E 44 41 AC 00 00 3F"),
        hex("0C 00 80 00 01 19 57 29 08 3E 44 41 AC 00 00 3F 49 08"),
        hex("0C 00 00 00 01 1E 29 55 4E 44 41 B4 00 00 4F 1F"),
        hex("0C 00 00 00 01 1E 29 55 4E 44 41 B4 00 00 4F 29 75 5E 91 02 91 20 5F 1F"),
        hex("0C 00 00 00 01 1E 09 55 09 4D 19 00 1F 0C 02 00 00 64 1E 09 4C 1F"),
        hex("0C 02 00 00 64 19 4D 3E 75 0E 00 53 69 6D 44 65 76 69 63 65 2D 31 30 30 3F"),
        hex("0C 04 40 00 01 19 7B 3E 0E B4 08 00 00 00 44 41 B4 00 00 B4 12 00 00 00 00 0F 3F"),
        hex("09 01 1C 00 00 00 01 29 01 3A 0E 10"),
        hex("09 00 1B 3F FF FF"),
        hex("F9 14 05 FE 14 65 05 01 02 03 04 05 FF 14 73 05 E9 41 73 04 00 41 82 04 00 55 08 3F F0 00 00 00 00 00 00"),
        hex("3E 0E 1E 2E 21 01 2F 1F 0F 3F"),
    };
}

TEST(RandomInput, EveryPrefixOfValidFrames) {
    for (const auto& frame : corpus()) {
        for (size_t n = 0; n <= frame.size(); ++n) {
            decode_everything(std::span(frame).first(n));
            decode_everything(std::span(frame).subspan(n));
        }
    }
}

TEST(RandomInput, EveryOctetOfValidFramesAltered) {
    for (auto frame : corpus()) {
        for (size_t i = 0; i < frame.size(); ++i) {
            const uint8_t original = frame[i];
            for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(original ^ 0x01), uint8_t(original ^ 0x07),
                              uint8_t(original ^ 0x80), uint8_t(original + 1), uint8_t(original - 1)}) {
                frame[i] = v;
                decode_everything(frame);
            }
            frame[i] = original;
        }
    }
}

TEST(RandomInput, RandomOctets) {
    // Octets that start tags and headers turn up more often than chance would
    // have them, so that random data gets past the first checks.
    static constexpr uint8_t kLikely[] = {0x00, 0x01, 0x04, 0x05, 0x08, 0x09, 0x0A, 0x0C, 0x0E, 0x0F, 0x10,
                                          0x19, 0x1C, 0x1E, 0x1F, 0x20, 0x21, 0x29, 0x30, 0x39, 0x3E, 0x3F,
                                          0x44, 0x49, 0x4E, 0x4F, 0x5E, 0x5F, 0x65, 0x75, 0x82, 0x81, 0x91,
                                          0xA4, 0xB4, 0xC4, 0xF9, 0xFD, 0xFE, 0xFF};
    std::mt19937 rng(20240611);
    const auto seeds = corpus();
    for (int i = 0; i < 20000; ++i) {
        Bytes input;
        if (i % 4 == 0) {
            // A valid frame with a random run written over it.
            input = seeds[rng() % seeds.size()];
            size_t at = rng() % (input.size() + 1);
            size_t run = rng() % 6;
            for (size_t k = 0; k < run; ++k) {
                if (at + k < input.size()) input[at + k] = uint8_t(rng());
                else input.push_back(uint8_t(rng()));
            }
        } else {
            size_t length = rng() % 49;
            for (size_t k = 0; k < length; ++k)
                input.push_back(rng() % 2 ? kLikely[rng() % sizeof kLikely] : uint8_t(rng()));
        }
        decode_everything(input);
        if (HasFatalFailure() || HasNonfatalFailure()) break;
    }
}

}  // namespace
}  // namespace bacnet::codec
