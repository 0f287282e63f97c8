// Minisign signatures, verified with libsodium.
//
// A public-key file is two lines: an untrusted comment and the base64 of
// "Ed" + an 8-octet key id + the 32-octet Ed25519 key. The configured key is
// the base64 text of that whole file.
//
// A signature file is four lines: an untrusted comment; the base64 of a
// 2-octet algorithm ("Ed": the signature is over the file itself, "ED": over
// the file's BLAKE2b-512 hash), the 8-octet key id and the 64-octet
// signature; "trusted comment: " and the trusted comment; and the base64 of
// the 64-octet global signature over the signature followed by the trusted
// comment.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bacnet/util/result.h"

namespace app::updater {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED"
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};
};

// The configured key: the base64 of the public-key file (the form the
// build setting takes), the file's text itself, or its bare key line.
bacnet::Result<MinisignPublicKey, std::string> parse_public_key(std::string_view text);

// The signature file's text from what an update answer carries: the text
// itself, or the base64 of the whole text.
bacnet::Result<std::string, std::string> signature_file_text(std::string_view carried);

bacnet::Result<MinisignSignature, std::string> parse_signature(std::string_view file_text);

// Succeeds only when the key ids match, the signature verifies over
// `file` (or its BLAKE2b-512 hash for "ED"), and the global signature
// verifies over the signature and the trusted comment. Gives the trusted
// comment, which is then as trustworthy as the file.
bacnet::Result<std::string, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature_text,
                                                         std::span<const std::uint8_t> file);

// The same without the file: the key ids match and the global signature
// verifies, so the trusted comment is the signer's, though the file it
// belongs to is not yet known. Gives the trusted comment.
bacnet::Result<std::string, std::string> verify_trusted_comment(const MinisignPublicKey& key,
                                                                std::string_view signature_text);

}  // namespace app::updater
