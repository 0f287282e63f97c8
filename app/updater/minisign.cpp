/*
 * Reads minisign public keys and signature files and checks them with libsodium's Ed25519 and
 * BLAKE2b. Every base64 line goes through decode_base64, which accepts only the standard alphabet
 * and requires the whole text to decode. parse_public_key accepts three forms of the key.
 * signature_file_text turns what an update answer carries into signature-file text, and
 * parse_signature splits that text into its four lines. Both verifiers go through signature_by
 * (parse, then match key ids) and global_signature_verifies, and verify_minisign checks the file
 * itself first. Each public entry point initialises libsodium through sodium_ready before anything
 * else.
 */
#include "app/updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace app::updater {

namespace {

// Both prefixes are matched with starts_with. kTrusted ends in a space, and its full length of 17
// octets is cut off the third signature line to leave the trusted comment.
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// The function-local static runs sodium_init only on the first call. A return of 0 (initialised
// now) or 1 (already initialised) both count as ready, and a failure is remembered for every later
// call.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Strict base64 (the standard alphabet, with padding); surrounding blanks
// are dropped first.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == '\n' || text.front() == '\r' || text.front() == ' ')) text.remove_prefix(1);
    // A text of only blanks is refused here rather than decoding to zero octets.
    if (text.empty()) return std::nullopt;
    // Only the alphabet itself: libsodium's decoder reads some octets above
    // 0x7F as alphabet characters, which would let one signature be written
    // in many ways.
    for (const char c : text) {
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                              c == '/' || c == '=';
        if (!alphabet) return std::nullopt;
    }
    // Four base64 characters carry at most three octets, so this bounds the output. For example, a
    // 56-character key line gets a 45-octet buffer and decodes to 42 octets.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t len = 0;
    const char* end = nullptr;
    // The decoder must have stopped at the very end of the text, so a text that decodes only in
    // part is refused instead of keeping its decodable prefix.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(len);
    return out;
}

// The lines of a text, without their "\n" or "\r\n" ends; a last empty line
// (after the final newline) is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // With no further newline this was the last line. A text ending in one newline leaves
        // nothing, so "a\r\nb\n" gives "a" and "b", while "a\n\n" still gives "a" and an empty
        // line.
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// substr clamps to the string's length, so a string shorter than the prefix never matches.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A key line decodes to 42 octets: the algorithm "Ed" in octets 0–1, the key id in 2–9 and the
// Ed25519 key in 10–41.
bacnet::Result<MinisignPublicKey, std::string> parse_key_line(std::string_view line) {
    const auto raw = decode_base64(line);
    if (!raw) return bacnet::fail(std::string("the public key is not base64"));
    if (raw->size() != 42) return bacnet::fail(std::string("the public key has the wrong length"));
    if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return bacnet::fail(std::string("the public key is not an Ed25519 key"));
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

// The key line of a public-key file's text.
bacnet::Result<MinisignPublicKey, std::string> parse_key_file(std::string_view text) {
    // Exactly two lines are required. One trailing newline is absorbed by lines_of, but any
    // further line, blank or not, refuses the file.
    const auto lines = lines_of(text);
    if (lines.size() != 2 || !starts_with(lines[0], kUntrusted)) {
        return bacnet::fail(std::string("the public key file does not have its two lines"));
    }
    return parse_key_line(lines[1]);
}

}  // namespace

// Three forms are tried in order: file text starting with the untrusted-comment prefix, then
// base64 whose decoding is such a text, then the text as a bare key line. A bare key line also
// decodes as base64, but its octets lack the prefix, so it falls through to the last step and is
// decoded again there.
bacnet::Result<MinisignPublicKey, std::string> parse_public_key(std::string_view text) {
    if (!sodium_ready()) return bacnet::fail(std::string("libsodium cannot be initialised"));
    if (starts_with(text, kUntrusted)) return parse_key_file(text);
    if (const auto decoded = decode_base64(text)) {
        // file views decoded's buffer, which lives to the end of this if, and parse_key_file
        // copies the key out before returning.
        const std::string_view file(reinterpret_cast<const char*>(decoded->data()), decoded->size());
        if (starts_with(file, kUntrusted)) return parse_key_file(file);
    }
    return parse_key_line(text);
}

bacnet::Result<std::string, std::string> signature_file_text(std::string_view carried) {
    if (!sodium_ready()) return bacnet::fail(std::string("libsodium cannot be initialised"));
    if (starts_with(carried, kUntrusted)) return std::string(carried);
    const auto decoded = decode_base64(carried);
    if (!decoded) return bacnet::fail(std::string("neither a minisign signature nor its base64"));
    std::string text(decoded->begin(), decoded->end());
    if (!starts_with(text, kUntrusted)) return bacnet::fail(std::string("the decoded text is not a minisign signature"));
    return text;
}

// The signature line decodes to 74 octets: the algorithm in 0–1, the key id in 2–9 and the
// 64-octet signature in 10–73. The fourth line must decode to exactly 64 octets.
bacnet::Result<MinisignSignature, std::string> parse_signature(std::string_view file_text) {
    if (!sodium_ready()) return bacnet::fail(std::string("libsodium cannot be initialised"));
    const auto lines = lines_of(file_text);
    if (lines.size() != 4 || !starts_with(lines[0], kUntrusted) || !starts_with(lines[2], kTrusted)) {
        return bacnet::fail(std::string("the signature does not have its four lines"));
    }
    const auto sig = decode_base64(lines[1]);
    if (!sig || sig->size() != 74) return bacnet::fail(std::string("the signature line is malformed"));
    MinisignSignature s;
    // Only "Ed" and "ED" are known. prehashed decides in verify_minisign whether the signature is
    // checked over the file or over its BLAKE2b-512 hash.
    if ((*sig)[0] == 'E' && (*sig)[1] == 'd') {
        s.prehashed = false;
    } else if ((*sig)[0] == 'E' && (*sig)[1] == 'D') {
        s.prehashed = true;
    } else {
        return bacnet::fail(std::string("the signature uses an unknown algorithm"));
    }
    std::memcpy(s.key_id.data(), sig->data() + 2, 8);
    std::memcpy(s.signature.data(), sig->data() + 10, 64);
    s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    const auto global = decode_base64(lines[3]);
    if (!global || global->size() != 64) return bacnet::fail(std::string("the trusted comment's signature is malformed"));
    std::memcpy(s.global_signature.data(), global->data(), 64);
    return s;
}

namespace {

// Key ids are matched before any cryptography, so a signature by another key is reported as such
// rather than as a failed verification.
bacnet::Result<MinisignSignature, std::string> signature_by(const MinisignPublicKey& key,
                                                            std::string_view signature_text) {
    auto sig = parse_signature(signature_text);
    if (!sig) return bacnet::fail(sig.error());
    if (sig->key_id != key.key_id) {
        return bacnet::fail(std::string("the signature was made with another key (the key ids differ)"));
    }
    return sig;
}

bool global_signature_verifies(const MinisignPublicKey& key, const MinisignSignature& sig) {
    // The global signature covers the 64 signature octets followed by the trusted comment's
    // octets, with no separator. For example, the 13-octet comment "version:2.0.0" makes a
    // 77-octet message.
    std::vector<std::uint8_t> signed_comment(sig.signature.begin(), sig.signature.end());
    signed_comment.insert(signed_comment.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    return crypto_sign_verify_detached(sig.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                       key.key.data()) == 0;
}

constexpr const char* kCommentRefused = "the trusted comment's signature does not verify";

}  // namespace

bacnet::Result<std::string, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature_text,
                                                         std::span<const std::uint8_t> file) {
    auto sig = signature_by(key, signature_text);
    if (!sig) return bacnet::fail(sig.error());

    int verified;
    if (sig->prehashed) {
        // This is an unkeyed BLAKE2b hash of the largest size, and the static_assert pins it to
        // the 64 octets of BLAKE2b-512 that an "ED" signature covers.
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
        static_assert(crypto_generichash_BYTES_MAX == 64);
        crypto_generichash(hash.data(), hash.size(), file.data(), file.size(), nullptr, 0);
        verified = crypto_sign_verify_detached(sig->signature.data(), hash.data(), hash.size(), key.key.data());
    } else {
        verified = crypto_sign_verify_detached(sig->signature.data(), file.data(), file.size(), key.key.data());
    }
    // The file signature is checked before the global one, so a mismatched file is reported as
    // such.
    if (verified != 0) return bacnet::fail(std::string("the signature does not verify for the downloaded file"));
    if (!global_signature_verifies(key, *sig)) return bacnet::fail(std::string(kCommentRefused));
    return std::move(sig->trusted_comment);
}

// Without the file only the global signature can be checked. Updater uses this to judge an
// answer's version before anything is downloaded.
bacnet::Result<std::string, std::string> verify_trusted_comment(const MinisignPublicKey& key,
                                                                std::string_view signature_text) {
    auto sig = signature_by(key, signature_text);
    if (!sig) return bacnet::fail(sig.error());
    if (!global_signature_verifies(key, *sig)) return bacnet::fail(std::string(kCommentRefused));
    return std::move(sig->trusted_comment);
}

}  // namespace app::updater
