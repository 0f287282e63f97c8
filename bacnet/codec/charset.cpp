/*
 * Turns the octets of a BACnet character string into valid UTF-8 according to its character-set
 * code, and checks or repairs UTF-8 text. Every path yields UTF-8, with U+FFFD in place of
 * malformed UTF-8, lone surrogates, code points above U+10FFFF, incomplete trailing units and
 * non-ASCII octets of sets it has no table for. utf8_sequence decides what is well-formed for both
 * the check and the repair, so the two always agree.
 */
#include "bacnet/codec/charset.h"

#include "bacnet/codec/types.h"

namespace bacnet::codec {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void append_code_point(std::string& out, char32_t c) {
    // Surrogates and values past U+10FFFF cannot be encoded in UTF-8, so they become U+FFFD; each
    // other range takes 1 to 4 octets, e.g. U+00E9 becomes 0xC3 0xA9.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Length of the well-formed UTF-8 sequence at `i`, or 0 when it is not one;
// `bad` then gives how many octets one U+FFFD stands for (the maximal subpart).
size_t utf8_sequence(const uint8_t* s, size_t n, size_t i, size_t& bad) {
    uint8_t b = s[i];
    size_t len;
    uint8_t lo = 0x80, hi = 0xBF;
    if (b < 0x80) return 1;
    // Lead octets 0xC0 and 0xC1 are left out because they could only start an overlong form of an
    // ASCII character.
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;   // no overlong forms
        if (b == 0xED) hi = 0x9F;   // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    for (size_t k = 1; k < len; ++k) {
        if (i + k >= n) {
            // The text ends inside the sequence, so the k octets present count as one maximal
            // subpart.
            bad = k;
            return 0;
        }
        uint8_t c = s[i + k];
        uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (c < l || c > h) {
            // The k octets before the offending one are replaced together, and the offending octet
            // is read again as a new start: for E2 82 41, bad is 2, giving one U+FFFD and then A.
            bad = k;
            return 0;
        }
    }
    return len;
}

std::string utf8_repaired(const uint8_t* s, size_t n) {
    std::string out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        size_t bad = 0;
        size_t len = utf8_sequence(s, n, i, bad);
        if (len) {
            out.append(reinterpret_cast<const char*>(s + i), len);
            i += len;
        } else {
            append_code_point(out, kReplacement);
            i += bad;
        }
    }
    return out;
}

bool all_ascii(const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (s[i] >= 0x80) return false;
    return true;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    auto s = reinterpret_cast<const uint8_t*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        size_t bad = 0;
        size_t len = utf8_sequence(s, text.size(), i, bad);
        if (!len) return false;
        i += len;
    }
    return true;
}

std::string make_valid_utf8(std::string_view text) {
    // Valid text is copied as it is; only invalid text pays for the rebuild.
    if (is_valid_utf8(text)) return std::string(text);
    return utf8_repaired(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string text_from_charset(uint8_t charset, std::span<const uint8_t> octets) {
    const uint8_t* s = octets.data();
    size_t n = octets.size();
    // All-ASCII content reads the same in UTF-8 for most sets and is returned unchanged, but not
    // for UCS-2 or UCS-4, whose units span several octets, nor for DBCS, whose first two octets
    // are a code page.
    if (all_ascii(s, n) && charset != uint8_t(Charset::Ucs2) && charset != uint8_t(Charset::Ucs4) &&
        charset != uint8_t(Charset::DbcsIbm)) {
        return std::string(reinterpret_cast<const char*>(s), n);
    }
    std::string out;
    switch (Charset(charset)) {
        case Charset::Utf8:
            return utf8_repaired(s, n);
        case Charset::Iso8859_1:
            out.reserve(n + n / 2);
            // Each ISO 8859-1 octet is its own code point, and those above 0x7F take two UTF-8
            // octets, hence the reserve of one and a half times n.
            for (size_t i = 0; i < n; ++i) append_code_point(out, s[i]);
            return out;
        case Charset::Ucs2:
            // Two octets a character; a well-formed surrogate pair is accepted
            // as UTF-16 would have it, a lone half is not a character.
            out.reserve(n);
            for (size_t i = 0; i + 1 < n; i += 2) {
                char32_t u = char32_t(s[i]) << 8 | s[i + 1];
                // A high surrogate pairs only with a low one in the next unit: D83D DE00 gives
                // 0x10000 + (0x3D << 10) + 0x200 = U+1F600. Without one, the high half is replaced
                // and the next unit is read on its own.
                if (u >= 0xD800 && u <= 0xDBFF && i + 3 < n) {
                    char32_t v = char32_t(s[i + 2]) << 8 | s[i + 3];
                    if (v >= 0xDC00 && v <= 0xDFFF) {
                        append_code_point(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                        i += 2;
                        continue;
                    }
                }
                append_code_point(out, u);  // a lone surrogate becomes U+FFFD there
            }
            // An odd trailing octet is half a unit and gives one U+FFFD.
            if (n % 2) append_code_point(out, kReplacement);
            return out;
        case Charset::Ucs4:
            out.reserve(n);
            for (size_t i = 0; i + 3 < n; i += 4) {
                char32_t u = char32_t(s[i]) << 24 | char32_t(s[i + 1]) << 16 | char32_t(s[i + 2]) << 8 |
                             s[i + 3];
                // Units above U+10FFFF or in the surrogate range become U+FFFD in
                // append_code_point.
                append_code_point(out, u);
            }
            if (n % 4) append_code_point(out, kReplacement);
            return out;
        case Charset::DbcsIbm:
            // The content starts with the two-octet code page, which is no text.
            if (n >= 2) {
                s += 2;
                n -= 2;
            }
            [[fallthrough]];
        default: {
            // Character sets this tool has no tables for: keep what is ASCII.
            out.reserve(n);
            // in_run collapses each run of non-ASCII octets into one U+FFFD: 41 C8 C9 42 gives A,
            // U+FFFD, B.
            bool in_run = false;
            for (size_t i = 0; i < n; ++i) {
                if (s[i] < 0x80) {
                    out.push_back(char(s[i]));
                    in_run = false;
                } else if (!in_run) {
                    append_code_point(out, kReplacement);
                    in_run = true;
                }
            }
            return out;
        }
    }
}

}  // namespace bacnet::codec
