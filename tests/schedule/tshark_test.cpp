// The schedule reader's four ReadProperty frames as they went on the wire,
// and the answers they were tested against, read back by tshark's BACnet
// dissector: no malformed packet, no warning, the fields meant.
#include <gtest/gtest.h>

#include <map>

#include "bacnet/schedule/schedule.h"
#include "support/hex.h"
#include "support/scripted_peer.h"
#include "support/tshark.h"

using testsupport::bip;
using testsupport::hex;
using testsupport::Reply;
using testsupport::ScriptedPeer;

namespace {

const std::map<uint8_t, std::string> kValues = {
    {123, "3E 0E B4 08 00 00 00 91 01 B4 11 00 00 00 91 00 0F 0E 0F 0E 0F 0E 0F 0E 0F 0E 0F 0E 0F 3F"},
    {174, "3E 44 41 AC 00 00 3F"},
    {32, "3E A4 7C 01 01 FF A4 7C 0C 1F FF 3F"},
    {54, "3E 0C 00 00 00 01 19 55 0C 02 00 00 05 3F"},
};

std::vector<uint8_t> answer_for(std::span<const uint8_t> req) {
    std::vector<uint8_t> apdu{0x30, req[8], 12};
    apdu.insert(apdu.end(), req.begin() + 10, req.end());  // object and property as asked
    auto v = hex(kValues.at(req[16]));
    apdu.insert(apdu.end(), v.begin(), v.end());
    return bip(apdu);
}

}  // namespace

TEST(ScheduleTshark, RequestsAndAnswersDecodeCleanly) {
    if (!testsupport::have_tshark()) GTEST_SKIP() << "tshark is not installed";
    ScriptedPeer peer([](std::span<const uint8_t> req) {
        return req.size() == 17 && kValues.count(req[16]) ? std::vector<Reply>{{answer_for(req)}}
                                                           : std::vector<Reply>{};
    });
    auto sock = testsupport::client_socket();
    auto r = bacnet::fetch_schedule(sock, peer.address(), 5);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->weekly_schedule.size(), 7u);

    const auto capture = testsupport::requests_and_answers(peer.received(), answer_for);
    ASSERT_EQ(capture.size(), 8u);
    const auto dir = testsupport::capture_dir("quarvel-schedule-tshark");
    ASSERT_FALSE(dir.empty());
    const auto file = dir / "schedule.pcap";
    testsupport::write_capture(file, capture);

    EXPECT_EQ(testsupport::run_tshark(file, testsupport::kFlaggedFrames), "");
    // The last answer also names the references' objects (types 0 and 8,
    // instances 1 and 5, property 85).
    EXPECT_EQ(testsupport::run_tshark(file, testsupport::kServiceFields),
              "0;12;17;5;123\n3;12;17;5;123\n"
              "0;12;17;5;174\n3;12;17;5;174\n"
              "0;12;17;5;32\n3;12;17;5;32\n"
              "0;12;17;5;54\n3;12;17,0,8;5,1,5;54,85\n");
    const std::string detail = testsupport::run_tshark(file, "-V");
    for (const char* line : {"Monday", "Time: 8:00:00.0 A.M. = 08:00:00.0", "Time: 5:00:00.0 P.M. = 17:00:00.0"}) {
        EXPECT_NE(detail.find(line), std::string::npos) << line;
    }
    std::filesystem::remove_all(dir);
}
