// COV notifications, read by hand over the received octets. Nothing from the
// network can make these readers look outside the datagram.
#include <algorithm>
#include <chrono>
#include <string>

#include "bacnet/model/names.h"
#include "bacnet/codec/apdu.h"
#include "bacnet/codec/content_text.h"
#include "bacnet/codec/npdu.h"
#include "bacnet/codec/tag_scan.h"
#include "bacnet/cov/cov.h"

namespace bacnet {

namespace {

using codec::tag_scan::be_unsigned;
using codec::tag_scan::Tag;

// The header at `pos`; none when the header itself does not lie inside `d`.
std::optional<Tag> read_tag(std::span<const uint8_t> d, size_t pos) { return codec::tag_scan::read_header(d, pos); }

struct Field {
    uint32_t value = 0;
    size_t next = 0;
};

// A primitive context tag `tag` at `pos` with `min` to `max` content octets
// inside the data.
std::optional<Field> context_field(std::span<const uint8_t> d, size_t pos, uint8_t tag, size_t min, size_t max) {
    auto t = read_tag(d, pos);
    if (!t || !t->context || t->opening || t->closing || t->number != tag) return std::nullopt;
    if (t->length < min || t->length > max || !t->content_ok) return std::nullopt;
    return Field{be_unsigned(d.subspan(pos + t->header, t->length)), pos + t->total()};
}

CovValue render(const std::string& name, uint8_t tag, uint8_t lvt, std::span<const uint8_t> c) {
    auto unknown = [&] { return CovValue{name, bv::Null{}, "unknown_tag_" + std::to_string(tag)}; };
    switch (tag) {
        case 0:
            return CovValue{name, bv::Null{}, "Null"};
        case 1: {
            const bool v = lvt != 0;
            return CovValue{name, bv::Boolean{v}, v ? "true" : "false"};
        }
        case 2: {
            const uint32_t v = be_unsigned(c);
            return CovValue{name, bv::Unsigned{v}, std::to_string(v)};
        }
        case 3: {
            const size_t n = std::min<size_t>(c.size(), 4);
            uint32_t v = be_unsigned(c);
            // Sign-extended from its octets to 32 bits.
            if (n > 0 && n < 4 && (c[0] & 0x80)) v |= ~uint32_t{0} << (8 * n);
            return CovValue{name, bv::Unsigned{v}, std::to_string(static_cast<int32_t>(v))};
        }
        case 4: {
            if (c.size() != 4) return unknown();
            const float f = codec::real_of(c);
            return CovValue{name, bv::Real{f}, codec::number_text(f, 4)};
        }
        case 5: {
            if (c.size() != 8) return unknown();
            const double v = codec::double_of(c);
            return CovValue{name, bv::Double{v}, codec::number_text(v, 6)};
        }
        case 7: {
            if (c.empty()) return unknown();
            std::string text = codec::character_text(c);
            return CovValue{name, bv::String{text}, text};
        }
        case 9: {
            const uint32_t v = be_unsigned(c);
            return CovValue{name, bv::Enum{v}, std::to_string(v)};
        }
        case 10: {
            std::string text = octets_hex_text(c);
            return CovValue{name, bv::String{text}, text};
        }
        default:
            return unknown();
    }
}

uint64_t now_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

std::optional<CovNotification> decode_cov_notification(std::span<const uint8_t> d) {
    CovNotification n;
    auto subscriber = context_field(d, 0, 0, 0, 4);
    if (!subscriber) return std::nullopt;
    auto initiating = context_field(d, subscriber->next, 1, 4, 4);
    if (!initiating) return std::nullopt;
    auto monitored = context_field(d, initiating->next, 2, 4, 4);
    if (!monitored) return std::nullopt;
    auto remaining = context_field(d, monitored->next, 3, 0, 4);
    if (!remaining) return std::nullopt;
    n.subscriber_process_identifier = subscriber->value;
    n.initiating_device_identifier = initiating->value & codec::kMaxInstance;
    const uint32_t monitored_type = monitored->value >> 22;
    n.monitored_object_instance = monitored->value & codec::kMaxInstance;
    n.time_remaining = remaining->value;

    // The list of values: each property value starts at a context tag 0.
    size_t pos = remaining->next;
    while (pos < d.size() && d.size() - pos >= 2) {
        const uint8_t octet = d[pos];
        if ((octet & 0x08) == 0) {
            // An application item outside a property value is stepped over
            // whole; one whose length octets run past the data ends the list.
            auto t = read_tag(d, pos);
            if (!t) break;
            pos += t->total();
            continue;
        }
        if ((octet >> 4) != 0) {
            ++pos;  // the list's own opening and closing tags, and the closing tags of values
            continue;
        }
        auto property = context_field(d, pos, 0, 0, 4);
        if (!property) return std::nullopt;
        pos = property->next;
        if (auto a = read_tag(d, pos); a && a->context && a->number == 1) {
            auto index = context_field(d, pos, 1, 0, 4);
            if (!index) return std::nullopt;
            pos = index->next;
        }
        if (auto v = read_tag(d, pos); v && v->context && v->number == 2 && !v->closing) {
            if (!v->opening) {
                // A primitive value field holds no application item to show.
                pos += v->total();
                continue;
            }
            pos += v->header;
        }
        auto item = read_tag(d, pos);
        if (!item || item->context || !item->content_ok) return std::nullopt;
        n.values.push_back(render(property_id_name(property->value, "property_"), item->number, item->lvt,
                                  d.subspan(pos + item->header, item->length)));
        pos += item->total();
        if (auto c = read_tag(d, pos); c && c->context && c->closing && c->number == 2) pos += c->header;
        if (auto p = read_tag(d, pos); p && p->context && !p->opening && !p->closing && p->number == 3) {
            auto priority = context_field(d, pos, 3, 0, 4);
            if (!priority) return std::nullopt;
            pos = priority->next;
        }
    }
    if (n.values.empty()) return std::nullopt;
    n.monitored_object_type = object_type_camel_name(monitored_type, "object_");
    n.timestamp = now_ms();
    return n;
}

std::optional<ReceivedCovNotification> recognise_cov_notification(std::span<const uint8_t> datagram) {
    if (datagram.size() < 8 || datagram[0] != 0x81) return std::nullopt;
    const size_t length = static_cast<size_t>(datagram[2]) << 8 | datagram[3];
    if (length < 4 || length > datagram.size()) return std::nullopt;
    const auto d = datagram.first(length);  // octets past the BVLC length are not the message's

    size_t apdu_at = 6;
    codec::Npdu npdu;
    if (auto n = codec::decode_npdu(d.subspan(4), &npdu); n.ok()) {
        if (npdu.network_message) return std::nullopt;
        apdu_at = 4 + *n;
    }
    if (apdu_at > d.size() || d.size() - apdu_at < 2) return std::nullopt;
    const auto apdu = d.subspan(apdu_at);

    ReceivedCovNotification r;
    std::span<const uint8_t> service_data;
    switch (apdu[0] >> 4) {
        case 0:  // Confirmed-Request
            if (apdu.size() < 4 || apdu[3] != codec::service::kConfirmedCovNotification) return std::nullopt;
            r.confirmed_invoke_id = apdu[2];
            service_data = apdu.subspan(4);
            break;
        case 1:  // Unconfirmed-Request
            if (apdu[1] != codec::service::kUnconfirmedCovNotification) return std::nullopt;
            service_data = apdu.subspan(2);
            break;
        default:
            return std::nullopt;
    }
    auto n = decode_cov_notification(service_data);
    if (!n) return std::nullopt;
    r.notification = std::move(*n);
    return r;
}

std::optional<CovNotification> parse_cov_notification(std::span<const uint8_t> datagram) {
    auto r = recognise_cov_notification(datagram);
    if (!r) return std::nullopt;
    return std::move(r->notification);
}

}  // namespace bacnet
