// The schedule module's value texts: the value table, time-value entries and
// times.
#include <string>

#include "bacnet/model/value_text.h"
#include "bacnet/codec/content_text.h"
#include "bacnet/codec/tag_scan.h"
#include "bacnet/schedule/schedule.h"

namespace bacnet {

using namespace codec::tag_scan;
using Data = std::span<const uint8_t>;

TextAt schedule_value_text(Data d, size_t pos) {
    if (pos >= d.size()) return {"", pos};
    const Tag t = read_tag(d, pos);
    if (!t.header_ok) return {"", pos + 1};
    if (t.context) return {"", step_over(d, pos)};
    if (!t.content_ok) return {"", d.size()};
    return {value_text(kScheduleValueSpelling, t.number, t.lvt, content(d, pos, t)), pos + t.header + t.length};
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
    return {value_text(kScheduleEntryValueSpelling, inner >> 4, inner & 0x07, c.subspan(1)), next};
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
