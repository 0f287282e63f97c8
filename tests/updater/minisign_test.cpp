// Minisign verification against a throwaway key pair made with minisign at
// test time: both algorithms are accepted, and every kind of tampering is
// refused.
#include <gtest/gtest.h>

#include <functional>

#include "app/updater/minisign.h"
#include "updater_fixture.h"

namespace {

using namespace updater_test;
using app::updater::parse_public_key;
using app::updater::verify_minisign;
using app::updater::verify_trusted_comment;

// The trusted comment given to minisign at signing time. Verification is expected to return
// exactly this text, tabs included.
constexpr const char* kComment = "timestamp:1750000000\tfile:bacnet-quarvel-2.0.0\tversion:2.0.0";

// The four lines of a minisign signature file, in order: untrusted comment, base64 signature,
// trusted comment, base64 global signature. For a public key file only the first two are filled.
struct Lines {
    std::string untrusted, sig, trusted, global;
};

// getline strips each '\n' but keeps any '\r', and lines missing from the input stay empty.
Lines split(const std::string& text) {
    std::istringstream in(text);
    Lines l;
    std::getline(in, l.untrusted);
    std::getline(in, l.sig);
    std::getline(in, l.trusted);
    std::getline(in, l.global);
    return l;
}

// Ends each of the four lines with '\n', so split followed by join turns CR LF or missing final
// newlines into plain LF text.
std::string join(const Lines& l) { return l.untrusted + "\n" + l.sig + "\n" + l.trusted + "\n" + l.global + "\n"; }

// The signature line decoded: algorithm (2), key id (8), signature (64).
std::string with_sig_octets(const std::string& text, const std::function<void(Bytes&)>& change) {
    // Decodes the signature line, lets change edit the raw octets, and re-encodes them; the other
    // three lines are kept, so only the signature line differs from the input.
    Lines l = split(text);
    Bytes raw = unbase64(l.sig);
    change(raw);
    l.sig = base64(raw);
    return join(l);
}

// The key pairs, the file and its three signatures are made once per suite with minisign, held in
// static pointers, and freed in reverse order of creation after the last test.
class Minisign : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        key_ = new KeyPair(make_key_pair(dir_->path(), "key"));
        other_ = new KeyPair(make_key_pair(dir_->path(), "other"));
        file_ = new Bytes(70000);
        // Fills the 70000-octet file with i*131 + (i>>8) truncated to one octet. For example,
        // i=300 gives 39300 + 1 = 39301, and 39301 mod 256 = 133.
        for (std::size_t i = 0; i < file_->size(); ++i) (*file_)[i] = static_cast<std::uint8_t>(i * 131 + (i >> 8));
        const auto path = dir_->path() / "bacnet-quarvel-2.0.0";
        write_file(path, *file_);
        // prehashed_ is minisign's default ("ED" form) and legacy_ the -l ("Ed") form, both made
        // by our key. from_other_ is made by a second key; all three sign the same file with the
        // same comment.
        prehashed_ = new std::string(sign(*key_, path, kComment));
        legacy_ = new std::string(sign(*key_, path, kComment, true));
        from_other_ = new std::string(sign(*other_, path, kComment));
    }
    static void TearDownTestSuite() {
        delete from_other_;
        delete legacy_;
        delete prehashed_;
        delete file_;
        delete other_;
        delete key_;
        delete dir_;
    }

    // Parses the key's setting string on every call; the dereference assumes the parse succeeds,
    // which PublicKeyForms checks.
    static app::updater::MinisignPublicKey key() { return *parse_public_key(key_->pubkey_setting); }

    static TempDir* dir_;
    static KeyPair* key_;
    static KeyPair* other_;
    static Bytes* file_;
    static std::string* prehashed_;
    static std::string* legacy_;
    static std::string* from_other_;
};

TempDir* Minisign::dir_ = nullptr;
KeyPair* Minisign::key_ = nullptr;
KeyPair* Minisign::other_ = nullptr;
Bytes* Minisign::file_ = nullptr;
std::string* Minisign::prehashed_ = nullptr;
std::string* Minisign::legacy_ = nullptr;
std::string* Minisign::from_other_ = nullptr;

TEST_F(Minisign, WhatMinisignWritesHasTheExpectedForm) {
    // The public key: "Ed", key id, key. The signatures: "ED" by default,
    // "Ed" with -l, both by this key.
    const Bytes pub = unbase64(split(read_text(key_->public_file)).sig);
    // 42 octets make up the key: 2 for the algorithm, 8 for the key id and 32 for the key.
    ASSERT_EQ(pub.size(), 42u);
    EXPECT_EQ(std::string(pub.begin(), pub.begin() + 2), "Ed");
    const Bytes ed = unbase64(split(*prehashed_).sig), legacy = unbase64(split(*legacy_).sig);
    // 74 octets make up the signature: 2 for the algorithm, 8 for the key id and 64 for the
    // signature.
    ASSERT_EQ(ed.size(), 74u);
    EXPECT_EQ(std::string(ed.begin(), ed.begin() + 2), "ED");
    EXPECT_EQ(std::string(legacy.begin(), legacy.begin() + 2), "Ed");
    // Octets 2 to 9 (the key id) of the public key must equal those of the signature, tying the
    // signature to this key.
    EXPECT_TRUE(std::equal(pub.begin() + 2, pub.begin() + 10, ed.begin() + 2));
    EXPECT_EQ(key_->pubkey_setting.size(), 152u);
}

TEST_F(Minisign, BothAlgorithmsVerifyAndGiveTheTrustedComment) {
    // Lines ended by CR LF read the same.
    std::string crlf;
    // Rebuilds prehashed_ with every '\n' replaced by "\r\n".
    for (char c : *prehashed_) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Each signature must pass both the full check against the file and the comment-only check,
    // and both must return kComment.
    for (const std::string* signature : {prehashed_, legacy_, &crlf}) {
        const auto verified = verify_minisign(key(), *signature, *file_);
        ASSERT_TRUE(verified) << *signature;
        EXPECT_EQ(*verified, kComment);
        const auto comment = verify_trusted_comment(key(), *signature);
        ASSERT_TRUE(comment) << *signature;
        EXPECT_EQ(*comment, kComment);
    }
}

// Before the download only the trusted comment can be verified: its
// signature covers the file's signature and the comment, not the file.
TEST_F(Minisign, TheTrustedCommentAloneTable) {
    Lines tampered = split(*prehashed_);
    // Swaps in a different trusted comment while keeping the original global signature.
    tampered.trusted = "trusted comment: version:9.9.9";
    Lines resigned_file = split(*prehashed_);
    {
        // Another file's signature under our comment and its global signature.
        Bytes raw = unbase64(resigned_file.sig);
        // Octet 40 lies in the 64 signature octets (10 to 73), so the file signature changes while
        // the algorithm and key id stay intact.
        raw[40] ^= 0x01;
        resigned_file.sig = base64(raw);
    }
    struct Case {
        const char* what;
        std::string signature;
        const char* error;  // null: the comment verifies
    };
    // Rows with a null error must verify and return kComment; the others must fail with exactly
    // that text.
    const Case cases[] = {
        {"our signature (ED)", *prehashed_, nullptr},
        {"our signature (Ed)", *legacy_, nullptr},
        {"another comment under our global signature", join(tampered),
         "the trusted comment's signature does not verify"},
        {"another file signature under our global signature", join(resigned_file),
         "the trusted comment's signature does not verify"},
        {"a signature from another key", *from_other_, "the signature was made with another key (the key ids differ)"},
        {"three lines", split(*prehashed_).untrusted + "\n" + split(*prehashed_).sig + "\n", "the signature does not have its four lines"},
    };
    for (const auto& c : cases) {
        const auto r = verify_trusted_comment(key(), c.signature);
        if (!c.error) {
            ASSERT_TRUE(r) << c.what << ": " << r.error();
            EXPECT_EQ(*r, kComment) << c.what;
        } else {
            ASSERT_FALSE(r) << c.what;
            EXPECT_EQ(r.error(), c.error) << c.what;
        }
    }
}

TEST_F(Minisign, RefusalTable) {
    Bytes flipped = *file_;
    // Three file changes: a middle octet, the high bit of the last octet, and dropping the last
    // octet.
    flipped[flipped.size() / 2] ^= 0x01;
    Bytes last_flipped = *file_;
    last_flipped.back() ^= 0x80;
    const Bytes shorter(file_->begin(), file_->end() - 1);
    // Copies our key id (octets 2 to 9) into the other key's signature, so the key-id check passes
    // and the refusal must come from the signature itself.
    const std::string our_id_on_other = with_sig_octets(*from_other_, [](Bytes& raw) {
        const Bytes ours = unbase64(split(*prehashed_).sig);
        std::copy(ours.begin() + 2, ours.begin() + 10, raw.begin() + 2);
    });
    Lines comment = split(*prehashed_);
    // Appending to the trusted comment changes the text the global signature covers.
    comment.trusted += "\tversion:9.9.9";
    Lines global = split(*prehashed_);
    {
        Bytes raw = unbase64(global.global);
        // Flips one bit in the global signature's first octet.
        raw[0] ^= 0x01;
        global.global = base64(raw);
    }
    Lines three = split(*prehashed_);
    // An octet outside the base64 alphabet that libsodium's decoder alone
    // would read as "/".
    Lines high = split(*prehashed_);
    // Puts octet 0xDB midway into the signature line's base64 text, which must be refused as
    // malformed rather than decoded.
    high.sig[high.sig.size() / 2] = '\xDB';

    // Expected messages shared by several rows below.
    constexpr const char* kFile = "the signature does not verify for the downloaded file";
    constexpr const char* kOtherKey = "the signature was made with another key (the key ids differ)";
    constexpr const char* kCommentRefused = "the trusted comment's signature does not verify";
    struct Case {
        const char* what;
        std::string signature;
        const Bytes* file;
        const char* error;
    };
    // Every row must be refused with its exact message. Switching the label between ED and Ed
    // keeps the key id, so those rows fail on the file. Dropping an octet leaves 73 instead of 74,
    // and replacing the first line with "x" counts as a wrong file form.
    const Case cases[] = {
        {"one flipped octet in the file (ED)", *prehashed_, &flipped, kFile},
        {"one flipped octet in the file (Ed)", *legacy_, &flipped, kFile},
        {"the last octet flipped (ED)", *prehashed_, &last_flipped, kFile},
        {"the file one octet shorter (Ed)", *legacy_, &shorter, kFile},
        {"a signature from another key", *from_other_, file_, kOtherKey},
        {"another key's signature carrying our key id", our_id_on_other, file_, kFile},
        {"a wrong key id", with_sig_octets(*prehashed_, [](Bytes& raw) { raw[9] ^= 0x01; }), file_, kOtherKey},
        {"a tampered trusted comment", join(comment), file_, kCommentRefused},
        {"a flipped octet in the global signature", join(global), file_, kCommentRefused},
        {"ED relabelled Ed", with_sig_octets(*prehashed_, [](Bytes& raw) { raw[1] = 'd'; }), file_, kFile},
        {"Ed relabelled ED", with_sig_octets(*legacy_, [](Bytes& raw) { raw[1] = 'D'; }), file_, kFile},
        {"an unknown algorithm", with_sig_octets(*prehashed_, [](Bytes& raw) { raw[1] = 'x'; }), file_,
         "the signature uses an unknown algorithm"},
        {"a signature line one octet short", with_sig_octets(*prehashed_, [](Bytes& raw) { raw.pop_back(); }),
         file_, "the signature line is malformed"},
        {"an octet above 0x7F in the signature line", join(high), file_, "the signature line is malformed"},
        {"three lines", three.untrusted + "\n" + three.sig + "\n" + three.trusted + "\n", file_,
         "the signature does not have its four lines"},
        {"no untrusted comment", "x\n" + three.sig + "\n" + three.trusted + "\n" + three.global + "\n", file_,
         "the signature does not have its four lines"},
        {"a global signature that is not base64",
         three.untrusted + "\n" + three.sig + "\n" + three.trusted + "\n" + "!!!!\n", file_,
         "the trusted comment's signature is malformed"},
    };
    for (const auto& c : cases) {
        const auto r = verify_minisign(key(), c.signature, *c.file);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error(), c.error) << c.what;
    }
}

// Random changes to a good signature, bounded in count: nothing crashes, and
// a changed signature is only ever accepted when the change stayed inside
// the untrusted comment, which no signature covers.
TEST_F(Minisign, RandomChangesAreRefusedUnlessOnlyTheUntrustedCommentChanged) {
    // A linear congruential generator with a fixed seed, so every run makes the same 4000
    // mutations.
    std::uint32_t seed = 0x5eed1234;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const auto k = key();
    const std::string good = *prehashed_;
    int accepted_changes = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string text = good;
        // Applies one to three edits per round: overwrite, erase of one to four characters, or
        // insertion, with characters taken from the top 8 bits of next().
        const int edits = 1 + static_cast<int>(next() % 3);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = next() % text.size();
            switch (next() % 3) {
                case 0: text[at] = static_cast<char>(next() >> 24); break;
                case 1: text.erase(at, 1 + next() % 4); break;
                default: text.insert(at, 1, static_cast<char>(next() >> 24)); break;
            }
            // Keeps the text non-empty so next() % text.size() never divides by zero.
            if (text.empty()) text = "x";
        }
        const auto r = verify_minisign(k, text, *file_);
        // An accepted change may alter only the untrusted comment or line ends. The other three
        // lines must match the original once a trailing '\r' is removed.
        if (r && text != good) {
            ++accepted_changes;
            // Line ends may differ ("\r\n", no last newline); nothing else may.
            const auto trim = [](std::string l) {
                if (!l.empty() && l.back() == '\r') l.pop_back();
                return l;
            };
            const Lines got = split(text), want = split(good);
            EXPECT_EQ(trim(got.sig), want.sig) << "accepted: " << text;
            EXPECT_EQ(trim(got.trusted), want.trusted) << "accepted: " << text;
            EXPECT_EQ(trim(got.global), want.global) << "accepted: " << text;
        }
    }
    // Fewer than 400 of the 4000 mutated texts (10%) may be accepted.
    EXPECT_LT(accepted_changes, 400);
}

TEST_F(Minisign, PublicKeyForms) {
    const std::string file_text = read_text(key_->public_file);
    const std::string key_line = split(file_text).sig;
    // The key must parse from the setting string, from the whole public key file, and from its
    // bare base64 line.
    for (const std::string& form : {key_->pubkey_setting, file_text, key_line}) {
        const auto k = parse_public_key(form);
        ASSERT_TRUE(k) << form;
        EXPECT_TRUE(verify_minisign(*k, *prehashed_, *file_)) << form;
    }
    const Bytes raw = unbase64(key_line);
    Bytes not_ed = raw;
    // Relabels the algorithm from "Ed" to "ED", which a public key must not carry.
    not_ed[1] = 'D';
    // The second string is 32 base64 characters, which decode to 24 octets rather than the 42 a
    // key needs. The last row adds a third line to an otherwise good file.
    const std::pair<std::string, const char*> bad[] = {
        {"", "the public key is not base64"},
        {"RWS8jM516cUozr6sG3+Uk2JHbxmbwVxB", "the public key has the wrong length"},
        {base64(not_ed), "the public key is not an Ed25519 key"},
        {"untrusted comment: x\n" + key_line + "\nextra\n", "the public key file does not have its two lines"},
    };
    for (const auto& [text, error] : bad) {
        const auto k = parse_public_key(text);
        ASSERT_FALSE(k) << text;
        EXPECT_EQ(k.error(), error) << text;
    }
}

}  // namespace
