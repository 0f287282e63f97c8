#include "bacnet/device/request_check.h"

#include <limits>
#include <optional>

#include "bacnet/codec/identifiers.h"
#include "bacnet/codec/tags.h"
#include "bacnet/codec/write_property.h"

namespace bacnet {

namespace {

using namespace codec;
using Data = std::span<const uint8_t>;
using Reason = std::optional<uint8_t>;  // none: nothing wrong found

// What a parameter holds, as far as the check is concerned.
enum class Kind : uint8_t {
    Unsigned32,   // an Unsigned that fits 32 bits
    UnsignedAny,  // any Unsigned up to 64 bits
    ObjectId,     // four octets
    Boolean,      // one octet, 0 or 1
    Priority,     // an Unsigned from 1 to 16
    Value,        // opening tag, any complete tagged data, closing tag
    References,   // opening tag, property references, closing tag
};

struct Field {
    uint8_t tag;
    Kind kind;
    bool required;
};

constexpr Field kReadProperty[] = {
    {0, Kind::ObjectId, true}, {1, Kind::Unsigned32, true}, {2, Kind::Unsigned32, false}};
constexpr Field kWriteProperty[] = {{0, Kind::ObjectId, true},
                                    {1, Kind::Unsigned32, true},
                                    {2, Kind::Unsigned32, false},
                                    {3, Kind::Value, true},
                                    {4, Kind::Priority, false}};
constexpr Field kSubscribeCov[] = {{0, Kind::Unsigned32, true},
                                   {1, Kind::ObjectId, true},
                                   {2, Kind::Boolean, false},
                                   {3, Kind::UnsignedAny, false}};
constexpr Field kReadAccessSpec[] = {{0, Kind::ObjectId, true}, {1, Kind::References, true}};
constexpr Field kPropertyReference[] = {{0, Kind::Unsigned32, true}, {1, Kind::Unsigned32, false}};


bool is_constructed(Kind k) { return k == Kind::Value || k == Kind::References; }

bool matches(const TagHeader& h, const Field& f) {
    return is_constructed(f.kind) ? h.is_opening(f.tag) : h.is_context(f.tag);
}

// The content of an Unsigned as a number; false when it does not fit 64 bits.
bool unsigned_value(Data content, uint64_t& v) {
    v = 0;
    for (uint8_t b : content) {
        if (v > std::numeric_limits<uint64_t>::max() >> 8) return false;
        v = v << 8 | b;
    }
    return true;
}

Reason check_primitive(Data content, Kind kind) {
    if (content.empty()) return reject_reason::InvalidTag;
    switch (kind) {
        case Kind::ObjectId:
            return content.size() == 4 ? Reason{} : reject_reason::InvalidTag;
        case Kind::Boolean:
            if (content.size() != 1) return reject_reason::InvalidTag;
            return content[0] <= 1 ? Reason{} : reject_reason::ParameterOutOfRange;
        default: break;
    }
    uint64_t v = 0;
    if (!unsigned_value(content, v)) return reject_reason::ParameterOutOfRange;
    if (kind == Kind::Unsigned32 && v > std::numeric_limits<uint32_t>::max()) return reject_reason::ParameterOutOfRange;
    if (kind == Kind::Priority && (v < 1 || v > kLowestPriority)) return reject_reason::ParameterOutOfRange;
    return {};
}

Reason check_sequence(Data d, size_t& pos, std::span<const Field> fields, std::optional<uint8_t> closing);

// A constructed parameter's content from `pos`, just after its opening tag,
// up to and past its closing tag.
Reason check_constructed(Data d, size_t& pos, const Field& f) {
    for (bool first = true;; first = false) {
        if (pos >= d.size()) return reject_reason::MissingRequiredParameter;
        auto h = decode_tag_header(d, pos);
        if (!h) return reject_reason::InvalidTag;
        if (h->is_closing(f.tag)) {
            // A list of property references names at least one.
            if (first && f.kind == Kind::References) return reject_reason::InvalidTag;
            pos += h->header_length;
            return {};
        }
        if (f.kind == Kind::References) {
            if (auto r = check_sequence(d, pos, kPropertyReference, f.tag)) return r;
        } else {
            auto next = skip_element(d, pos);
            if (!next) return reject_reason::InvalidTag;
            pos = *next;
        }
    }
}

// One pass over `fields` from `pos`, which ends at the end of the data or,
// given `closing`, at that closing tag.
Reason check_sequence(Data d, size_t& pos, std::span<const Field> fields, std::optional<uint8_t> closing) {
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        const bool at_end = pos >= d.size() || (closing && next_is_closing(d, pos, *closing));
        if (at_end) {
            if (f.required) return reject_reason::MissingRequiredParameter;
            continue;
        }
        auto h = decode_tag_header(d, pos);
        if (!h) return reject_reason::InvalidTag;
        if (!matches(*h, f)) {
            if (!f.required) continue;
            // A later parameter where this one belongs: this one is missing.
            for (size_t j = i + 1; j < fields.size(); ++j)
                if (matches(*h, fields[j])) return reject_reason::MissingRequiredParameter;
            return reject_reason::InvalidTag;
        }
        if (is_constructed(f.kind)) {
            pos += h->header_length;
            if (auto r = check_constructed(d, pos, f)) return r;
            continue;
        }
        if (auto r = check_primitive(d.subspan(pos + h->header_length, h->content_length()), f.kind)) return r;
        pos += h->total_length();
    }
    return {};
}

// A service whose parameters come once, and nothing after them.
Reason check_whole(Data d, std::span<const Field> fields) {
    size_t pos = 0;
    if (auto r = check_sequence(d, pos, fields, std::nullopt)) return r;
    if (pos != d.size()) return reject_reason::TooManyArguments;
    return {};
}

Reason check_read_property_multiple(Data d) {
    // At least one read-access entry.
    if (d.empty()) return reject_reason::MissingRequiredParameter;
    size_t pos = 0;
    // Each pass reads at least one tag or stops with a reason.
    while (pos < d.size())
        if (auto r = check_sequence(d, pos, kReadAccessSpec, std::nullopt)) return r;
    return {};
}

}  // namespace

std::optional<uint8_t> sim_request_fault(uint8_t service_choice, std::span<const uint8_t> data) {
    switch (service_choice) {
        case service::kReadProperty: return check_whole(data, kReadProperty);
        case service::kWriteProperty: return check_whole(data, kWriteProperty);
        case service::kSubscribeCov: return check_whole(data, kSubscribeCov);
        case service::kReadPropertyMultiple: return check_read_property_multiple(data);
        default: return {};
    }
}

}  // namespace bacnet
