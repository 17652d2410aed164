#include "http_client.h"

#include <curl/curl.h>

namespace tess {

namespace {

HttpTimeouts timeouts;

// The first header line is the status line: once it is in, the board has answered and
// nothing more is read (a short count makes curl end the transfer).
size_t TakeStatusLine(char*, size_t, size_t, void* answered) {
    *static_cast<bool*>(answered) = true;
    return 0;
}

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

bool CurlReady() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

}  // namespace

HttpTimeouts GetHttpTimeouts() { return timeouts; }
void SetHttpTimeouts(HttpTimeouts t) { timeouts = t; }

// curl runs the request on the calling thread: nothing is left running.
bool HttpRequestRunning() { return false; }

bool HttpGet(const std::string& url) {
    if (!CurlReady()) return false;
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kHttpUserAgent);
    // Direct connection only: no proxy from the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connectMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeouts.totalMs);
    bool answered = false;
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TakeStatusLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answered);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DiscardBody);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return answered || code == CURLE_OK;
}

}  // namespace tess
