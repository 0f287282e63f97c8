/*
 * Walks constructed property values. read_property_value checks that the opening and closing
 * context tags nest properly, and collects the primitive application items found at any depth.
 * decode_property_value wraps it in a CodecResult, while check_encoded_elements steps through a
 * buffer element by element with skip_element until it ends.
 */
#include "bacnet/codec/property_value.h"

#include "bacnet/codec/detail.h"
#include "bacnet/codec/tag_reader.h"
#include "bacnet/codec/tags.h"

namespace bacnet::codec {

bool detail::read_property_value(std::span<const uint8_t> data, size_t& pos, uint8_t tag,
                                 std::vector<ApplicationValue>* values, std::span<const uint8_t>& content,
                                 Why& why) {
    // Works on the copy `p`, and writes `pos` and `content` only on success, so a failed read
    // leaves `pos` where it was.
    size_t p = pos;
    if (!read_opening(data, p, tag, why)) return false;
    const size_t start = p;
    const size_t kept = values ? values->size() : 0;
    // undo trims `values` back to its size on entry. Items appended before the failure are
    // dropped, and items the caller already held are kept.
    auto undo = [&](CodecErrorKind kind, const char* detail = "") {
        if (values) values->erase(values->begin() + ptrdiff_t(kept), values->end());
        return refuse(why, kind, detail);
    };
    // A fixed stack of the open inner tag numbers. Nesting deeper than kMaxNesting is refused.
    // Example with tag 3: opening 0 pushes 0, closing 0 pops it, and closing 3 at depth 0 ends the
    // value; a closing 1 in place of closing 0 gives InvalidTag.
    uint8_t open[kMaxNesting];
    size_t depth = 0;
    TagHeader h;
    for (;;) {
        if (!read_tag(data, p, h, why)) return undo(why.kind, why.detail);
        if (h.closing) {
            if (depth == 0) {
                if (h.number != tag) return undo(CodecErrorKind::InvalidTag);
                // `content` holds neither the outer opening tag nor the closing tag, and `pos`
                // ends past the closing tag.
                content = data.subspan(start, p - start);
                pos = p + h.header_length;
                return true;
            }
            if (open[--depth] != h.number) return undo(CodecErrorKind::InvalidTag);
        } else if (h.opening) {
            if (depth == kMaxNesting) return undo(CodecErrorKind::InvalidFormat, "constructed data nested too deeply");
            open[depth++] = h.number;
        } else if (!h.context && values) {
            // What this codec cannot read is stepped over, not a failure of the whole value.
            Why ignored;
            (void)append_application_value(h.number, content_of(data, p, h), h.length_value_type, *values, ignored);
        }
        p += h.total_length();
    }
}

CodecResult<std::span<const uint8_t>> decode_property_value(std::span<const uint8_t> data, size_t& pos,
                                                            uint8_t tag, std::vector<ApplicationValue>* values) {
    std::span<const uint8_t> content;
    detail::Why why;
    if (!detail::read_property_value(data, pos, tag, values, content, why)) return detail::failure(why);
    return content;
}

// Empty input passes. Otherwise the first element skip_element cannot step over fails the check
// with its error.
CodecResult<void> check_encoded_elements(std::span<const uint8_t> octets) {
    size_t p = 0;
    while (p < octets.size()) {
        auto next = skip_element(octets, p);
        if (!next) return detail::pass(next);
        p = *next;
    }
    return {};
}

}  // namespace bacnet::codec
