// The four parts of a schedule, each decoded from the octets of its property
// value. Every step moves forward, so a decoder ends on any input.
#include <string>

#include "bacnet/codec/content_text.h"
#include "bacnet/codec/tag_scan.h"
#include "bacnet/schedule/schedule.h"

namespace bacnet {

using namespace codec::tag_scan;
using Data = std::span<const uint8_t>;

namespace {

bool opening_at(Data d, size_t pos) { return pos < d.size() && read_tag(d, pos).opening; }
bool closing_at(Data d, size_t pos) { return pos < d.size() && read_tag(d, pos).closing; }

// Past the opening tag of the property value [3], when the data begin with one.
size_t value_start(Data d) { return opening_at(d, 0) ? 1 : 0; }

// An application Date of 4 content octets at `pos`.
std::optional<std::string> date_at(Data d, size_t pos) {
    if (pos >= d.size()) return std::nullopt;
    const Tag t = read_tag(d, pos);
    if (!t.application(10) || !t.content_ok || t.length != 4) return std::nullopt;
    return codec::date_text(content(d, pos, t));
}

const char* const kDayNames[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

}  // namespace

std::span<const uint8_t> property_value_octets(Data d) {
    if (d.empty()) return d;
    size_t pos = step_over(d, 0);
    if (pos < d.size() && read_tag(d, pos).primitive_context(1)) pos = step_over(d, pos);
    return d.subspan(pos < d.size() ? pos : d.size());
}

std::vector<DaySchedule> decode_weekly_schedule(Data d) {
    std::vector<DaySchedule> days;
    size_t pos = value_start(d);
    for (int day = 0; day < 7 && pos < d.size(); ++day) {
        if (closing_at(d, pos)) break;
        bool enclosed = false;
        if (opening_at(d, pos)) {
            pos += 1;
            enclosed = true;
        }
        DaySchedule ds;
        ds.day_name = kDayNames[day];
        while (pos < d.size()) {
            if (closing_at(d, pos)) {
                pos += 1;
                break;
            }
            if (opening_at(d, pos)) {
                if (enclosed) break;  // the next day begins
                // One entry inside its own tags: time, value, closing tag.
                auto time = schedule_time_text(d, pos + 1);
                auto value = schedule_entry_value_text(d, time.next);
                pos = value.next;
                if (closing_at(d, pos)) pos += 1;
                if (!time.text.empty()) ds.entries.push_back({std::move(time.text), std::move(value.text)});
                continue;
            }
            auto time = schedule_time_text(d, pos);
            if (time.text.empty()) {
                pos = time.next;  // no time here: step over the item
                continue;
            }
            auto value = schedule_entry_value_text(d, time.next);
            pos = value.next;
            ds.entries.push_back({std::move(time.text), std::move(value.text)});
        }
        days.push_back(std::move(ds));
    }
    return days;
}

std::optional<std::string> decode_schedule_default(Data d) {
    auto v = schedule_value_text(d, value_start(d));
    if (v.text.empty() || v.text == "Null") return std::nullopt;
    return std::move(v.text);
}

EffectivePeriod decode_effective_period(Data d) {
    EffectivePeriod p;
    const size_t first = value_start(d);
    if (first >= d.size()) return p;
    p.start = date_at(d, first);
    p.end = date_at(d, step_over(d, first));
    return p;
}

std::vector<std::string> decode_object_property_references(Data d) {
    std::vector<std::string> refs;
    size_t pos = value_start(d);
    while (pos < d.size() && !closing_at(d, pos)) {
        if (opening_at(d, pos)) pos += 1;
        if (pos >= d.size()) break;
        const Tag t = read_tag(d, pos);
        if (!t.primitive_context(0) || !t.content_ok || t.length != 4) {
            pos = step_over(d, pos);  // array index, device identifier, anything else
            continue;
        }
        const uint32_t oid = be_unsigned(content(d, pos, t));
        pos += t.header + t.length;
        std::string text = "object_" + std::to_string(oid >> 22) + ":" + std::to_string(oid & 0x3FFFFF);
        if (pos < d.size()) {
            const Tag p = read_tag(d, pos);
            if (p.primitive_context(1) && p.content_ok) {
                // Property numbers run to 22 bits, so three octets are as
                // common as one, two or four.
                const uint32_t property = p.length >= 1 && p.length <= 4 ? be_unsigned(content(d, pos, p)) : 0;
                text += "." + std::to_string(property);
                pos += p.header + p.length;
            }
        }
        if (closing_at(d, pos)) pos += 1;
        refs.push_back(std::move(text));
    }
    return refs;
}

}  // namespace bacnet
