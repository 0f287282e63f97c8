// The trend decoders fed with cut, altered and random octets. Every input
// sits in a heap block of its exact size, so under AddressSanitizer
// (QUARVEL_SANITIZE) a read past the answer fails the test; in every build it
// checks that whatever comes out is valid UTF-8 text.
#include <gtest/gtest.h>

#include "bacnet/codec/charset.h"
#include "bacnet/trend/trend_log.h"
#include "support/hex.h"
#include "support/random_input.h"

namespace {

using testsupport::Bytes;
using testsupport::hex;
using testsupport::to_hex;

const Bytes kSamples[] = {
    hex("0C 05 00 00 01 19 8D 3E 22 01 F4 3F"),
    hex("0C 05 00 00 01 19 8D 3E 25 FE 00 02 01 F4 3F"),
    hex("0C 05 00 00 01 19 83 3A 05 C0 49 02 5E 0E A4 7C 03 05 02 B4 07 08 09 00 0F 1E 2C 42 91 00 00 1F 2A 04 80"
        " 0E A4 7C 03 05 02 B4 07 08 0A 00 0F 1E AE AE 21 05 AF 75 04 00 48 C3 A9 AF 1F 5F 69 01"),
    hex("0C 05 00 00 01 19 83 29 00 3A 05 C0 49 01 5E 0E A4 7C 03 05 02 0F 1E 8E 91 02 91 2F 8F 1F"
        " 0E 0F 1E F5 09 01 02 03 04 05 06 07 08 09 1F 0E 0F 1E 62 0A FF 1F 5F"),
};

void decode_all(const Bytes& input) {
    const testsupport::ExactBlock block(input);
    const auto d = block.bytes();
    auto count = bacnet::decode_trend_log_count(d);
    if (!count.ok()) {
        EXPECT_TRUE(bacnet::codec::is_valid_utf8(count.error().message)) << to_hex(input);
    }
    auto log = bacnet::decode_trend_log(d, 1);
    EXPECT_LE(log.records.size(), d.size()) << to_hex(input);
    for (const auto& r : log.records) {
        EXPECT_TRUE(bacnet::codec::is_valid_utf8(r.timestamp)) << to_hex(input);
        EXPECT_TRUE(bacnet::codec::is_valid_utf8(r.value)) << to_hex(input);
    }
}

}  // namespace

TEST(TrendRandomInput, EveryPrefixOfTheSamples) {
    for (const auto& s : kSamples) testsupport::for_each_prefix(s, decode_all);
}

TEST(TrendRandomInput, EveryOctetOfTheSamplesAltered) {
    // The values that change a tag's meaning most: lengths 5 to 7 and the
    // extended-length markers.
    const uint8_t values[] = {0x00, 0x05, 0x06, 0x07, 0x0E, 0x0F, 0x1E, 0x25, 0x5E, 0x5F, 0xFD, 0xFE, 0xFF};
    for (const auto& s : kSamples) {
        testsupport::for_each_changed_octet(s, values, [](const Bytes& altered, size_t i) {
            decode_all(altered);
            decode_all(Bytes(altered.begin(), altered.begin() + i + 1));
        });
    }
}

TEST(TrendRandomInput, RandomOctetsAndSpliced) {
    // A sample's head followed by noise, or noise alone.
    testsupport::RandomOctets random(20240305, 96);
    for (int round = 0; round < 30000; ++round) decode_all(random.next_spliced(kSamples, round));
}
