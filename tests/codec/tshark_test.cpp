// Frames built by our encoders, read back by an independent decoder: they are
// written as a capture file (UDP over IPv4, 127.0.0.1 port 47808) and handed
// to tshark, whose BACnet dissector must find the expected fields and report
// nothing malformed and no warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "bacnet/codec/apdu.h"
#include "bacnet/codec/bvlc.h"
#include "bacnet/codec/datagram.h"
#include "bacnet/codec/i_am.h"
#include "bacnet/codec/read_property.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/codec/subscribe_cov.h"
#include "bacnet/codec/who_is.h"
#include "bacnet/codec/write_property.h"
#include "support/tshark.h"

namespace bacnet::codec {
namespace {

namespace fs = std::filesystem;
using testsupport::run_tshark;
using Bytes = std::vector<uint8_t>;

// ---- The frames ----

Bytes must(CodecResult<Bytes> r) {
    // Unwraps a codec result. On error it records a non-fatal failure with the codec's error text
    // and returns an empty datagram, so the rest of the frame list still builds and the checks on
    // that frame fail later, instead of the setup stopping.
    if (!r.ok()) {
        ADD_FAILURE() << codec_error_text(r.error());
        return {};
    }
    return std::move(r).value();
}

// Runs an encoder that appends to a fresh buffer and returns what it wrote. A failing encoder is
// reported, but its partial output is still returned.
template <class F>
Bytes service(F encode) {
    Bytes out;
    auto r = encode(out);
    if (!r.ok()) ADD_FAILURE() << codec_error_text(r.error());
    return out;
}

// Builds an answer datagram. The given header writer puts the APDU header for this invoke id and
// service choice, the service body follows, and the whole is framed with a default Npdu. The
// Simple-ACK frame passes an empty body.
Bytes answer(void (*header)(Bytes&, uint8_t, uint8_t), uint8_t invoke_id, uint8_t choice, const Bytes& body) {
    Bytes apdu;
    header(apdu, invoke_id, choice);
    apdu.insert(apdu.end(), body.begin(), body.end());
    return must(frame_datagram(Npdu{}, apdu));
}

// One case of the capture: the datagram, its direction in the capture (from_client), the tshark
// fields that must hold exact values, and the texts that must appear in the detail view.
struct Frame {
    const char* name;
    Bytes datagram;
    bool from_client;
    std::map<std::string, std::string> fields;  // tshark field -> its values joined with ","
    std::vector<std::string> lines;             // texts in the dissector's detail view
};

// The order here is the order in the capture. Both tests index by position, so frame i is tshark's
// frame number i + 1.
std::vector<Frame> frames() {
    std::vector<Frame> f;
    // Who-Is with an empty service body. Its expectations require BVLC function 0x0b, a
    // destination network of 65535 and a hop count of 255 from the encoder's third argument being
    // true.
    f.push_back({"Who-Is without range",
                 must(unconfirmed_request_datagram(service::kWhoIs, {}, true)),
                 true,
                 {{"bvlc.function", "0x0b"}, {"bacnet.dnet", "65535"}, {"bacnet.hopc", "255"},
                  {"bacapp.unconfirmed_service", "8"}},
                 {}});
    f.push_back({"Who-Is for 100 to 200",
                 must(unconfirmed_request_datagram(
                     service::kWhoIs, service([](Bytes& o) { return encode_who_is({InstanceRange{100, 200}}, o); }),
                     true)),
                 true,
                 {{"bacapp.who_is.low_limit", "100"}, {"bacapp.who_is.high_limit", "200"}},
                 {}});
    // Max APDU length and segmentation have no field checked here, so they are matched as
    // detail-view text instead.
    f.push_back({"I-Am",
                 must(unconfirmed_request_datagram(
                     service::kIAm, service([](Bytes& o) { return encode_i_am({ObjectId{8, 100}, 1476, 3, 15}, o); }),
                     false)),
                 false,
                 {{"bacapp.unconfirmed_service", "0"}, {"bacapp.objectType", "8"}, {"bacapp.instance_number", "100"},
                  {"bacapp.vendor_identifier", "15"}},
                 {"Maximum ADPU Length Accepted: (Unsigned) 1476", "no-segmentation (3)"}});
    // The first confirmed request, with invoke id 0. The expectations cover the NPDU control bit
    // and each APDU header field the confirmed-request encoder sets.
    f.push_back({"ReadProperty",
                 must(confirmed_request_datagram(
                     0, service::kReadProperty,
                     service([](Bytes& o) { return encode_read_property({ObjectId{8, 100}, 75, {}}, o); }))),
                 true,
                 {{"bvlc.function", "0x0a"}, {"bacnet.control_expect", "1"}, {"bacapp.type", "0"}, {"bacapp.SA", "1"},
                  {"bacapp.max_adpu_size", "5"}, {"bacapp.invoke_id", "0"}, {"bacapp.confirmed_service", "12"},
                  {"bacapp.instance_number", "100"}, {"bacapp.property_identifier", "75"}},
                 {}});
    f.push_back({"ReadProperty-ACK",
                 answer(encode_complex_ack, 1, service::kReadProperty, service([](Bytes& o) {
                            return encode_read_property_ack(
                                {ObjectId{8, 100}, 77, {}, {CharacterString{0, "SimDevice-100"}}, {}}, o);
                        })),
                 false,
                 {{"bacapp.type", "3"}, {"bacapp.confirmed_service", "12"}, {"bacapp.property_identifier", "77"},
                  {"bacapp.object_name", "SimDevice-100"}, {"bacapp.string_character_set", "0"}},
                 {}});
    // Two access specs, so tshark reports some fields more than once. The aggregator joins them in
    // wire order: instances "1,100" and properties "85,76,77". The array index 3 on property 76
    // has no field of its own, so it is matched as text.
    f.push_back({"ReadPropertyMultiple",
                 must(confirmed_request_datagram(2, service::kReadPropertyMultiple, service([](Bytes& o) {
                     std::vector<ReadAccessSpec> accesses{{ObjectId{0, 1}, {{85, {}}, {76, 3u}}},
                                                                {ObjectId{8, 100}, {{77, {}}}}};
                     return encode_read_property_multiple(accesses, o);
                 }))),
                 true,
                 {{"bacapp.confirmed_service", "14"}, {"bacapp.instance_number", "1,100"},
                  {"bacapp.property_identifier", "85,76,77"}},
                 {"property Array Index (Unsigned) 3"}});
    // One object with two results, a value and an error pair. Property ids come back as "85,117",
    // and the error's class and code must surface as their own fields.
    f.push_back({"ReadPropertyMultiple-ACK with an access error",
                 answer(encode_complex_ack, 2, service::kReadPropertyMultiple, service([](Bytes& o) {
                            std::vector<ReadAccessResult> r{
                                {ObjectId{0, 1}, {{85, {}, {Real{22.5f}}, {}}, {117, {}, {}, std::pair{2u, 32u}}}}};
                            return encode_read_property_multiple_ack(r, o);
                        })),
                 false,
                 {{"bacapp.property_identifier", "85,117"}, {"bacapp.present_value.real", "22.5"},
                  {"bacapp.error_class", "2"}, {"bacapp.error_code", "32"}},
                 {}});
    // The value is handed over as already encoded octets, not a typed value. The check is that the
    // encoder copies them through so tshark reads them as the present-value Real 21.5.
    f.push_back({"WriteProperty at priority 8",
                 must(confirmed_request_datagram(4, service::kWriteProperty, service([](Bytes& o) {
                     return encode_write_property({ObjectId{2, 1}, 85, {}, {0x44, 0x41, 0xAC, 0x00, 0x00}, uint8_t(8)},
                                                  o);
                 }))),
                 true,
                 {{"bacapp.confirmed_service", "15"}, {"bacapp.objectType", "2"}, {"bacapp.property_identifier", "85"},
                  {"bacapp.present_value.real", "21.5"}},
                 {"Priority: (Unsigned) 8"}});
    // A lifetime of 600 seconds must appear as 0.10.00 in tshark's hh.mm.ss form, that is 10
    // minutes.
    f.push_back({"SubscribeCOV",
                 must(confirmed_request_datagram(10, service::kSubscribeCov, service([](Bytes& o) {
                     return encode_subscribe_cov({7, ObjectId{0, 1}, true, 600u}, o);
                 }))),
                 true,
                 {{"bacapp.confirmed_service", "5"}, {"bacapp.invoke_id", "10"}, {"bacapp.instance_number", "1"}},
                 {"subscriber Process Id: (Unsigned) 7", "issue Confirmed Notifications: TRUE",
                  "life time (hh.mm.ss): 0.10.00"}});
    // Shares invoke id 10 and the SubscribeCOV choice with the request above, like an answer to
    // it.
    f.push_back({"Simple-ACK", answer(encode_simple_ack, 10, service::kSubscribeCov, {}), false,
                 {{"bacapp.type", "2"}, {"bacapp.invoke_id", "10"}, {"bacapp.confirmed_service", "5"}}, {}});
    {
        // Error, Reject and Abort headers carry no service body, so each is written straight into
        // an APDU and framed.
        Bytes apdu;
        encode_error(apdu, 1, service::kReadProperty, 2, 32);
        f.push_back({"Error", must(frame_datagram(Npdu{}, apdu)), false,
                     {{"bacapp.type", "5"}, {"bacapp.error_class", "2"}, {"bacapp.error_code", "32"}}, {}});
    }
    {
        Bytes apdu;
        encode_reject(apdu, 2, 9);
        f.push_back({"Reject", must(frame_datagram(Npdu{}, apdu)), false,
                     {{"bacapp.type", "6"}, {"bacapp.reject_reason", "9"}}, {}});
    }
    {
        Bytes apdu;
        encode_abort(apdu, 3, 4, true);
        f.push_back({"Abort", must(frame_datagram(Npdu{}, apdu)), false,
                     {{"bacapp.type", "7"}, {"bacapp.SRV", "1"}, {"bacapp.abort_reason", "4"}}, {}});
    }
    {
        // BVLC-only messages carry no NPDU. Their encoders write the whole datagram, so
        // frame_datagram is not used.
        Bytes d;
        encode_bvlc_register_foreign_device(300, d);
        f.push_back({"Register-Foreign-Device", d, true, {{"bvlc.function", "0x05"}, {"bvlc.reg_ttl", "300"}}, {}});
    }
    {
        Bytes d;
        encode_bvlc_result(0, d);
        f.push_back({"BVLC-Result", d, false, {{"bvlc.function", "0x00"}, {"bvlc.result", "0x0000"}}, {}});
    }
    {
        Bytes npdu_apdu;
        encode_npdu(Npdu{}, npdu_apdu);
        encode_unconfirmed_request(npdu_apdu, service::kIAm);
        if (!encode_i_am({ObjectId{8, 7}, 480, 3, 260}, npdu_apdu).ok()) ADD_FAILURE();
        Bytes d;
        if (!encode_bvlc_forwarded_npdu({{10, 0, 0, 7}, 47808}, npdu_apdu, d).ok()) ADD_FAILURE();
        f.push_back({"Forwarded-NPDU", d, false,
                     {{"bvlc.function", "0x04"}, {"bvlc.fwd_ip", "10.0.0.7"}, {"bvlc.fwd_port", "47808"},
                      {"bacapp.instance_number", "7"}, {"bacapp.vendor_identifier", "260"}},
                     {}});
    }
    return f;
}

// Keeps the frame order, so capture frame k is frames[k - 1].
std::vector<testsupport::CapturedDatagram> capture_of(const std::vector<Frame>& frames) {
    std::vector<testsupport::CapturedDatagram> capture;
    for (const auto& f : frames) capture.push_back({f.datagram, f.from_client});
    return capture;
}

// getline yields no piece after a trailing separator, so one is added. "a\t" gives {"a", ""}, and
// a row whose last column is empty keeps its column count. An empty string gives no parts.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) parts.push_back(part);
    if (!s.empty() && s.back() == sep) parts.push_back({});
    return parts;
}

// SetUp writes every frame into one capture in its own directory; TearDown deletes the directory.
// When tshark is missing, the skip leaves dir_ empty and TearDown does nothing.
class TsharkDecodes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::have_tshark()) GTEST_SKIP() << "tshark is not installed";
        dir_ = testsupport::capture_dir("quarvel-codec-tshark");
        ASSERT_FALSE(dir_.empty());
        pcap_ = dir_ / "frames.pcap";
        frames_ = frames();
        testsupport::write_capture(pcap_, capture_of(frames_));
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    fs::path dir_, pcap_;
    std::vector<Frame> frames_;
};

// Queries, in one run, the union of every frame's field names, sorted by the set. Each row then
// has frame.number plus one column per name. Only the columns a frame lists are compared.
TEST_F(TsharkDecodes, FindsTheFieldsWeEncoded) {
    std::set<std::string> names;
    for (const auto& f : frames_)
        for (const auto& [name, value] : f.fields) names.insert(name);
    std::vector<std::string> order(names.begin(), names.end());
    // occurrence=a with aggregator="," prints repeated fields as "1,100", the form the
    // expectations use.
    std::string args = "-T fields -E separator=/t -E occurrence=a -E aggregator=, -e frame.number";
    for (const auto& n : order) args += " -e " + n;
    // Starts at -1 so that a status run_tshark never set fails the assertion.
    int status = -1;
    auto out = run_tshark(pcap_, args, &status);
    ASSERT_EQ(status, 0);
    auto rows = split(out, '\n');
    // At least, not equal: the output ends in a newline, and split then yields an extra empty row.
    ASSERT_GE(rows.size(), frames_.size());
    for (size_t i = 0; i < frames_.size(); ++i) {
        SCOPED_TRACE(frames_[i].name);
        auto cols = split(rows[i], '\t');
        // Every row must have all columns; otherwise the indexing below would run past the end.
        ASSERT_EQ(cols.size(), order.size() + 1) << rows[i];
        EXPECT_EQ(cols[0], std::to_string(i + 1));
        for (size_t k = 0; k < order.size(); ++k) {
            auto it = frames_[i].fields.find(order[k]);
            if (it != frames_[i].fields.end()) {
                EXPECT_EQ(cols[k + 1], it->second) << order[k];
            }
        }
    }
}

TEST_F(TsharkDecodes, ShowsTheValuesThatHaveNoField) {
    int status = -1;
    // -V prints the full detail tree, and -O limits it to the BVLC, NPDU and APDU layers.
    auto out = run_tshark(pcap_, "-V -O bvlc,bacnet,bacapp", &status);
    ASSERT_EQ(status, 0);
    const auto per_frame = testsupport::frame_details(out);
    // frame_details must have found exactly one block per frame, so the i-th block belongs to
    // frames_[i].
    ASSERT_EQ(per_frame.size(), frames_.size());
    for (size_t i = 0; i < frames_.size(); ++i) {
        SCOPED_TRACE(frames_[i].name);
        for (const auto& text : frames_[i].lines) {
            EXPECT_NE(per_frame[i].find(text), std::string::npos) << text << "\n" << per_frame[i];
        }
    }
}

// The kFlaggedFrames arguments from the support code make tshark print flagged frames. The clean
// capture must print nothing; then the capture is replaced by one short datagram to show the query
// does report problems.
TEST_F(TsharkDecodes, FindsNothingMalformed) {
    int status = -1;
    auto out = run_tshark(pcap_, testsupport::kFlaggedFrames, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(out, "");
    // The check itself must be able to fail: a frame cut short is reported.
    testsupport::write_capture(pcap_, {{{0x81, 0x0A, 0x00, 0x09, 0x01, 0x04, 0x02, 0x05, 0x00}, true}});
    // Reuses the fixture's pcap path, so this must come after the clean check; TearDown still
    // deletes the file.
    out = run_tshark(pcap_, testsupport::kFlaggedFrames, &status);
    EXPECT_NE(out, "");
}

}  // namespace
}  // namespace bacnet::codec
