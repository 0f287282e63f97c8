/*
 * Encodes and decodes ReadPropertyMultiple requests and ACKs. Request decoding goes through
 * decode_read_property_multiple_prefix, which keeps what was read before a fault; the full decoder
 * turns any stop into a failure. ACK encoding is built from start, property-result and end calls
 * that callers can also use one at a time. ACK decoding uses the bool-and-Why readers from detail
 * rather than a CodecResult per field.
 */
#include "bacnet/codec/read_property_multiple.h"

#include <algorithm>

#include "bacnet/codec/detail.h"
#include "bacnet/codec/tag_reader.h"
#include "bacnet/codec/tags.h"

namespace bacnet::codec {
namespace {

using detail::pass;

// An absent tag is no error and gives an empty optional. A present tag whose content fails to
// decode as a 32-bit index is passed on as the failure.
CodecResult<std::optional<uint32_t>> optional_index(std::span<const uint8_t> d, size_t& pos, uint8_t tag) {
    if (!next_is_context(d, pos, tag)) return std::optional<uint32_t>{};
    auto index = detail::narrow_u32(decode_context_unsigned(d, pos, tag));
    if (!index) return pass(index);
    return std::optional<uint32_t>{*index};
}

// One property result: [2] property, optional [3] index, then [4] values or
// [5] error. This is the hot path of reading objects: each tag header is read
// once, and nothing but the result itself is built.
bool read_property_result(std::span<const uint8_t> d, size_t& pos, PropertyResult& r, detail::Why& why) {
    using detail::read_tag;
    if (!detail::read_context_u32(d, pos, 2, r.property, why)) return false;
    TagHeader h;
    // The header after the property is read once and decides what follows: index [3], opening [4]
    // or opening [5].
    if (!read_tag(d, pos, h, why)) return false;
    if (h.is_context(3)) {
        uint32_t index;
        if (!detail::read_context_u32(d, pos, 3, index, why)) return false;
        r.array_index = index;
        // After the index, the next header is read so that `h` again decides between [4] and [5].
        if (!read_tag(d, pos, h, why)) return false;
    }
    // read_tag leaves `pos` at the header, so read_property_value reads the opening [4] itself.
    if (h.is_opening(4)) {
        std::span<const uint8_t> raw;
        return detail::read_property_value(d, pos, 4, &r.values, raw, why);
    }
    if (!h.is_opening(5)) return detail::refuse(why, CodecErrorKind::InvalidTag);
    // The opening [5] is stepped over here by hand, as `pos` still points at it after read_tag.
    pos += h.header_length;
    uint32_t cls, code;
    if (!detail::read_application_enumerated(d, pos, cls, why)) return false;
    if (!detail::read_application_enumerated(d, pos, code, why)) return false;
    if (!detail::read_closing(d, pos, 5, why)) return false;
    // `error` is set only after the closing [5] has been read.
    r.error = std::pair{cls, code};
    return true;
}

}  // namespace

CodecResult<void> encode_read_property_multiple(std::span<const ReadAccessSpec> accesses,
                                                std::vector<uint8_t>& out) {
    // The request is built in `body`, so an object identifier that cannot be encoded in any entry
    // leaves `out` untouched. Property references use context tags 0 and 1 inside the list, where
    // the ACK uses 2 and 3.
    std::vector<uint8_t> body;
    for (const auto& access : accesses) {
        auto id = encode_context_object_id(body, 0, access.object);
        if (!id) return id;
        encode_opening_tag(body, 1);
        for (const auto& ref : access.properties) {
            encode_context_enumerated(body, 0, ref.property);
            if (ref.array_index) encode_context_unsigned(body, 1, *ref.array_index);
        }
        encode_closing_tag(body, 1);
    }
    out.insert(out.end(), body.begin(), body.end());
    return {};
}

ReadAccessSpecPrefix decode_read_property_multiple_prefix(std::span<const uint8_t> d) {
    using Stop = ReadAccessSpecPrefix::Stop;
    ReadAccessSpecPrefix read;
    size_t pos = 0;
    // Records where and why reading stopped, and hands back by move everything read so far; `read`
    // is not used after a stop.
    auto stop = [&](Stop where, size_t offset, const CodecError& why) {
        read.stop = where;
        read.stop_offset = offset;
        read.error = why;
        return std::move(read);
    };
    // Each pass reads one read-access entry. The loop ends without a stop only when the data is
    // used up exactly after a closing [1].
    while (pos < d.size()) {
        const size_t begin = pos;
        auto id = decode_context_object_id(d, pos, 0);
        if (!id) return stop(Stop::Access, begin, id.error());
        auto opened = decode_opening_tag(d, pos, 1);
        if (!opened) return stop(Stop::Access, begin, opened.error());
        // The entry is added only after both [0] and the opening [1] are read, so an Access stop
        // never leaves a partial entry. Property and ArrayIndex stops leave this entry last, with
        // the references read before the fault.
        ReadAccessSpec& access = read.accesses.emplace_back();
        access.object = *id;
        while (!next_is_closing(d, pos, 1)) {
            PropertyReference ref;
            const size_t at_property = pos;
            auto property = decode_context_enumerated(d, pos, 0);
            if (!property) return stop(Stop::Property, at_property, property.error());
            ref.property = *property;
            const size_t at_index = pos;
            auto index = optional_index(d, pos, 1);
            if (!index) return stop(Stop::ArrayIndex, at_index, index.error());
            ref.array_index = *index;
            access.properties.push_back(ref);
        }
        // The closing tag was just seen, so this cannot fail.
        (void)decode_closing_tag(d, pos, 1);
    }
    return read;
}

CodecResult<std::vector<ReadAccessSpec>> decode_read_property_multiple(std::span<const uint8_t> d) {
    auto read = decode_read_property_multiple_prefix(d);
    // Any stop fails the whole request, even when complete entries came before it.
    if (read.stop != ReadAccessSpecPrefix::Stop::None) return Failure<CodecError>{std::move(read.error)};
    return std::move(read.accesses);
}

CodecResult<void> encode_read_access_result_start(const ObjectId& object, std::vector<uint8_t>& out) {
    auto id = encode_context_object_id(out, 0, object);
    if (!id) return id;
    encode_opening_tag(out, 1);
    return {};
}

CodecResult<void> encode_property_result(const PropertyResult& r, std::vector<uint8_t>& out,
                                         UnencodableValue unencodable) {
    // `start` lets Fail remove every octet this result wrote, header included. Under LeaveOut,
    // only the octets of the bad value, from `mark`, are cut, and the remaining values still go
    // out.
    const size_t start = out.size();
    encode_context_enumerated(out, 2, r.property);
    if (r.array_index) encode_context_unsigned(out, 3, *r.array_index);
    // An error result writes its class and code as application enumerated values inside [5], and
    // `values` is not written.
    if (r.error) {
        encode_opening_tag(out, 5);
        encode_enumerated(out, r.error->first);
        encode_enumerated(out, r.error->second);
        encode_closing_tag(out, 5);
        return {};
    }
    encode_opening_tag(out, 4);
    for (const auto& v : r.values) {
        const size_t mark = out.size();
        auto ok = encode_application_value(out, v);
        if (ok) continue;
        if (unencodable == UnencodableValue::Fail) {
            out.resize(start);
            return ok;
        }
        out.resize(mark);
    }
    encode_closing_tag(out, 4);
    return {};
}

void encode_read_access_result_end(std::vector<uint8_t>& out) { encode_closing_tag(out, 1); }

CodecResult<void> encode_read_property_multiple_ack(std::span<const ReadAccessResult> results,
                                                    std::vector<uint8_t>& out) {
    // On any failure `out` is cut back to `start`, which also drops the objects already written by
    // this call. Property results are encoded under the default UnencodableValue::Fail.
    const size_t start = out.size();
    for (const auto& result : results) {
        auto ok = encode_read_access_result_start(result.object, out);
        for (size_t i = 0; ok && i < result.results.size(); ++i) ok = encode_property_result(result.results[i], out);
        if (!ok) {
            out.resize(start);
            return ok;
        }
        encode_read_access_result_end(out);
    }
    return {};
}

CodecResult<std::vector<ReadAccessResult>> decode_read_property_multiple_ack(std::span<const uint8_t> d) {
    std::vector<ReadAccessResult> results;
    detail::Why why;
    size_t pos = 0;
    // Each pass reads one object: [0], the opening [1], then property results up to its closing
    // [1]. The entry is added before its fields are read, but the whole list is discarded on any
    // failure.
    while (pos < d.size()) {
        ReadAccessResult& result = results.emplace_back();
        if (!detail::read_context_object_id(d, pos, 0, result.object, why)) return detail::failure(why);
        if (!detail::read_opening(d, pos, 1, why)) return detail::failure(why);
        // A property result takes at least 4 octets, and mostly more: room for
        // one per 8 octets, up to 16, saves regrowing the list most of the time.
        result.results.reserve(std::min<size_t>((d.size() - pos) / 8 + 1, 16));
        // Example: with 100 octets left, 100/8+1 = 13 results are reserved; with 400 octets the
        // sum is 51, capped at 16.
        for (;;) {
            TagHeader h;
            if (!detail::read_tag(d, pos, h, why)) return detail::failure(why);
            // read_tag does not move `pos`, so only a closing [1] is consumed here. Any other
            // header is read again by read_property_result, starting from its [2].
            if (h.is_closing(1)) {
                pos += h.header_length;
                break;
            }
            if (!read_property_result(d, pos, result.results.emplace_back(), why)) return detail::failure(why);
        }
    }
    return results;
}

}  // namespace bacnet::codec
