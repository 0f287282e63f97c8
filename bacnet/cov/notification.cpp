// COV notifications, read by hand over the received octets. Nothing from the
// network can make these readers look outside the datagram.
#include <chrono>
#include <string>

#include "bacnet/model/names.h"
#include "bacnet/model/value_text.h"
#include "bacnet/codec/apdu.h"
#include "bacnet/codec/datagram.h"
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
        auto rendered =
            render_value(kCovValueSpelling, item->number, item->lvt, d.subspan(pos + item->header, item->length));
        n.values.push_back(
            CovValue{property_id_name(property->value, "property_"), std::move(rendered.value), std::move(rendered.text)});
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
    auto opened = codec::open_datagram(datagram);
    if (!opened.ok()) return std::nullopt;
    const codec::Apdu& apdu = opened->apdu;
    ReceivedCovNotification r;
    switch (apdu.type) {
        case codec::PduType::ConfirmedRequest:
            // A notification split into segments is not one this listener takes.
            if (apdu.segmented || apdu.service_choice != codec::service::kConfirmedCovNotification) return std::nullopt;
            r.confirmed_invoke_id = apdu.invoke_id;
            break;
        case codec::PduType::UnconfirmedRequest:
            if (apdu.service_choice != codec::service::kUnconfirmedCovNotification) return std::nullopt;
            break;
        default:
            return std::nullopt;
    }
    auto n = decode_cov_notification(apdu.service_data);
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
