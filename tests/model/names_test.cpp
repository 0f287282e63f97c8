// The object-type and property names, value conversion and octet texts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bacnet/model/names.h"

using namespace bacnet;
namespace codec = bacnet::codec;

// ---- Object types ----

TEST(ParseObjectType, AcceptedAndRefusedNames) {
    // parse_object_type folds ASCII letter case and accepts the short forms such as ai and mv, the
    // run-together camel-case name, and a snake_case form only where the table lists one
    // (notification_class, trend_log, trend_log_multiple); analog_input and multi_state_value
    // fail, as do surrounding spaces, hyphens, the empty string and types such as command and
    // loop.
    struct Case { const char* name; int number; };  // -1: none
    const Case cases[] = {
        {"AI", 0}, {"Ai", 0}, {"ANALOGINPUT", 0}, {"analogInput", 0}, {"analoginput", 0},
        {"ao", 1}, {"AnalogValue", 2}, {"bi", 3}, {"BO", 4}, {"bv", 5}, {"calendar", 6},
        {"Device", 8}, {"mi", 13}, {"mo", 14}, {"notification_class", 15}, {"NOTIFICATIONCLASS", 15},
        {"schedule", 17}, {"mv", 19}, {"multiStateValue", 19}, {"trend_log", 20}, {"TrendLog", 20},
        {"trend_log_multiple", 27}, {"trendLogMultiple", 27},
        {"analog_input", -1}, {"analog-input", -1}, {" ai", -1}, {"ai ", -1}, {"", -1},
        {"command", -1}, {"multi_state_value", -1}, {"trendlog_multiple", -1}, {"loop", -1},
        {"ANALOG\xC4\xB0NPUT", -1},  // capital I with dot: only ASCII letters fold
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = parse_object_type(c.name);
        // A refused name must leave the optional empty; for an accepted one the ASSERT ends the
        // case before t is dereferenced if nothing came back.
        if (c.number < 0) {
            EXPECT_FALSE(t.has_value());
        } else {
            ASSERT_TRUE(t.has_value());
            EXPECT_EQ(t->number(), static_cast<uint32_t>(c.number));
        }
    }
}

TEST(ObjectTypeName, NamesOfEveryKind) {
    struct Case { uint32_t number; const char* name; };
    // Three naming schemes show here: the types parse_object_type knows get lower camel case,
    // other standard numbers get a capitalised name (7 gives Command), and the rest wrap the raw
    // number in a Custom or Reserved text; 38 and 65 to 127 are Reserved, 128 to 1023 Custom, and
    // everything from 1024 up to the 32-bit maximum Reserved.
    const Case cases[] = {
        {0, "analogInput"}, {1, "analogOutput"}, {2, "analogValue"}, {3, "binaryInput"},
        {4, "binaryOutput"}, {5, "binaryValue"}, {6, "calendar"}, {8, "device"},
        {13, "multiStateInput"}, {14, "multiStateOutput"}, {15, "notificationClass"},
        {17, "schedule"}, {19, "multiStateValue"}, {20, "trendLog"}, {27, "trendLogMultiple"},
        {7, "Command"}, {9, "EventEnrollment"}, {18, "Averaging"}, {40, "CharacterstringValue"},
        {56, "NetworkPort"}, {64, "ColorTemperature"},
        {128, "Custom(ObjectTypeValue { value: 128 })"},
        {300, "Custom(ObjectTypeValue { value: 300 })"},
        {1023, "Custom(ObjectTypeValue { value: 1023 })"},
        {38, "Reserved(ObjectTypeValue { value: 38 })"},
        {65, "Reserved(ObjectTypeValue { value: 65 })"},
        {127, "Reserved(ObjectTypeValue { value: 127 })"},
        {1024, "Reserved(ObjectTypeValue { value: 1024 })"},
        {4294967295, "Reserved(ObjectTypeValue { value: 4294967295 })"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(object_type_name(BacnetObjectType::from_number(c.number)), c.name);
    }
}

// The names that travel to the front end parse back for exactly the fifteen
// types parse_object_type knows.
TEST(ObjectTypeName, RoundTripsThroughParse) {
    // Numbers 0 to 1100 cross every kind boundary; only the lower-camel-case names parse back,
    // because parse_object_type refuses the capitalised names and the wrapped texts, so the count
    // must end at exactly 15.
    int round_trips = 0;
    for (uint32_t n = 0; n <= 1100; ++n) {
        auto t = BacnetObjectType::from_number(n);
        auto back = parse_object_type(object_type_name(t));
        if (back) {
            EXPECT_EQ(*back, t) << n;
            ++round_trips;
        }
    }
    EXPECT_EQ(round_trips, 15);
}

// Every name the front end can be shown for a type an identifier carries
// comes back as that type; parse_object_type's own forms still parse.
TEST(ParseShownObjectType, EveryShownNameParsesBack) {
    // Unlike parse_object_type, parse_shown_object_type must take back every text object_type_name
    // gives for numbers up to codec::kMaxObjectType, Reserved and Custom texts included, and yield
    // the very same type.
    for (uint32_t n = 0; n <= codec::kMaxObjectType; ++n) {
        auto t = BacnetObjectType::from_number(n);
        auto back = parse_shown_object_type(object_type_name(t));
        ASSERT_TRUE(back.has_value()) << n;
        EXPECT_EQ(*back, t) << n;
    }
    struct Case { const char* name; int number; };  // -1: none
    // Wrapped texts are refused when the label does not match the number's kind (Custom on 38, a
    // Reserved number) or when the form is shortened (Custom(300)); even the Reserved text for
    // 1024, which object_type_name does produce, does not parse back.
    const Case cases[] = {
        {"ai", 0}, {"ANALOGINPUT", 0}, {"trend_log", 20}, {"NetworkPort", 56}, {"Timer", 31},
        {"Averaging", 18}, {"Command", 7},
        // The display names are matched exactly, as shown.
        {"command", -1}, {"networkport", -1}, {"Network_Port", -1}, {" NetworkPort", -1},
        {"Reserved(ObjectTypeValue { value: 1024 })", -1}, {"Custom(ObjectTypeValue { value: 38 })", -1},
        {"Custom(300)", -1}, {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = parse_shown_object_type(c.name);
        if (c.number < 0) {
            EXPECT_FALSE(t.has_value());
        } else {
            ASSERT_TRUE(t.has_value());
            EXPECT_EQ(t->number(), static_cast<uint32_t>(c.number));
        }
    }
}

TEST(BacnetObjectType, KindsAndNumbers) {
    using K = BacnetObjectType::Kind;
    struct Case { uint32_t number; K kind; };
    // The rows sit on the boundaries between kinds: 38 is a Reserved hole among the named types up
    // to 64, 65 to 127 are Reserved, 128 to 1023 Custom and 1024 upward Reserved again; whatever
    // the kind, number() and value() must return the input unchanged.
    const Case cases[] = {{0, K::Named}, {37, K::Named}, {38, K::Reserved}, {39, K::Named},
                          {64, K::Named}, {65, K::Reserved}, {127, K::Reserved}, {128, K::Custom},
                          {1023, K::Custom}, {1024, K::Reserved}, {4294967295, K::Reserved}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        auto t = BacnetObjectType::from_number(c.number);
        EXPECT_EQ(t.kind(), c.kind);
        EXPECT_EQ(t.number(), c.number);
        EXPECT_EQ(t.value(), ObjectTypeValue{c.number});
    }
    // from_number and the named constants must compare equal, and a constant converted to
    // BacnetObjectType must report its own number.
    EXPECT_EQ(BacnetObjectType::from_number(8), BacnetObjectType::Device);
    EXPECT_EQ(BacnetObjectType(BacnetObjectType::ColorTemperature).number(), 64u);
}

// ---- Properties ----

// Every accepted form with its property: 54 properties, 99 forms.
TEST(ParsePropertyId, EveryAcceptedForm) {
    // The table holds every form parse_property_id matches: 45 properties have both a snake_case
    // and a run-together lowercase form, and 9 have only one, such as controlledvariablereference
    // (19) or units (117).
    struct Case { const char* form; uint32_t number; };
    const Case cases[] = {
        {"acked_transitions", 0}, {"ackedtransitions", 0},
        {"notification_class", 17}, {"notificationclass", 17},
        {"controlledvariablereference", 19}, {"controlledvariablevalue", 21},
        {"cov_increment", 22}, {"covincrement", 22},
        {"derivative_constant", 26}, {"derivativeconstant", 26},
        {"description", 28},
        {"effective_period", 32}, {"effectiveperiod", 32},
        {"error_limit", 34}, {"errorlimit", 34},
        {"event_enable", 35}, {"eventenable", 35},
        {"event_state", 36}, {"eventstate", 36},
        {"firmware_revision", 44}, {"firmwarerevision", 44},
        {"high_limit", 45}, {"highlimit", 45},
        {"integral_constant", 49}, {"integralconstant", 49},
        {"listofobjectpropertyreferences", 54},
        {"local_date", 56}, {"localdate", 56},
        {"local_time", 57}, {"localtime", 57},
        {"low_limit", 59}, {"lowlimit", 59},
        {"manipulatedvariablereference", 60},
        {"max_apdu_length_accepted", 62}, {"maxapdulengthaccepted", 62},
        {"model_name", 70}, {"modelname", 70},
        {"number_of_states", 74}, {"numberofstates", 74},
        {"object_identifier", 75}, {"objectidentifier", 75},
        {"object_list", 76}, {"objectlist", 76},
        {"object_name", 77}, {"objectname", 77},
        {"object_type", 79}, {"objecttype", 79},
        {"out_of_service", 81}, {"outofservice", 81},
        {"present_value", 85}, {"presentvalue", 85},
        {"priority_array", 87}, {"priorityarray", 87},
        {"proportional_constant", 93}, {"proportionalconstant", 93},
        {"protocolobjecttypessupported", 96},
        {"protocol_services_supported", 97}, {"protocolservicessupported", 97},
        {"protocol_version", 98}, {"protocolversion", 98},
        {"reliability", 103},
        {"relinquish_default", 104}, {"relinquishdefault", 104},
        {"segmentation_supported", 107}, {"segmentationsupported", 107},
        {"setpoint_reference", 109}, {"setpointreference", 109},
        {"state_text", 110}, {"statetext", 110},
        {"status_flags", 111}, {"statusflags", 111},
        {"system_status", 112}, {"systemstatus", 112},
        {"units", 117},
        {"vendor_identifier", 120}, {"vendoridentifier", 120},
        {"vendor_name", 121}, {"vendorname", 121},
        {"weekly_schedule", 123}, {"weeklyschedule", 123},
        {"eventtimestamps", 130}, {"event_timestamps", 130},
        {"log_buffer", 131}, {"logbuffer", 131},
        {"logdeviceobjectproperty", 132},
        {"log_interval", 134}, {"loginterval", 134},
        {"protocol_revision", 139}, {"protocolrevision", 139},
        {"record_count", 141}, {"recordcount", 141},
        {"total_record_count", 145}, {"totalrecordcount", 145},
        {"activatesafetables", 152}, {"activate_safe_tables", 152},
        {"database_revision", 155}, {"databaserevision", 155},
        {"schedule_default", 174}, {"scheduledefault", 174},
    };
    // The set counts distinct property numbers; together with the row count below it pins the
    // table at 99 forms over 54 properties, so a row added or dropped without updating both
    // figures fails.
    std::set<uint32_t> properties;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(parse_property_id(c.form).number(), c.number);
        properties.insert(c.number);
    }
    EXPECT_EQ(std::size(cases), 99u);
    EXPECT_EQ(properties.size(), 54u);
}

TEST(ParsePropertyId, LetterCaseAndFallback) {
    struct Case { const char* name; uint32_t number; };
    // Input is compared with the listed forms after folding ASCII case and nothing else, so a name
    // that is not a listed form in some letter case falls back to presentValue (85):
    // event_time_stamps is not event_timestamps, list_of_object_property_references has no snake
    // entry, and a trailing space, a hyphen, the empty string or an unlisted name such as
    // activeCovSubscriptions all give 85.
    const Case cases[] = {
        {"PresentValue", 85}, {"PRESENT_VALUE", 85}, {"presentvalue", 85},
        {"present-value", 85},                        // by the fallback
        {"EventTimeStamps", 130}, {"event_time_stamps", 85},
        {"listOfObjectPropertyReferences", 54}, {"list_of_object_property_references", 85},
        {"effectivePeriod", 32}, {"effective_period", 32}, {"statusFlags", 111}, {"Units", 117},
        {"ActivateSafeTables", 152}, {"activeCovSubscriptions", 85},
        {"", 85}, {"objectName ", 85}, {"nosuchproperty", 85},
        {"AC\xE2\x84\xAA" "EDTRANSITIONS", 85},   // Kelvin sign: only ASCII letters fold
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_property_id(c.name).number(), c.number);
    }
}

// from_number must keep any 32-bit number, named or not and even past 4194303, while is_named
// reports only whether a named constant carries the number: 85 and 4194337 do, 600 does not.
TEST(BacnetPropertyId, AnyNumberRoundTrips) {
    for (uint32_t n : {0u, 85u, 511u, 512u, 4194303u, 4194304u, 4294967295u})
        EXPECT_EQ(BacnetPropertyId::from_number(n).number(), n);
    EXPECT_TRUE(BacnetPropertyId::from_number(85).is_named());
    EXPECT_TRUE(BacnetPropertyId::from_number(4194337).is_named());
    EXPECT_FALSE(BacnetPropertyId::from_number(600).is_named());
    EXPECT_EQ(BacnetPropertyId::from_number(85), BacnetPropertyId::PresentValue);
}

TEST(PropertyIdName, CamelCaseOrNumber) {
    struct Case { uint32_t number; const char* name; };
    // Only the twelve numbers in the first three rows get camel-case names; every other number,
    // including 0, 34 and 76, which parse_property_id does accept, prints as property- followed by
    // its decimal value, up to 4294967295.
    const Case cases[] = {
        {17, "notificationClass"}, {22, "covIncrement"}, {28, "description"}, {36, "eventState"},
        {45, "highLimit"}, {59, "lowLimit"}, {77, "objectName"}, {81, "outOfService"},
        {85, "presentValue"}, {103, "reliability"}, {111, "statusFlags"}, {117, "units"},
        {34, "property-34"}, {0, "property-0"}, {76, "property-76"},
        {4294967295, "property-4294967295"},
    };
    for (const auto& c : cases) EXPECT_EQ(property_id_name(c.number), c.name) << c.number;
}

// ---- Texts ----

TEST(TitleCaseWords, Words) {
    struct Case { const char* in; const char* out; };
    // Each hyphen or underscore becomes one space, so a--b keeps two, and only the first character
    // of each word is upper-cased while the rest stays as given (mixedCase-WORD); a leading digit
    // or an already capital letter leaves the word alone. Upper-casing uses full Unicode mapping,
    // so a word can grow (ß gives SS), while characters with no upper form, an invalid byte and a
    // cut multibyte sequence pass through.
    const Case cases[] = {
        {"degrees-fahrenheit", "Degrees Fahrenheit"},
        {"percent", "Percent"},
        {"no_units", "No Units"},
        {"cubic-feet-per-minute", "Cubic Feet Per Minute"},
        {"-", " "},
        {"", ""},
        {"a--b", "A  B"},
        {"_x_", " X "},
        {"mixedCase-WORD", "MixedCase WORD"},
        {"1st-floor", "1st Floor"},
        {"Reserved(100)", "Reserved(100)"},
        {"\xC3\xA9lan-vital", "\xC3\x89lan Vital"},                  // élan -> Élan
        {"\xC3\x9F" "e", "SSe"},                                     // ß -> SS
        {"\xC3\xBF", "\xC5\xB8"},                                    // ÿ -> Ÿ
        {"\xC4\xB3ssel", "\xC4\xB2ssel"},                            // ĳ -> Ĳ
        {"\xC5\x82\xC3\xB3" "d\xC5\xBA", "\xC5\x81\xC3\xB3" "d\xC5\xBA"},  // łódź -> Łódź
        {"\xC5\x89", "\xCA\xBCN"},                                   // ŉ -> ʼN
        {"\xCF\x89mega", "\xCE\xA9mega"},                            // ω -> Ω
        {"\xCF\x82", "\xCE\xA3"},                                    // final sigma -> Σ
        {"\xD1\x8F\xD0\xB1", "\xD0\xAF\xD0\xB1"},                    // яб -> Яб
        {"\xD1\x91", "\xD0\x81"},                                    // ё -> Ё
        {"\xC3\xB7x", "\xC3\xB7x"},                                  // ÷ stays
        {"\xE4\xB8\xAD-x", "\xE4\xB8\xAD X"},                        // 中 stays
        {"\xFF" "ab", "\xFF" "ab"},                                  // a bad byte stays
        {"\xC3", "\xC3"},                                            // a cut sequence stays
    };
    for (const auto& c : cases) EXPECT_EQ(title_case_words(c.in), c.out) << c.in;
}

TEST(ConvertPropertyValue, OneBacnetValuePerKind) {
    using V = std::vector<codec::ApplicationValue>;
    // Only the first application value decides the result: an empty list, or a first value of a
    // kind with no BacnetValue counterpart such as an octet string, date or object identifier,
    // gives Null. Unsigned keeps its low 32 bits (2^32 + 7 gives 7), Signed is read as a 32-bit
    // unsigned (-1 gives 4294967295), and a character string keeps only its text.
    struct Case { const char* what; V in; BacnetValue out; };
    const Case cases[] = {
        {"empty", V{}, bv::Null{}},
        {"real", V{codec::Real{21.5f}}, bv::Real{21.5f}},
        {"double", V{codec::Double{1.25}}, bv::Double{1.25}},
        {"boolean", V{codec::Boolean{true}}, bv::Boolean{true}},
        {"enumerated", V{codec::Enumerated{62}}, bv::Enum{62}},
        {"string", V{codec::CharacterString{0, "AHU-1"}}, bv::String{"AHU-1"}},
        {"unsigned 2^32", V{codec::Unsigned{4294967296ull}}, bv::Unsigned{0}},
        {"unsigned 2^32+7", V{codec::Unsigned{4294967303ull}}, bv::Unsigned{7}},
        {"signed -2", V{codec::Signed{-2}}, bv::Unsigned{4294967294u}},
        {"signed -1", V{codec::Signed{-1}}, bv::Unsigned{4294967295u}},
        {"octet string", V{codec::OctetString{{0x0A}}}, bv::Null{}},
        {"bit string", V{codec::BitString{4, {0x40}}}, bv::Null{}},
        {"date", V{codec::Date{124, 3, 15, 5}}, bv::Null{}},
        {"time", V{codec::Time{14, 5, 9, 0}}, bv::Null{}},
        {"object id", V{codec::ObjectId{0, 1}}, bv::Null{}},
        {"null", V{codec::Null{}}, bv::Null{}},
        {"unknown tag", V{codec::UnknownTag{13, {}}}, bv::Null{}},
        {"first counts", V{codec::Enumerated{1}, codec::Real{2}}, bv::Enum{1}},
        {"first is null", V{codec::Null{}, codec::Real{2}}, bv::Null{}},
    };
    for (const auto& c : cases) EXPECT_EQ(convert_property_value(c.in), c.out) << c.what;
}

TEST(OctetTexts, HexAndBits) {
    // octets_hex_text writes two upper-case hex digits per octet with no separator; its optional
    // second argument caps how many octets are written, so {0x00, 0x7F} capped at 1 gives 00, at 0
    // the empty text, and at 5 all of it.
    const std::vector<uint8_t> o007f{0x00, 0x7F}, o0aff{0x0A, 0xFF}, none;
    EXPECT_EQ(octets_hex_text(o007f), "007F");
    EXPECT_EQ(octets_hex_text(o007f, 1), "00");
    EXPECT_EQ(octets_hex_text(o007f, 0), "");
    EXPECT_EQ(octets_hex_text(o007f, 5), "007F");
    EXPECT_EQ(octets_hex_text(o0aff), "0AFF");
    EXPECT_EQ(octets_hex_text(none), "");
    // octets_bits_text writes eight bits per octet, most significant first, joining octets in
    // order: 0x0A then 0xFF gives 00001010 followed by 11111111.
    EXPECT_EQ(octets_bits_text(std::vector<uint8_t>{0x80}), "10000000");
    EXPECT_EQ(octets_bits_text(std::vector<uint8_t>{0x0A}), "00001010");
    EXPECT_EQ(octets_bits_text(o0aff), "0000101011111111");
    EXPECT_EQ(octets_bits_text(none), "");
}
