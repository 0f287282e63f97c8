// The BVLC, NPDU and APDU headers and whole datagrams, against wire bytes
// written out by hand.
#include <gtest/gtest.h>

#include "bacnet/codec/apdu.h"
#include "bacnet/codec/bvlc.h"
#include "bacnet/codec/datagram.h"
#include "bacnet/codec/i_am.h"
#include "bacnet/codec/npdu.h"
#include "bacnet/codec/read_property.h"
#include "bacnet/codec/subscribe_cov.h"
#include "bacnet/codec/tags.h"
#include "bacnet/codec/who_is.h"
#include "support/hex.h"

namespace bacnet::codec {
namespace {

using testsupport::hex;
using testsupport::to_hex;

// Shared by every refusal table below: the input octets and the error kind expected from the
// decoder.
struct ErrorCase {
    const char* name;
    std::vector<uint8_t> data;
    CodecErrorKind kind;
};

// ---- BVLC ----

TEST(Bvlc, DecodesEachFunction) {
    // The payload is whatever follows the function-specific fields, written as hex for comparison.
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        BvlcFunction function;
        std::string payload;
    } cases[] = {
        {"original unicast", hex("81 0A 00 06 01 00"), BvlcFunction::OriginalUnicastNpdu, "01 00"},
        {"original broadcast", hex("81 0B 00 0C 01 20 FF FF 00 FF 10 08"), BvlcFunction::OriginalBroadcastNpdu,
         "01 20 FF FF 00 FF 10 08"},
        {"forwarded", hex("81 04 00 0E C0 A8 01 32 BA C0 01 00 10 08"), BvlcFunction::ForwardedNpdu,
         "01 00 10 08"},
        {"result", hex("81 00 00 06 00 30"), BvlcFunction::Result, "00 30"},
        {"register foreign device", hex("81 05 00 06 01 2C"), BvlcFunction::RegisterForeignDevice, "01 2C"},
        {"a function without fields of ours", hex("81 02 00 04"), BvlcFunction::ReadBroadcastDistributionTable, ""},
    };
    // The decoded length must equal the octets received, since the length field counts the whole
    // datagram.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = decode_bvlc(c.data);
        ASSERT_TRUE(b.ok()) << codec_error_text(b.error());
        EXPECT_EQ(b->function, c.function);
        EXPECT_EQ(b->length, c.data.size());
        EXPECT_EQ(to_hex(b->payload), c.payload);
    }
    auto fwd = decode_bvlc(cases[2].data);
    EXPECT_EQ(fwd->original_source, (BipAddress{{192, 168, 1, 50}, 47808}));
    // The result code takes two octets, 00 30, read as 0x30.
    EXPECT_EQ(decode_bvlc(cases[3].data)->result_code, 0x30);
    // The registration carries a two-octet time to live, 01 2C = 300.
    EXPECT_EQ(decode_bvlc(cases[4].data)->time_to_live, 300);
}

// The first octet must be 0x81, and the length field must match the received size exactly: one too
// many or one too few both fail. Functions with fixed fields also fail when those fields are cut
// short or followed by extra octets.
TEST(Bvlc, RefusesBadHeaders) {
    const ErrorCase cases[] = {
        {"three octets", hex("81 0A 00"), CodecErrorKind::BufferUnderflow},
        {"not BACnet/IP", hex("82 0A 00 04"), CodecErrorKind::InvalidFormat},
        {"length one more than received", hex("81 0A 00 07 01 00"), CodecErrorKind::InvalidLength},
        {"length one less than received", hex("81 0A 00 05 01 00"), CodecErrorKind::InvalidLength},
        {"result without its code", hex("81 00 00 05 00"), CodecErrorKind::InvalidLength},
        {"registration with extra octets", hex("81 05 00 07 01 2C 00"), CodecErrorKind::InvalidLength},
        {"forwarded without the whole address", hex("81 04 00 08 C0 A8 01 32"), CodecErrorKind::InvalidLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = decode_bvlc(c.data);
        ASSERT_FALSE(b.ok());
        EXPECT_EQ(b.error().kind, c.kind);
    }
}

// Each length field counts the four header octets, so 0x0006 is 4 + 2 and the forwarded 0x000E is
// 4 + 6 address octets + 4 payload octets.
TEST(Bvlc, EncodesEachFunction) {
    std::vector<uint8_t> out;
    encode_bvlc_register_foreign_device(300, out);
    EXPECT_EQ(to_hex(out), "81 05 00 06 01 2C");
    out.clear();
    encode_bvlc_result(0x0030, out);
    EXPECT_EQ(to_hex(out), "81 00 00 06 00 30");
    out.clear();
    ASSERT_TRUE(encode_bvlc_forwarded_npdu({{192, 168, 1, 50}, 47808}, hex("01 00 10 08"), out).ok());
    EXPECT_EQ(to_hex(out), "81 04 00 0E C0 A8 01 32 BA C0 01 00 10 08");
    out.clear();
    ASSERT_TRUE(encode_bvlc_original_broadcast(hex("01 00 10 08"), out).ok());
    EXPECT_EQ(to_hex(out), "81 0B 00 08 01 00 10 08");
}

// The 16-bit length field covers the 4-octet header, so 65531 payload octets give 65535, the
// largest length. 65532 would need 65536 and is refused with nothing appended to out.
TEST(Bvlc, LengthFieldLimitsTheDatagram) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(encode_bvlc_original_unicast(std::vector<uint8_t>(65531), out).ok());
    EXPECT_EQ(out.size(), 65535u);
    out.clear();
    auto r = encode_bvlc_original_unicast(std::vector<uint8_t>(65532), out);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(codec_error_text(r.error()), "Buffer overflow during encoding");
    EXPECT_TRUE(out.empty());
}

// ---- NPDU ----

TEST(Npdu, DecodesAndEncodesEveryField) {
    // The control octet sets 0x04 for expecting a reply, the low two bits for priority, 0x20 for a
    // destination, 0x08 for a source and 0x80 for a network message. Destination fields come
    // before source fields and the hop count, so "routed both ways" uses 0x2C.
    struct Case {
        const char* name;
        std::vector<uint8_t> wire;
        Npdu npdu;
    } cases[] = {
        {"plain", hex("01 00"), Npdu{}},
        {"expecting reply", hex("01 04"), Npdu{.expecting_reply = true}},
        {"priority 3", hex("01 03"), Npdu{.priority = 3}},
        {"global broadcast", hex("01 20 FF FF 00 FF"),
         Npdu{.destination = NpduAddress{0xFFFF, {}}, .hop_count = 255}},
        {"source on network 5", hex("01 08 00 05 01 07"), Npdu{.source = NpduAddress{5, {0x07}}}},
        {"routed both ways", hex("01 2C 00 0A 06 C0 A8 01 0A BA C0 00 05 01 07 FE"),
         Npdu{.expecting_reply = true,
              .destination = NpduAddress{10, {0xC0, 0xA8, 0x01, 0x0A, 0xBA, 0xC0}},
              .source = NpduAddress{5, {0x07}},
              .hop_count = 254}},
        {"network message", hex("01 80 01"), Npdu{.network_message = true, .message_type = 1}},
        {"vendor network message", hex("01 80 80 01 04"),
         Npdu{.network_message = true, .message_type = 0x80, .vendor_id = 260}},
    };
    // decode_npdu returns the number of octets it used, and encoding the expected Npdu must give
    // back the same wire octets, so each row tests both directions.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Npdu n;
        auto length = decode_npdu(c.wire, &n);
        ASSERT_TRUE(length.ok()) << codec_error_text(length.error());
        EXPECT_EQ(*length, c.wire.size());
        EXPECT_TRUE(n == c.npdu);
        std::vector<uint8_t> out;
        encode_npdu(c.npdu, out);
        EXPECT_EQ(to_hex(out), to_hex(c.wire));
    }
}

// Without an output Npdu the call still returns the header length: "01 04" is 2 octets, and "02 05
// 00 0C" is left for the APDU.
TEST(Npdu, GivesTheLengthBeforeTheApdu) {
    auto data = hex("01 04 02 05 00 0C");
    EXPECT_EQ(*decode_npdu(data), 2u);
}

// Each cut stops inside a field that the control octet promised. A source address length of 0 is
// refused as InvalidLength, while the destination length 0 in a global broadcast is accepted
// above.
TEST(Npdu, RefusesFieldsOutsideTheData) {
    const ErrorCase cases[] = {
        {"one octet", hex("01"), CodecErrorKind::BufferUnderflow},
        {"version 2", hex("02 00"), CodecErrorKind::InvalidFormat},
        {"destination network cut", hex("01 20 FF FF"), CodecErrorKind::UnexpectedEnd},
        {"destination address cut", hex("01 20 00 0A 06 C0 A8"), CodecErrorKind::UnexpectedEnd},
        {"hop count missing", hex("01 20 FF FF 00"), CodecErrorKind::UnexpectedEnd},
        {"source address of length 0", hex("01 08 00 05 00"), CodecErrorKind::InvalidLength},
        {"source address cut", hex("01 08 00 05 02 07"), CodecErrorKind::UnexpectedEnd},
        {"message type missing", hex("01 80"), CodecErrorKind::UnexpectedEnd},
        {"vendor id cut", hex("01 80 80 01"), CodecErrorKind::UnexpectedEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto n = decode_npdu(c.data);
        ASSERT_FALSE(n.ok());
        EXPECT_EQ(n.error().kind, c.kind);
    }
}

// ---- APDU ----

TEST(Apdu, DecodesEveryPduType) {
    // The first octet's high nibble is the PDU type and its low nibble holds flags. In "0E 75",
    // 0x0E is a confirmed request that is segmented, has more segments following and accepts
    // segmented responses, and 0x75 packs 7 maximum segments with size code 5; the invoke ID,
    // sequence number and window size follow before service 14.
    struct Case {
        const char* name;
        std::vector<uint8_t> wire;
        Apdu expected;
        std::string service_data;
    } cases[] = {
        {"confirmed request", hex("02 05 00 0C 0C 02 00 00 64 19 4B"),
         Apdu{.type = PduType::ConfirmedRequest, .segmented_response_accepted = true, .max_apdu = 5,
              .service_choice = 12},
         "0C 02 00 00 64 19 4B"},
        {"segmented confirmed request", hex("0E 75 07 03 04 0E AA"),
         Apdu{.type = PduType::ConfirmedRequest, .segmented = true, .more_follows = true,
              .segmented_response_accepted = true, .max_segments = 7, .max_apdu = 5, .invoke_id = 7,
              .sequence_number = 3, .window_size = 4, .service_choice = 14},
         "AA"},
        {"unconfirmed request", hex("10 08"), Apdu{.type = PduType::UnconfirmedRequest, .service_choice = 8}, ""},
        {"simple ack", hex("20 07 0F"), Apdu{.type = PduType::SimpleAck, .invoke_id = 7, .service_choice = 15}, ""},
        {"complex ack", hex("30 00 0C 0C"), Apdu{.type = PduType::ComplexAck, .service_choice = 12}, "0C"},
        {"segmented complex ack", hex("3C 01 02 04 0E AA"),
         Apdu{.type = PduType::ComplexAck, .segmented = true, .more_follows = true, .invoke_id = 1,
              .sequence_number = 2, .window_size = 4, .service_choice = 14},
         "AA"},
        {"segment ack from a server, negative", hex("43 05 03 02"),
         Apdu{.type = PduType::SegmentAck, .invoke_id = 5, .sequence_number = 3, .window_size = 2, .server = true,
              .negative_ack = true},
         ""},
        {"error", hex("50 01 0C 91 02 91 20"), Apdu{.type = PduType::Error, .invoke_id = 1, .service_choice = 12},
         "91 02 91 20"},
        {"reject", hex("60 02 09"), Apdu{.type = PduType::Reject, .invoke_id = 2, .reason = 9}, ""},
        {"abort from a server", hex("71 03 04"),
         Apdu{.type = PduType::Abort, .invoke_id = 3, .reason = 4, .server = true}, ""},
    };
    // Fields not named in a row keep the Apdu defaults, so each row also checks that the decoder
    // leaves them unset.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = decode_apdu(c.wire);
        ASSERT_TRUE(a.ok()) << codec_error_text(a.error());
        const auto& e = c.expected;
        EXPECT_EQ(a->type, e.type);
        EXPECT_EQ(a->segmented, e.segmented);
        EXPECT_EQ(a->more_follows, e.more_follows);
        EXPECT_EQ(a->segmented_response_accepted, e.segmented_response_accepted);
        EXPECT_EQ(a->max_segments, e.max_segments);
        EXPECT_EQ(a->max_apdu, e.max_apdu);
        EXPECT_EQ(a->invoke_id, e.invoke_id);
        EXPECT_EQ(a->sequence_number, e.sequence_number);
        EXPECT_EQ(a->window_size, e.window_size);
        EXPECT_EQ(a->service_choice, e.service_choice);
        EXPECT_EQ(a->reason, e.reason);
        EXPECT_EQ(a->server, e.server);
        EXPECT_EQ(a->negative_ack, e.negative_ack);
        EXPECT_EQ(to_hex(a->service_data), c.service_data);
    }
}

// A segmented header needs both sequence number and window octets before the service choice, so
// the five octets of the segmented row are too short. Type 8 is not a PDU type, which is a format
// error rather than a short buffer.
TEST(Apdu, RefusesShortHeaders) {
    const ErrorCase cases[] = {
        {"empty", hex(""), CodecErrorKind::BufferUnderflow},
        {"confirmed request without service choice", hex("00 05 00"), CodecErrorKind::BufferUnderflow},
        {"segmented request without window", hex("08 05 00 00 01"), CodecErrorKind::BufferUnderflow},
        {"unconfirmed without service choice", hex("10"), CodecErrorKind::BufferUnderflow},
        {"simple ack without service choice", hex("20 01"), CodecErrorKind::BufferUnderflow},
        {"segmented complex ack without service choice", hex("38 01 02 03"), CodecErrorKind::BufferUnderflow},
        {"segment ack cut", hex("40 01 02"), CodecErrorKind::BufferUnderflow},
        {"reject without reason", hex("60 01"), CodecErrorKind::BufferUnderflow},
        {"PDU type 8", hex("80 00 00"), CodecErrorKind::InvalidFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = decode_apdu(c.data);
        ASSERT_FALSE(a.ok());
        EXPECT_EQ(a.error().kind, c.kind);
    }
}

// The optional arguments of encode_confirmed_request are segmented-response-accepted, the
// maximum-segments code and the size code, so (0x0A, 5, false, 0, 3) gives second octet 03, invoke
// 0A and service 05.
TEST(Apdu, EncodesEveryHeader) {
    using Out = std::vector<uint8_t>;
    struct Case {
        const char* name;
        Out (*encode)();
        const char* wire;
    } cases[] = {
        {"confirmed request", [] { Out o; (void)encode_confirmed_request(o, 0, 12); return o; }, "02 05 00 0C"},
        {"confirmed request, no segmented response, 480",
         [] { Out o; (void)encode_confirmed_request(o, 0x0A, 5, false, 0, 3); return o; }, "00 03 0A 05"},
        {"unconfirmed request", [] { Out o; encode_unconfirmed_request(o, 8); return o; }, "10 08"},
        {"simple ack", [] { Out o; encode_simple_ack(o, 7, 15); return o; }, "20 07 0F"},
        {"complex ack", [] { Out o; encode_complex_ack(o, 0, 12); return o; }, "30 00 0C"},
        {"error class 0 code 1", [] { Out o; encode_error(o, 4, 12, 0, 1); return o; }, "50 04 0C 91 00 91 01"},
        {"reject", [] { Out o; encode_reject(o, 2, 9); return o; }, "60 02 09"},
        {"abort from a server", [] { Out o; encode_abort(o, 3, 4, true); return o; }, "71 03 04"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_hex(c.encode()), c.wire);
    }
    std::vector<uint8_t> out;
    // A segments code of 8 or a size code of 16 is refused with OutOfRange, and out stays empty
    // after both calls.
    EXPECT_EQ(encode_confirmed_request(out, 0, 12, true, 8, 5).error().kind, CodecErrorKind::OutOfRange);
    EXPECT_EQ(encode_confirmed_request(out, 0, 12, true, 0, 16).error().kind, CodecErrorKind::OutOfRange);
    EXPECT_TRUE(out.empty());
}

TEST(Apdu, ErrorClassAndCode) {
    // Error class and code are two application-tagged enumerations, 91 02 and 91 20, giving (2,
    // 32). A missing second value is an unexpected end, and an Unsigned tag (21) in place of an
    // enumeration is an invalid tag.
    EXPECT_EQ(*decode_error_class_code(hex("91 02 91 20")), std::pair(2u, 32u));
    EXPECT_EQ(decode_error_class_code(hex("91 02")).error().kind, CodecErrorKind::UnexpectedEnd);
    EXPECT_EQ(decode_error_class_code(hex("21 02 91 20")).error().kind, CodecErrorKind::InvalidTag);
}

TEST(Apdu, MaxApduCodes) {
    // Codes 0 to 5 map to the six sizes; 6 and every higher code give 0.
    const std::pair<uint8_t, size_t> sizes[] = {{0, 50}, {1, 128}, {2, 206}, {3, 480}, {4, 1024}, {5, 1476},
                                                {6, 0}, {15, 0}};
    for (auto [code, octets] : sizes) EXPECT_EQ(max_apdu_octets(code), octets) << int(code);
    // max_apdu_code picks the largest code whose size fits: 1482 and 1476 give 5, 1475 falls to 4
    // (1024), and 479 falls to 2 (206).
    const std::pair<size_t, uint8_t> codes[] = {{1482, 5}, {1476, 5}, {1475, 4}, {480, 3}, {479, 2}, {50, 0}};
    for (auto [octets, code] : codes) EXPECT_EQ(max_apdu_code(octets), code) << octets;
}

// ---- Whole datagrams ----

TEST(Datagram, ReadPropertyRequestLayerByLayer) {
    // The service octets come from object type 8, instance 100 and property 75: context tag 0
    // carries 0x02000064 (type 8 shifted left 22 bits, plus 100), and context tag 1 carries 0x4B.
    std::vector<uint8_t> service;
    ASSERT_TRUE(encode_read_property({ObjectId{8, 100}, 75, {}}, service).ok());
    std::vector<uint8_t> npdu_apdu;
    encode_npdu(Npdu{.expecting_reply = true}, npdu_apdu);
    ASSERT_TRUE(encode_confirmed_request(npdu_apdu, 0, service::kReadProperty, true, 0, 5).ok());
    npdu_apdu.insert(npdu_apdu.end(), service.begin(), service.end());
    std::vector<uint8_t> datagram;
    ASSERT_TRUE(encode_bvlc_original_unicast(npdu_apdu, datagram).ok());
    EXPECT_EQ(to_hex(datagram), "81 0A 00 11 01 04 02 05 00 0C 0C 02 00 00 64 19 4B");

    // confirmed_request_datagram must produce the same bytes as the manual NPDU, APDU and BVLC
    // layering above.
    auto framed = confirmed_request_datagram(0, service::kReadProperty, service);
    ASSERT_TRUE(framed.ok());
    EXPECT_EQ(*framed, datagram);
}

// A Who-Is without limits has no service octets, so the datagram is just the broadcast BVLC, the
// global-broadcast NPDU and the header 10 08.
TEST(Datagram, WhoIsGlobalBroadcast) {
    std::vector<uint8_t> service;
    ASSERT_TRUE(encode_who_is({}, service).ok());
    auto framed = unconfirmed_request_datagram(service::kWhoIs, service, true);
    ASSERT_TRUE(framed.ok());
    EXPECT_EQ(to_hex(*framed), "81 0B 00 0C 01 20 FF FF 00 FF 10 08");
}

// Lifetime 3600 is encoded as 0E 10, invoke ID 10 appears as 0A, and the 22 octets give the 0x16
// length field.
TEST(Datagram, SubscribeCovRequest) {
    std::vector<uint8_t> service;
    ASSERT_TRUE(encode_subscribe_cov({1, ObjectId{0, 1}, false, 3600}, service).ok());
    auto framed = confirmed_request_datagram(10, service::kSubscribeCov, service);
    ASSERT_TRUE(framed.ok());
    EXPECT_EQ(to_hex(*framed), "81 0A 00 16 01 04 02 05 0A 05 09 01 1C 00 00 00 01 29 00 3A 0E 10");
}

// Every receiver opens a datagram through open_datagram: one table of what
// it opens, and of what it refuses and why.
TEST(Datagram, OpensEachDeviceMessageToItsApdu) {
    // origin is set only for a Forwarded-NPDU, which carries the address of the device that sent
    // the datagram.
    struct Case {
        const char* name;
        const char* datagram;
        BvlcFunction function;
        std::optional<BipAddress> origin;
        std::optional<NpduAddress> destination;
        std::optional<NpduAddress> source;
        PduType type;
        const char* service_data;
    };
    const Case cases[] = {
        {"a Complex-ACK, unicast", "81 0A 00 17 01 00 30 00 0C 0C 02 00 00 64 19 4B 3E C4 02 00 00 64 3F",
         BvlcFunction::OriginalUnicastNpdu, {}, {}, {}, PduType::ComplexAck,
         "0C 02 00 00 64 19 4B 3E C4 02 00 00 64 3F"},
        {"an I-Am, broadcast", "81 0B 00 14 01 00 10 00 C4 02 00 00 64 22 05 C4 91 03 21 0F",
         BvlcFunction::OriginalBroadcastNpdu, {}, {}, {}, PduType::UnconfirmedRequest,
         "C4 02 00 00 64 22 05 C4 91 03 21 0F"},
        {"an I-Am a BBMD forwarded, with its origin",
         "81 04 00 1A C0 A8 02 07 BA C1 01 00 10 00 C4 02 00 00 64 22 05 C4 91 03 21 0F",
         BvlcFunction::ForwardedNpdu, BipAddress{{192, 168, 2, 7}, 47809}, {}, {}, PduType::UnconfirmedRequest,
         "C4 02 00 00 64 22 05 C4 91 03 21 0F"},
        {"routed from network 5, station 07", "81 0A 00 0C 01 08 00 05 01 07 10 08",
         BvlcFunction::OriginalUnicastNpdu, {}, {}, NpduAddress{5, {0x07}}, PduType::UnconfirmedRequest, ""},
        {"to every network", "81 0B 00 0C 01 20 FF FF 00 FF 10 08", BvlcFunction::OriginalBroadcastNpdu, {},
         NpduAddress{0xFFFF, {}}, {}, PduType::UnconfirmedRequest, ""},
        {"to network 9 station 0A 0B, from network 5 station 07",
         "81 0A 00 13 01 28 00 09 02 0A 0B 00 05 01 07 FE 20 01 0C", BvlcFunction::OriginalUnicastNpdu, {},
         NpduAddress{9, {0x0A, 0x0B}}, NpduAddress{5, {0x07}}, PduType::SimpleAck, ""},
        {"a confirmed request expecting a reply", "81 0A 00 0D 01 04 02 05 07 0C 0C 02 00",
         BvlcFunction::OriginalUnicastNpdu, {}, {}, {}, PduType::ConfirmedRequest, "0C 02 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = hex(c.datagram);
        auto d = open_datagram(data);
        ASSERT_TRUE(d.ok()) << codec_error_text(d.error());
        EXPECT_EQ(d->function, c.function);
        EXPECT_EQ(d->origin, c.origin);
        EXPECT_EQ(d->npdu.destination, c.destination);
        EXPECT_EQ(d->npdu.source, c.source);
        EXPECT_EQ(d->apdu.type, c.type);
        EXPECT_EQ(to_hex(d->apdu.service_data), c.service_data);
        // Comparing end pointers shows that apdu_octets points into data itself and ends where the
        // datagram ends.
        EXPECT_EQ(d->apdu_octets.data() + d->apdu_octets.size(), data.data() + data.size());
    }
    // The I-Am service data holds device 8/100, a maximum APDU of 1476 (22 05 C4), segmentation 3
    // and vendor 15.
    const auto i_am_datagram = hex("81 0B 00 14 01 00 10 00 C4 02 00 00 64 22 05 C4 91 03 21 0F");
    auto i_am = open_datagram(i_am_datagram);
    ASSERT_TRUE(i_am.ok());
    EXPECT_EQ(*decode_i_am(i_am->apdu.service_data), (IAm{ObjectId{8, 100}, 1476, 3, 15}));
}

// Only unicast, broadcast and forwarded NPDUs open; other BVLC functions, network-layer messages
// and reserved APDU types are format errors, while an NPDU with no APDU is a short buffer.
TEST(Datagram, RefusesWhatIsNoDeviceMessage) {
    const ErrorCase cases[] = {
        {"shorter than a BVLC", hex("81 0A 00"), CodecErrorKind::BufferUnderflow},
        {"not BACnet/IP", hex("82 0A 00 08 01 00 10 08"), CodecErrorKind::InvalidFormat},
        {"length field past the datagram", hex("81 0A 00 09 01 00 10 08"), CodecErrorKind::InvalidLength},
        {"octets past the length field", hex("81 0A 00 08 01 00 10 08 DE AD"), CodecErrorKind::InvalidLength},
        {"BVLC-Result", hex("81 00 00 06 00 00"), CodecErrorKind::InvalidFormat},
        {"Register-Foreign-Device", hex("81 05 00 06 01 2C"), CodecErrorKind::InvalidFormat},
        {"Distribute-Broadcast-To-Network", hex("81 09 00 08 01 00 10 08"), CodecErrorKind::InvalidFormat},
        {"Forwarded-NPDU without a whole origin", hex("81 04 00 09 C0 A8 02 07 BA"), CodecErrorKind::InvalidLength},
        {"an NPDU of another version", hex("81 0A 00 08 02 00 10 08"), CodecErrorKind::InvalidFormat},
        {"an NPDU whose source runs past the end", hex("81 0A 00 09 01 08 00 05 03"), CodecErrorKind::UnexpectedEnd},
        {"a network-layer message", hex("81 0A 00 08 01 80 00 00"), CodecErrorKind::InvalidFormat},
        {"an NPDU and no APDU", hex("81 0A 00 06 01 00"), CodecErrorKind::BufferUnderflow},
        {"an APDU of a reserved type", hex("81 0A 00 08 01 00 80 00"), CodecErrorKind::InvalidFormat},
        {"a confirmed request cut short", hex("81 0A 00 08 01 04 00 05"), CodecErrorKind::BufferUnderflow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = open_datagram(c.data);
        ASSERT_FALSE(d.ok());
        EXPECT_EQ(d.error().kind, c.kind) << codec_error_text(d.error());
    }
    // Forwarded-NPDU is not a function frame_datagram will frame.
    EXPECT_EQ(frame_datagram(Npdu{}, {}, BvlcFunction::ForwardedNpdu).error().kind, CodecErrorKind::InvalidFormat);
    // 65530 APDU octets plus a 2-octet NPDU and a 4-octet BVLC header make 65536, one more than
    // the length field holds.
    EXPECT_EQ(frame_datagram(Npdu{}, std::vector<uint8_t>(65530)).error().kind, CodecErrorKind::BufferOverflow);
}

}  // namespace
}  // namespace bacnet::codec
