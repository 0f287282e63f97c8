// The trend readers' frames as they went on the wire, and the answers they
// were tested against, read back by tshark's BACnet dissector: no malformed
// packet, no warning, and the fields the requests meant to send.
#include <gtest/gtest.h>

#include <sstream>

#include "bacnet/trend/trend_log.h"
#include "support/hex.h"
#include "support/scripted_peer.h"
#include "support/tshark.h"

using testsupport::bip;
using testsupport::hex;
using testsupport::Reply;
using testsupport::ScriptedPeer;

namespace {

// The answer's service data for the request's service data, by request.
std::vector<uint8_t> answer_data(std::span<const uint8_t> service_request, uint8_t service) {
    // Service 12 (ReadProperty) gets the record-count answer of 500. Every other service is
    // answered as a ReadRange.
    if (service == 12) return hex("0C 05 00 00 01 19 8D 3E 22 01 F4 3F");
    // Copies the object identifier (five octets) and the property (two octets) from the request,
    // so each answer names the object its request asked for, e.g. instance 70000 or 4194303.
    std::vector<uint8_t> head(service_request.begin(), service_request.begin() + 7);  // object and property
    // Six records under opening tag 5, with item count 6 (49 06). The reader must return all of
    // them, and the dissector must read the same count.
    auto rest = hex(
        "3A 05 C0 49 06 5E "
        "0E A4 7C 03 05 02 B4 07 08 09 00 0F 1E 2C 42 91 00 00 1F 2A 04 80 "
        "0E A4 7C 03 05 02 B4 07 08 0A 00 0F 1E 49 07 1F "
        "0E A4 7C 03 05 02 B4 07 08 0B 00 0F 1E 59 FF 1F 2A 04 00 "
        "0E A4 7C 03 05 02 B4 07 08 0C 00 0F 1E 78 1F "
        "0E A4 7C 03 05 02 B4 07 08 0D 00 0F 1E 8E 91 02 91 2F 8F 1F "
        "0E A4 7C 03 05 02 B4 07 08 0E 00 0F 1E 0A 04 F0 1F 5F");
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
}

std::vector<uint8_t> answer_for(std::span<const uint8_t> req) {
    // A Complex-ACK that echoes the request's invoke id (octet 8) and service choice (octet 9).
    // The service data starts at octet 10.
    std::vector<uint8_t> apdu{0x30, req[8], req[9]};
    auto data = answer_data(req.subspan(10), req[9]);
    apdu.insert(apdu.end(), data.begin(), data.end());
    return bip(apdu);
}

}  // namespace

TEST(TrendTshark, RequestsAndAnswersDecodeCleanly) {
    if (!testsupport::have_tshark()) GTEST_SKIP() << "tshark is not installed";
    ScriptedPeer peer([](std::span<const uint8_t> req) {
        // 17 octets are the ten in front of the service data plus the seven that answer_data
        // copies. Shorter requests get no answer, so answer_for never reads past the request.
        return req.size() >= 17 ? std::vector<Reply>{{answer_for(req)}} : std::vector<Reply>{};
    });
    auto sock = testsupport::client_socket();
    ASSERT_TRUE(bacnet::fetch_trend_log_count(sock, peer.address(), 1).ok());
    ASSERT_TRUE(bacnet::fetch_trend_log(sock, peer.address(), 1, 100, -60).ok());
    // Instance 70000, index 300 and count -200 need longer encodings than the first read.
    ASSERT_TRUE(bacnet::fetch_trend_log(sock, peer.address(), 70000, 300, -200).ok());
    // The largest instance, with an index of 70000 and a count of 40000, makes every field take
    // several octets.
    auto last = bacnet::fetch_trend_log(sock, peer.address(), 4194303, 70000, 40000);
    ASSERT_TRUE(last.ok());
    ASSERT_EQ(last->records.size(), 6u);  // the answer read as the dissector reads it

    // Rebuilds the answers by calling answer_for on each recorded request. It depends only on the
    // request, so the capture holds what the peer sent.
    const auto capture = testsupport::requests_and_answers(peer.received(), answer_for);
    const auto dir = testsupport::capture_dir("quarvel-trend-tshark");
    ASSERT_FALSE(dir.empty());
    const auto file = dir / "trend.pcap";
    testsupport::write_capture(file, capture);

    // Empty output means tshark flagged no frame.
    EXPECT_EQ(testsupport::run_tshark(file, testsupport::kFlaggedFrames), "");
    // One line per frame: a request (PDU type 0), then its Complex-ACK (type 3). Each line gives
    // the service choice, object type 20, the instance, and the property (141 for the count, 131
    // for the log).
    EXPECT_EQ(testsupport::run_tshark(file, testsupport::kServiceFields),
              "0;12;20;1;141\n"
              "3;12;20;1;141\n"
              "0;26;20;1;131\n"
              "3;26;20;1;131\n"
              "0;26;20;70000;131\n"
              "3;26;20;70000;131\n"
              "0;26;20;4194303;131\n"
              "3;26;20;4194303;131\n");
    const std::string detail = testsupport::run_tshark(file, "-V");
    for (const char* line : {"reference Index: (Unsigned) 100", "reference Count: (Signed) -60",
                             "reference Index: (Unsigned) 300", "reference Count: (Signed) -200",
                             "reference Index: (Unsigned) 70000", "reference Count: (Signed) 40000",
                             "record-count: (Unsigned) 500", "real value: 72.500000 (Real)", "item Count: (Unsigned) 6",
                             "in-alarm = TRUE"}) {
        // Each value that the requests sent and the answers carried must appear somewhere in the
        // verbose dissection.
        EXPECT_NE(detail.find(line), std::string::npos) << line;
    }
    std::filesystem::remove_all(dir);
}
