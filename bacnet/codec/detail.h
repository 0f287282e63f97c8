// Small helpers shared by the codec's own files; not part of its interface.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "bacnet/codec/error.h"

namespace bacnet::codec::detail {

// Hands a failure on to a caller whose result has another value type.
template <class T>
Failure<CodecError> pass(const CodecResult<T>& r) {
    return Failure<CodecError>{r.error()};
}

// Deepest nesting of constructed data that the decoders follow: real data
// nests a few levels, so anything deeper is refused rather than recursed into.
constexpr size_t kMaxNesting = 64;

inline CodecResult<uint32_t> narrow_u32(const CodecResult<uint64_t>& r) {
    if (!r) return pass(r);
    if (*r > std::numeric_limits<uint32_t>::max()) return codec_fail(CodecErrorKind::OutOfRange);
    return uint32_t(*r);
}

inline uint16_t get_u16(std::span<const uint8_t> d, size_t p) { return uint16_t(d[p] << 8 | d[p + 1]); }

inline void put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

}  // namespace bacnet::codec::detail
