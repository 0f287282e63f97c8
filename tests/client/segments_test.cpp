// Segmented answers: the reassembly's answer to each segment (a table of
// cases, and random input), and the engine against a device that segments
// its answers with chosen windows, duplicates, gaps and endings, its
// Segment-ACKs and Aborts read back by tshark.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bacnet/client/engine.h"
#include "bacnet/client/refusal.h"
#include "bacnet/client/segments.h"
#include "support/fake_device.h"
#include "support/hex.h"
#include "support/random_input.h"
#include "support/scripted_peer.h"
#include "support/tshark.h"

using namespace std::chrono;
using bacnet::SegmentAckToSend;
using bacnet::SegmentedAnswer;
using testsupport::FakeAnswer;
using testsupport::FakeDevice;
using testsupport::FakeRequest;
using testsupport::hex;
using testsupport::Octets;
using testsupport::Segmenting;
using testsupport::to_hex;

namespace {

// A segment of a Complex-ACK to ReadProperty (12) as the reassembly sees it.
bacnet::codec::Apdu segment(uint8_t seq, bool more, uint8_t window, const std::vector<uint8_t>& data,
                            uint8_t service = 12) {
    static std::vector<std::vector<uint8_t>> keep;  // the spans below point into these
    keep.push_back(data);
    bacnet::codec::Apdu a;
    a.type = bacnet::codec::PduType::ComplexAck;
    a.segmented = true;
    a.more_follows = more;
    a.sequence_number = seq;
    a.window_size = window;
    a.service_choice = service;
    a.service_data = keep.back();
    return a;
}

using Step = SegmentedAnswer::Step;
using Taken = SegmentedAnswer::Taken;
Taken wait() { return {Step::Wait, std::nullopt}; }
Taken ack(uint8_t seq, uint8_t window, Step step = Step::Wait) { return {step, SegmentAckToSend{seq, window, false}}; }
Taken nak(uint8_t seq, uint8_t window) { return {Step::Wait, SegmentAckToSend{seq, window, true}}; }

struct Arrival {
    bacnet::codec::Apdu segment;
    Taken expected;
};

}  // namespace

TEST(SegmentedAnswer, AnswersEachSegmentAsTheStandardSays) {
    const std::vector<uint8_t> d{0xAA};
    struct Case {
        const char* what;
        bacnet::SegmentLimits limits;
        std::vector<Arrival> arrivals;
        std::vector<uint8_t> data;  // what is put together at the end
    };
    const std::vector<Case> cases = {
        {"the first segment is acknowledged alone, then each full window and the last",
         {},
         {{segment(0, true, 2, {1}), ack(0, 2)},
          {segment(1, true, 2, {2}), wait()},
          {segment(2, true, 2, {3}), ack(2, 2)},
          {segment(3, true, 2, {4}), wait()},
          {segment(4, false, 2, {5}), ack(4, 2, Step::Whole)}},
         {1, 2, 3, 4, 5}},
        {"a proposed window beyond the own limit is cut to it",
         {64, 1024, 3},
         {{segment(0, true, 127, {1}), ack(0, 3)},
          {segment(1, true, 127, {2}), wait()},
          {segment(2, true, 127, {3}), wait()},
          {segment(3, true, 127, {4}), ack(3, 3)},
          {segment(4, false, 127, {5}), ack(4, 3, Step::Whole)}},
         {1, 2, 3, 4, 5}},
        {"a proposed window of 0 counts as 1",
         {},
         {{segment(0, true, 0, {1}), ack(0, 1)}, {segment(1, true, 0, {2}), ack(1, 1)},
          {segment(2, false, 0, {3}), ack(2, 1, Step::Whole)}},
         {1, 2, 3}},
        {"a duplicate gets the last number in order again and is not taken twice",
         {},
         {{segment(0, true, 4, {1}), ack(0, 4)},
          {segment(1, true, 4, {2}), wait()},
          {segment(1, true, 4, {2}), ack(1, 4)},
          {segment(0, true, 4, {1}), ack(1, 4)},
          {segment(2, true, 4, {3}), wait()},
          {segment(3, true, 4, {4}), wait()},
          {segment(4, true, 4, {5}), wait()},
          {segment(5, true, 4, {6}), ack(5, 4)},
          {segment(6, false, 4, {7}), ack(6, 4, Step::Whole)}},
         {1, 2, 3, 4, 5, 6, 7}},
        {"a gap gets a negative ACK with the last number in order; the window counts from there",
         {},
         {{segment(0, true, 3, {1}), ack(0, 3)},
          {segment(1, true, 3, {2}), wait()},
          {segment(3, true, 3, {4}), nak(1, 3)},
          {segment(2, true, 3, {3}), wait()},
          {segment(3, true, 3, {4}), wait()},
          {segment(4, true, 3, {5}), ack(4, 3)},
          {segment(5, false, 3, {6}), ack(5, 3, Step::Whole)}},
         {1, 2, 3, 4, 5, 6}},
        {"before segment 0 nothing is taken",
         {},
         {{segment(1, true, 2, {2}), wait()}, {segment(0, false, 2, {1}), ack(0, 2, Step::Whole)}},
         {1}},
        {"a segment of another service is passed over",
         {},
         {{segment(0, true, 2, {1}), ack(0, 2)},
          {segment(1, true, 2, {9}, 14), wait()},
          {segment(1, false, 2, {2}), ack(1, 2, Step::Whole)}},
         {1, 2}},
        {"sequence numbers wrap from 255 to 0",
         {300, 4096, 127},
         [] {
             std::vector<Arrival> a{{segment(0, true, 127, {0}), ack(0, 127)}};
             for (int seq = 1; seq < 258; ++seq) {
                 const bool window_end = seq == 127 || seq == 254;
                 a.push_back({segment(uint8_t(seq), true, 127, {uint8_t(seq)}),
                              window_end ? ack(uint8_t(seq), 127) : wait()});
             }
             a.push_back({segment(2, false, 127, {0xEE}), ack(2, 127, Step::Whole)});
             return a;
         }(),
         [] {
             std::vector<uint8_t> v;
             for (int seq = 0; seq < 258; ++seq) v.push_back(uint8_t(seq));
             v.push_back(0xEE);
             return v;
         }()},
        {"one segment past the limit of segments",
         {3, 1024, 16},
         {{segment(0, true, 16, {1}), ack(0, 16)},
          {segment(1, true, 16, {2}), wait()},
          {segment(2, true, 16, {3}), wait()},
          {segment(3, false, 16, {4}), {Step::TooLong, std::nullopt}}},
         {1, 2, 3}},
        {"one octet past the limit of octets",
         {64, 4, 16},
         {{segment(0, true, 16, {1, 2}), ack(0, 16)},
          {segment(1, true, 16, {3, 4}), wait()},
          {segment(2, false, 16, {5}), {Step::TooLong, std::nullopt}}},
         {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SegmentedAnswer answer(c.limits);
        for (size_t i = 0; i < c.arrivals.size(); ++i) {
            EXPECT_EQ(answer.take(c.arrivals[i].segment), c.arrivals[i].expected) << "segment " << i;
        }
        EXPECT_EQ(answer.data(), c.data);
    }
}

namespace {

// An answer of `n` octets 0, 1, 2, ... (mod 251) to every ReadProperty.
Octets long_answer(size_t n) {
    Octets data(n);
    for (size_t i = 0; i < n; ++i) data[i] = uint8_t(i % 251);
    return data;
}

FakeDevice::Handler answering(const Octets& data) {
    return [data](const FakeRequest&) { return FakeAnswer::ack(data); };
}

// The Segment-ACKs and Aborts the client sent, each as "ACK seq window",
// "NAK seq window" or "ABORT reason".
std::vector<std::string> client_answers(const FakeDevice& device) {
    std::vector<std::string> out;
    for (const auto& d : device.received()) {
        auto apdu = FakeDevice::apdu_of(d);
        if (!apdu) continue;
        if (apdu->type == bacnet::codec::PduType::SegmentAck) {
            out.push_back(std::string(apdu->negative_ack ? "NAK " : "ACK ") + std::to_string(apdu->sequence_number) +
                          " " + std::to_string(apdu->window_size));
        } else if (apdu->type == bacnet::codec::PduType::Abort) {
            out.push_back("ABORT " + std::to_string(apdu->reason));
        }
    }
    return out;
}

const Octets kReadDevice100 = hex("0C 02 00 00 64 19 4B");

}  // namespace

TEST(SegmentedRequest, AnswersComeWholeThroughWindowsDuplicatesAndGaps) {
    struct Case {
        const char* what;
        Segmenting segmenting;
        size_t octets;
        std::vector<std::string> answers;  // the client's Segment-ACKs, in order
    };
    // 1476-octet APDUs carry 1471 octets of data each; 200-octet ones 195.
    const std::vector<Case> cases = {
        {"one window of 4 after another", {true, 200, 4}, 195 * 9 + 10,
         {"ACK 0 4", "ACK 4 4", "ACK 8 4", "ACK 9 4"}},
        {"the server proposes 127, the client takes 16", {true, 200, 127}, 195 * 40,
         {"ACK 0 16", "ACK 16 16", "ACK 32 16", "ACK 39 16"}},
        {"the server proposes 1", {true, 1476, 1}, 1471 * 2 + 1, {"ACK 0 1", "ACK 1 1", "ACK 2 1"}},
        {"64 segments, as many as announced", {true, 1476, 16}, 1471 * 64,
         {"ACK 0 16", "ACK 16 16", "ACK 32 16", "ACK 48 16", "ACK 63 16"}},
        // Each segment after the gap gets its negative ACK.
        {"a segment lost on the way is asked for again", {true, 200, 4, std::nullopt, 2}, 195 * 6,
         {"ACK 0 4", "NAK 1 4", "NAK 1 4", "ACK 5 4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Octets data = long_answer(c.octets);
        FakeDevice device(answering(data), c.segmenting);
        auto socket = testsupport::client_socket();
        auto r = bacnet::send_confirmed_request(socket, device.address(), 12, kReadDevice100);
        ASSERT_TRUE(r.ok()) << bacnet::bacnet_error_text(r.error());
        EXPECT_EQ(*r, data);
        // The last ACK may still be on its way to the device.
        device.wait_for_received(1 + c.answers.size(), seconds(5));
        EXPECT_EQ(client_answers(device), c.answers);
    }
}

TEST(SegmentedRequest, ADuplicateDoesNotSpoilTheAnswer) {
    const Octets data = long_answer(195 * 12);
    FakeDevice device(answering(data), {true, 200, 4, /*duplicate*/ 2});
    auto socket = testsupport::client_socket();
    auto r = bacnet::send_confirmed_request(socket, device.address(), 12, kReadDevice100);
    ASSERT_TRUE(r.ok()) << bacnet::bacnet_error_text(r.error());
    EXPECT_EQ(*r, data);
    device.wait_for_received(3, seconds(5));
    const auto answers = client_answers(device);
    ASSERT_GE(answers.size(), 2u);
    EXPECT_EQ(answers[0], "ACK 0 4");
    EXPECT_EQ(answers[1], "ACK 2 4");  // the duplicate of 2: 2 is the last in order
}

TEST(SegmentedRequest, PastTheBoundTheClientAbortsAndSaysSo) {
    const Octets data = long_answer(1471 * 65);
    Segmenting segmenting{true, 1476, 16};
    segmenting.past_the_clients_limit = true;
    FakeDevice device(answering(data), segmenting);
    auto socket = testsupport::client_socket();
    auto r = bacnet::send_confirmed_request(socket, device.address(), 12, kReadDevice100);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(bacnet::bacnet_error_text(r.error()), "Protocol error: Segmented response not supported");
    device.wait_for_received(6, seconds(5));
    EXPECT_EQ(client_answers(device),
              (std::vector<std::string>{"ACK 0 16", "ACK 16 16", "ACK 32 16", "ACK 48 16", "ABORT 1"}));
    // The Abort of the client: 70, the invoke id, buffer-overflow.
    const auto abort = device.received().back();
    EXPECT_EQ(to_hex(abort), "81 0A 00 09 01 00 70 " + to_hex(std::vector<uint8_t>{device.requests().at(0).invoke_id}) +
                                 " 01");
}

// Segments that stop coming end the transfer after the segment wait (four
// segment timeouts, 8 s, from the last segment), as silence does: with the
// timeout, and with the client's Abort (tsm-timeout) to the device. A
// transfer under way outlives a short deadline: the deadline bounds the wait
// for the answer to begin.
TEST(SegmentedRequest, SegmentsThatStopComingEndTheTransfer) {
    struct Case {
        const char* what;
        uint8_t stop_after;
        milliseconds deadline, at_least, below;
    };
    const Case cases[] = {
        {"the segment wait", 2, seconds(6), milliseconds(7950), milliseconds(11000)},
        {"the segment wait, past a short deadline", 0, milliseconds(700), milliseconds(7950), milliseconds(11000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Segmenting segmenting{true, 200, 4};
        segmenting.stop_after = c.stop_after;
        FakeDevice device(answering(long_answer(195 * 10)), segmenting);
        auto socket = testsupport::client_socket();
        const auto t0 = steady_clock::now();
        auto r = bacnet::send_confirmed_request(socket, device.address(), 12, kReadDevice100, {.deadline = c.deadline});
        const auto took = steady_clock::now() - t0;
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(bacnet::bacnet_error_text(r.error()),
                  "Timeout: BACnet confirmed request timeout for " + device.address().to_string());
        EXPECT_GE(took, c.at_least);
        EXPECT_LT(took, c.below);
        device.wait_for_received(3, seconds(5));
        EXPECT_EQ(client_answers(device), (std::vector<std::string>{"ACK 0 4", "ABORT 10"}));
    }
}

// A segment lost where no later one shows the gap is only sent again when
// the device's own timer runs out (3 s here, later than the common 2 s): the
// wait for it covers that, and the answer comes whole.
TEST(SegmentedRequest, ASegmentTheDeviceResendsAfterItsOwnTimerIsTakenIn) {
    Segmenting segmenting{true, 200, 4};
    segmenting.drop = 9;  // the last of ten
    segmenting.resend_after = milliseconds(3000);
    const auto answer = long_answer(195 * 10);
    FakeDevice device(answering(answer), segmenting);
    auto socket = testsupport::client_socket();
    const auto t0 = steady_clock::now();
    auto r = bacnet::send_confirmed_request(socket, device.address(), 12, kReadDevice100);
    const auto took = steady_clock::now() - t0;
    ASSERT_TRUE(r.ok()) << bacnet::bacnet_error_text(r.error());
    EXPECT_EQ(*r, answer);
    EXPECT_GE(took, milliseconds(2950));
    EXPECT_LT(took, milliseconds(7900));
}

TEST(SegmentedRequest, AnnouncesSixtyFourSegmentsOf1476Octets) {
    FakeDevice device(answering(hex("01")));
    auto socket = testsupport::client_socket();
    ASSERT_TRUE(bacnet::send_confirmed_request(socket, device.address(), 12, kReadDevice100).ok());
    const auto request = device.requests().at(0);
    EXPECT_TRUE(request.segmented_response_accepted);
    EXPECT_EQ(request.max_segments_code, 6);  // 64 segments
    EXPECT_EQ(request.max_apdu_code, 5);      // 1476 octets
}

// The whole exchange as tshark's BACnet dissector reads it: nothing
// malformed, and the Segment-ACKs and the Abort with the fields written out.
TEST(SegmentedRequest, TsharkReadsTheSegmentAcksAndTheAbort) {
    if (!testsupport::have_tshark()) GTEST_SKIP() << "tshark is not installed";
    const auto dir = testsupport::capture_dir("quarvel-segments");
    ASSERT_FALSE(dir.empty());
    std::vector<testsupport::CapturedDatagram> capture;
    for (bool too_long : {false, true}) {
        Segmenting segmenting{true, 200, 4};
        segmenting.drop = 6;
        segmenting.past_the_clients_limit = too_long;
        FakeDevice device(answering(long_answer(too_long ? 195 * 70 : 195 * 9)), segmenting);
        auto socket = testsupport::client_socket();
        (void)bacnet::send_confirmed_request(socket, device.address(), 12, kReadDevice100);
        // Until the client's last word: the ACK of segment 8, or its Abort.
        device.wait_for_received(
            [too_long](const std::vector<Octets>& got) {
                auto last = got.empty() ? std::nullopt : FakeDevice::apdu_of(got.back());
                return last && (too_long ? last->type == bacnet::codec::PduType::Abort
                                         : last->type == bacnet::codec::PduType::SegmentAck &&
                                               last->sequence_number == 8);
            },
            seconds(5));
        // The device's datagrams and ours in the order each side wrote them
        // (the order between the two sides does not matter to the dissector).
        for (const auto& d : device.received()) capture.push_back({d, true});
        for (const auto& d : device.sent()) capture.push_back({d, false});
    }
    const auto file = dir / "segments.pcap";
    testsupport::write_capture(file, capture);
    EXPECT_EQ(testsupport::run_tshark(file, testsupport::kFlaggedFrames), "");
    const std::string fields = testsupport::run_tshark(
        file, "-Y 'bacapp.type == 4 || bacapp.type == 7' -T fields -E separator=';' -e bacapp.type -e bacapp.NAK "
              "-e bacapp.SRV -e bacapp.sequence_number -e bacapp.window_size -e bacapp.abort_reason");
    // The first transfer: ACK 0, ACK 4, a NAK 5 for each of 7 and 8 (6 was
    // lost), ACK 8 (the last). The second: the same up to the NAKs; the
    // device sends 6 to 9 once for each, so the window ends at 9, and ACK 9
    // comes again for each duplicate; then a window of 4 after another, until
    // segment 64, the 65th, which ends in the client's Abort (buffer-overflow).
    EXPECT_EQ(fields.substr(0, 5 * std::string("4;0;0;0;4;\n").size()),
              "4;0;0;0;4;\n4;0;0;4;4;\n4;1;0;5;4;\n4;1;0;5;4;\n4;0;0;8;4;\n")
        << fields;
    EXPECT_NE(fields.find("4;1;0;5;4;\n4;0;0;9;4;\n4;0;0;9;4;\n4;0;0;9;4;\n4;0;0;9;4;\n4;0;0;9;4;\n4;0;0;13;4;\n"),
              std::string::npos)
        << fields;
    EXPECT_TRUE(fields.ends_with("4;0;0;57;4;\n4;0;0;61;4;\n7;;0;;;1\n")) << fields;
    std::filesystem::remove_all(dir);
}

// Octets nobody meant, as the APDUs of answers: the refusal read from them,
// its text, and segments taken in, never reading past the data (each input
// in a block of its own size, under AddressSanitizer) and never holding more
// than the bounds.
TEST(SegmentedAnswer, RandomApdusNeverReadPastTheirDataNorPassTheBounds) {
    const std::vector<testsupport::Bytes> samples = {
        hex("3C 05 00 04 0C 01 02 03"), hex("38 05 01 04 0C 04"), hex("50 05 0C 91 02 91 20"),
        hex("50 05 10 0E 91 01 91 1F 0F"), hex("60 05 09"), hex("71 05 04"), hex("30 05 0C 01"),
    };
    testsupport::RandomOctets random(20240615, 40);
    const bacnet::SegmentLimits limits{8, 200, 4};
    SegmentedAnswer answer(limits);
    for (int round = 0; round < 20000; ++round) {
        const testsupport::ExactBlock block(random.next_spliced(samples, round));
        auto apdu = bacnet::codec::decode_apdu(block.bytes());
        if (!apdu.ok()) continue;
        if (auto refusal = bacnet::refusal_of(*apdu)) {
            EXPECT_FALSE(bacnet::refusal_text(*refusal).empty());
        }
        if (apdu->type != bacnet::codec::PduType::ComplexAck || !apdu->segmented) continue;
        const auto taken = answer.take(*apdu);
        if (taken.step != SegmentedAnswer::Step::Wait) answer = SegmentedAnswer(limits);
        EXPECT_LE(answer.data().size(), limits.max_octets);
    }
}
