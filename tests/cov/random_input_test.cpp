// The notification reader on input nobody meant: every cut of good
// notifications, single-octet changes of them, and random octets. It must
// give a result or none and never read outside the datagram (the AddressSanitizer
// build checks the second).
#include <gtest/gtest.h>

#include "bacnet/cov/cov.h"
#include "support/hex.h"
#include "support/random_input.h"

namespace {

using testsupport::hex;

// A datagram with its BVLC length filled in.
std::vector<uint8_t> framed(const char* text) {
    auto d = hex(text);
    d[2] = uint8_t(d.size() >> 8);
    d[3] = uint8_t(d.size());
    return d;
}

const std::vector<std::vector<uint8_t>> kGood = {
    framed("81 0A 00 00 01 00 10 02 09 01 1C 02 00 00 64 2C 00 00 00 01 39 3C 4E 09 55 2E 44 42 91 00 00 2F 4F"),
    framed("81 0A 00 00 01 04 00 05 2A 01 09 01 1C 02 00 00 64 2C 00 00 00 01 39 3C 4E 09 55 19 01 2E 44 42 91 00 "
           "00 2F 39 08 09 6F 2E 82 04 00 2F 4F"),
    framed("81 0B 00 00 01 08 00 02 01 05 10 02 09 01 1C 02 00 00 64 2C 00 00 00 01 39 3C 4E 09 1C 2E 75 FE 00 05 "
           "00 61 62 63 64 2F 4F"),
};

void feed(const std::vector<uint8_t>& bytes) {
    const testsupport::ExactBlock block(bytes);
    const auto s = block.bytes();
    (void)bacnet::recognise_cov_notification(s);
    if (s.size() > 8) (void)bacnet::decode_cov_notification(s.subspan(8));
}

TEST(CovNotificationInput, GoodNotificationsDecode) {
    for (const auto& g : kGood) EXPECT_TRUE(bacnet::parse_cov_notification(g).has_value()) << testsupport::to_hex(g);
}

TEST(CovNotificationInput, EveryCutAndEveryChangedOctet) {
    for (const auto& g : kGood) {
        testsupport::for_each_prefix(g, feed);
        testsupport::for_each_changed_octet(g, testsupport::every_octet_value(),
                                            [](const std::vector<uint8_t>& m, size_t) { feed(m); });
    }
}

TEST(CovNotificationInput, RandomOctets) {
    testsupport::RandomOctets random(20240607, 96);
    for (int round = 0; round < 100000; ++round) {
        auto d = random.next();
        // Half the inputs get a plausible frame, so the reader gets past it.
        if (round % 2 == 0 && d.size() >= 10) {
            d[0] = 0x81;
            d[2] = uint8_t(d.size() >> 8);
            d[3] = uint8_t(d.size());
            d[4] = 0x01;
            d[5] = 0x00;
            d[6] = 0x10;
            d[7] = 0x02;
        }
        feed(d);
    }
}

}  // namespace
