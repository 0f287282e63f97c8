// Hand decoders of the trend module's two answers. They read every tag as the
// standard encodes it, step over whatever they cannot read and never look
// past the end of the answer.
#include <cstdio>
#include <optional>
#include <string>

#include "bacnet/codec/charset.h"
#include "bacnet/codec/error_names.h"
#include "bacnet/model/names.h"
#include "bacnet/model/value_text.h"
#include "bacnet/codec/content_text.h"
#include "bacnet/codec/tag_scan.h"
#include "bacnet/trend/trend_log.h"

namespace bacnet {

using namespace codec::tag_scan;
using Data = std::span<const uint8_t>;

namespace {

BacnetError count_failure(std::string text) { return BacnetError::read_failed("ReadProperty-Ack: " + text); }

std::string hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x", v);
    return buf;
}

std::string datum_text(uint8_t tag, uint8_t lvt, Data c) { return value_text(kTrendLogValueSpelling, tag, lvt, c); }

// A primitive context item of a tag number the log-datum choice gives no type.
std::string by_length(Data c) {
    if (c.empty()) return "null";
    if (c.size() == 1 || c.size() == 2 || c.size() == 4) return std::to_string(be_unsigned(c));
    std::string s = "[";
    for (size_t i = 0; i < c.size(); ++i) {
        if (i) s += ", ";
        s += std::to_string(c[i]);
    }
    return s + "]";
}

// A context-tagged choice reads as the application value of the type the
// standard gives it.
std::string context_datum(uint8_t number, Data c) {
    switch (number) {
        case 0:  // log-status
        case 6:  // bitstring-value
            return datum_text(8, 0, c);
        case 1:  // boolean-value
            return !c.empty() && c[0] != 0 ? "true" : "false";
        case 2:  // real-value
        case 9:  // time-change
            return datum_text(4, 0, c);
        case 3:  // enumerated-value
            return datum_text(9, 0, c);
        case 4:  // unsigned-value
            return datum_text(2, 0, c);
        case 5:  // signed-value
            return datum_text(3, 0, c);
        case 7:  // null-value
            return datum_text(0, 0, c);
        default:
            return by_length(c);
    }
}

std::string application_datum(const Tag& t, Data c) { return datum_text(t.number, t.lvt, c); }

// The position after the closing tag that matches the opening tag at `pos`
// (nested tags of the same number counted), or the end of the data.
size_t past_matching_close(Data d, size_t pos, uint8_t number) {
    int depth = 0;
    while (pos < d.size()) {
        const Tag t = read_tag(d, pos);
        if (t.context && t.number == number && t.opening) ++depth;
        if (t.context && t.number == number && t.closing && --depth == 0) return pos + 1;
        pos = step_over(d, pos);
    }
    return pos;
}

// The application-tagged items of `inner`, each as a log datum of its kind
// shows, joined by ", "; none when `inner` holds anything else or an item
// runs past its end.
std::optional<std::string> application_items_text(Data inner) {
    std::string out;
    size_t pos = 0;
    while (pos < inner.size()) {
        const Tag t = read_tag(inner, pos);
        if (!t.header_ok || !t.content_ok || t.context) return std::nullopt;
        if (!out.empty()) out += ", ";
        out += application_datum(t, content(inner, pos, t));
        pos += t.header + t.length;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// A failure [8]: its error class and code, by the standard's names.
std::optional<std::string> failure_text(Data inner) {
    size_t pos = 0;
    uint32_t numbers[2];
    for (uint32_t& n : numbers) {
        if (pos >= inner.size()) return std::nullopt;
        const Tag t = read_tag(inner, pos);
        if (!t.application(9) || !t.content_ok || t.length < 1 || t.length > 4) return std::nullopt;
        n = be_unsigned(content(inner, pos, t));
        pos += t.header + t.length;
    }
    if (pos != inner.size()) return std::nullopt;
    const auto named = [](std::optional<std::string_view> name, uint32_t n) {
        return name ? std::string(*name) : std::to_string(n);
    };
    return "failure: " + named(codec::error_class_name(numbers[0]), numbers[0]) + ", " +
           named(codec::error_code_name(numbers[1]), numbers[1]);
}

// A constructed item of the log datum (a failure [8], any-value [10]): what
// it holds as text where its items can be read, else its octets in
// hexadecimal; "null" when it has no closing tag.
std::string constructed_datum(Data d, size_t open, size_t end, uint8_t number) {
    const bool closed = end > open + 1 && end <= d.size() && [&] {
        const Tag last = read_tag(d, end - 1);
        return last.context && last.closing && last.number == number;
    }();
    if (!closed) return "null";
    const Data inner = d.subspan(open + 1, end - 1 - (open + 1));
    if (number == 8) {
        if (auto text = failure_text(inner)) return *text;
    } else if (auto text = application_items_text(inner)) {
        return *text;
    }
    return "0x" + octets_hex_text(inner);
}

// Renders the one item of a log datum at `pos`; moves `pos` past it.
std::string render_datum(Data d, size_t& pos) {
    const Tag t = read_tag(d, pos);
    if (!t.header_ok) {
        pos += 1;
        return "null";
    }
    if (t.opening) {
        const size_t open = pos;
        pos = past_matching_close(d, pos, t.number);
        return constructed_datum(d, open, pos, t.number);
    }
    if (t.closing) {
        pos += 1;
        return "";
    }
    if (!t.content_ok) {
        pos = d.size();
        if (!t.context && t.number >= 13) return "[unknown tag 0x" + hex2(t.number) + "]";
        return "null";
    }
    const Data c = content(d, pos, t);
    pos += t.header + t.length;
    return t.context ? context_datum(t.number, c) : application_datum(t, c);
}

// The application item of type `number` with exactly 4 content octets at `pos`.
std::optional<Data> four_octets(Data d, size_t& pos, uint8_t number) {
    if (pos >= d.size()) return std::nullopt;
    const Tag t = read_tag(d, pos);
    if (!t.application(number) || !t.content_ok || t.length != 4) return std::nullopt;
    const Data c = content(d, pos, t);
    pos += t.header + t.length;
    return c;
}

bool at(Data d, size_t pos, uint8_t octet) { return pos < d.size() && d[pos] == octet; }

// One BACnetLogRecord; `pos` is at the opening tag of its time stamp.
TrendRecord read_record(Data d, size_t& pos) {
    TrendRecord r;
    pos += 1;
    // [0] time stamp: a Date and a Time.
    auto date = four_octets(d, pos, 10);
    auto time = date ? four_octets(d, pos, 11) : std::nullopt;
    r.timestamp = date ? codec::date_text(*date) : "--";
    if (date && time) r.timestamp += "T" + codec::time_text(*time);
    // Whatever else the time stamp holds is stepped over, up to its closing
    // tag (and never past the log datum or the end of the item data).
    while (pos < d.size() && d[pos] != 0x0F && d[pos] != 0x1E && d[pos] != 0x5F) pos = step_over(d, pos);
    if (at(d, pos, 0x0F)) pos += 1;
    // [1] log datum: its one item, then on after the closing tag.
    if (at(d, pos, 0x1E)) {
        pos += 1;
        if (pos < d.size() && d[pos] != 0x1F) {
            const Tag t = read_tag(d, pos);
            if (t.primitive_context(0)) r.kind = "log-status";
            if (t.primitive_context(9)) r.kind = "time-change";
            r.value = render_datum(d, pos);
        }
        while (pos < d.size() && d[pos] != 0x1F && d[pos] != 0x5F) pos = step_over(d, pos);
        if (at(d, pos, 0x1F)) pos += 1;
    }
    // [2] status flags.
    if (pos < d.size()) {
        const Tag t = read_tag(d, pos);
        if (t.primitive_context(2) && t.content_ok && t.length >= 1) {
            const Data c = content(d, pos, t);
            const uint8_t bits = c.size() > 1 ? c[1] : 0;
            static const char* const names[] = {"inAlarm", "fault", "overridden", "outOfService"};
            std::string flags;
            for (int i = 0; i < 4; ++i) {
                if (!(bits & (0x80 >> i))) continue;
                if (!flags.empty()) flags += ", ";
                flags += names[i];
            }
            if (!flags.empty()) r.status_flags = std::move(flags);
            pos += t.header + t.length;
        }
    }
    return r;
}

// Steps over the object identifier [0], the property identifier [1] and an
// array index [2]; false when the data end inside them.
bool skip_ack_head(Data d, size_t& pos) {
    for (int i = 0; i < 2; ++i) {
        if (pos >= d.size() || !read_tag(d, pos).header_ok) return false;
        pos = step_over(d, pos);
    }
    if (pos < d.size() && read_tag(d, pos).primitive_context(2)) pos = step_over(d, pos);
    return true;
}

}  // namespace

BResult<uint32_t> decode_trend_log_count(Data d) {
    const auto empty = [] { return fail(count_failure("empty value for RecordCount")); };
    size_t pos = 0;
    if (!skip_ack_head(d, pos)) return empty();
    if (at(d, pos, 0x3E)) pos += 1;
    if (pos >= d.size()) return empty();
    const Tag t = read_tag(d, pos);
    if (!t.application(2)) return fail(count_failure("expected unsigned tag (0x02), got 0x" + hex2(t.number)));
    if (!t.header_inside) return fail(count_failure("truncated extended length"));
    // A 6 or 7 in the tag octet is read as that many octets here.
    const size_t length = t.header_ok ? t.length : t.lvt;
    if (length > d.size() - pos - t.header) return fail(count_failure("truncated value"));
    // Three octets are as good as four: a device sends the shortest form.
    if (length < 1 || length > 4) return fail(count_failure("unexpected unsigned length " + std::to_string(length)));
    return be_unsigned(d.subspan(pos + t.header, length));
}

TrendLogData decode_trend_log(Data d, uint32_t instance) {
    TrendLogData out;
    out.object_instance = instance;
    std::optional<uint32_t> item_count;
    size_t pos = 0;
    if (skip_ack_head(d, pos)) {
        bool in_list = false;
        while (pos < d.size()) {
            if (d[pos] == 0x5E || d[pos] == 0x5F) {  // item data [5] opens and closes
                in_list = d[pos] == 0x5E;
                pos += 1;
                continue;
            }
            const Tag t = read_tag(d, pos);
            if (in_list && t.context && t.opening && t.number == 0) {
                out.records.push_back(read_record(d, pos));
                continue;
            }
            // Item count [4]; a count needs at most four octets.
            if (!in_list && t.primitive_context(4) && t.content_ok && t.length >= 1 && t.length <= 4) {
                item_count = be_unsigned(content(d, pos, t));
            }
            pos = step_over(d, pos);
        }
    }
    out.total_count = item_count && *item_count != 0 ? *item_count : static_cast<uint32_t>(out.records.size());
    return out;
}

}  // namespace bacnet
