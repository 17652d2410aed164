// The score board's transport on Windows: WinINet, a direct connection, the response
// not read.
#include <windows.h>
#include <wininet.h>

#include "http_client.h"

namespace tess {

namespace {
// WinINet takes no timeouts here: the request blocks the game thread as long as it needs.
HttpTimeouts timeouts;
}  // namespace

HttpTimeouts GetHttpTimeouts() { return timeouts; }
void SetHttpTimeouts(HttpTimeouts t) { timeouts = t; }

bool HttpGet(const std::string& url) {
    HINTERNET internet = ::InternetOpenA(kHttpUserAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (!internet) return false;
    HINTERNET request =
        ::InternetOpenUrlA(internet, url.c_str(), nullptr, 0, INTERNET_FLAG_EXISTING_CONNECT, 0);
    const bool answered = request != nullptr;
    // Closed at once, whatever came back.
    ::InternetCloseHandle(request);
    ::InternetCloseHandle(internet);
    return answered;
}

}  // namespace tess
