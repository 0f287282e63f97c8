// The schedule module's value texts: the value table, time-value entries and
// times.
#include <string>

#include "bacnet/model/names.h"
#include "bacnet/codec/content_text.h"
#include "bacnet/codec/tag_scan.h"
#include "bacnet/schedule/schedule.h"

namespace bacnet {

using namespace codec::tag_scan;
using Data = std::span<const uint8_t>;

namespace {

std::string real_text(Data c) { return codec::fixed_text(codec::real_of(c), 4); }
std::string double_text(Data c) { return codec::fixed_text(codec::double_of(c), 6); }

std::string application_text(uint8_t number, uint8_t lvt, Data c) {
    const std::string unknown = "unknown_tag_" + std::to_string(number);
    switch (number) {
        case 0: return "Null";
        case 1: return lvt != 0 ? "true" : "false";
        case 2:
        case 9: return codec::unsigned_text(c);
        case 3: return codec::signed_text(c);
        case 4: return c.size() == 4 ? real_text(c) : unknown;
        case 5: return c.size() == 8 ? double_text(c) : unknown;
        case 7: return c.empty() ? unknown : codec::character_text(c);
        case 10: return octets_hex_text(c);
        case 12: {
            if (c.size() != 4) return unknown;
            const uint32_t oid = be_unsigned(c);
            return "object_" + std::to_string(oid >> 22) + ":" + std::to_string(oid & 0x3FFFFF);
        }
        default: return unknown;
    }
}

}  // namespace

TextAt schedule_value_text(Data d, size_t pos) {
    if (pos >= d.size()) return {"", pos};
    const Tag t = read_tag(d, pos);
    if (!t.header_ok) return {"", pos + 1};
    if (t.context) return {"", step_over(d, pos)};
    if (!t.content_ok) return {"", d.size()};
    return {application_text(t.number, t.lvt, content(d, pos, t)), pos + t.header + t.length};
}

TextAt schedule_entry_value_text(Data d, size_t pos) {
    if (pos >= d.size()) return {"", pos};
    const Tag t = read_tag(d, pos);
    if (!t.context) return schedule_value_text(d, pos);
    const size_t next = step_over(d, pos);
    if (t.opening || t.closing || !t.content_ok || t.length == 0) return {"", next};
    // The content holds a tagged value of its own: its first octet is the tag.
    const Data c = content(d, pos, t);
    const uint8_t inner = c[0];
    if (inner & 0x08) return {"ctx_tag_" + std::to_string(t.number), next};
    const uint8_t number = inner >> 4, lvt = inner & 0x07;
    const Data rest = c.subspan(1);
    const std::string other = "tag_" + std::to_string(number);
    switch (number) {
        case 0: return {"Null", next};
        case 1: return {lvt != 0 ? "true" : "false", next};
        case 2:
        case 9: return {codec::unsigned_text(rest), next};
        case 3: return {codec::signed_text(rest), next};
        case 4: return {rest.size() == 4 ? real_text(rest) : other, next};
        case 5: return {rest.size() == 8 ? double_text(rest) : other, next};
        case 7: return {rest.empty() ? other : codec::character_text(rest), next};
        default: return {other, next};
    }
}

TextAt schedule_time_text(Data d, size_t pos) {
    if (pos >= d.size()) return {"", pos};
    const Tag t = read_tag(d, pos);
    const size_t next = step_over(d, pos);
    if (t.opening || t.closing || !t.content_ok || t.length != 4) return {"", next};
    const Data c = content(d, pos, t);
    // An application time must be a time of day: "any time" (FF) is none.
    if (!t.context && (c[0] >= 24 || c[1] >= 60 || c[2] >= 60)) return {"", next};
    return {codec::time_text(c), next};
}

}  // namespace bacnet
