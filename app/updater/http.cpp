#include "app/updater/http.h"

#include <curl/curl.h>

namespace app::updater {

namespace {

constexpr long kConnectTimeoutSeconds = 15;
// A transfer that moves less than one octet a second for this long has stalled.
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 5;

bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

struct Transfer {
    CURL* curl = nullptr;
    DownloadProgress* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    std::size_t max_body = 0;
    bool started = false;
    bool too_long = false;
    std::vector<std::uint8_t> body;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (n > t.max_body - t.body.size()) {
        t.too_long = true;
        return CURL_WRITEFUNC_ERROR;
    }
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    // Only a 200 answer's body is wanted; a redirect's or an error's page
    // must never become part of a download.
    if (status != 200) return n;
    if (t.progress) {
        if (!t.started) {
            t.started = true;
            curl_off_t length = -1;
            curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            t.progress->started(length > 0 ? static_cast<std::uint64_t>(length) : 0);
        }
        t.progress->received(n);
    }
    t.body.insert(t.body.end(), data, data + n);
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& t = *static_cast<Transfer*>(user);
    return t.cancel && t.cancel->load() ? 1 : 0;
}

class CurlHttpsClient final : public HttpsClient {
public:
    CurlHttpsClient(std::string user_agent, std::string ca_file)
        : user_agent_(std::move(user_agent)), ca_file_(std::move(ca_file)) {}

    bacnet::Result<HttpsResponse, std::string> get(const HttpsRequest& request, DownloadProgress* progress,
                                                   const std::atomic<bool>* cancel) override {
        if (!curl_ready()) return bacnet::fail(std::string("libcurl cannot be initialised"));
        Transfer t;
        t.curl = curl_easy_init();
        if (!t.curl) return bacnet::fail(std::string("libcurl cannot start a transfer"));
        t.progress = progress;
        t.cancel = cancel;
        t.max_body = request.max_body_bytes;

        char error[CURL_ERROR_SIZE] = {};
        curl_slist* headers = nullptr;
        if (!request.accept.empty()) headers = curl_slist_append(headers, ("Accept: " + request.accept).c_str());

        CURL* c = t.curl;
        curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!ca_file_.empty()) {
            curl_easy_setopt(c, CURLOPT_CAINFO, ca_file_.c_str());
            curl_easy_setopt(c, CURLOPT_CAPATH, static_cast<char*>(nullptr));
        }
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent_.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, request.timeout_seconds);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

        const CURLcode code = curl_easy_perform(c);
        HttpsResponse response;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
        curl_easy_cleanup(c);
        curl_slist_free_all(headers);

        if (code != CURLE_OK) {
            if (t.too_long || code == CURLE_FILESIZE_EXCEEDED) {
                return bacnet::fail("the answer from " + request.url + " is longer than " +
                                    std::to_string(request.max_body_bytes) + " octets");
            }
            if (code == CURLE_ABORTED_BY_CALLBACK) return bacnet::fail(std::string("the transfer was cancelled"));
            std::string text = "HTTPS request to " + request.url + " failed: " + curl_easy_strerror(code);
            if (error[0]) text += std::string(" (") + error + ")";
            return bacnet::fail(std::move(text));
        }
        response.body = std::move(t.body);
        return response;
    }

private:
    std::string user_agent_;
    std::string ca_file_;
};

}  // namespace

std::unique_ptr<HttpsClient> make_curl_https_client(std::string user_agent, std::string ca_file) {
    return std::make_unique<CurlHttpsClient>(std::move(user_agent), std::move(ca_file));
}

}  // namespace app::updater
