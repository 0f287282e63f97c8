#include "app/updater/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "bacnet/util/text_prefix.h"

namespace app::updater {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr long kConnectTimeoutSeconds = 15;
constexpr long kMaxRedirects = 5;
constexpr milliseconds kOuterMargin{5000};

bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// "30 s", or "1500 ms" for a time that is no whole number of seconds.
std::string duration_text(milliseconds d) {
    return d.count() % 1000 == 0 ? std::to_string(d.count() / 1000) + " s" : std::to_string(d.count()) + " ms";
}

struct Transfer {
    CURL* curl = nullptr;
    DownloadProgress* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    std::size_t max_body = 0;
    bool started = false;
    bool too_long = false;
    std::vector<std::uint8_t> body;

    std::optional<TransferWatch> watch;
    std::string overrun;  // why the limits ended the transfer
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
    if (!t.started) {
        t.started = true;
        curl_off_t length = -1;
        curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        const auto announced = length > 0 ? static_cast<std::uint64_t>(length) : 0;
        // Room for the announced body at once, within the bound; the pages
        // are only taken as octets arrive.
        t.body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(announced, t.max_body)));
        if (t.progress) t.progress->started(announced);
    }
    if (t.progress) t.progress->received(n);
    t.body.insert(t.body.end(), data, data + n);
    return n;
}

// Called often while octets arrive and about once a second while none do:
// the place where a cancel, a stall, a trickle or the cap ends the transfer.
int on_progress(void* user, curl_off_t, curl_off_t now_bytes, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.cancel && t.cancel->load()) return 1;
    t.overrun = t.watch->overrun(Clock::now(), now_bytes > 0 ? static_cast<std::uint64_t>(now_bytes) : 0);
    return t.overrun.empty() ? 0 : 1;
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
        t.watch.emplace(request.limits, Clock::now());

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
        // The deadline and the stall are watched in on_progress, which runs
        // at least about once a second; libcurl's own timeout, a little
        // later, stays as the outer bound.
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>((request.limits.cap + kOuterMargin).count()));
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
            // The URL comes from the update server's answer: named by its prefix only.
            const std::string url = bacnet::text_prefix(request.url);
            if (t.too_long || code == CURLE_FILESIZE_EXCEEDED) {
                return bacnet::fail("the answer from " + url + " is longer than " +
                                    std::to_string(request.max_body_bytes) + " octets");
            }
            if (code == CURLE_ABORTED_BY_CALLBACK) {
                if (!t.overrun.empty()) return bacnet::fail("the transfer from " + url + " " + t.overrun);
                return bacnet::fail(std::string("the transfer was cancelled"));
            }
            std::string text = "HTTPS request to " + url + " failed: " + curl_easy_strerror(code);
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

TransferWatch::TransferWatch(const TransferLimits& limits, Clock::time_point start)
    : limits_(limits), start_(start), last_arrival_(start), window_start_(start) {}

std::string TransferWatch::overrun(Clock::time_point now, std::uint64_t arrived) {
    if (arrived != arrived_) {
        arrived_ = arrived;
        last_arrival_ = now;
    }
    if (now - start_ >= limits_.cap) return "did not finish within " + duration_text(limits_.cap);
    if (now - last_arrival_ >= limits_.stall) return "stalled: nothing arrived for " + duration_text(limits_.stall);
    if (limits_.min_bytes_per_second == 0 || limits_.rate_window.count() <= 0) return {};
    const auto elapsed = std::chrono::duration_cast<milliseconds>(now - window_start_);
    if (elapsed < limits_.rate_window) return {};
    // The window as it really lasted: the calls come about once a second, not
    // on its boundary.
    const auto needed = static_cast<std::uint64_t>(
        std::ceil(static_cast<double>(limits_.min_bytes_per_second) * static_cast<double>(elapsed.count()) / 1000.0));
    if (arrived_ - window_base_ < needed) {
        return "was slower than " + std::to_string(limits_.min_bytes_per_second) + " octets a second for " +
               duration_text(limits_.rate_window);
    }
    window_start_ = now;
    window_base_ = arrived_;
    return {};
}

std::unique_ptr<HttpsClient> make_curl_https_client(std::string user_agent, std::string ca_file) {
    return std::make_unique<CurlHttpsClient>(std::move(user_agent), std::move(ca_file));
}

}  // namespace app::updater
