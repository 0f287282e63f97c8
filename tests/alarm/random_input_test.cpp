// The alarm readers on input nobody meant: every cut of good answers,
// single-octet changes of them, and random octets. They must give a result or
// a failure and never read outside the answer (the AddressSanitizer build
// checks the second).
#include <gtest/gtest.h>

#include "bacnet/alarm/alarm.h"
#include "support/hex.h"
#include "support/random_input.h"

namespace {

using testsupport::hex;

const std::vector<std::vector<uint8_t>> kGood = {
    hex("C4 00 00 00 03 91 02 82 05 E0 C5 04 00 40 00 02 95 02 00 04 85 02 05 40"),
    hex("0E 0C 00 00 00 03 19 02 2A 05 E0 3E 19 01 19 02 19 03 3F 49 00 5A 05 E0 6E 21 01 21 02 21 03 6F "
        "0C 00 00 00 04 1B 00 00 01 3E 2E A4 7C 01 01 01 B4 0C 00 00 00 2F 0C 0A 00 00 00 19 05 3F 0F 19 01"),
};

void feed(const std::vector<uint8_t>& bytes) {
    const testsupport::ExactBlock block(bytes);
    const auto s = block.bytes();
    (void)bacnet::decode_alarm_summary(s);
    (void)bacnet::decode_event_information(s);
    (void)bacnet::read_context_unsigned(s, 1, 0);
}

TEST(AlarmAnswerInput, GoodAnswersDecode) {
    auto summary = bacnet::decode_alarm_summary(kGood[0]);
    ASSERT_TRUE(summary.ok());
    EXPECT_EQ(summary->size(), 2u);
    EXPECT_EQ(bacnet::decode_event_information(kGood[1]).entries.size(), 2u);
}

TEST(AlarmAnswerInput, EveryCutAndEveryChangedOctet) {
    for (const auto& g : kGood) {
        testsupport::for_each_prefix(g, feed);
        testsupport::for_each_changed_octet(g, testsupport::every_octet_value(),
                                            [](const std::vector<uint8_t>& m, size_t) { feed(m); });
    }
}

TEST(AlarmAnswerInput, RandomOctets) {
    testsupport::RandomOctets random(20240607, 96);
    for (int round = 0; round < 100000; ++round) feed(random.next());
}

}  // namespace
