// The name and number tables: object types, property identifiers, engineering
// units and vendor identifiers.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>

#include "bacnet/codec/error_names.h"
#include "bacnet/codec/identifiers.h"
#include "bacnet/codec/object_types.h"
#include "bacnet/codec/properties.h"
#include "bacnet/codec/units.h"
#include "bacnet/codec/vendors.h"

using namespace bacnet::codec;

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
    // Walks the string one encoded character at a time, leaving i on the next lead octet; an empty
    // string returns true at once.
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        size_t len;
        char32_t cp, min;
        if (b < 0x80) { ++i; continue; }
        // Each lead pattern fixes the sequence length, keeps the lead's payload bits in cp and
        // sets min, the smallest code point that needs this length. Continuation octets 0x80..0xBF
        // and octets 0xF8 and above match no pattern and fall through to return false.
        if ((b & 0xE0) == 0xC0) { len = 2; cp = b & 0x1F; min = 0x80; }
        else if ((b & 0xF0) == 0xE0) { len = 3; cp = b & 0x0F; min = 0x800; }
        else if ((b & 0xF8) == 0xF0) { len = 4; cp = b & 0x07; min = 0x10000; }
        else return false;
        // A sequence that would run past the end, such as a lone 0xC3, is refused before any
        // continuation octet is read.
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            // Every following octet must have the form 10xxxxxx. Its low six bits are shifted in
            // below the bits gathered so far.
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Worked example: C0 AF gives cp = 0, then (0 << 6) | 0x2F = 0x2F, which is below min
        // 0x80, so the form is overlong. ED A0 80 builds 0xD, then 0x360, then 0xD800, which lands
        // in the surrogate block. Lead octets F5 to F7 pass the pattern test but exceed 0x10FFFF
        // here.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Matches one or more runs of lowercase letters and digits joined by single hyphens. Uppercase
// letters, underscores, leading, trailing or doubled hyphens and the empty string all fail,
// because regex_match must cover the whole name.
const std::regex kHyphenated("[a-z0-9]+(-[a-z0-9]+)*");

}  // namespace

// Tests the checker itself before the table tests rely on it, with one case for each way a
// sequence can fail.
TEST(Utf8Check, RejectsBadSequences) {
    // The non-ASCII characters of this literal are multi-octet sequences in the source encoding,
    // and every one of them must be accepted.
    EXPECT_TRUE(valid_utf8("Gebäude °C µS"));
    EXPECT_FALSE(valid_utf8("\xC3"));          // cut short
    EXPECT_FALSE(valid_utf8("\xC0\xAF"));      // overlong "/"
    EXPECT_FALSE(valid_utf8("\xED\xA0\x80"));  // surrogate
    // 0xFF matches none of the lead patterns.
    EXPECT_FALSE(valid_utf8("\xFF"));
}

// ---- Object types ----

TEST(ObjectTypeTable, NamesByNumber) {
    // Each case pins a number to both its hyphenated standard name and its display name.
    struct Case { uint32_t number; const char* name; const char* display; };
    const Case cases[] = {
        {0, "analog-input", "AnalogInput"},
        {7, "command", "Command"},
        {14, "multi-state-output", "MultiStateOutput"},
        {15, "notification-class", "NotificationClass"},
        {21, "life-safety-point", "LifeSafetyPoint"},
        {27, "trend-log-multiple", "TrendLogMultiple"},
        {37, "credential-data-input", "CredentialDataInput"},
        {39, "bitstring-value", "BitstringValue"},
        {40, "characterstring-value", "CharacterstringValue"},
        {43, "datetimepattern-value", "DatetimepatternValue"},
        {47, "octetstring-value", "OctetstringValue"},
        {56, "network-port", "NetworkPort"},
        {64, "color-temperature", "ColorTemperature"},
    };
    for (const auto& c : cases) {
        // Adds the number to any failure message, so a mismatch names its case.
        SCOPED_TRACE(c.number);
        EXPECT_EQ(object_type_standard_name(c.number), c.name);
        EXPECT_EQ(object_type_display_name(c.number), c.display);
        // For a named number the display text is exactly the display name, with no fallback
        // wrapping.
        EXPECT_EQ(object_type_display_text(c.number), c.display);
    }
}

TEST(ObjectTypeTable, NumbersWithoutName) {
    // The samples sit on each side of the boundaries. 38 is the gap in the named range and 65 is
    // just past it. 127/128 and 1023/1024 straddle the edges that the display-text checks below
    // tell apart. 0xFFFFFFFF is the largest input.
    for (uint32_t n : {38u, 65u, 127u, 128u, 1023u, 1024u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(object_type_standard_name(n), std::nullopt);
        EXPECT_EQ(object_type_display_name(n), std::nullopt);
    }
    // Unnamed numbers still get display text. The sampled values show 128 to 1023 as Custom and
    // 38, 127 and 1024 as Reserved, each with the decimal number in brackets.
    EXPECT_EQ(object_type_display_text(128), "Custom(128)");
    EXPECT_EQ(object_type_display_text(1023), "Custom(1023)");
    EXPECT_EQ(object_type_display_text(38), "Reserved(38)");
    EXPECT_EQ(object_type_display_text(127), "Reserved(127)");
    EXPECT_EQ(object_type_display_text(1024), "Reserved(1024)");
}

// Every number 0..64 but 38 is named, and each display name is its standard
// name with every word capitalised and the hyphens dropped.
TEST(ObjectTypeTable, CoversTheStandardRangeConsistently) {
    // The table is expected in ascending number order with no entry for 38. The numbers 0..64 are
    // 65 values, less one, which gives 64 entries.
    auto table = object_type_table();
    ASSERT_EQ(table.size(), 64u);
    uint32_t expected = 0;
    for (const auto& e : table) {
        // Skipping 38 keeps expected in step with the table. Any other gap or duplicate makes the
        // next check fail.
        if (expected == 38) ++expected;
        EXPECT_EQ(e.number, expected);
        ++expected;
        EXPECT_TRUE(std::regex_match(std::string(e.name), kHyphenated)) << e.name;
        // Rebuilds the display name from the standard name. Each hyphen is dropped and starts a
        // new word whose first letter is uppercased, so multi-state-output becomes
        // MultiStateOutput. Letters after the first stay as written, which is why
        // characterstring-value must give Characterstring and not CharacterString.
        std::string display;
        bool word_start = true;
        for (char c : e.name) {
            if (c == '-') { word_start = true; continue; }
            display += word_start ? static_cast<char>(std::toupper(c)) : c;
            word_start = false;
        }
        EXPECT_EQ(e.display_name, display);
        // Display names come from the table, so they are also checked as UTF-8.
        EXPECT_TRUE(valid_utf8(e.display_name));
    }
}

// ---- Property identifiers ----

TEST(PropertyTable, NamesByNumber) {
    // Each case is checked in both directions: number to name, and name back to number.
    struct Case { uint32_t number; const char* name; };
    const Case cases[] = {
        {0, "acked-transitions"},
        {11, "apdu-timeout"},
        {54, "list-of-object-property-references"},
        {62, "max-apdu-length-accepted"},
        {73, "number-of-apdu-retries"},
        {75, "object-identifier"},
        {76, "object-list"},
        {85, "present-value"},
        {111, "status-flags"},
        {117, "units"},
        {130, "event-time-stamps"},
        {152, "active-cov-subscriptions"},
        {174, "schedule-default"},
        {206, "utc-time-synchronization-recipients"},
        {371, "property-list"},
        {4194304, "max-bvlc-length-accepted"},
        {4194337, "trim-fade-time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(property_standard_name(c.number), c.name);
        // property_number is the reverse lookup, so a duplicate name in the table would return the
        // wrong number here.
        EXPECT_EQ(property_number(c.name), c.number);
    }
    // Unassigned numbers and the proprietary range have no name.
    for (uint32_t n : {18u, 466u, 512u, 4194303u, 0xFFFFFFFFu}) EXPECT_EQ(property_standard_name(n), std::nullopt) << n;
    // The reverse lookup is exact: capital letters, or underscores in place of hyphens, find
    // nothing.
    EXPECT_EQ(property_number("Present-Value"), std::nullopt);
    EXPECT_EQ(property_number("present_value"), std::nullopt);
}

TEST(PropertyTable, SortedUniqueHyphenatedNames) {
    // The size floor stops an empty or truncated table from passing the per-entry loop with
    // nothing to check.
    auto table = property_table();
    ASSERT_GT(table.size(), 500u);
    std::set<std::string_view> names;
    for (size_t i = 0; i < table.size(); ++i) {
        if (i) {
            // Strictly ascending numbers rule out duplicate numbers as well as disorder.
            EXPECT_LT(table[i - 1].number, table[i].number);
        }
        EXPECT_TRUE(std::regex_match(std::string(table[i].name), kHyphenated)) << table[i].name;
        // set::insert returns false in .second when the name is already present, which flags a
        // duplicate.
        EXPECT_TRUE(names.insert(table[i].name).second) << "duplicate " << table[i].name;
    }
}

// ---- Identifiers and the names of errors, rejects and aborts ----

TEST(Identifiers, NamedConstantsCarryTheStandardNumbers) {
    // Each named constant is compared with its raw number and, through the name table, with its
    // hyphenated name. Any mismatch between constant, number and table fails here.
    struct Case { uint32_t constant, number; const char* name; };
    const Case cases[] = {
        {object_type::AnalogInput, 0, "analog-input"},
        {object_type::Device, 8, "device"},
        {object_type::TrendLog, 20, "trend-log"},
        {object_type::DatepatternValue, 41, "datepattern-value"},
        {object_type::ColorTemperature, 64, "color-temperature"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.constant, c.number) << c.name;
        EXPECT_EQ(object_type_standard_name(c.number), c.name);
    }
    const Case properties[] = {
        {property::AckedTransitions, 0, "acked-transitions"},
        {property::ObjectList, 76, "object-list"},
        {property::PresentValue, 85, "present-value"},
        {property::LogBuffer, 131, "log-buffer"},
        {property::ScheduleDefault, 174, "schedule-default"},
        {property::TrimFadeTime, 4194337, "trim-fade-time"},
    };
    for (const auto& c : properties) {
        EXPECT_EQ(c.constant, c.number) << c.name;
        EXPECT_EQ(property_standard_name(c.number), c.name);
    }
    // Service constants have no name table, so each pair only pins a constant to its number. kIAm
    // and kAcknowledgeAlarm are both 0 because confirmed and unconfirmed services are numbered
    // separately.
    const uint32_t services[][2] = {
        {service::kAcknowledgeAlarm, 0}, {service::kConfirmedCovNotification, 1}, {service::kSubscribeCov, 5},
        {service::kReadProperty, 12}, {service::kReadPropertyMultiple, 14}, {service::kWriteProperty, 15},
        {service::kReadRange, 26}, {service::kGetEventInformation, 29}, {service::kIAm, 0},
        {service::kUnconfirmedCovNotification, 2}, {service::kWhoIs, 8},
    };
    for (const auto& s : services) EXPECT_EQ(s[0], s[1]);
}

TEST(ErrorNames, HyphenatedNamesByNumber) {
    // Holding the lookup as a function pointer lets one case list cover all four name lookups. An
    // empty optional name means the number must have no name.
    struct Case {
        std::optional<std::string_view> (*lookup)(uint32_t);
        uint32_t number;
        std::optional<std::string_view> name;
    };
    const Case cases[] = {
        {error_class_name, error_class::Device, "device"},
        {error_class_name, error_class::Property, "property"},
        {error_class_name, error_class::Communication, "communication"},
        {error_class_name, 8, std::nullopt},
        {error_code_name, error_code::Other, "other"},
        {error_code_name, error_code::UnknownObject, "unknown-object"},
        {error_code_name, error_code::UnknownProperty, "unknown-property"},
        {error_code_name, error_code::WriteAccessDenied, "write-access-denied"},
        {error_code_name, error_code::InvalidArrayIndex, "invalid-array-index"},
        {error_code_name, error_code::AbortBufferOverflow, "abort-buffer-overflow"},
        {error_code_name, error_code::RejectUnrecognizedService, "reject-unrecognized-service"},
        {error_code_name, 33, std::nullopt},  // removed from the standard
        {error_code_name, 65535, std::nullopt},
        {reject_reason_name, reject_reason::Other, "other"},
        {reject_reason_name, reject_reason::InvalidTag, "invalid-tag"},
        {reject_reason_name, reject_reason::UnrecognizedService, "unrecognized-service"},
        {reject_reason_name, 10, std::nullopt},
        {abort_reason_name, abort_reason::SegmentationNotSupported, "segmentation-not-supported"},
        {abort_reason_name, abort_reason::ApduTooLong, "apdu-too-long"},
        {abort_reason_name, 12, std::nullopt},
    };
    // Comparing optionals also checks that unnamed numbers give nullopt rather than some text.
    for (const auto& c : cases) EXPECT_EQ(c.lookup(c.number), c.name) << c.number;
    // The cases above compare these constants only through their names, so their raw values are
    // pinned here.
    EXPECT_EQ(reject_reason::UnrecognizedService, 9);
    EXPECT_EQ(abort_reason::SegmentationNotSupported, 4);
    EXPECT_EQ(error_code::WriteAccessDenied, 40);
}

TEST(ErrorNames, TablesSortedUniqueHyphenated) {
    // All four tables share one element type, so one loop applies the same ordering, spelling and
    // uniqueness rules to each. ASSERT_FALSE stops on an empty table instead of letting it pass.
    for (auto table : {error_class_table(), error_code_table(), reject_reason_table(), abort_reason_table()}) {
        ASSERT_FALSE(table.empty());
        std::set<std::string_view> names;
        for (size_t i = 0; i < table.size(); ++i) {
            if (i) {
                EXPECT_LT(table[i - 1].number, table[i].number);
            }
            EXPECT_TRUE(std::regex_match(std::string(table[i].name), kHyphenated)) << table[i].name;
            EXPECT_TRUE(names.insert(table[i].name).second) << table[i].name;
        }
    }
}

// ---- Engineering units ----

TEST(UnitTable, NamesAndSymbols) {
    // symbol is optional, because units such as no-units and currency1 have none.
    struct Case { uint32_t number; const char* name; std::optional<std::string_view> symbol; };
    const Case cases[] = {
        {62, "degrees-celsius", "°C"},
        {64, "degrees-fahrenheit", "°F"},
        {98, "percent", "%"},
        {95, "no-units", std::nullopt},
        {48, "kilowatts", "kW"},
        {19, "kilowatt-hours", "kW·h"},
        {53, "pascals", "Pa"},
        {84, "cubic-feet-per-minute", "cfm"},
        {85, "cubic-meters-per-second", "m³/s"},
        {104, "revolutions-per-minute", "rpm"},
        {100, "per-minute", "/min"},
        {101, "per-second", "/s"},
        {0, "square-meters", "m²"},
        {105, "currency1", std::nullopt},
        {166, "meters-per-second-per-second", "m/s²"},
        {254, "million-standard-cubic-feet-per-minute", "MMscfm"},
        {47808, "standard-cubic-feet-per-day", "scfd"},
        {47822, "european-brewing-convention", "EBC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(unit_name(c.number), c.name);
        EXPECT_EQ(unit_symbol(c.number), c.symbol);
        // For a named number the combined lookup returns the name, not a fallback.
        EXPECT_EQ(unit_name_or_fallback(c.number), c.name);
    }
}

TEST(UnitTable, FallbackNames) {
    struct Case { uint32_t number; const char* fallback; };
    // The samples mark the range edges. 255 is reserved and 256 to 47807 are custom. 47808 to
    // 49999 holds further standard units and is otherwise reserved. 50000 to 65535 are custom, and
    // everything above 65535 is reserved.
    const Case cases[] = {
        {255, "Reserved(255)"},      {256, "Custom(256)"},        {300, "Custom(300)"},
        {47807, "Custom(47807)"},    {47813, "Reserved(47813)"},  {49999, "Reserved(49999)"},
        {50000, "Custom(50000)"},    {50001, "Custom(50001)"},    {65535, "Custom(65535)"},
        {65536, "Reserved(65536)"},  {0xFFFFFFFF, "Reserved(4294967295)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // None of these numbers may have a name or symbol, so unit_name_or_fallback must fall back
        // to the same text as unit_fallback_name.
        EXPECT_EQ(unit_name(c.number), std::nullopt);
        EXPECT_EQ(unit_symbol(c.number), std::nullopt);
        EXPECT_EQ(unit_fallback_name(c.number), c.fallback);
        EXPECT_EQ(unit_name_or_fallback(c.number), c.fallback);
    }
}

TEST(UnitTable, EveryNumberUpTo254IsNamedOnce) {
    auto table = unit_table();
    // Checks by lookup rather than by scanning the table, so a missing number shows up even when
    // the table is sorted.
    for (uint32_t n = 0; n <= 254; ++n) EXPECT_TRUE(unit_name(n).has_value()) << n;
    std::set<std::string_view> names;
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& e = table[i];
        if (i) {
            EXPECT_LT(table[i - 1].number, e.number);
        }
        // Entries may lie only in 0..254 or in 47808..49999, the block the fallback tests treat as
        // standard. A number in a custom range would fail.
        EXPECT_TRUE(e.number <= 254 || (e.number >= 47808 && e.number < 50000)) << e.number;
        EXPECT_TRUE(std::regex_match(std::string(e.name), kHyphenated)) << e.name;
        EXPECT_TRUE(names.insert(e.name).second) << "duplicate " << e.name;
        EXPECT_TRUE(valid_utf8(e.name)) << e.number;
        // Symbols are checked as UTF-8 too, since several use non-ASCII signs such as the degree
        // sign or superscripts.
        EXPECT_TRUE(valid_utf8(e.symbol)) << e.number;
    }
}

// ---- Vendors ----

TEST(VendorTable, Lookups) {
    EXPECT_EQ(vendor_name(0), "ASHRAE");
    EXPECT_EQ(vendor_name(15), "Cornell University");
    // These two names hold non-ASCII letters and punctuation, which must come back as the same
    // UTF-8 octets.
    EXPECT_EQ(vendor_name(73), "ABB Gebäudetechnik AG Bereich NetServ");
    EXPECT_EQ(vendor_name(21), "Dorsette’s Inc.");
    // Identifiers with no entry, up to the largest 32-bit value, give nullopt.
    EXPECT_EQ(vendor_name(65535), std::nullopt);
    EXPECT_EQ(vendor_name(0xFFFFFFFF), std::nullopt);
}

TEST(VendorTable, SortedUniqueValidNames) {
    auto table = vendor_table();
    // The size floor keeps an empty or truncated table from passing.
    ASSERT_GT(table.size(), 1400u);
    for (size_t i = 0; i < table.size(); ++i) {
        if (i) {
            EXPECT_LT(table[i - 1].id, table[i].id);
        }
        EXPECT_FALSE(table[i].name.empty()) << table[i].id;
        EXPECT_TRUE(valid_utf8(table[i].name)) << table[i].id;
        // Looking each entry up by its id must return that same entry's name, so the lookup agrees
        // with the table.
        EXPECT_EQ(vendor_name(table[i].id), table[i].name);
    }
}
