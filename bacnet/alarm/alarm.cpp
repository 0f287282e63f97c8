/*
 * Builds and reads the payloads of three BACnet alarm services. GetAlarmSummary answers become
 * AlarmSummaryEntry lists. GetEventInformation requests carry an optional last-received object,
 * and their answers yield EventInfoEntry lists and a more-events flag. AcknowledgeAlarm requests
 * carry two identifiers, the state, a text and two UTC time stamps. Decoding walks tag headers
 * through codec::tag_scan with extended tag numbers, and the fetch and acknowledge functions
 * encode, send through send_alarm_request and decode.
 */
#include "bacnet/alarm/alarm.h"

#include <algorithm>
#include <tuple>

#include "bacnet/codec/apdu.h"
#include "bacnet/codec/charset.h"
#include "bacnet/codec/tag_scan.h"
#include "bacnet/codec/tags.h"
#include "bacnet/util/text_prefix.h"

namespace bacnet {

namespace {

using namespace std::chrono;

using codec::tag_scan::be_unsigned;
using Item = codec::tag_scan::Tag;

// Alarm answers are read with extended tag numbers.
constexpr auto kNumbers = codec::tag_scan::Numbers::Extended;

// The header at `pos`; none when the header itself does not lie inside `d`.
std::optional<Item> read_item(std::span<const uint8_t> d, size_t pos) {
    return codec::tag_scan::read_header(d, pos, kNumbers);
}

// Callers pass n from 1 to 4, so the value fits in 32 bits.
uint32_t big_endian(std::span<const uint8_t> d, size_t pos, size_t n) { return be_unsigned(d.subspan(pos, n)); }

// Bits 0 to 2 of a bit string whose unused-bits octet is at `at` and whose
// content ends at `end`; bits past the data read as 0.
EventTransitionBits transition_bits(std::span<const uint8_t> d, size_t at, size_t end) {
    EventTransitionBits bits;
    const size_t first = at + 1;
    // Only the first data octet after the unused-bits octet is read, bit 0 being its most
    // significant bit; for example, 0xA0 sets to_offnormal and to_normal. With no data octet, or
    // one past d, all three bits stay false.
    if (first < end && first < d.size()) {
        const uint8_t o = d[first];
        bits.to_offnormal = (o & 0x80) != 0;
        bits.to_fault = (o & 0x40) != 0;
        bits.to_normal = (o & 0x20) != 0;
    }
    return bits;
}

size_t step_over(std::span<const uint8_t> d, size_t pos) { return codec::tag_scan::step_over(d, pos, kNumbers); }

// Steps from just after an opening tag `tag` to just after its matching
// closing tag, item by item; the end of the data when there is none.
size_t past_closing(std::span<const uint8_t> d, size_t pos, uint8_t tag) {
    // depth counts nested opening tags, so a closing tag matches only when no inner pair is open
    // and its number is tag. A closing tag of another number at depth 0 is simply stepped over.
    size_t depth = 0;
    while (pos < d.size()) {
        auto it = read_item(d, pos);
        // An unreadable header ends the walk at the end of the data.
        if (!it) return d.size();
        if (it->opening) {
            ++depth;
        } else if (it->closing) {
            if (depth == 0 && it->number == tag) return pos + it->header;
            if (depth > 0) --depth;
        }
        pos += it->total();
    }
    return d.size();
}

// An entry's object: its type's name, its instance, and both as "type:instance".
template <class Entry>
void name_object(Entry& e, codec::ObjectId id) {
    e.object_type = object_type_name(BacnetObjectType::from_number(id.type));
    e.object_instance = id.instance;
    e.object_identifier = e.object_type + ":" + std::to_string(id.instance);
}

// A bit string at `pos` as context tag `tag` with at least its unused-bits
// octet inside the data: the bits and the position after it.
std::optional<std::pair<EventTransitionBits, size_t>> read_context_bits(std::span<const uint8_t> d, size_t pos,
                                                                        uint8_t tag) {
    auto it = read_item(d, pos);
    // Refused unless the item is primitive with context tag tag, has a length of at least one, and
    // has its unused-bits octet inside d. The position returned is just after the whole item.
    if (!it || !it->primitive_context(tag) || it->length < 1 || pos + it->header >= d.size()) return std::nullopt;
    const size_t at = pos + it->header;
    return std::pair{transition_bits(d, at, at + it->length), pos + it->total()};
}

// The acknowledgement text as sent: valid UTF-8, at most 252 octets, never
// cut inside a character.
std::string_view cut_at_character(std::string_view text, size_t limit) {
    // When the text is too long, n backs off from the octet at limit while that octet is a
    // continuation octet, so the cut falls just before a character's first octet. For example,
    // with limit 252 and a two-octet character at 251–252, 251 octets are kept.
    if (text.size() <= limit) return text;
    size_t n = limit;
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

constexpr size_t kAckTextLimit = 252;

}  // namespace

std::string event_state_name(uint32_t state) {
    switch (state) {
        case 0: return "normal";
        case 1: return "fault";
        case 2: return "offnormal";
        case 3: return "highLimit";
        case 4: return "lowLimit";
        case 5: return "lifeSafetyAlarm";
        // Unknown states keep their number, so 7 gives "unknown(7)".
        default: return "unknown(" + std::to_string(state) + ")";
    }
}

// Names the set bits in a fixed order, separated by ", ": to_offnormal and to_normal give
// "ToOffNormal, ToNormal", and no bits give an empty string.
std::string transitions_text(EventTransitionBits bits) {
    std::string out;
    auto add = [&out](bool set, const char* name) {
        if (!set) return;
        if (!out.empty()) out += ", ";
        out += name;
    };
    add(bits.to_offnormal, "ToOffNormal");
    add(bits.to_fault, "ToFault");
    add(bits.to_normal, "ToNormal");
    return out;
}

std::optional<ContextUnsigned> read_context_unsigned(std::span<const uint8_t> data, uint8_t tag, size_t pos) {
    auto it = read_item(data, pos);
    // Three-octet values are as valid as the others: a device may send any
    // length from 1 to 4.
    if (!it || !it->primitive_context(tag) || it->length < 1 || it->length > 4 || !it->content_ok)
        return std::nullopt;
    return ContextUnsigned{big_endian(data, pos + it->header, it->length), pos + it->total()};
}

BResult<std::vector<AlarmSummaryEntry>> decode_alarm_summary(std::span<const uint8_t> d) {
    std::vector<AlarmSummaryEntry> entries;
    size_t pos = 0;
    while (pos < d.size()) {
        uint32_t packed = 0;
        // An entry opens with an object identifier written either as 0xC4 and four octets, or as
        // 0xC5, a length octet of 4 and four octets.
        if (d[pos] == 0xC4 && d.size() - pos >= 5) {
            packed = big_endian(d, pos + 1, 4);
            pos += 5;
        } else if (d[pos] == 0xC5 && d.size() - pos >= 6 && d[pos + 1] == 4) {
            packed = big_endian(d, pos + 2, 4);
            pos += 6;
        } else {
            // Anything else ends the list without error, so octets after the last entry are
            // ignored.
            break;
        }
        auto state = read_item(d, pos);
        // Once an identifier is read, a missing or malformed state or bit string fails the whole
        // answer rather than dropping the entry.
        if (!state || !state->application(9) || state->length < 1 || state->length > 4 ||
            !state->content_ok) {
            return fail(BacnetError::read_failed("GetAlarmSummary: missing event state tag"));
        }
        const uint32_t alarm_state = big_endian(d, pos + state->header, state->length);
        pos += state->total();

        auto bits = read_item(d, pos);
        if (!bits || !bits->application(8) || bits->length < 1 || pos + bits->header >= d.size()) {
            return fail(BacnetError::read_failed("GetAlarmSummary: missing acked transitions tag"));
        }
        const size_t at = pos + bits->header;
        const EventTransitionBits acked = transition_bits(d, at, at + bits->length);
        pos += bits->total();

        const auto id = codec::unpack_object_id(packed);
        AlarmSummaryEntry e;
        name_object(e, id);
        e.alarm_state = event_state_name(alarm_state);
        e.acked_transitions = transitions_text(acked);
        entries.push_back(std::move(e));
    }
    return entries;
}

EventInformation decode_event_information(std::span<const uint8_t> d) {
    EventInformation info;
    bool in_list = false;
    size_t pos = 0;
    while (pos < d.size()) {
        auto it = read_item(d, pos);
        // An unreadable header is skipped one octet at a time rather than failing the decode.
        if (!it) {
            ++pos;
            continue;
        }
        // Opening and closing tag 0 bracket the list; only inside it does a context-0 identifier
        // start an entry.
        if (it->opening_tag(0)) {
            in_list = true;
            pos += it->header;
            continue;
        }
        if (it->closing_tag(0)) {
            in_list = false;
            pos += it->header;
            continue;
        }
        // A primitive context 1 met by the scan sets more_events from its first content octet. An
        // entry's own context-1 state is normally read by the entry branch below.
        if (it->primitive_context(1) && it->length >= 1 && pos + it->header < d.size()) {
            info.more_events = d[pos + it->header] != 0;
            pos += it->total();
            continue;
        }
        if (in_list && it->primitive_context(0) && it->length == 4 && it->content_ok) {
            const auto id = codec::unpack_object_id(big_endian(d, pos + it->header, 4));
            pos += it->total();
            // Fields 1 to 6 are read in order, each only if present. A missing field keeps its
            // default: state 0 gives "normal", and missing bits give empty text.
            uint32_t state = 0;
            if (auto s = read_context_unsigned(d, 1, pos)) {
                state = s->value;
                pos = s->next;
            }
            EventTransitionBits acked, enabled;
            if (auto b = read_context_bits(d, pos, 2)) std::tie(acked, pos) = *b;
            // Constructed fields 3 and 6 are skipped whole by walking to their matching closing
            // tags. Primitive field 4 is skipped by its length.
            if (auto t = read_item(d, pos); t && t->opening_tag(3)) pos = past_closing(d, pos + t->header, 3);
            if (auto t = read_item(d, pos); t && t->primitive_context(4)) pos += t->total();
            if (auto b = read_context_bits(d, pos, 5)) std::tie(enabled, pos) = *b;
            if (auto t = read_item(d, pos); t && t->opening_tag(6)) pos = past_closing(d, pos + t->header, 6);

            EventInfoEntry e;
            name_object(e, id);
            e.event_state = event_state_name(state);
            e.acknowledged_transitions = transitions_text(acked);
            e.event_enable = transitions_text(enabled);
            info.entries.push_back(std::move(e));
            in_list = true;
            continue;
        }
        pos = step_over(d, pos);
    }
    return info;
}

Octets event_information_request(std::optional<codec::ObjectId> last_received) {
    Octets out;
    // Without last_received the request is empty, which asks for the list from its start.
    if (last_received) {
        // Cut to the identifier's widths, so that it always encodes.
        const codec::ObjectId id{static_cast<uint16_t>(last_received->type & codec::kMaxObjectType),
                                 last_received->instance & codec::kMaxInstance};
        (void)codec::encode_context_object_id(out, 0, id);
    }
    return out;
}

Octets utc_date_time_octets(system_clock::time_point now) {
    auto secs = duration_cast<seconds>(now.time_since_epoch()).count();
    // Times before the epoch are clamped to the epoch.
    if (now.time_since_epoch() < system_clock::duration::zero()) secs = 0;
    // For example, 90061 s gives day 1 (1970-01-02) and 3661 s into it, which is 01:01:01. The
    // weekday is then (1 + 25567) % 7 + 1 = 5, a Friday.
    const auto day_count = secs / 86400;
    const auto in_day = secs % 86400;
    const year_month_day ymd{sys_days{days{day_count}}};
    // The year is stored as an offset from 1900, capped at 254, so 1970 gives 70.
    const int year_since_1900 = std::min(int(ymd.year()) - 1900, 254);
    // 1900-01-01 was a Monday (1); 1970-01-01 is day 25567 after it.
    const auto weekday = static_cast<uint8_t>((day_count + 25567) % 7 + 1);
    return Octets{0xA4,
                  static_cast<uint8_t>(year_since_1900),
                  static_cast<uint8_t>(unsigned(ymd.month())),
                  static_cast<uint8_t>(unsigned(ymd.day())),
                  weekday,
                  0xB4,
                  static_cast<uint8_t>(in_day / 3600),
                  static_cast<uint8_t>(in_day / 60 % 60),
                  static_cast<uint8_t>(in_day % 60),
                  0x00};
}

BResult<Octets> acknowledge_alarm_request(std::string_view object_type, uint32_t object_instance,
                                          uint32_t event_state, std::string_view ack_text,
                                          std::optional<uint32_t> device_instance, system_clock::time_point now) {
    auto type = parse_shown_object_type(object_type);
    if (!type) return fail(BacnetError::invalid_config("Unknown object type: " + text_prefix(object_type)));
    // Both instances are checked before any octet is written; the device's counts as 0 when
    // absent.
    for (uint32_t instance : {object_instance, device_instance.value_or(0)}) {
        if (auto bad = check_object_instance(instance)) return fail(std::move(*bad));
    }
    Octets out;
    // Both identifiers were checked above, so they encode.
    // [0] acknowledging process identifier: the acknowledging Device's identifier.
    (void)codec::encode_context_object_id(out, 0, {BacnetObjectType::Device, device_instance.value_or(0)});
    // [1] event object identifier
    (void)codec::encode_context_object_id(out, 1, {static_cast<uint16_t>(type->number()), object_instance});
    // [2] event state acknowledged, in one, two or four octets as it has always gone out.
    const uint32_t width = event_state < 0x100 ? 1 : event_state < 0x10000 ? 2 : 4;
    codec::encode_fixed_width(out, 2, true, event_state, width);
    // Computed once so that fields 3 and 5 carry the same time.
    const Octets date_time = utc_date_time_octets(now);
    // [3] time stamp of the event: the operation is not told when the event
    // happened, so it states the current time as a date-time choice [2].
    auto date_time_choice = [&](uint8_t tag) {
        codec::encode_opening_tag(out, tag);
        codec::encode_opening_tag(out, 2);
        out.insert(out.end(), date_time.begin(), date_time.end());
        codec::encode_closing_tag(out, 2);
        codec::encode_closing_tag(out, tag);
    };
    date_time_choice(3);
    // [4] acknowledgment source: a UTF-8 character string.
    const std::string valid = codec::make_valid_utf8(ack_text);
    codec::encode_context_character_string(out, 4, cut_at_character(valid, kAckTextLimit));
    // [5] time of acknowledgment, a date-time choice [2].
    date_time_choice(5);
    return out;
}

BResult<Octets> send_alarm_request(net::UdpSocket& socket, const net::SocketAddress& target,
                                   uint8_t service_choice, std::span<const uint8_t> request) {
    static constexpr RequestRules kRules{
        .timeout = "BACnet alarm request timeout for ", .send = "Alarm send: ", .recv = "Alarm recv: "};
    return send_confirmed_request(socket, target, service_choice, request, kRules);
}

BResult<std::vector<AlarmSummaryEntry>> fetch_alarm_summary(net::UdpSocket& socket,
                                                            const net::SocketAddress& target) {
    // GetAlarmSummary is sent with an empty request.
    auto answer = send_alarm_request(socket, target, codec::service::kGetAlarmSummary, {});
    if (!answer) return fail(std::move(answer).error());
    return decode_alarm_summary(*answer);
}

BResult<EventInformation> fetch_event_information(net::UdpSocket& socket, const net::SocketAddress& target,
                                                  std::optional<codec::ObjectId> last_received) {
    const Octets request = event_information_request(last_received);
    auto answer = send_alarm_request(socket, target, codec::service::kGetEventInformation, request);
    if (!answer) return fail(std::move(answer).error());
    // decode_event_information has no failure result, so once an answer arrives the result is a
    // success, possibly with no entries.
    return decode_event_information(*answer);
}

BResult<void> acknowledge_alarm(net::UdpSocket& socket, const net::SocketAddress& target,
                                std::string_view object_type, uint32_t object_instance, uint32_t event_state,
                                std::string_view ack_text, std::optional<uint32_t> device_instance,
                                const UtcClock& clock) {
    // An empty clock falls back to the system clock, and a given one makes the time stamps
    // predictable.
    const auto now = clock ? clock() : system_clock::now();
    auto request = acknowledge_alarm_request(object_type, object_instance, event_state, ack_text, device_instance, now);
    if (!request) return fail(std::move(request).error());
    auto answer = send_alarm_request(socket, target, codec::service::kAcknowledgeAlarm, *request);
    if (!answer) return fail(std::move(answer).error());
    return {};
}

}  // namespace bacnet
