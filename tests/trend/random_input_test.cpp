// The trend decoders fed with cut, altered and random octets. Every input
// sits in a heap block of its exact size, so under AddressSanitizer
// (QUARVEL_SANITIZE) a read past the answer fails the test; in every build it
// checks that whatever comes out is valid UTF-8 text.
#include <gtest/gtest.h>

#include <random>

#include "bacnet/codec/charset.h"
#include "bacnet/trend/trend_log.h"
#include "support/hex.h"

namespace {

using testsupport::hex;
using testsupport::to_hex;
using Bytes = std::vector<uint8_t>;

const Bytes kSamples[] = {
    hex("0C 05 00 00 01 19 8D 3E 22 01 F4 3F"),
    hex("0C 05 00 00 01 19 8D 3E 25 FE 00 02 01 F4 3F"),
    hex("0C 05 00 00 01 19 83 3A 05 C0 49 02 5E 0E A4 7C 03 05 02 B4 07 08 09 00 0F 1E 2C 42 91 00 00 1F 2A 04 80"
        " 0E A4 7C 03 05 02 B4 07 08 0A 00 0F 1E AE AE 21 05 AF 75 04 00 48 C3 A9 AF 1F 5F 69 01"),
    hex("0C 05 00 00 01 19 83 29 00 3A 05 C0 49 01 5E 0E A4 7C 03 05 02 0F 1E 8E 91 02 91 2F 8F 1F"
        " 0E 0F 1E F5 09 01 02 03 04 05 06 07 08 09 1F 0E 0F 1E 62 0A FF 1F 5F"),
};

void decode_all(const Bytes& input) {
    // A copy of exactly the input's size: nothing after it is readable.
    const Bytes d(input.begin(), input.end());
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
    for (const auto& s : kSamples) {
        for (size_t n = 0; n <= s.size(); ++n) decode_all(Bytes(s.begin(), s.begin() + n));
    }
}

TEST(TrendRandomInput, EveryOctetOfTheSamplesAltered) {
    // The values that change a tag's meaning most: lengths 5 to 7 and the
    // extended-length markers.
    const uint8_t values[] = {0x00, 0x05, 0x06, 0x07, 0x0E, 0x0F, 0x1E, 0x25, 0x5E, 0x5F, 0xFD, 0xFE, 0xFF};
    for (const auto& s : kSamples) {
        for (size_t i = 0; i < s.size(); ++i) {
            for (uint8_t v : values) {
                Bytes altered = s;
                altered[i] = v;
                decode_all(altered);
                decode_all(Bytes(altered.begin(), altered.begin() + i + 1));
            }
        }
    }
}

TEST(TrendRandomInput, RandomOctetsAndSpliced) {
    std::mt19937 rng(20240305);  // fixed, so a failure repeats
    std::uniform_int_distribution<int> octet(0, 255), length(0, 96), pick(0, 3);
    for (int round = 0; round < 30000; ++round) {
        Bytes d;
        if (pick(rng) == 0) {
            // A sample's head followed by noise.
            const auto& s = kSamples[round % std::size(kSamples)];
            d.assign(s.begin(), s.begin() + length(rng) % (s.size() + 1));
        }
        const int n = length(rng);
        for (int i = 0; i < n; ++i) d.push_back(static_cast<uint8_t>(octet(rng)));
        decode_all(d);
    }
}
