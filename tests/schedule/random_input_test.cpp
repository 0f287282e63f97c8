// The schedule decoders fed with cut, altered and random octets. Every input
// sits in a heap block of its exact size, so under AddressSanitizer
// (QUARVEL_SANITIZE) a read past the answer fails the test; in every build it
// checks that every scan moves forward and stays inside the data, and that
// its texts are valid UTF-8.
#include <gtest/gtest.h>

#include "bacnet/codec/charset.h"
#include "bacnet/schedule/schedule.h"
#include "support/hex.h"
#include "support/random_input.h"

namespace {

using testsupport::Bytes;
using testsupport::hex;
using testsupport::to_hex;

// The seeds for the tests below. Every prefix of them, every single-octet change to them and every
// random splice of them goes through decode_all.
const Bytes kSamples[] = {
    hex("0C 04 40 00 05 19 7B 3E 0E B4 08 00 00 00 91 01 B4 11 00 00 00 91 00 0F 0E 0F 0E B4 FF FF FF FF 91 01 0F"
        " 0E 0F 0E 0F 0E 0F 0E 0F 3F"),
    hex("0C 04 40 00 05 19 7B 3E B4 08 00 00 00 91 01 0E B4 09 00 00 00 0D 05 44 41 AC 00 00 0F 1A 09 05 3F"),
    hex("0C 04 40 00 05 19 AE 3E 75 04 00 48 C3 A9 3F"),
    hex("0C 04 40 00 05 19 20 3E A4 7C 01 01 FF A4 7C 0C 1F FF 3F"),
    hex("0C 04 40 00 05 19 36 3E 0C 00 00 00 01 19 55 0C 02 00 00 05 1B 01 11 70 29 03 3C 02 00 00 07 3F"),
};

// At pos == size only the UTF-8 rule applies. Inside the data, next must move past pos and stay
// within size, so a scan neither stalls nor runs off the end.
void check_text(const bacnet::TextAt& t, size_t pos, size_t size, const Bytes& input) {
    EXPECT_TRUE(bacnet::codec::is_valid_utf8(t.text)) << to_hex(input);
    if (pos < size) {
        EXPECT_GT(t.next, pos) << to_hex(input);
        EXPECT_LE(t.next, size) << to_hex(input);
    }
}

void decode_all(const Bytes& input) {
    const testsupport::ExactBlock block(input);
    const auto d = block.bytes();
    const auto value = bacnet::property_value_octets(d);
    // Each decoder sees both the whole input and the octets property_value_octets picks out of it.
    for (auto part : {d, value}) {
        // Only the returned texts are checked. The period and reference decoders are called just
        // to run their scans over the bytes.
        for (const auto& day : bacnet::decode_weekly_schedule(part)) {
            for (const auto& e : day.entries) {
                EXPECT_TRUE(bacnet::codec::is_valid_utf8(e.value)) << to_hex(input);
            }
        }
        if (auto v = bacnet::decode_schedule_default(part)) {
            EXPECT_TRUE(bacnet::codec::is_valid_utf8(*v)) << to_hex(input);
        }
        (void)bacnet::decode_effective_period(part);
        (void)bacnet::decode_object_property_references(part);
        // pos runs up to and including part.size(), so each text scanner also starts at the very
        // end. For a 3-octet part, pos takes 0, 1, 2 and 3, and only 0 to 2 must advance.
        for (size_t pos = 0; pos <= part.size(); ++pos) {
            check_text(bacnet::schedule_value_text(part, pos), pos, part.size(), input);
            check_text(bacnet::schedule_entry_value_text(part, pos), pos, part.size(), input);
            check_text(bacnet::schedule_time_text(part, pos), pos, part.size(), input);
        }
    }
}

}  // namespace

TEST(ScheduleRandomInput, EveryPrefixOfTheSamples) {
    for (const auto& s : kSamples) testsupport::for_each_prefix(s, decode_all);
}

TEST(ScheduleRandomInput, EveryOctetOfTheSamplesAltered) {
    const uint8_t values[] = {0x00, 0x05, 0x06, 0x07, 0x0D, 0x0E, 0x0F, 0x25, 0x3E, 0x3F, 0xB4, 0xFE, 0xFF};
    for (const auto& s : kSamples) {
        testsupport::for_each_changed_octet(s, values, [](const Bytes& altered, size_t i) {
            decode_all(altered);
            // Cutting the input just after the altered octet makes that octet the last one
            // readable. With i = 2, octets 0 to 2 remain.
            decode_all(Bytes(altered.begin(), altered.begin() + i + 1));
        });
    }
}

TEST(ScheduleRandomInput, RandomOctetsAndSpliced) {
    testsupport::RandomOctets random(20241231, 64);
    // Each round decodes one input built from random octets and the samples.
    for (int round = 0; round < 10000; ++round) decode_all(random.next_spliced(kSamples, round));
}
