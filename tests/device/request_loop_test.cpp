// The simulated device's answers, datagram in and datagram out, with the
// octets written out.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "bacnet/codec/identifiers.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/device/request_loop.h"
#include "bacnet/device/simulator.h"
#include "support/hex.h"
#include "support/sim_device.h"

namespace {

using testsupport::bip;
using testsupport::sim_point;
using testsupport::hex;
using testsupport::to_hex;
using Clock = std::chrono::steady_clock;

// One ReadProperty and what it must get: the value with its tags 3 around
// it, or the Error's class and code (which begin with "91").
struct PropertyRead {
    const char* what;
    const char* object_property;  // service data of the ReadProperty
    // Holds either the value octets wrapped in the opening and closing context tag 3 (3E ... 3F),
    // or, for an Error, its class and code. check_reads tells the two apart by the leading 91,
    // which no wrapped value has, since every wrapped value begins with 3E.
    const char* value;
};

// Asks each read with invoke id 1 through `ask` (APDU text in, APDU text out).
template <class Ask>
void check_reads(Ask&& ask, std::span<const PropertyRead> reads) {
    // Every read goes out as a confirmed request with the same header 00 05 01 0C, invoke id 1 and
    // service 0C (ReadProperty), so each expected answer repeats invoke id 1 and service 0C.
    for (const auto& r : reads) {
        const std::string got = ask(std::string("00 05 01 0C ") + r.object_property);
        const bool error = std::string(r.value).starts_with("91");
        // A Complex-ACK (30) echoes the object and property before the value. An Error (50)
        // carries only class and code after the invoke id and service.
        EXPECT_EQ(got, error ? std::string("50 01 0C ") + r.value
                             : std::string("30 01 0C ") + r.object_property + " " + r.value)
            << r.what;
    }
}

// Gives the raw octets of a string, with no terminator, for the contents of encoded character
// strings.
std::vector<uint8_t> ascii(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Joins octet vectors in order, so the tables can mix hex headers with ascii texts.
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Where the test's requests come from.
const bacnet::codec::BipAddress kRequester{{127, 0, 0, 1}, 47809};

// The fixture is device 100 with three points. gtest builds a fresh fixture for each test, so
// subscriptions, writes and overrides made in one test never reach another.
class SimRequestLoop : public ::testing::Test {
public:
    SimRequestLoop() {
        // Instance 100 is 64 in hex, which is why the Device object appears as 02 00 00 64 inside
        // C4 and 0C tags throughout.
        device.device_id = 100;
        device.vendor_id = 0;
        // analog-input 1, binary-value 2 (at 0.7), analog-value 3 without a
        // unit; the two values writable, so commanded by priority.
        device.points = bacnet::build_sim_points({sim_point("Temp", "analogInput", 1, 22.5, false, "°C"),
                                                  sim_point("Fan", "binaryValue", 2, 0.7, true, std::nullopt, true),
                                                  sim_point("Setpoint", "analogValue", 3, 21.0, false, std::nullopt, true)});
        // Records each stored write as key and value, so tests can check that exactly one callback
        // came on success and none on a refusal.
        device.on_written = [this](const std::string& key, double value) { written.emplace_back(key, value); };
    }

    // The APDU of the answer to `datagram`, "" when the device stays silent.
    // Every answer must be an Original-Unicast-NPDU of the right length.
    std::string answer_datagram(const std::vector<uint8_t>& datagram) {
        // answer_sim_datagram fills this buffer. A false return means the device sends nothing,
        // which the tables express as an empty answer.
        std::vector<uint8_t> reply;
        if (!bacnet::answer_sim_datagram(device, datagram, kRequester, now, reply)) return "";
        // Seven octets is the least a reply may have: four of BVLC header, two of NPDU header and
        // at least one of APDU.
        EXPECT_GE(reply.size(), 7u);
        EXPECT_EQ(to_hex(std::span(reply).first(2)), "81 0A");
        // The BVLC length field, big-endian in octets 2 and 3, must equal the whole datagram; for
        // example, a 20-octet reply carries 00 14.
        EXPECT_EQ(size_t(reply[2] << 8 | reply[3]), reply.size());
        // NPDU version 1 with control 00, so a plain reply carries no routing information.
        EXPECT_EQ(to_hex(std::span(reply).subspan(4, 2)), "01 00");
        // Only the APDU is compared, so table entries need not repeat the framing.
        return to_hex(std::span(reply).subspan(6));
    }
    // Wraps the APDU into a datagram with the helper bip, passing 0x04 as its second argument for
    // every table request.
    std::string answer(const std::vector<uint8_t>& apdu) { return answer_datagram(bip(apdu, 0x04)); }
    std::string answer(const char* apdu) { return answer(hex(apdu)); }

    bacnet::SimDeviceState device;
    // A fixed instant one hour past the clock's epoch, so the subscription expiries that tests
    // compute from it are exact.
    Clock::time_point now = Clock::time_point(std::chrono::hours(1));
    std::vector<std::pair<std::string, double>> written;
};

// One request APDU and its expected answer. An empty answer means the device must stay silent.
struct Exchange {
    const char* what;
    std::vector<uint8_t> request;  // APDU
    std::vector<uint8_t> answer;   // APDU, empty for no answer
};

// The asking method is passed as a pointer to member, so the same loop can serve any fixture
// method of this signature. The tests pass answer.
void check(SimRequestLoop& t, const std::vector<Exchange>& table, std::string (SimRequestLoop::*ask)(const std::vector<uint8_t>&)) {
    for (const auto& e : table) EXPECT_EQ((t.*ask)(e.request), to_hex(e.answer)) << e.what;
}

// Device 100 answers a Who-Is without limits, and one whose limits take in
// 100 (both ends count); limits that leave it out, or that run the wrong
// way round, get no I-Am.
TEST_F(SimRequestLoop, WhoIsLimitsChooseWhoAnswers) {
    // The I-Am of device 100 as the device sends it. The same 22 01 E0 (480) and 91 03 come back
    // later as its max-apdu-length-accepted and segmentation-supported in the ReadProperty table.
    const std::vector<uint8_t> i_am = hex("10 00 C4 02 00 00 64 22 01 E0 91 03 21 00");
    // Limits are Unsigneds in context tags 0 and 1, one to three octets long (09/19 for one octet,
    // 0A/1A for two, 1B for three). The rows probe each edge of the inclusive range and the
    // 4194303 maximum, and 1C 00 40 00 00, which is 4194304, one past it, gets no answer.
    const std::vector<Exchange> table = {
        {"no limits", hex("10 08"), i_am},
        {"100-100: at both ends", hex("10 08 09 64 19 64"), i_am},
        {"100-200: at the low end", hex("10 08 09 64 19 C8"), i_am},
        {"0-100: at the high end", hex("10 08 09 00 19 64"), i_am},
        {"1-4194303: inside", hex("10 08 09 01 1B 3F FF FF"), i_am},
        {"0-99: just below", hex("10 08 09 00 19 63"), {}},
        {"101-4194303: just above", hex("10 08 09 65 1B 3F FF FF"), {}},
        {"201-201: elsewhere", hex("10 08 0A 00 C9 1A 00 C9"), {}},
        {"200-1 the wrong way round: nothing, though 100 lies between", hex("10 08 09 C8 19 01"), {}},
        {"101-100 the wrong way round at the edge", hex("10 08 09 65 19 64"), {}},
        {"a low limit alone", hex("10 08 09 00"), {}},
        {"a limit above 4194303", hex("10 08 09 00 1C 00 40 00 00"), {}},
        {"I-Am of another device", hex("10 00 C4 02 00 00 05 22 01 E0 91 03 21 00"), {}},
    };
    check(*this, table, &SimRequestLoop::answer);
    // A broadcast Who-Is alike.
    EXPECT_EQ(answer_datagram(bip(hex("10 08 09 00 19 63"), 0x00, 0x0B)), "");
    EXPECT_EQ(answer_datagram(bip(hex("10 08 09 00 19 64"), 0x00, 0x0B)), to_hex(i_am));
}

TEST_F(SimRequestLoop, ReadPropertyOfTheDeviceObject) {
    // rp builds a ReadProperty of Device object 100 (0C 02 00 00 64) with the property tag, and an
    // optional array index, appended. ack builds the matching Complex-ACK with the value between
    // 3E and 3F.
    const auto rp = [](const char* property) { return cat({hex("00 05 01 0C 0C 02 00 00 64"), hex(property)}); };
    const auto ack = [](const char* property, std::vector<uint8_t> value) {
        return cat({hex("30 01 0C 0C 02 00 00 64"), hex(property), hex("3E"), value, hex("3F")});
    };
    // Character strings are 75 LL 00 text or 74 00 text, and the length counts the encoding octet
    // 00 too. So SimDevice-100, 13 characters, gets length 0E (14), while Sim, 3 characters, fits
    // the short form 74.
    const std::vector<Exchange> table = {
        {"object-name", rp("19 4D"), ack("19 4D", cat({hex("75 0E 00"), ascii("SimDevice-100")}))},
        {"description", rp("19 1C"), ack("19 1C", cat({hex("75 1A 00"), ascii("Pellwick BACnet Simulator")}))},
        {"firmware-revision", rp("19 2C"), ack("19 2C", cat({hex("75 06 00"), ascii("1.0.0")}))},
        {"model-name", rp("19 46"), ack("19 46", cat({hex("74 00"), ascii("Sim")}))},
        {"vendor-name", rp("19 79"), ack("19 79", cat({hex("75 0A 00"), ascii("Norvantic")}))},
        {"object-identifier", rp("19 4B"), ack("19 4B", hex("C4 02 00 00 64"))},
        {"object-type", rp("19 4F"), ack("19 4F", hex("91 08"))},
        {"protocol-version", rp("19 62"), ack("19 62", hex("21 01"))},
        {"system-status", rp("19 70"), ack("19 70", hex("91 00"))},
        {"vendor-identifier", rp("19 78"), ack("19 78", hex("21 00"))},
        {"object-list whole", rp("19 4C"),
         ack("19 4C", hex("C4 02 00 00 64 C4 00 00 00 01 C4 01 40 00 02 C4 00 80 00 03"))},
        {"object-list [0]", rp("19 4C 29 00"), ack("19 4C 29 00", hex("21 04"))},
        {"object-list [1]", rp("19 4C 29 01"), ack("19 4C 29 01", hex("C4 02 00 00 64"))},
        {"object-list [4]", rp("19 4C 29 04"), ack("19 4C 29 04", hex("C4 00 80 00 03"))},
        {"application-software-version", rp("19 0C"), ack("19 0C", cat({hex("75 06 00"), ascii("1.0.0")}))},
        {"protocol-revision 12", rp("19 8B"), ack("19 8B", hex("21 0C"))},
        // 40 bits: subscribeCOV (5), readProperty (12), readPropertyMultiple
        // (14), writeProperty (15) and who-Is (34).
        {"protocol-services-supported", rp("19 61"), ack("19 61", hex("85 06 00 04 0B 00 00 20"))},
        // 51 bits: analog-input (0), analog-value (2), binary-value (5), device (8).
        {"protocol-object-types-supported", rp("19 60"), ack("19 60", hex("85 08 05 A4 80 00 00 00 00 00"))},
        {"max-apdu-length-accepted as its I-Am says", rp("19 3E"), ack("19 3E", hex("22 01 E0"))},
        {"segmentation-supported: no-segmentation", rp("19 6B"), ack("19 6B", hex("91 03"))},
        {"apdu-timeout", rp("19 0B"), ack("19 0B", hex("22 0B B8"))},
        {"number-of-apdu-retries", rp("19 49"), ack("19 49", hex("21 03"))},
        {"device-address-binding is empty", rp("19 1E"), ack("19 1E", {})},
        {"object-list [5]: invalid-array-index", rp("19 4C 29 05"), hex("50 01 0C 91 02 91 2A")},
        {"object-name [1]: property-is-not-an-array", rp("19 4D 29 01"), hex("50 01 0C 91 02 91 32")},
        {"present-value: unknown-property", rp("19 55"), hex("50 01 0C 91 02 91 20")},
        {"a ReadProperty that does not decode: Reject invalid-tag", hex("00 05 01 0C 0C 02 00 00"), hex("60 01 04")},
        {"data after the request: Reject too-many-arguments", rp("19 4D 00"), hex("60 01 07")},
    };
    // Index 0 of the object-list answers 21 04, the count of four objects (the Device object and
    // three points). Index 1 is the Device object itself, and index 5 is one past the end, hence
    // invalid-array-index.
    check(*this, table, &SimRequestLoop::answer);
}

// One Unsigned, the same for the same objects and another when a point's
// identifier or name differs.
TEST_F(SimRequestLoop, DatabaseRevisionFollowsTheObjects) {
    // Reads database-revision (19 9B) and checks only that an Unsigned comes back. The first 34
    // characters end in 2, the high nibble of the application tag, so neither the value's length
    // nor the value itself is fixed here.
    const auto revision = [&] {
        const std::string a = answer("00 05 01 0C 0C 02 00 00 64 19 9B");
        EXPECT_EQ(a.substr(0, 34), "30 01 0C 0C 02 00 00 64 19 9B 3E 2") << a;
        return a;
    };
    const std::string first = revision();
    // Two reads with nothing changed in between must agree.
    EXPECT_EQ(revision(), first);
    // Renaming a point changes the revision, and moving a point to another instance changes it
    // again from the renamed state.
    device.points[2].label = "Setpoint 2";
    const std::string renamed = revision();
    EXPECT_NE(renamed, first);
    device.points[2].object_instance = 4;
    EXPECT_NE(revision(), renamed);
}

// ALL and REQUIRED of the Device object list every property it has but its
// description, in the same order.
TEST_F(SimRequestLoop, AllPropertiesOfTheDeviceObject) {
    using namespace bacnet::codec;
    // The order in which both ALL and REQUIRED must list the Device object's properties.
    // Description is added for ALL only.
    const std::vector<uint32_t> required = {
        property::ObjectIdentifier,   property::ObjectName,
        property::ObjectType,         property::FirmwareRevision,
        property::ModelName,          property::ObjectList,
        property::ProtocolVersion,    property::SystemStatus,
        property::VendorIdentifier,   property::VendorName,
        property::ApplicationSoftwareVersion, property::ProtocolRevision,
        property::ProtocolServicesSupported,  property::ProtocolObjectTypesSupported,
        property::MaxApduLengthAccepted,      property::SegmentationSupported,
        property::ApduTimeout,                property::NumberOfApduRetries,
        property::DeviceAddressBinding,       property::DatabaseRevision,
    };
    // 09 08 asks for ALL and 09 69 for REQUIRED, in a ReadPropertyMultiple (service 0E) with one
    // entry for Device 100. The flag says whether description belongs in the list.
    for (const auto& [group, description] : {std::pair{"09 08", true}, std::pair{"09 69", false}}) {
        std::vector<uint8_t> reply;
        ASSERT_TRUE(bacnet::answer_sim_datagram(
            device, bip(cat({hex("00 05 01 0E 0C 02 00 00 64 1E"), hex(group), hex("1F")}), 0x04), kRequester, now,
            reply));
        // Skips 9 octets (4 of BVLC, 2 of NPDU and the 3-octet Complex-ACK head: 30, invoke id,
        // service), leaving the list of results for the decoder.
        const auto acks = decode_read_property_multiple_ack(std::span(reply).subspan(9));
        ASSERT_TRUE(acks.ok()) << to_hex(reply);
        // One result entry for the one object asked.
        ASSERT_EQ(acks->size(), 1u);
        std::vector<uint32_t> listed;
        for (const auto& r : (*acks)[0].results) {
            // No property that the device lists for ALL or REQUIRED may come back as an error.
            EXPECT_FALSE(r.error.has_value()) << r.property;
            listed.push_back(r.property);
        }
        std::vector<uint32_t> want = required;
        // Description goes in at index 3, right after object-type, matching the device's own
        // order.
        if (description) want.insert(want.begin() + 3, property::Description);
        EXPECT_EQ(listed, want) << group;
    }
}

// Points are addressed as the fixture built them: 00 00 00 01 is analog-input 1, 01 40 00 02 is
// binary-value 2 and 00 80 00 03 is analog-value 3. Fan, at 0.7, reads as active (91 01).
TEST_F(SimRequestLoop, ReadPropertyOfPoints) {
    const std::vector<Exchange> table = {
        {"analog present-value 22.5", hex("00 05 02 0C 0C 00 00 00 01 19 55"),
         hex("30 02 0C 0C 00 00 00 01 19 55 3E 44 41 B4 00 00 3F")},
        {"two-state present-value 0.7 is active", hex("00 05 02 0C 0C 01 40 00 02 19 55"),
         hex("30 02 0C 0C 01 40 00 02 19 55 3E 91 01 3F")},
        {"object-name is the label", hex("00 05 02 0C 0C 01 40 00 02 19 4D"),
         cat({hex("30 02 0C 0C 01 40 00 02 19 4D 3E 74 00"), ascii("Fan"), hex("3F")})},
        {"object-type", hex("00 05 02 0C 0C 01 40 00 02 19 4F"), hex("30 02 0C 0C 01 40 00 02 19 4F 3E 91 05 3F")},
        {"status-flags all clear", hex("00 05 02 0C 0C 00 00 00 01 19 6F"),
         hex("30 02 0C 0C 00 00 00 01 19 6F 3E 82 04 00 3F")},
        {"units of °C", hex("00 05 02 0C 0C 00 00 00 01 19 75"), hex("30 02 0C 0C 00 00 00 01 19 75 3E 91 3E 3F")},
        {"units without a unit: no-units", hex("00 05 02 0C 0C 00 80 00 03 19 75"),
         hex("30 02 0C 0C 00 80 00 03 19 75 3E 91 5F 3F")},
        {"out-of-service", hex("00 05 02 0C 0C 00 00 00 01 19 51"), hex("30 02 0C 0C 00 00 00 01 19 51 3E 10 3F")},
        {"event-state normal", hex("00 05 02 0C 0C 00 00 00 01 19 24"),
         hex("30 02 0C 0C 00 00 00 01 19 24 3E 91 00 3F")},
        {"reliability no-fault-detected", hex("00 05 02 0C 0C 00 00 00 01 19 67"),
         hex("30 02 0C 0C 00 00 00 01 19 67 3E 91 00 3F")},
        {"two-state points have no units", hex("00 05 02 0C 0C 01 40 00 02 19 75"), hex("50 02 0C 91 02 91 20")},
        {"firmware-revision of a point", hex("00 05 02 0C 0C 00 00 00 01 19 2C"), hex("50 02 0C 91 02 91 20")},
        {"cov-increment: one unit of the last digit shown (no decimals)", hex("00 05 02 0C 0C 00 00 00 01 19 16"),
         hex("30 02 0C 0C 00 00 00 01 19 16 3E 44 3F 80 00 00 3F")},
        {"no such object", hex("00 05 02 0C 0C 00 00 00 09 19 55"), hex("50 02 0C 91 01 91 1F")},
        {"Device object by another instance", hex("00 05 02 0C 0C 02 00 00 65 19 4D"), hex("50 02 0C 91 01 91 1F")},
    };
    // A property the point's type lacks and an object that does not exist give different errors:
    // 91 02 91 20 (property class) versus 91 01 91 1F (object class). A Device instance other than
    // 100 counts as an unknown object too.
    check(*this, table, &SimRequestLoop::answer);
}

TEST_F(SimRequestLoop, ReadPropertyMultiple) {
    // Pins analog-input 1 at 22.5, so the Real 41 B4 00 00 in the expectations holds.
    device.points[0].value = 22.5;
    // In the acknowledgement each property returns as context 2 (29), with its value inside 4E..4F
    // or its error inside 5E..5F. A requested array index, context 1 (19) in the request, returns
    // as context 3 (39).
    const std::vector<Exchange> table = {
        {"present-value of analog-input 1", hex("00 05 03 0E 0C 00 00 00 01 1E 09 55 1F"),
         hex("30 03 0E 0C 00 00 00 01 1E 29 55 4E 44 41 B4 00 00 4F 1F")},
        {"a property the point lacks is an access error", hex("00 05 03 0E 0C 00 00 00 01 1E 09 2C 09 55 1F"),
         hex("30 03 0E 0C 00 00 00 01 1E 29 2C 5E 91 02 91 20 5F 29 55 4E 44 41 B4 00 00 4F 1F")},
        {"two objects, an array index", hex("00 05 03 0E 0C 00 80 00 03 1E 09 75 1F 0C 02 00 00 64 1E 09 4C 19 00 1F"),
         hex("30 03 0E 0C 00 80 00 03 1E 29 75 4E 91 5F 4F 1F 0C 02 00 00 64 1E 29 4C 39 00 4E 21 04 4F 1F")},
        {"an object the device lacks", hex("00 05 03 0E 0C 00 00 00 07 1E 09 55 1F"),
         hex("30 03 0E 0C 00 00 00 07 1E 29 55 5E 91 01 91 1F 5F 1F")},
        // A commandable binary value: no polarity, its sixteen priorities
        // free, its relinquish-default its starting value.
        {"all properties of a two-state point", hex("00 05 03 0E 0C 01 40 00 02 1E 09 08 1F"),
         cat({hex("30 03 0E 0C 01 40 00 02 1E 29 4B 4E C4 01 40 00 02 4F 29 4D 4E 74 00"), ascii("Fan"),
              hex("4F 29 4F 4E 91 05 4F 29 55 4E 91 01 4F 29 1C 4E 74 00"), ascii("Fan"),
              hex("4F 29 6F 4E 82 04 00 4F 29 24 4E 91 00 4F 29 51 4E 10 4F 29 67 4E 91 00 4F"),
              hex("29 57 4E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 4F 29 68 4E 91 01 4F 1F")})},
        {"optional properties of analog-value 3", hex("00 05 03 0E 0C 00 80 00 03 1E 09 50 1F"),
         cat({hex("30 03 0E 0C 00 80 00 03 1E 29 1C 4E 75 09 00"), ascii("Setpoint"),
              hex("4F 29 67 4E 91 00 4F 1F")})},
        {"all of an object the device lacks", hex("00 05 03 0E 0C 00 00 00 07 1E 09 08 1F"),
         hex("30 03 0E 0C 00 00 00 07 1E 29 08 5E 91 01 91 1F 5F 1F")},
        // ALL, REQUIRED and OPTIONAL with an array index: property-is-not-an-array.
        {"all [1] of analog-input 1", hex("00 05 03 0E 0C 00 00 00 01 1E 09 08 19 01 1F"),
         hex("30 03 0E 0C 00 00 00 01 1E 29 08 39 01 5E 91 02 91 32 5F 1F")},
        {"required [0] and optional [2] of the Device object",
         hex("00 05 03 0E 0C 02 00 00 64 1E 09 69 19 00 09 50 19 02 1F"),
         hex("30 03 0E 0C 02 00 00 64 1E 29 69 39 00 5E 91 02 91 32 5F 29 50 39 02 5E 91 02 91 32 5F 1F")},
        {"all [1] of an object the device lacks: still unknown-object",
         hex("00 05 03 0E 0C 00 00 00 07 1E 09 08 19 01 1F"),
         hex("30 03 0E 0C 00 00 00 07 1E 29 08 39 01 5E 91 01 91 1F 5F 1F")},
        {"no service data: Reject missing-required-parameter", hex("00 05 03 0E"), hex("60 03 05")},
        {"an empty list of references: Reject invalid-tag", hex("00 05 03 0E 0C 00 00 00 01 1E 1F"), hex("60 03 04")},
        {"an empty list after a full one: Reject invalid-tag",
         hex("00 05 03 0E 0C 00 00 00 01 1E 09 55 1F 0C 00 80 00 03 1E 1F"), hex("60 03 04")},
        {"ends inside the list of references: Reject missing-required-parameter",
         hex("00 05 03 0E 0C 00 00 00 01 1E 09 55"), hex("60 03 05")},
        {"a reference that is no property: Reject invalid-tag", hex("00 05 03 0E 0C 00 00 00 01 1E 09 55 29 00 1F"),
         hex("60 03 04")},
    };
    // The table also fixes RPM reject reasons: an empty list of references is invalid-tag, while a
    // list cut short is missing-required-parameter.
    check(*this, table, &SimRequestLoop::answer);
}

// The two writable values take writes of their present value (at priority
// 16 unless given) in their own datatype; nothing else of a point is written.
TEST_F(SimRequestLoop, WritePropertyStoresOnlyPresentValue) {
    // Builds a WriteProperty (0F) with invoke id 04. The argument carries the object, the
    // property, the value in 3E..3F and an optional priority.
    const auto wp = [](const char* object_property_value) {
        return cat({hex("00 05 04 0F"), hex(object_property_value)});
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> request;
        const char* answer;
        size_t point;
        double value_after;
    };
    // Cases run in order on the same device, so each before value is what earlier rows left.
    // Analog-value 3 holds 2.0 after the second row, drops to 21.0 (its starting value from the
    // fixture) after the Null, then holds 4.0 after the last stored Real.
    const Case cases[] = {
        {"Real 1.5 into analog-value 3", wp("0C 00 80 00 03 19 55 3E 44 3F C0 00 00 3F"), "20 04 0F", 2, 1.5},
        {"with priority 16 given", wp("0C 00 80 00 03 19 55 3E 44 40 00 00 00 3F 49 10"), "20 04 0F", 2, 2.0},
        {"Enumerated 0 into a two-state point", wp("0C 01 40 00 02 19 55 3E 91 00 3F"), "20 04 0F", 1, 0.0},
        {"Enumerated 1 into a two-state point", wp("0C 01 40 00 02 19 55 3E 91 01 3F"), "20 04 0F", 1, 1.0},
        {"Enumerated 2 into a two-state point: value-out-of-range", wp("0C 01 40 00 02 19 55 3E 91 02 3F"),
         "50 04 0F 91 02 91 25", 1, 1.0},
        {"Boolean false into a two-state point: invalid-data-type", wp("0C 01 40 00 02 19 55 3E 10 3F"),
         "50 04 0F 91 02 91 09", 1, 1.0},
        {"Unsigned 300 into an analog point: invalid-data-type", wp("0C 00 80 00 03 19 55 3E 22 01 2C 3F"),
         "50 04 0F 91 02 91 09", 2, 300.0},
        {"Double: invalid-data-type", wp("0C 00 80 00 03 19 55 3E 55 08 3F F8 00 00 00 00 00 00 3F"),
         "50 04 0F 91 02 91 09", 2, 300.0},
        {"Signed: invalid-data-type", wp("0C 00 80 00 03 19 55 3E 31 05 3F"), "50 04 0F 91 02 91 09", 2, 300.0},
        {"Null relinquishes priority 16: the relinquish-default shows", wp("0C 00 80 00 03 19 55 3E 00 3F"), "20 04 0F",
         2, 21.0},
        {"Real 4 into analog-value 3 again", wp("0C 00 80 00 03 19 55 3E 44 40 80 00 00 3F"), "20 04 0F", 2, 4.0},
        {"two values: invalid-data-type", wp("0C 00 80 00 03 19 55 3E 44 3F C0 00 00 44 3F C0 00 00 3F"),
         "50 04 0F 91 02 91 09", 2, 300.0},
        {"no value: invalid-data-type", wp("0C 00 80 00 03 19 55 3E 3F"), "50 04 0F 91 02 91 09", 2, 300.0},
        {"Real not-a-number: value-out-of-range", wp("0C 00 80 00 03 19 55 3E 44 7F C0 00 00 3F"),
         "50 04 0F 91 02 91 25", 2, 300.0},
        {"present-value [1]: property-is-not-an-array", wp("0C 00 80 00 03 19 55 29 01 3E 44 3F C0 00 00 3F"),
         "50 04 0F 91 02 91 32", 2, 300.0},
        {"object-name: write-access-denied", wp("0C 00 80 00 03 19 4D 3E 74 00 41 42 43 3F"),
         "50 04 0F 91 02 91 28", 2, 300.0},
        {"units of a two-state point: unknown-property", wp("0C 01 40 00 02 19 75 3E 91 3E 3F"),
         "50 04 0F 91 02 91 20", 2, 300.0},
        {"firmware-revision of a point: unknown-property", wp("0C 00 80 00 03 19 2C 3E 74 00 41 42 43 3F"),
         "50 04 0F 91 02 91 20", 2, 300.0},
        {"no such object: unknown-object", wp("0C 00 80 00 09 19 55 3E 44 3F C0 00 00 3F"),
         "50 04 0F 91 01 91 1F", 2, 300.0},
        {"object-name of the Device object", wp("0C 02 00 00 64 19 4D 3E 74 00 41 42 43 3F"),
         "50 04 0F 91 02 91 28", 2, 300.0},
        {"present-value of the Device object", wp("0C 02 00 00 64 19 55 3E 44 3F C0 00 00 3F"),
         "50 04 0F 91 02 91 20", 2, 300.0},
        {"does not decode: Reject invalid-tag", wp("0C 00 80 00 03 19 55 3E 44 3F C0"), "60 04 04", 2, 300.0},
        {"priority 17: Reject parameter-out-of-range", wp("0C 00 80 00 03 19 55 3E 44 3F C0 00 00 3F 49 11"),
         "60 04 06", 2, 300.0},
    };
    // `value_after` counts only for the writes that store.
    for (const auto& c : cases) {
        // Cleared for each case, so each case counts only its own callback.
        written.clear();
        // A Simple-ACK, 20 04 0F, marks a stored write. Every other answer must leave the point
        // and the written list untouched.
        const bool stores = std::string(c.answer) == "20 04 0F";
        // Taken before the request, so a refused write can be checked to leave the present value
        // unchanged.
        const double before = bacnet::sim_present_value(device.points[c.point]);
        EXPECT_EQ(answer(c.request), c.answer) << c.what;
        EXPECT_EQ(bacnet::sim_present_value(device.points[c.point]), stores ? c.value_after : before) << c.what;
        ASSERT_EQ(written.size(), stores ? 1u : 0u) << c.what;
        if (stores) {
            EXPECT_EQ(written[0].first, device.points[c.point].key);
            EXPECT_EQ(written[0].second, c.value_after);
        }
    }
    // What was written stays through the ticks.
    bacnet::generate_sim_values(device.points, 5000);
    EXPECT_EQ(bacnet::sim_present_value(device.points[2]), 4.0);
    EXPECT_EQ(bacnet::sim_present_value(device.points[1]), 1.0);
}

// A subscription is known by its subscriber's address, its process
// identifier and its object: the same three renew it, any other makes
// another.
TEST_F(SimRequestLoop, SubscribeCovRecordsOneEntryPerSubscription) {
    // analog-input 1, the object most subscriptions in this test watch.
    const auto ai1 = bacnet::codec::ObjectId{0, 1};
    // Collects the five fields that set subscriptions apart or that a renewal replaces, so a whole
    // entry is compared in one expectation.
    const auto subscribed = [&](size_t i) {
        const auto& s = device.subscriptions.at(i);
        return std::tuple(s.monitored_object, s.expiry, s.subscriber_process_id, s.issue_confirmed,
                          s.subscriber.address);
    };
    // Process 7, analog-input 1, confirmed, 60 s.
    EXPECT_EQ(answer("00 05 05 05 09 07 1C 00 00 00 01 29 01 39 3C"), "20 05 05");
    ASSERT_EQ(device.subscriptions.size(), 1u);
    // The expiry is now plus the lifetime: one hour plus 60 s here.
    EXPECT_EQ(subscribed(0), std::tuple(ai1, std::optional(now + std::chrono::seconds(60)), 7u, true, kRequester));

    // The same subscriber and process again renews it: unconfirmed, lifetime 0 lives on.
    EXPECT_EQ(answer("00 05 06 05 09 07 1C 00 00 00 01 29 00 39 00"), "20 06 05");
    ASSERT_EQ(device.subscriptions.size(), 1u);
    // The renewal replaced the entry in place: confirmed became false, and lifetime 0 left it with
    // no expiry.
    EXPECT_EQ(subscribed(0), std::tuple(ai1, std::optional<Clock::time_point>(), 7u, false, kRequester));

    // Another process of the same subscriber, and another subscriber, each
    // add their own.
    EXPECT_EQ(answer("00 05 07 05 09 08 1C 00 00 00 01 29 00 39 3C"), "20 07 05");
    // A second requester address. With the same process 7 and object, it still makes its own
    // subscription because the address differs.
    const bacnet::codec::BipAddress other{{127, 0, 0, 2}, 47808};
    std::vector<uint8_t> reply;
    ASSERT_TRUE(bacnet::answer_sim_datagram(device, bip(hex("00 05 08 05 09 07 1C 00 00 00 01 29 00 39 3C"), 0x04),
                                            other, now, reply));
    ASSERT_EQ(device.subscriptions.size(), 3u);
    EXPECT_EQ(std::get<4>(subscribed(2)), other);

    // A second object adds its own entry; a lifetime of 2^64-1 s saturates.
    EXPECT_EQ(answer("00 05 09 05 09 09 1C 00 80 00 03 29 00 3D 08 FF FF FF FF FF FF FF FF"), "20 09 05");
    ASSERT_EQ(device.subscriptions.size(), 4u);
    EXPECT_EQ(device.subscriptions[3].expiry, Clock::time_point::max());

    // Without both optional fields the request cancels that subscription
    // only; a cancellation of none is answered alike.
    EXPECT_EQ(answer("00 05 0A 05 09 08 1C 00 00 00 01"), "20 0A 05");
    EXPECT_EQ(answer("00 05 0A 05 09 63 1C 00 00 00 01"), "20 0A 05");
    ASSERT_EQ(device.subscriptions.size(), 3u);
    // Entries keep their order after a removal: the renewed one stays first, and the other
    // requester's entry moves up to index 1.
    EXPECT_EQ(subscribed(0), std::tuple(ai1, std::optional<Clock::time_point>(), 7u, false, kRequester));
    EXPECT_EQ(std::get<4>(subscribed(1)), other);

    // An object without a point is unknown; the Device object reports no
    // changes. Neither is recorded, and a cancellation gets the same answer.
    // Without an object identifier the request is rejected.
    EXPECT_EQ(answer("00 05 09 05 09 07 1C 00 00 00 09 29 01 39 3C"), "50 09 05 91 01 91 1F");
    EXPECT_EQ(answer("00 05 09 05 09 07 1C 00 00 00 09"), "50 09 05 91 01 91 1F");
    // Device 100 and its wildcard instance get 91 01 91 2D instead, while Device 101 is unknown.
    // None of these adds an entry.
    EXPECT_EQ(answer("00 05 0A 05 09 07 1C 02 00 00 64 29 01 39 3C"), "50 0A 05 91 01 91 2D");
    // The wildcard instance is the Device object too.
    EXPECT_EQ(answer("00 05 0A 05 09 07 1C 02 3F FF FF 29 01 39 3C"), "50 0A 05 91 01 91 2D");
    EXPECT_EQ(answer("00 05 0A 05 09 07 1C 02 00 00 65 29 01 39 3C"), "50 0A 05 91 01 91 1F");
    // With no object identifier at all, the answer is a Reject with reason 05 rather than an
    // Error.
    EXPECT_EQ(answer("00 05 0B 05 09 07 29 01 39 3C"), "60 0B 05");
    EXPECT_EQ(device.subscriptions.size(), 3u);
}

// The device keeps a bounded number of subscriptions: one more is refused
// with no-space-to-add-list-element, a renewal still goes through.
TEST_F(SimRequestLoop, SubscriptionsAreBounded) {
    // Fills the list with processes 1 up to the limit on analog-input 1. Each process id is
    // encoded in two octets (0A); process 1, for example, is 00 01.
    for (uint32_t pid = 1; pid <= bacnet::kMaxSimCovSubscriptions; ++pid) {
        const std::string pid_hex = to_hex(std::vector<uint8_t>{uint8_t(pid >> 8), uint8_t(pid)});
        ASSERT_EQ(answer(("00 05 01 05 0A " + pid_hex + " 1C 00 00 00 01 29 00 39 3C").c_str()), "20 01 05") << pid;
    }
    // Process 01 01 is expected to be a new subscription past the limit, answered with class 03
    // and code 13. Process 00 01 already exists, so its renewal is accepted and the count stays at
    // the limit.
    EXPECT_EQ(answer("00 05 02 05 0A 01 01 1C 00 00 00 01 29 00 39 3C"), "50 02 05 91 03 91 13");
    EXPECT_EQ(answer("00 05 03 05 0A 00 01 1C 00 00 00 01 29 00 39 3C"), "20 03 05");
    EXPECT_EQ(device.subscriptions.size(), bacnet::kMaxSimCovSubscriptions);
}

// Every confirmed request the device cannot read gets a Reject with the
// fault's reason and the request's invoke id.
TEST_F(SimRequestLoop, UnreadableRequestsAreRejected) {
    struct Case {
        const char* what;
        const char* service_data;
        uint8_t service;
        const char* reason;
    };
    // Service choices: 0C ReadProperty, 0E ReadPropertyMultiple, 0F WriteProperty, 05
    // SubscribeCOV. Reasons, as other tests name them: 04 invalid-tag, 05
    // missing-required-parameter, 06 parameter-out-of-range, 07 too-many-arguments.
    constexpr uint8_t kRp = 0x0C, kRpm = 0x0E, kWp = 0x0F, kCov = 0x05;
    // A missing field is 05 wherever it falls, wrong tagging is 04, a number too large for its
    // field (above 32 bits, confirmed 2, priority 0) is 06, and anything after the last field is
    // 07.
    const Case cases[] = {
        // ReadProperty
        {"RP: nothing", "", kRp, "05"},
        {"RP: no property", "0C 00 00 00 01", kRp, "05"},
        {"RP: an array index where the property belongs", "0C 00 00 00 01 29 01", kRp, "05"},
        {"RP: no object", "19 55", kRp, "05"},
        {"RP: the object application-tagged", "C4 00 00 00 01 19 55", kRp, "04"},
        {"RP: an object of three octets", "0B 00 00 01 19 55", kRp, "04"},
        {"RP: the property cut short", "0C 00 00 00 01 1A 55", kRp, "04"},
        {"RP: a trailing octet", "0C 00 00 00 01 19 55 00", kRp, "07"},
        {"RP: a second property", "0C 00 00 00 01 19 55 19 55", kRp, "07"},
        {"RP: a property of no octets", "0C 00 00 00 01 18", kRp, "04"},
        {"RP: a property above 32 bits", "0C 00 00 00 01 1D 05 01 00 00 00 00", kRp, "06"},
        {"RP: an array index above 32 bits", "0C 00 00 00 01 19 55 2D 05 01 00 00 00 00", kRp, "06"},
        // ReadPropertyMultiple
        {"RPM: nothing", "", kRpm, "05"},
        {"RPM: an empty list of references", "0C 00 00 00 01 1E 1F", kRpm, "04"},
        {"RPM: no list of references", "0C 00 00 00 01", kRpm, "05"},
        {"RPM: the list not closed", "0C 00 00 00 01 1E 09 55", kRpm, "05"},
        {"RPM: the list empty and not closed", "0C 00 00 00 01 1E", kRpm, "05"},
        {"RPM: an array index without its property", "0C 00 00 00 01 1E 19 00 1F", kRpm, "05"},
        {"RPM: an application tag among the references", "0C 00 00 00 01 1E 09 55 21 00 1F", kRpm, "04"},
        {"RPM: the list opened by another tag", "0C 00 00 00 01 2E 09 55 2F", kRpm, "04"},
        {"RPM: a second read-access entry without its object", "0C 00 00 00 01 1E 09 55 1F 1E 09 55 1F", kRpm, "05"},
        {"RPM: a trailing application tag", "0C 00 00 00 01 1E 09 55 1F 21 00", kRpm, "04"},
        {"RPM: a property above 32 bits", "0C 00 00 00 01 1E 0D 05 01 00 00 00 00 1F", kRpm, "06"},
        // SubscribeCOV
        {"COV: nothing", "", kCov, "05"},
        {"COV: no object", "09 07 29 01 39 3C", kCov, "05"},
        {"COV: no process identifier", "1C 00 00 00 01 29 01 39 3C", kCov, "05"},
        {"COV: the object cut short", "09 07 1C 00 00 00", kCov, "04"},
        {"COV: confirmed of two octets", "09 07 1C 00 00 00 01 2A 00 01 39 3C", kCov, "04"},
        {"COV: confirmed 2", "09 07 1C 00 00 00 01 29 02 39 3C", kCov, "06"},
        {"COV: lifetime before confirmed", "09 07 1C 00 00 00 01 39 3C 29 01", kCov, "07"},
        {"COV: a trailing octet", "09 07 1C 00 00 00 01 29 01 39 3C 00", kCov, "07"},
        {"COV: a process identifier above 32 bits", "0D 05 01 00 00 00 00 1C 00 00 00 01", kCov, "06"},
        // WriteProperty
        {"WP: no value", "0C 00 80 00 03 19 55", kWp, "05"},
        {"WP: the priority where the value belongs", "0C 00 80 00 03 19 55 49 08", kWp, "05"},
        {"WP: the value not closed", "0C 00 80 00 03 19 55 3E 44 3F C0 00 00", kWp, "05"},
        {"WP: the value cut short", "0C 00 80 00 03 19 55 3E 44 3F C0 3F", kWp, "04"},
        {"WP: the value closed by another tag", "0C 00 80 00 03 19 55 3E 44 3F C0 00 00 4F", kWp, "04"},
        {"WP: priority 0", "0C 00 80 00 03 19 55 3E 44 3F C0 00 00 3F 49 00", kWp, "06"},
        {"WP: data after the priority", "0C 00 80 00 03 19 55 3E 44 3F C0 00 00 3F 49 08 00", kWp, "07"},
    };
    // Invoke ids run from 0x41 up, one per case, so each Reject must echo its own request's id.
    uint8_t invoke_id = 0x40;
    for (const auto& c : cases) {
        ++invoke_id;
        const auto request = cat({std::vector<uint8_t>{0x00, 0x05, invoke_id, c.service}, hex(c.service_data)});
        EXPECT_EQ(answer(request), to_hex(std::vector<uint8_t>{0x60, invoke_id}) + " " + c.reason) << c.what;
    }
    // No rejected request may leave a subscription or report a write.
    EXPECT_TRUE(device.subscriptions.empty());
    EXPECT_TRUE(written.empty());
}

// Each point's present value has the datatype of its object type and
// stays in its range; a multi-state point holds states and has no units.
TEST(SimPointTypes, ServeAndTakeTheirOwnDatatypeInRange) {
    // A device of its own rather than the fixture, with points that have ranges and multi-state
    // types.
    bacnet::SimDeviceState device;
    device.device_id = 100;
    // A writable analog-value limited to 0..100, the range whose two ends the Real writes below
    // test.
    auto damper = sim_point("damper", "analogValue", 2, 45, false, "%", true);
    damper.min = 0;
    damper.max = 100;
    // A multi-state value with max 4: four states, starting at its base, 2.
    auto mode = sim_point("mode", "multiStateValue", 1, 2, false, std::nullopt, true);
    mode.max = 4;
    // A multi-state output with min 2 and max 5, so state 1 is refused and state 2 accepted.
    auto stage = sim_point("stage", "multiStateOutput", 2, 3, false, std::nullopt, true);
    stage.min = 2;
    stage.max = 5;
    // With no max, the number of states comes from the base: 2.6 gives 3. The starting state is
    // the one nearest 2.6, which is also 3.
    auto speed = sim_point("speed", "multiStateInput", 3, 2.6, false, std::nullopt);  // no max: 3 states
    device.points = bacnet::build_sim_points({damper, mode, stage, speed,
                                              sim_point("fan", "binaryOutput", 1, 1, true, std::nullopt, true)});
    std::vector<std::pair<std::string, double>> written;
    device.on_written = [&](const std::string& key, double value) { written.emplace_back(key, value); };
    const auto now = Clock::time_point(std::chrono::hours(1));
    // Returns the APDU after the 6 framing octets, or an empty string for silence. Unlike the
    // fixture, it does not check the framing.
    const auto ask = [&](const std::string& apdu) {
        std::vector<uint8_t> reply;
        if (!bacnet::answer_sim_datagram(device, bip(hex(apdu.c_str()), 0x04), kRequester, now, reply))
            return std::string();
        return to_hex(std::span(reply).subspan(6));
    };

    // Each row is a ReadProperty with invoke id 1, handled by check_reads. The present value of a
    // multi-state point is an Unsigned (21), not a Real.
    const PropertyRead reads[] = {
        {"multi-state present-value: Unsigned", "0C 04 C0 00 01 19 55", "3E 21 02 3F"},
        {"number-of-states from max", "0C 04 C0 00 01 19 4A", "3E 21 04 3F"},
        {"number-of-states from the base, without a max", "0C 03 40 00 03 19 4A", "3E 21 03 3F"},
        {"a multi-state point starts at the state nearest its base", "0C 03 40 00 03 19 55", "3E 21 03 3F"},
        {"multi-state: no units", "0C 04 C0 00 01 19 75", "91 02 91 20"},
        {"analog: no number-of-states", "0C 00 80 00 02 19 4A", "91 02 91 20"},
        {"binary: no number-of-states", "0C 01 00 00 01 19 4A", "91 02 91 20"},
    };
    // ALL of multi-state-value 1: the substring must show reliability, number-of-states 4, sixteen
    // Nulls for the free priorities and relinquish-default 2, the starting state, in that order at
    // the end of the list.
    check_reads(ask, reads);
    // ALL of a multi-state point: number-of-states after reliability, no
    // units; then, since it is commandable, its priorities and
    // relinquish-default.
    EXPECT_NE(ask("00 05 01 0E 0C 04 C0 00 01 1E 09 08 1F")
                  .find("29 67 4E 91 00 4F 29 4A 4E 21 04 4F 29 57 4E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                        "4F 29 68 4E 21 02 4F 1F"),
              std::string::npos);

    struct Write {
        const char* what;
        const char* object;  // context tag 0
        const char* value;   // inside tag 3
        const char* answer;  // "" for a Simple-ACK
        size_t point;
        double stored;
    };
    // Rows run in order on the same points. A refused row leaves the value that the last stored
    // row set, which the loop reads as the before value.
    const Write writes[] = {
        {"analog: Real 100 at its max", "0C 00 80 00 02", "44 42 C8 00 00", "", 0, 100.0},
        {"analog: Real 0 at its min", "0C 00 80 00 02", "44 00 00 00 00", "", 0, 0.0},
        {"analog: Real -1e30 below its min", "0C 00 80 00 02", "44 F1 49 F2 CA", "91 02 91 25", 0, 0},
        {"analog: Real 100.5 above its max", "0C 00 80 00 02", "44 42 C9 00 00", "91 02 91 25", 0, 0},
        {"analog: Real infinity", "0C 00 80 00 02", "44 7F 80 00 00", "91 02 91 25", 0, 0},
        {"analog: Boolean", "0C 00 80 00 02", "11", "91 02 91 09", 0, 0},
        {"analog: Unsigned", "0C 00 80 00 02", "21 05", "91 02 91 09", 0, 0},
        {"analog: Enumerated", "0C 00 80 00 02", "91 05", "91 02 91 09", 0, 0},
        {"analog: Double", "0C 00 80 00 02", "55 08 40 49 00 00 00 00 00 00", "91 02 91 09", 0, 0},
        {"multi-state: Unsigned 4, its last state", "0C 04 C0 00 01", "21 04", "", 1, 4.0},
        {"multi-state: Unsigned 1", "0C 04 C0 00 01", "21 01", "", 1, 1.0},
        {"multi-state: Unsigned 0", "0C 04 C0 00 01", "21 00", "91 02 91 25", 1, 0},
        {"multi-state: Unsigned 5, past its states", "0C 04 C0 00 01", "21 05", "91 02 91 25", 1, 0},
        {"multi-state: Real 2.5", "0C 04 C0 00 01", "44 40 20 00 00", "91 02 91 09", 1, 0},
        {"multi-state: Enumerated 2", "0C 04 C0 00 01", "91 02", "91 02 91 09", 1, 0},
        {"multi-state with min 2: Unsigned 1", "0C 03 80 00 02", "21 01", "91 02 91 25", 2, 0},
        {"multi-state with min 2: Unsigned 2", "0C 03 80 00 02", "21 02", "", 2, 2.0},
        {"binary: Enumerated 0", "0C 01 00 00 01", "91 00", "", 4, 0.0},
        {"binary: Enumerated 2", "0C 01 00 00 01", "91 02", "91 02 91 25", 4, 0},
        {"binary: Boolean true", "0C 01 00 00 01", "11", "91 02 91 09", 4, 0},
        {"binary: Unsigned 1", "0C 01 00 00 01", "21 01", "91 02 91 09", 4, 0},
        {"binary: Real 1", "0C 01 00 00 01", "44 3F 80 00 00", "91 02 91 09", 4, 0},
    };
    for (const auto& w : writes) {
        written.clear();
        const double before = bacnet::sim_present_value(device.points[w.point]);
        // An empty answer field marks a stored write, answered 20 02 0F. Refusals answer 50 02 0F
        // followed by the class and code.
        const bool stores = std::string(w.answer).empty();
        EXPECT_EQ(ask(std::string("00 05 02 0F ") + w.object + " 19 55 3E " + w.value + " 3F"),
                  stores ? std::string("20 02 0F") : std::string("50 02 0F ") + w.answer)
            << w.what;
        EXPECT_EQ(bacnet::sim_present_value(device.points[w.point]), stores ? w.stored : before) << w.what;
        EXPECT_EQ(written.size(), stores ? 1u : 0u) << w.what;
    }
    // A multi-state value read back after a write, and the panel's own value
    // (taken whatever it is, over the write) read as the nearest state.
    EXPECT_EQ(ask("00 05 03 0C 0C 04 C0 00 01 19 55"), "30 03 0C 0C 04 C0 00 01 19 55 3E 21 01 3F");
    // The panel value 2.6 replaces the written state and reads as 3, the nearest state. 0, below
    // the range, reads as 1, and 99, above it, reads as 4, the last of the four states.
    ASSERT_NE(bacnet::set_sim_point_value(device.points, "mode", 2.6), nullptr);
    EXPECT_EQ(ask("00 05 03 0C 0C 04 C0 00 01 19 55"), "30 03 0C 0C 04 C0 00 01 19 55 3E 21 03 3F");
    ASSERT_NE(bacnet::set_sim_point_value(device.points, "mode", 0), nullptr);
    EXPECT_EQ(ask("00 05 03 0C 0C 04 C0 00 01 19 55"), "30 03 0C 0C 04 C0 00 01 19 55 3E 21 01 3F");
    ASSERT_NE(bacnet::set_sim_point_value(device.points, "mode", 99), nullptr);
    EXPECT_EQ(ask("00 05 03 0C 0C 04 C0 00 01 19 55"), "30 03 0C 0C 04 C0 00 01 19 55 3E 21 04 3F");
}

TEST(SimSubscriptions, ExpireAtTheirInstantAndSaturate) {
    using namespace std::chrono;
    const Clock::time_point t0(hours(1));
    // Three subscriptions, expiring 10 s after t0, never, and 20 s after t0.
    std::vector<bacnet::SimCovSubscription> subs = {
        {{0, 1}, t0 + seconds(10), 1, false},
        {{0, 2}, std::nullopt, 2, false},
        {{0, 3}, t0 + seconds(20), 3, false},
    };
    // Expiring at exactly t0 + 10 s removes the first entry, so an expiry counts at its own
    // instant, not only after it. The remaining entries keep their order.
    bacnet::expire_sim_subscriptions(subs, t0 + seconds(10));
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[0].subscriber_process_id, 2u);
    // Even at the latest instant the clock has, the entry without an expiry stays.
    bacnet::expire_sim_subscriptions(subs, Clock::time_point::max());
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_FALSE(subs[0].expiry.has_value());

    // sim_expiry_after adds the lifetime in seconds to the start. A lifetime of 2^64-1 s, or one
    // that would pass the clock's maximum, gives time_point::max instead of wrapping.
    EXPECT_EQ(bacnet::sim_expiry_after(t0, 60), t0 + seconds(60));
    EXPECT_EQ(bacnet::sim_expiry_after(t0, std::numeric_limits<uint64_t>::max()), Clock::time_point::max());
    EXPECT_EQ(bacnet::sim_expiry_after(Clock::time_point::max() - seconds(5), 10), Clock::time_point::max());
}

TEST_F(SimRequestLoop, OtherServicesAndPdus) {
    // Services the device does not serve get Reject 09, and a segmented request (first octet 08)
    // gets Abort reason 04. Acknowledgements, errors, rejects, aborts, unconfirmed services other
    // than Who-Is and PDU type 8 get no answer.
    const std::vector<Exchange> table = {
        {"ReadRange: Reject unrecognized-service", hex("00 05 0C 1A 0C 05 00 00 01 19 83"), hex("60 0C 09")},
        {"GetEventInformation", hex("00 05 0D 1D"), hex("60 0D 09")},
        {"segmented request: Abort segmentation-not-supported",
         hex("08 05 0E 00 01 0C 0C 00 00 00 01 19 55"), hex("71 0E 04")},
        {"Simple-ACK", hex("20 01 0F"), {}},
        {"Complex-ACK", hex("30 01 0C 0C 00 00 00 01 19 55 3E 44 41 B4 00 00 3F"), {}},
        {"Error", hex("50 01 0C 91 01 91 1F"), {}},
        {"Reject", hex("60 01 09"), {}},
        {"Abort", hex("71 01 04"), {}},
        {"unconfirmed COV notification", hex("10 02 09 01 1C 02 00 00 05 2C 00 00 00 01 39 00 4E 4F"), {}},
        {"PDU type 8", hex("80 00"), {}},
    };
    check(*this, table, &SimRequestLoop::answer);
}

TEST_F(SimRequestLoop, AnswerLongerThanTheRequesterTakesIsRefused) {
    // Twenty more analog values, instances 10 to 29, bring the object list to 24 entries. Each is
    // built on its own and its only point appended.
    for (uint32_t i = 10; i < 30; ++i)
        device.points.push_back(bacnet::build_sim_points({sim_point("p", "analogValue", i, 0, false, {})})[0]);
    // Max APDU code 0 (50 octets): the object list does not fit; code 5 (1476) it does.
    EXPECT_EQ(answer("00 00 10 0C 0C 02 00 00 64 19 4C"), "71 10 04");
    // Hex text takes 3 characters per octet, minus the last blank. The answer is 11 octets of ACK
    // head up to 3E, 24 identifiers of 5 octets and 1 closing 3F: 132 octets, or 395 characters.
    EXPECT_EQ(answer("00 05 10 0C 0C 02 00 00 64 19 4C").size(), (11 + 24 * 5 + 1) * 3 - 1);
    // A reserved code is held to the 50 octets every device takes.
    EXPECT_EQ(answer("00 0F 11 0C 0C 02 00 00 64 19 4C"), "71 11 04");
    EXPECT_EQ(answer("00 0F 12 0C 0C 02 00 00 64 19 4F"), "30 12 0C 0C 02 00 00 64 19 4F 3E 91 08 3F");
}

// A ReadPropertyMultiple answer is answered up to the requester's maximum
// APDU, octet for octet, and refused with an Abort one octet above it, also
// when it grows past it early in a long request.
TEST_F(SimRequestLoop, ReadPropertyMultipleAnswerAtTheRequestersLimit) {
    // Max APDU code 0: 50 octets. The ACK's head is 10 octets, object-type
    // adds 6 and max-apdu-length-accepted 7.
    const auto rpm = [](int object_types, int max_apdus) {
        // Builds an RPM for Device 100 with max APDU code 0 that asks for object-type and
        // max-apdu-length-accepted the given numbers of times. Repeated properties are answered
        // each time, so the sizes add up.
        std::vector<uint8_t> r = hex("00 00 21 0E 0C 02 00 00 64 1E");
        for (int i = 0; i < object_types; ++i) r.insert(r.end(), {0x09, 0x4F});
        for (int i = 0; i < max_apdus; ++i) r.insert(r.end(), {0x09, 0x3E});
        r.push_back(0x1F);
        return r;
    };
    // 2 x 6 + 4 x 7 = 40 octets after the 10-octet head makes exactly 50, so the answer is sent. 1
    // x 6 + 5 x 7 = 41 makes 51, one over the limit, and the answer is an Abort.
    const std::string fits = answer(rpm(2, 4));
    EXPECT_EQ(fits.size(), 50u * 3 - 1) << fits;
    EXPECT_EQ(fits.substr(0, 8), "30 21 0E");
    EXPECT_EQ(answer(rpm(1, 5)), "71 21 04");

    // Each read-access entry asks for the whole object list of the Device object
    // and every point; the first already passes 50 octets.
    std::vector<uint8_t> many = hex("00 00 22 0E");
    // One hundred identical entries. The answer to the first already exceeds 50 octets, so the
    // request must be aborted whatever follows.
    for (int i = 0; i < 100; ++i) many.insert(many.end(), {0x0C, 0x02, 0x00, 0x00, 0x64, 0x1E, 0x09, 0x4C, 0x1F});
    EXPECT_EQ(answer(many), "71 22 04");
    // ALL of the Device object does not fit 50 octets either.
    EXPECT_EQ(answer("00 00 23 0E 0C 02 00 00 64 1E 09 08 1F"), "71 23 04");
}

TEST_F(SimRequestLoop, Framing) {
    const std::string i_am = "10 00 C4 02 00 00 64 22 01 E0 91 03 21 00";
    std::vector<uint8_t> reply;
    // Sends raw datagrams with no helper adding framing. It returns true when the device stayed
    // silent.
    const auto silent = [&](const char* datagram) {
        return !bacnet::answer_sim_datagram(device, hex(datagram), kRequester, now, reply);
    };
    // A broadcast (81 0B) and a global broadcast to destination network FFFF (control 20) are both
    // answered with a unicast I-Am.
    EXPECT_EQ(answer_datagram(hex("81 0B 00 08 01 00 10 08")), i_am) << "broadcast";
    EXPECT_EQ(answer_datagram(hex("81 0B 00 0C 01 20 FF FF 00 FF 10 08")), i_am) << "global broadcast";
    // A destination on network 5 belongs to another network and gets nothing. So do network-layer
    // messages (control 80), BVLC lengths off in either direction, another BVLC type or function,
    // truncated headers and NPDU version 2.
    EXPECT_TRUE(silent("81 0A 00 0C 01 20 00 05 00 FF 10 08")) << "for remote network 5";
    EXPECT_TRUE(silent("81 0A 00 09 01 80 00 00 05")) << "network-layer message";
    EXPECT_TRUE(silent("81 0A 00 09 01 00 10 08")) << "BVLC length larger than the datagram";
    EXPECT_TRUE(silent("81 0A 00 07 01 00 10 08")) << "BVLC length smaller than the datagram";
    EXPECT_TRUE(silent("82 0A 00 08 01 00 10 08")) << "not BACnet/IP";
    EXPECT_TRUE(silent("81 0A 00")) << "short";
    EXPECT_TRUE(silent("81 0A 00 06 01 00")) << "no APDU";
    EXPECT_TRUE(silent("81 0A 00 08 02 00 10 08")) << "NPDU version 2";
    EXPECT_TRUE(silent("81 05 00 06 00 3C")) << "Register-Foreign-Device";
    EXPECT_TRUE(silent("81 00 00 06 00 00")) << "BVLC-Result";

    // From a device behind a router (source network 7, MAC 2A): the answer
    // carries it as the destination.
    ASSERT_TRUE(bacnet::answer_sim_datagram(device, hex("81 0A 00 0C 01 08 00 07 01 2A 10 08"), kRequester, now, reply));
    EXPECT_EQ(to_hex(reply), "81 0A 00 19 01 20 00 07 01 2A FF " + i_am);

    // Forwarded by a BBMD: the answer goes to the original source.
    std::optional<bacnet::codec::BipAddress> forwarded;
    // A Forwarded-NPDU (81 04) carries the original source 7F 00 00 05 with port BA C1. The
    // function reports that source through the out parameter, and the reply itself is a plain
    // 20-octet (00 14) frame.
    ASSERT_TRUE(bacnet::answer_sim_datagram(device, hex("81 04 00 0E 7F 00 00 05 BA C1 01 00 10 08"), kRequester, now, reply,
                                            &forwarded));
    ASSERT_TRUE(forwarded.has_value());
    EXPECT_EQ(forwarded->ip, (std::array<uint8_t, 4>{127, 0, 0, 5}));
    EXPECT_EQ(forwarded->port, 47809);
    EXPECT_EQ(to_hex(reply), "81 0A 00 14 01 00 " + i_am);
}

TEST(SimReply, FramesTheApdu) {
    std::vector<uint8_t> out;
    // With no destination the frame is 81 0A, length 9 (4 + 2 + the 3-octet APDU), followed by
    // NPDU 01 00.
    bacnet::build_sim_reply(hex("20 01 0F"), std::nullopt, out);
    EXPECT_EQ(to_hex(out), "81 0A 00 09 01 00 20 01 0F");
}

}  // namespace

namespace {

TEST_F(SimRequestLoop, TwinObjectsAnswerByTheFirst) {
    // A second analog-value 3, valued 99 with a percent unit, is appended after the original.
    device.points.push_back(bacnet::build_sim_points({sim_point("Twin", "analogValue", 3, 99.0, false, "%", true)})[0]);
    // Reads give the first analog-value 3 (21.0, 41 A8 00 00), yet object-list index 0 counts
    // both, for 5 objects.
    EXPECT_EQ(answer("00 05 01 0C 0C 00 80 00 03 19 55"), "30 01 0C 0C 00 80 00 03 19 55 3E 44 41 A8 00 00 3F");
    EXPECT_EQ(answer("00 05 02 0C 0C 02 00 00 64 19 4C 29 00"), "30 02 0C 0C 02 00 00 64 19 4C 29 00 3E 21 05 3F");
    // The write lands in the first of the two points only, and the twin keeps 99.
    EXPECT_EQ(answer("00 05 03 0F 0C 00 80 00 03 19 55 3E 44 3F C0 00 00 3F"), "20 03 0F");
    EXPECT_EQ(bacnet::sim_present_value(device.points[2]), 1.5);
    EXPECT_EQ(bacnet::sim_present_value(device.points[3]), 99.0);
    // A subscription to analog-value 3 makes report_sim_changes queue exactly one datagram, and
    // its value in context 2 brackets is the first point's 1.5 (3F C0 00 00).
    EXPECT_EQ(answer("00 05 04 05 09 07 1C 00 80 00 03 29 00 39 3C"), "20 04 05");
    ASSERT_EQ(device.subscriptions.size(), 1u);
    bacnet::report_sim_changes(device, now);
    ASSERT_EQ(device.outgoing.size(), 1u);
    EXPECT_NE(to_hex(device.outgoing[0].datagram).find("2E 44 3F C0 00 00 2F"), std::string::npos)
        << "the first's value: " << to_hex(device.outgoing[0].datagram);
}

// Mutations of well-formed requests, in process: every answer that comes
// out is a whole, well-framed datagram.
TEST_F(SimRequestLoop, MutatedRequestsNeverBreakIt) {
    // The seeds are a Who-Is with limits, a ReadProperty with an array index, an RPM, a
    // WriteProperty with a priority, a SubscribeCOV, and a forwarded, routed datagram whose
    // request ends early.
    const std::vector<std::vector<uint8_t>> seeds = {
        bip(hex("10 08 09 00 1A FF FF")),
        bip(hex("00 05 01 0C 0C 02 00 00 64 19 4C 29 02"), 0x04),
        bip(hex("00 05 02 0E 0C 00 00 00 01 1E 09 55 09 08 1F 0C 02 00 00 64 1E 09 4C 19 00 1F"), 0x04),
        bip(hex("00 05 03 0F 0C 00 80 00 03 19 55 3E 44 3F C0 00 00 3F 49 08"), 0x04),
        bip(hex("00 05 04 05 09 07 1C 00 00 00 01 29 01 39 3C"), 0x04),
        hex("81 04 00 14 7F 00 00 05 BA C1 01 08 00 07 01 2A 00 05 05 0C"),
    };
    // A linear congruential generator with a fixed seed, so every run replays the same 200000
    // mutations. next returns the upper 24 bits of the 32-bit state.
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::vector<uint8_t> reply;
    std::optional<bacnet::codec::BipAddress> forwarded;
    size_t answered = 0;
    for (int i = 0; i < 200000; ++i) {
        std::vector<uint8_t> d = seeds[next() % seeds.size()];
        const int edits = 1 + int(next() % 4);
        for (int e = 0; e < edits; ++e) {
            // The four edits overwrite an octet, truncate, insert an octet, or rewrite the BVLC
            // length to the current size. The last lets a mutated datagram pass the length check
            // and reach the deeper decoding.
            switch (next() % 4) {
                case 0: if (!d.empty()) d[next() % d.size()] = uint8_t(next()); break;
                case 1: d.resize(next() % (d.size() + 1)); break;
                case 2: d.insert(d.begin() + long(next() % (d.size() + 1)), uint8_t(next())); break;
                case 3: if (d.size() >= 4) { d[2] = uint8_t(d.size() >> 8); d[3] = uint8_t(d.size()); } break;
            }
        }
        // The same device serves every mutation, so subscriptions and writes accepted earlier stay
        // in place for later ones.
        if (bacnet::answer_sim_datagram(device, d, kRequester, now, reply, &forwarded)) {
            ++answered;
            ASSERT_GE(reply.size(), 7u);
            ASSERT_EQ(reply[0], 0x81);
            ASSERT_EQ(size_t(reply[2] << 8 | reply[3]), reply.size());
        }
    }
    // Requiring more than 1000 answers shows that mutations often get past framing into the answer
    // paths.
    EXPECT_GT(answered, 1000u);
}

TEST(SimulatorStop, FromInsideACallbackDoesNotWaitForItself) {
    // The handle lives in a shared holder that the callback captures, so the callback can stop the
    // simulator once the handle is stored.
    auto holder = std::make_shared<bacnet::SimulatorHandle>();
    std::atomic<int> ticks{0};
    auto started = bacnet::start_simulator(
        100, 0, 0, {}, [holder, &ticks](const bacnet::SimStatus&) {
            ++ticks;
            // The holder stays empty until the test stores the handle. After that, stop_simulator
            // is called from within the simulator's own status callback.
            if (*holder) bacnet::stop_simulator(*holder);
        },
        nullptr);
    ASSERT_TRUE(started.ok());
    // The first status may come before the handle is stored; the tick a
    // second later stops the simulator from inside its own callback.
    *holder = started.value();
    // Polls every 10 ms, for at most 3 s, until the simulator no longer reports running.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (bacnet::simulator_is_running(started.value()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(bacnet::simulator_is_running(started.value()));
    // wait_simulator_ended must also see the end within 3 s.
    EXPECT_TRUE(bacnet::wait_simulator_ended(started.value(), std::chrono::seconds(3)));
    holder->reset();
}

}  // namespace

namespace {

// The wildcard Device instance 4194303 names the device in reads, and the
// answer names the device by its own identifier.
TEST_F(SimRequestLoop, WildcardDeviceInstanceIsThisDevice) {
    // Instance 3F FF FF (4194303) of the Device type stands for this device, and each answer names
    // it 02 00 00 64. The same instance under the analog-input type (00 3F FF FF) is unknown.
    const std::vector<Exchange> table = {
        {"ReadProperty object-name", hex("00 05 01 0C 0C 02 3F FF FF 19 4D"),
         cat({hex("30 01 0C 0C 02 00 00 64 19 4D 3E 75 0E 00"), ascii("SimDevice-100"), hex("3F")})},
        {"ReadProperty object-identifier", hex("00 05 02 0C 0C 02 3F FF FF 19 4B"),
         hex("30 02 0C 0C 02 00 00 64 19 4B 3E C4 02 00 00 64 3F")},
        {"ReadProperty object-list [0]", hex("00 05 03 0C 0C 02 3F FF FF 19 4C 29 00"),
         hex("30 03 0C 0C 02 00 00 64 19 4C 29 00 3E 21 04 3F")},
        {"ReadPropertyMultiple", hex("00 05 04 0E 0C 02 3F FF FF 1E 09 4B 09 78 1F"),
         hex("30 04 0E 0C 02 00 00 64 1E 29 4B 4E C4 02 00 00 64 4F 29 78 4E 21 00 4F 1F")},
        {"ReadPropertyMultiple of it and of a point",
         hex("00 05 05 0E 0C 00 00 00 01 1E 09 51 1F 0C 02 3F FF FF 1E 09 70 1F"),
         hex("30 05 0E 0C 00 00 00 01 1E 29 51 4E 10 4F 1F 0C 02 00 00 64 1E 29 70 4E 91 00 4F 1F")},
        {"a property it lacks: unknown-property", hex("00 05 06 0C 0C 02 3F FF FF 19 55"), hex("50 06 0C 91 02 91 20")},
        {"the instance of no other type", hex("00 05 07 0C 0C 00 3F FF FF 19 55"), hex("50 07 0C 91 01 91 1F")},
        {"another device's instance", hex("00 05 08 0C 0C 02 00 00 65 19 4B"), hex("50 08 0C 91 01 91 1F")},
    };
    check(*this, table, &SimRequestLoop::answer);
    // ALL by the wildcard lists the Device object under its own identifier.
    EXPECT_EQ(answer("00 05 09 0E 0C 02 3F FF FF 1E 09 08 1F").substr(0, 44), "30 09 0E 0C 02 00 00 64 1E 29 4B 4E C4 02 00");
}

// The properties each object type must have, in REQUIRED (and in ALL with
// the optional description and reliability), and what they hold.
class SimObjectTypes : public ::testing::Test {
public:
    // Twelve points at indexes 0 to 11: ai, ao, av_w, av, av_bool, bi, bo, bv_w, bv, msi, mso and
    // msv. Together they cover each object type, writable and not.
    SimObjectTypes() {
        device.device_id = 100;
        auto ai = sim_point("ai", "analogInput", 1, 21.5, false, "°C");
        // One decimal makes the cov-increment 0.1.
        ai.decimals = 1;
        auto ao = sim_point("ao", "analogOutput", 1, 45, false, "%", true);
        // is_bool on an analog-value leaves the object analog, with a Real present value and
        // units.
        auto av3 = sim_point("av_bool", "analogValue", 3, 1, true, std::nullopt);  // is_bool: still analog
        auto msi = sim_point("msi", "multiStateInput", 1, 2, false, std::nullopt);
        msi.max = 3;
        auto mso = sim_point("mso", "multiStateOutput", 1, 1, false, std::nullopt, true);
        mso.max = 4;
        auto msv = sim_point("msv", "multiStateValue", 1, 3, false, std::nullopt, true);
        msv.max = 4;
        device.points = bacnet::build_sim_points({
            ai, ao, sim_point("av_w", "analogValue", 1, 20, false, "°C", true),
            sim_point("av", "analogValue", 2, 3.25, false, std::nullopt), av3,
            sim_point("bi", "binaryInput", 1, 1, false, std::nullopt),  // not is_bool: still binary
            sim_point("bo", "binaryOutput", 1, 0, true, std::nullopt, true),
            sim_point("bv_w", "binaryValue", 1, 1, true, std::nullopt, true),
            sim_point("bv", "binaryValue", 2, 0, true, std::nullopt), msi, mso, msv,
        });
    }
    std::string ask(const std::string& apdu) {
        std::vector<uint8_t> reply;
        if (!bacnet::answer_sim_datagram(device, bip(hex(apdu), 0x04), kRequester, now, reply)) return "";
        return to_hex(std::span(reply).subspan(6));
    }
    bacnet::SimDeviceState device;
    Clock::time_point now = Clock::time_point(std::chrono::hours(1));
};

TEST_F(SimObjectTypes, RequiredPropertiesOfEachType) {
    using namespace bacnet::codec;
    // Every point: object-identifier, object-name, object-type,
    // present-value, status-flags, event-state, out-of-service.
    const std::vector<uint32_t> common = {75, 77, 79, 85, 111, 36, 81};
    const std::vector<uint32_t> analog = {117, 22}, command = {87, 104}, polarity = {84}, states = {74};
    const auto with = [&](std::initializer_list<std::vector<uint32_t>> parts) {
        std::vector<uint32_t> l = common;
        for (const auto& p : parts) l.insert(l.end(), p.begin(), p.end());
        return l;
    };
    struct Case {
        const char* what;
        const char* object;
        std::vector<uint32_t> required;
    };
    // Writable analog and multi-state values are commandable, and outputs are commandable whether
    // writable or not. A writable binary-value gets priorities but no polarity, and an
    // analog-value defined two-state keeps analog's list.
    const Case cases[] = {
        {"analog-input: units, cov-increment", "00 00 00 01", with({analog})},
        {"analog-output: and its priorities", "00 40 00 01", with({analog, command})},
        {"writable analog-value: commandable", "00 80 00 01", with({analog, command})},
        {"analog-value not writable", "00 80 00 02", with({analog})},
        {"analog-value defined two-state", "00 80 00 03", with({analog})},
        {"binary-input: polarity", "00 C0 00 01", with({polarity})},
        {"binary-output: polarity and priorities", "01 00 00 01", with({polarity, command})},
        {"writable binary-value: priorities, no polarity", "01 40 00 01", with({command})},
        {"binary-value not writable", "01 40 00 02", with({})},
        {"multi-state-input: number-of-states", "03 40 00 01", with({states})},
        {"multi-state-output", "03 80 00 01", with({states, command})},
        {"writable multi-state-value", "04 C0 00 01", with({states, command})},
    };
    for (const auto& c : cases) {
        for (const char* group : {"09 69", "09 08"}) {
            std::vector<uint8_t> reply;
            ASSERT_TRUE(bacnet::answer_sim_datagram(
                device, bip(hex(std::string("00 05 01 0E 0C ") + c.object + " 1E " + group + " 1F"), 0x04), kRequester,
                now, reply));
            // The same 9-octet skip past framing and the ACK head as in the Device object test.
            const auto acks = decode_read_property_multiple_ack(std::span(reply).subspan(9));
            ASSERT_TRUE(acks.ok()) << c.what << ": " << to_hex(reply);
            ASSERT_EQ(acks->size(), 1u);
            std::vector<uint32_t> listed;
            for (const auto& r : (*acks)[0].results) {
                EXPECT_FALSE(r.error.has_value()) << c.what << " " << r.property;
                listed.push_back(r.property);
            }
            std::vector<uint32_t> want = c.required;
            // For ALL, description goes in after present-value at index 4, and reliability at
            // index 8. That places reliability right after the seven common properties plus
            // description, and before any type-specific one.
            if (std::string(group) == "09 08") {
                want.insert(want.begin() + 4, property::Description);
                want.insert(want.begin() + 8, property::Reliability);
            }
            EXPECT_EQ(listed, want) << c.what << " " << group;
        }
    }
}

TEST_F(SimObjectTypes, WhatTheyHold) {
    // cov-increment is one unit of the last digit shown, as a Real. priority-array index 0 is the
    // count, 16; indexes 1 to 16 are slots; 17 is invalid.
    const PropertyRead cases[] = {
        {"analog-input cov-increment: 0.1 for one decimal", "0C 00 00 00 01 19 16", "3E 44 3D CC CC CD 3F"},
        {"analog-output cov-increment: 1 for none", "0C 00 40 00 01 19 16", "3E 44 3F 80 00 00 3F"},
        {"analog-output priority-array: sixteen free", "0C 00 40 00 01 19 57",
         "3E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 3F"},
        {"priority-array [0]: their number", "0C 00 40 00 01 19 57 29 00", "3E 21 10 3F"},
        {"priority-array [16]", "0C 00 40 00 01 19 57 29 10", "3E 00 3F"},
        {"priority-array [17]: invalid-array-index", "0C 00 40 00 01 19 57 29 11", "91 02 91 2A"},
        {"analog-output relinquish-default: its starting value", "0C 00 40 00 01 19 68", "3E 44 42 34 00 00 3F"},
        {"analog-output present-value", "0C 00 40 00 01 19 55", "3E 44 42 34 00 00 3F"},
        {"relinquish-default [1]: property-is-not-an-array", "0C 00 40 00 01 19 68 29 01", "91 02 91 32"},
        {"analog-value defined two-state: a Real", "0C 00 80 00 03 19 55", "3E 44 3F 80 00 00 3F"},
        {"analog-value defined two-state: with units", "0C 00 80 00 03 19 75", "3E 91 5F 3F"},
        {"binary-input not defined two-state: Enumerated", "0C 00 C0 00 01 19 55", "3E 91 01 3F"},
        {"binary-input: no units", "0C 00 C0 00 01 19 75", "91 02 91 20"},
        {"binary-input polarity normal", "0C 00 C0 00 01 19 54", "3E 91 00 3F"},
        {"binary-output polarity normal", "0C 01 00 00 01 19 54", "3E 91 00 3F"},
        {"binary-output relinquish-default", "0C 01 00 00 01 19 68", "3E 91 00 3F"},
        {"binary-value: no polarity", "0C 01 40 00 01 19 54", "91 02 91 20"},
        {"binary-value not writable: no priorities", "0C 01 40 00 02 19 57", "91 02 91 20"},
        {"binary-value not writable: no relinquish-default", "0C 01 40 00 02 19 68", "91 02 91 20"},
        {"multi-state-output relinquish-default: Unsigned", "0C 03 80 00 01 19 68", "3E 21 01 3F"},
        {"multi-state-input: no priorities", "0C 03 40 00 01 19 57", "91 02 91 20"},
        {"analog-input: no priorities", "0C 00 00 00 01 19 57", "91 02 91 20"},
        {"status-flags all clear", "0C 00 00 00 01 19 6F", "3E 82 04 00 3F"},
    };
    // The lambda adapts the member ask to the callable that check_reads expects.
    check_reads([this](const std::string& apdu) { return ask(apdu); }, cases);
}

// Writes at a priority fill that slot, Null frees it, and the present value
// is the highest slot that holds a value, else the relinquish-default.
TEST_F(SimObjectTypes, PriorityWritesAndRelinquish) {
    std::vector<std::pair<std::string, double>> written;
    device.on_written = [&](const std::string& key, double value) { written.emplace_back(key, value); };
    struct Step {
        const char* what;
        const char* object;   // context tag 0
        const char* value;    // inside tag 3, then the priority if any
        const char* answer;   // "" for a Simple-ACK, else the Error's class and code
        const char* present;  // present-value afterwards, as served
        const char* slots;    // priority-array afterwards: "-" free, "v" for each slot
    };
    // analog-output 1 (45 %), binary-output 1 (0), multi-state-value 1 (3 of 4).
    const Step steps[] = {
        {"AO: 10 at priority 8", "0C 00 40 00 01", "44 41 20 00 00 3F 49 08", "", "44 41 20 00 00",
         "-------v--------"},
        {"AO: 20 with no priority: 16, below 8", "0C 00 40 00 01", "44 41 A0 00 00 3F", "", "44 41 20 00 00",
         "-------v-------v"},
        {"AO: 30 at priority 1 takes over", "0C 00 40 00 01", "44 41 F0 00 00 3F 49 01", "", "44 41 F0 00 00",
         "v------v-------v"},
        {"AO: Null at 1: 8 again", "0C 00 40 00 01", "00 3F 49 01", "", "44 41 20 00 00", "-------v-------v"},
        {"AO: Null at 8: 16", "0C 00 40 00 01", "00 3F 49 08", "", "44 41 A0 00 00", "---------------v"},
        {"AO: Null with no priority: the relinquish-default", "0C 00 40 00 01", "00 3F", "", "44 42 34 00 00",
         "----------------"},
        {"AO: Null where nothing is", "0C 00 40 00 01", "00 3F 49 05", "", "44 42 34 00 00", "----------------"},
        {"AO: Enumerated: invalid-data-type", "0C 00 40 00 01", "91 01 3F 49 05", "91 02 91 09", "44 42 34 00 00",
         "----------------"},
        {"AO: two Nulls: invalid-data-type", "0C 00 40 00 01", "00 00 3F 49 05", "91 02 91 09", "44 42 34 00 00",
         "----------------"},
        // Priority 6 is the point's own minimum on/off: no write, no relinquish.
        {"AO: 50 at priority 6: write-access-denied", "0C 00 40 00 01", "44 42 48 00 00 3F 49 06", "91 02 91 28",
         "44 42 34 00 00", "----------------"},
        {"AO: Null at priority 6: write-access-denied", "0C 00 40 00 01", "00 3F 49 06", "91 02 91 28",
         "44 42 34 00 00", "----------------"},
        {"AO: 50 at priority 7", "0C 00 40 00 01", "44 42 48 00 00 3F 49 07", "", "44 42 48 00 00",
         "------v---------"},
        {"AO: Null at priority 7", "0C 00 40 00 01", "00 3F 49 07", "", "44 42 34 00 00", "----------------"},
        {"BO: active at 8", "0C 01 00 00 01", "91 01 3F 49 08", "", "91 01", "-------v--------"},
        {"BO: inactive at 16", "0C 01 00 00 01", "91 00 3F 49 10", "", "91 01", "-------v-------v"},
        {"BO: 2: value-out-of-range", "0C 01 00 00 01", "91 02 3F 49 04", "91 02 91 25", "91 01", "-------v-------v"},
        {"BO: inactive at 6: write-access-denied", "0C 01 00 00 01", "91 00 3F 49 06", "91 02 91 28", "91 01",
         "-------v-------v"},
        {"BO: inactive at 7", "0C 01 00 00 01", "91 00 3F 49 07", "", "91 00", "------vv-------v"},
        {"BO: Null at 7", "0C 01 00 00 01", "00 3F 49 07", "", "91 01", "-------v-------v"},
        {"BO: Null at 8", "0C 01 00 00 01", "00 3F 49 08", "", "91 00", "---------------v"},
        {"MSV: state 4 at 10", "0C 04 C0 00 01", "21 04 3F 49 0A", "", "21 04", "---------v------"},
        {"MSV: state 5: value-out-of-range", "0C 04 C0 00 01", "21 05 3F 49 09", "91 02 91 25", "21 04",
         "---------v------"},
        {"MSV: state 2 at 6: write-access-denied", "0C 04 C0 00 01", "21 02 3F 49 06", "91 02 91 28", "21 04",
         "---------v------"},
        {"MSV: Null at 6: write-access-denied", "0C 04 C0 00 01", "00 3F 49 06", "91 02 91 28", "21 04",
         "---------v------"},
        {"MSV: Null at 10", "0C 04 C0 00 01", "00 3F 49 0A", "", "21 03", "----------------"},
    };
    // Steps run in order on the same three points, and priority 1 is the highest. With slots 1, 8
    // and 16 filled, the analog output shows slot 1's 30. Null at 1 lets slot 8's 10 show, Null at
    // 8 lets slot 16's 20 show, and Null at 16 brings back the relinquish-default 45.
    for (const auto& s : steps) {
        written.clear();
        const std::string object = s.object;
        // The step's value text already holds the closing 3F and any priority, so it is sent as
        // is.
        const std::string got = ask("00 05 02 0F " + object + " 19 55 3E " + s.value);
        const bool stores = std::string(s.answer).empty();
        EXPECT_EQ(got, stores ? std::string("20 02 0F") : std::string("50 02 0F ") + s.answer) << s.what;
        EXPECT_EQ(written.size(), stores ? 1u : 0u) << s.what;
        // present-value after each step, compared as served: a Real for the analog output, an
        // Enumerated for the binary output and an Unsigned for the multi-state value.
        EXPECT_EQ(ask("00 05 03 0C " + object + " 19 55"), "30 03 0C " + object + " 19 55 3E " + s.present + " 3F")
            << s.what;
        // The whole array is read only for the failure message.
        const std::string slots = ask("00 05 04 0C " + object + " 19 57");
        std::string seen;
        for (uint32_t i = 1; i <= 16; ++i) {
            const std::string index = to_hex(std::vector<uint8_t>{uint8_t(i)});
            const std::string one = ask("00 05 05 0C " + object + " 19 57 29 " + index);
            // A slot reading 3E 00 3F holds Null and counts as free. Any other answer counts as
            // holding a value.
            seen += one.ends_with("3E 00 3F") ? '-' : 'v';
        }
        EXPECT_EQ(seen, s.slots) << s.what << ": " << slots;
    }
    // The properties themselves are not written.
    EXPECT_EQ(ask("00 05 06 0F 0C 00 40 00 01 19 57 3E 44 41 20 00 00 3F"), "50 06 0F 91 02 91 28");
    EXPECT_EQ(ask("00 05 07 0F 0C 00 40 00 01 19 57 29 08 3E 44 41 20 00 00 3F"), "50 07 0F 91 02 91 28");
    EXPECT_EQ(ask("00 05 08 0F 0C 00 40 00 01 19 68 3E 44 41 20 00 00 3F"), "50 08 0F 91 02 91 28");
}

// A panel change is the device's own hand: it takes the point back from
// every command at once, and the next write commands it again. The
// generated value moves the present value where no priority commands it;
// the relinquish-default is a setting that no tick moves: the starting
// value, until the panel sets one.
TEST_F(SimObjectTypes, PanelChangesAndTicksBesideThePriorities) {
    // ao is analog-output 1, starting at 45. A 10 s period with variance 5 puts its generated
    // value at 50 after 2.5 s and at 40 after 7.5 s.
    auto& ao = device.points[1];
    ao.variance = 5;
    ao.period = 10000;
    const std::string read_rd = "00 05 02 0C 0C 00 40 00 01 19 68";
    const std::string rd_45 = "30 02 0C 0C 00 40 00 01 19 68 3E 44 42 34 00 00 3F";
    EXPECT_EQ(ask("00 05 01 0F 0C 00 40 00 01 19 55 3E 44 41 20 00 00 3F 49 08"), "20 01 0F");
    bacnet::generate_sim_values(device.points, 2500);  // a quarter period: 45 + 5
    // While priority 8 holds 10, the tick does not show in the present value.
    EXPECT_EQ(bacnet::sim_present_value(ao), 10.0);
    EXPECT_EQ(ask(read_rd), rd_45);
    // With the command relinquished, the generated 50 shows, not the relinquish-default 45.
    EXPECT_EQ(ask("00 05 01 0F 0C 00 40 00 01 19 55 3E 00 3F 49 08"), "20 01 0F");
    EXPECT_EQ(bacnet::sim_present_value(ao), 50.0);
    bacnet::generate_sim_values(device.points, 7500);  // three quarters: 45 - 5
    EXPECT_DOUBLE_EQ(bacnet::sim_present_value(ao), 40.0);
    EXPECT_EQ(ask(read_rd), rd_45);
    EXPECT_EQ(ask("00 05 01 0F 0C 00 40 00 01 19 55 3E 44 41 20 00 00 3F 49 08"), "20 01 0F");

    // The panel value 70 frees priority 8, becomes the relinquish-default (42 8C 00 00), and is no
    // longer replaced by ticks.
    ASSERT_NE(bacnet::set_sim_point_value(device.points, "ao", 70), nullptr);
    EXPECT_EQ(bacnet::sim_present_value(ao), 70.0);
    EXPECT_EQ(ask("00 05 03 0C 0C 00 40 00 01 19 57 29 08"), "30 03 0C 0C 00 40 00 01 19 57 29 08 3E 00 3F");
    EXPECT_EQ(ask("00 05 04 0C 0C 00 40 00 01 19 68"), "30 04 0C 0C 00 40 00 01 19 68 3E 44 42 8C 00 00 3F");
    bacnet::generate_sim_values(device.points, 5000);
    EXPECT_EQ(bacnet::sim_present_value(ao), 70.0);  // the panel's value is no longer generated
    // A write without a priority takes slot 16, and its 20 overrides the panel's 70.
    EXPECT_EQ(ask("00 05 05 0F 0C 00 40 00 01 19 55 3E 44 41 A0 00 00 3F"), "20 05 0F");
    EXPECT_EQ(bacnet::sim_present_value(ao), 20.0);
}

// Points not writable refuse their present value, unless out of service;
// out-of-service is writable on every point, as the way to take a point off
// its process and write it.
TEST_F(SimObjectTypes, RefusedWritesAndOutOfService) {
    std::vector<std::pair<std::string, double>> written;
    device.on_written = [&](const std::string& key, double value) { written.emplace_back(key, value); };
    struct Step {
        const char* what;
        const char* request;  // WriteProperty service data
        const char* answer;   // "" for a Simple-ACK, else the Error's class and code
    };
    const Step refused[] = {
        {"analog-input present-value", "0C 00 00 00 01 19 55 3E 44 41 A0 00 00 3F", "91 02 91 28"},
        {"analog-input present-value of the wrong datatype", "0C 00 00 00 01 19 55 3E 21 14 3F", "91 02 91 28"},
        {"binary-input present-value", "0C 00 C0 00 01 19 55 3E 91 00 3F", "91 02 91 28"},
        {"multi-state-input present-value", "0C 03 40 00 01 19 55 3E 21 01 3F", "91 02 91 28"},
        {"analog-value not writable", "0C 00 80 00 02 19 55 3E 44 41 A0 00 00 3F 49 08", "91 02 91 28"},
        {"binary-value not writable", "0C 01 40 00 02 19 55 3E 91 01 3F", "91 02 91 28"},
        {"polarity", "0C 00 C0 00 01 19 54 3E 91 01 3F", "91 02 91 28"},
        {"cov-increment", "0C 00 00 00 01 19 16 3E 44 3F 80 00 00 3F", "91 02 91 28"},
        {"out-of-service as a Real", "0C 00 00 00 01 19 51 3E 44 3F 80 00 00 3F", "91 02 91 09"},
        {"out-of-service as Enumerated", "0C 00 00 00 01 19 51 3E 91 01 3F", "91 02 91 09"},
        {"out-of-service [1]", "0C 00 00 00 01 19 51 29 01 3E 11 3F", "91 02 91 32"},
    };
    // Each write with an invoke id of its own, the answer shown with "II" for it.
    uint8_t id = 0x20;
    // Each write gets the next invoke id. Characters 3 and 4 of the answer, the invoke id, are
    // replaced by II, so expectations do not depend on the count.
    const auto wp = [&](const char* data) {
        std::string a = ask(to_hex(std::vector<uint8_t>{0x00, 0x05, ++id, 0x0F}) + " " + data);
        // Answers of five characters or fewer, including silence, come back unchanged.
        return a.size() > 5 ? a.replace(3, 2, "II") : a;
    };
    const auto refusal = [](const char* code) { return std::string("50 II 0F ") + code; };
    // Present values of inputs and of non-writable values are refused with write-access-denied,
    // even in the wrong datatype. out-of-service takes only a Boolean, answers anything else with
    // invalid-data-type, and takes no array index.
    for (const auto& s : refused) EXPECT_EQ(wp(s.request), refusal(s.answer)) << s.what;
    EXPECT_TRUE(written.empty());

    // Out of service, the input takes a value and keeps it through the
    // ticks; its status says so. Back in service it follows its process
    // again and refuses writes.
    auto& ai = device.points[0];
    // Variance 1 with a 4 s period: at 1000 ms, a quarter turn, the generated value is 21.5 + 1 =
    // 22.5.
    ai.variance = 1;
    ai.period = 4000;
    const auto ack = [] { return std::string("20 II 0F"); };
    // Boolean true (11) takes analog-input 1 out of service. Its status-flags then read 04 10,
    // with the out-of-service flag set.
    EXPECT_EQ(wp("0C 00 00 00 01 19 51 3E 11 3F"), ack());
    EXPECT_TRUE(ai.out_of_service);
    EXPECT_EQ(ask("00 05 01 0C 0C 00 00 00 01 19 6F"), "30 01 0C 0C 00 00 00 01 19 6F 3E 82 04 10 3F");
    EXPECT_EQ(ask("00 05 01 0C 0C 00 00 00 01 19 51"), "30 01 0C 0C 00 00 00 01 19 51 3E 11 3F");
    // Out of service, the input takes a Real at priority 3 as its own value and reports the write.
    EXPECT_EQ(wp("0C 00 00 00 01 19 55 3E 44 41 A0 00 00 3F 49 03"), ack());
    EXPECT_EQ(written, (std::vector<std::pair<std::string, double>>{{"ai", 20.0}}));
    bacnet::generate_sim_values(device.points, 1000);
    EXPECT_EQ(bacnet::sim_present_value(ai), 20.0);
    // Now that the input takes writes, a wrong datatype is answered invalid-data-type rather than
    // write-access-denied.
    EXPECT_EQ(wp("0C 00 00 00 01 19 55 3E 91 01 3F"), refusal("91 02 91 09"));
    // Boolean false (10) puts the input back in service: the flags clear, and the next tick sets
    // the generated value again.
    EXPECT_EQ(wp("0C 00 00 00 01 19 51 3E 10 3F"), ack());
    EXPECT_EQ(ask("00 05 01 0C 0C 00 00 00 01 19 6F"), "30 01 0C 0C 00 00 00 01 19 6F 3E 82 04 00 3F");
    bacnet::generate_sim_values(device.points, 1000);  // a quarter period: 21.5 + 1
    EXPECT_EQ(bacnet::sim_present_value(ai), 22.5);
    EXPECT_EQ(wp("0C 00 00 00 01 19 55 3E 44 41 A0 00 00 3F"), refusal("91 02 91 28"));

    // A binary input out of service takes Enumerated only.
    EXPECT_EQ(wp("0C 00 C0 00 01 19 51 3E 11 3F"), ack());
    EXPECT_EQ(wp("0C 00 C0 00 01 19 55 3E 44 00 00 00 00 3F"), refusal("91 02 91 09"));
    EXPECT_EQ(wp("0C 00 C0 00 01 19 55 3E 91 00 3F"), ack());
    EXPECT_EQ(ask("00 05 01 0C 0C 00 C0 00 01 19 55"), "30 01 0C 0C 00 C0 00 01 19 55 3E 91 00 3F");
}

// A point written directly (writable, not commandable) takes the value as
// its own whatever the priority, and Null is no value for it.
TEST(SimWritablePoints, NotCommandableTakeTheValueItself) {
    bacnet::SimDeviceState device;
    device.device_id = 100;
    // A writable analog-input, whose present value is written directly rather than through
    // priorities.
    device.points = bacnet::build_sim_points({sim_point("ai", "analogInput", 1, 21.5, false, "°C", true)});
    const auto now = Clock::time_point(std::chrono::hours(1));
    const auto ask = [&](const char* apdu) {
        std::vector<uint8_t> reply;
        if (!bacnet::answer_sim_datagram(device, bip(hex(apdu), 0x04), kRequester, now, reply)) return std::string();
        return to_hex(std::span(reply).subspan(6));
    };
    // Priority 3 is accepted but fills no slot: the Real 20 becomes the value, and the point is
    // marked overridden.
    EXPECT_EQ(ask("00 05 01 0F 0C 00 00 00 01 19 55 3E 44 41 A0 00 00 3F 49 03"), "20 01 0F");
    EXPECT_EQ(device.points[0].value, 20.0);
    EXPECT_TRUE(device.points[0].overridden);
    // Null is no value for this point, so it is answered invalid-data-type, and the point has no
    // priority-array to read.
    EXPECT_EQ(ask("00 05 02 0F 0C 00 00 00 01 19 55 3E 00 3F"), "50 02 0F 91 02 91 09");
    EXPECT_EQ(ask("00 05 03 0C 0C 00 00 00 01 19 57"), "50 03 0C 91 02 91 20");
}

// An output's present value is commandable whatever `writable` says (which
// only chooses the panel's control): each output defined not writable
// takes a command at a priority and gives it back with Null, except at 6.
TEST_F(SimObjectTypes, OutputsCommandableThoughNotWritable) {
    // Three outputs, none of them writable, replace the fixture's points for this test.
    auto mso = sim_point("mso", "multiStateOutput", 1, 1, false, std::nullopt);
    mso.max = 3;
    device.points = bacnet::build_sim_points({sim_point("ao", "analogOutput", 1, 45, false, "%"),
                                              sim_point("bo", "binaryOutput", 1, 0, true, std::nullopt), mso});
    struct Case {
        const char* what;
        const char* object;
        const char* value;    // as written, and as present-value reads it back
        const char* before;   // present-value, as read, before and after the Null
    };
    const Case cases[] = {
        {"analog-output", "0C 00 40 00 01", "44 41 20 00 00", "44 42 34 00 00"},
        {"binary-output", "0C 01 00 00 01", "91 01", "91 00"},
        {"multi-state-output", "0C 03 80 00 01", "21 03", "21 01"},
    };
    const auto present = [&](const Case& c) { return ask(std::string("00 05 09 0C ") + c.object + " 19 55"); };
    const auto read_back = [](const Case& c, const char* v) {
        // Builds the Complex-ACK expected when present-value is read back with invoke id 09.
        return std::string("30 09 0C ") + c.object + " 19 55 3E " + v + " 3F";
    };
    for (const auto& c : cases) {
        const std::string write = std::string("00 05 01 0F ") + c.object + " 19 55 3E ";
        // For each output, priority 6 is refused, a command at priority 8 reads back, and Null at
        // 8 returns the starting value.
        EXPECT_EQ(ask(write + c.value + " 3F 49 06"), "50 01 0F 91 02 91 28") << c.what;
        EXPECT_EQ(ask(write + c.value + " 3F 49 08"), "20 01 0F") << c.what;
        EXPECT_EQ(present(c), read_back(c, c.value)) << c.what;
        EXPECT_EQ(ask(write + "00 3F 49 08"), "20 01 0F") << c.what;
        EXPECT_EQ(present(c), read_back(c, c.before)) << c.what;
    }
}

}  // namespace
