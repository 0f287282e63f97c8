// The update server's answer to a check, and the endpoint it is asked at.
#include <gtest/gtest.h>

#include "app/updater/manifest.h"
#include "updater_fixture.h"

namespace {

using app::updater::endpoint_url;
using app::updater::parse_update_answer;

// A syntactically whole minisign signature file (its numbers are not a real
// signature: these tests only read the answer's form).
constexpr const char* kSig =
    "untrusted comment: signature from minisign secret key\n"
    "RUS8jM516cUozouGwmuu+LLbCOT/vyZnY2AMEuP04/UKCP20mE6nk0HeCukS2MfTVUEccA9bynH0NQQ2SIllnh8I4s1kmwgb+A4=\n"
    "trusted comment: timestamp:1797401561\tfile:f\thashed\n"
    "jHND+zmpFeYI+eMogRGE5MOfB/feU7Zifp3SE0eB3T5zI9zYTZsbE0lRMuQVkdt1+5Y2Xf7mvfcoApzu3ihXBg==\n";

// kSig, base64-encoded as a whole.
std::string sig_base64() {
    const std::string text = kSig;
    return updater_test::base64(updater_test::Bytes(text.begin(), text.end()));
}

std::string manifest(const std::string& version, const std::string& url, const std::string& signature,
                     const std::string& extra = R"(,"notes":"Faster discovery","pub_date":"2025-06-01T12:00:00Z")") {
    return R"({"version":)" + version + R"(,"url":)" + url + R"(,"signature":)" + signature + extra + "}";
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out + "\"";
}

// endpoint_url replaces each {{target}}, {{arch}} and {{current_version}} placeholder. The second
// check shows that a placeholder appearing twice is filled at both places, not just the first.
TEST(UpdateEndpoint, ThePathTemplateIsFilled) {
    EXPECT_EQ(endpoint_url("https://updates.example.test/update/{{target}}/{{arch}}/{{current_version}}", "linux",
                           "x86_64", "1.1.0"),
              "https://updates.example.test/update/linux/x86_64/1.1.0");
    EXPECT_EQ(endpoint_url("https://h/{{arch}}/{{arch}}", "linux", "aarch64", "1.1.0"), "https://h/aarch64/aarch64");
#if defined(__x86_64__)
    EXPECT_STREQ(app::updater::update_arch(), "x86_64");
#endif
}

TEST(UpdateAnswer, NoContentIsNoUpdate) {
    // A 204 answer counts as a successful parse whose optional manifest is empty, which is how "no
    // update available" is told apart from an error.
    const auto a = parse_update_answer(204, "");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->has_value());
}

TEST(UpdateAnswer, AManifestIsRead) {
    const auto a = parse_update_answer(200, manifest(R"("2.0.0")", R"("https://h/q-2.0.0")", quoted(kSig)));
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(a->has_value());
    // Two dereferences are needed: the first unwraps the success result, the second the optional
    // manifest inside it.
    const auto& m = **a;
    EXPECT_EQ(m.version, "2.0.0");
    EXPECT_EQ(m.url, "https://h/q-2.0.0");
    // The JSON-escaped form built by quoted() must come back as kSig's exact text, with its
    // newlines and the tabs of its trusted comment restored.
    EXPECT_EQ(m.signature, kSig);
    EXPECT_EQ(m.notes, "Faster discovery");
    EXPECT_EQ(m.pub_date, "2025-06-01T12:00:00Z");
}

TEST(UpdateAnswer, ASignatureInBase64AsAWholeIsDecoded) {
    // The signature field may hold either the signature file's text or base64 of the whole file;
    // both cases must yield the same decoded text.
    const auto a = parse_update_answer(200, manifest(R"("2.0.0")", R"("https://h/q")", quoted(sig_base64())));
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ((*a)->signature, kSig);
}

TEST(UpdateAnswer, NotesAndDateMayBeMissingOrNull) {
    // The empty extra leaves notes and pub_date out of the object, and the second variant sends
    // them as JSON null; both must read as empty strings.
    for (const std::string& extra : {std::string(), std::string(R"(,"notes":null,"pub_date":null)")}) {
        const auto a = parse_update_answer(200, manifest(R"("2.0.0")", R"("https://h/q")", quoted(kSig), extra));
        ASSERT_TRUE(a) << a.error();
        EXPECT_EQ((*a)->notes, "");
        EXPECT_EQ((*a)->pub_date, "");
    }
}

// Each row pairs an HTTP status and body with the exact error text expected. The 404 row shows
// that a failing status is reported by its number even when the body is not JSON.
TEST(UpdateAnswer, ErrorTable) {
    const std::string sig = quoted(kSig);
    struct Case {
        long status;
        std::string body;
        std::string error;
    };
    const Case cases[] = {
        {500, "", "the update server answered HTTP 500"},
        {404, "not found", "the update server answered HTTP 404"},
        {200, "", "invalid update answer: not JSON"},
        {200, "{\"version\":", "invalid update answer: not JSON"},
        {200, "[]", "invalid update answer: not a JSON object"},
        {200, R"({"url":"https://h/q","signature":"x"})", "invalid update answer: missing `version`"},
        {200, manifest("2", R"("https://h/q")", sig), "invalid update answer: `version` is not a string"},
        {200, manifest(R"("")", R"("https://h/q")", sig), "invalid update answer: `version` is empty"},
        {200, manifest(R"("v2.0.0")", R"("https://h/q")", sig),
         "invalid update answer: `version` is not a semantic version: v2.0.0"},
        // A huge rejected version is quoted by its prefix only.
        {200, manifest(quoted(std::string(900'000, 'x')), R"("https://h/q")", sig),
         "invalid update answer: `version` is not a semantic version: " + std::string(64, 'x') + "\u2026"},
        {200, manifest(R"("2.0.0")", "null", sig), "invalid update answer: missing `url`"},
        {200, manifest(R"("2.0.0")", R"("http://h/q")", sig), "invalid update answer: `url` is not an https:// URL"},
        {200, manifest(R"("2.0.0")", R"("file:///etc/passwd")", sig),
         "invalid update answer: `url` is not an https:// URL"},
        {200, manifest(R"("2.0.0")", R"("https://")", sig), "invalid update answer: `url` is not an https:// URL"},
        {200, manifest(R"("2.0.0")", R"("https://h/q")", "7"), "invalid update answer: `signature` is not a string"},
        {200, manifest(R"("2.0.0")", R"("https://h/q")", R"("")"), "invalid update answer: `signature` is empty"},
        {200, manifest(R"("2.0.0")", R"("https://h/q")", R"("not a signature")"),
         "invalid update answer: `signature`: neither a minisign signature nor its base64"},
        // Valid base64 ("hello world") that is no signature file.
        {200, manifest(R"("2.0.0")", R"("https://h/q")", R"("aGVsbG8gd29ybGQ=")"),
         "invalid update answer: `signature`: the decoded text is not a minisign signature"},
        {200, manifest(R"("2.0.0")", R"("https://h/q")", sig, R"(,"notes":["a"])"),
         "invalid update answer: `notes` is not a string"},
        {200, manifest(R"("2.0.0")", R"("https://h/q")", sig, R"(,"pub_date":20250601)"),
         "invalid update answer: `pub_date` is not a string"},
    };
    for (const auto& c : cases) {
        // Every row must fail; a row that parses successfully stops the loop at the ASSERT.
        const auto a = parse_update_answer(c.status, c.body);
        // The body is cut to 200 characters in failure output so that the 900 000-character
        // version case cannot flood the log.
        ASSERT_FALSE(a) << c.body.substr(0, 200);
        EXPECT_EQ(a.error(), c.error) << c.body.substr(0, 200);
    }
}

}  // namespace
