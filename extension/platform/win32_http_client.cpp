// The score board's transport on Windows: WinINet, a direct connection, the response
// not read. The request runs on a thread of its own so that the game thread waits for it
// at most the total time, whatever the board or the network do.
#include <windows.h>
#include <wininet.h>

#include "http_client.h"

namespace tess {

namespace {

HttpTimeouts timeouts;

// Shared by the game thread and the request's thread; the last of the two frees it.
struct Request {
    std::string url;
    HINTERNET internet = nullptr;
    volatile LONG answered = 0;
    volatile LONG holders = 2;
};

void Release(Request* r) {
    if (::InterlockedDecrement(&r->holders) == 0) delete r;
}

DWORD WINAPI Send(void* param) {
    auto* r = static_cast<Request*>(param);
    HINTERNET response = ::InternetOpenUrlA(r->internet, r->url.c_str(), nullptr, 0, INTERNET_FLAG_EXISTING_CONNECT, 0);
    if (response) ::InterlockedExchange(&r->answered, 1);
    // Closed at once, whatever came back.
    ::InternetCloseHandle(response);
    Release(r);
    return 0;
}

void SetTimeout(HINTERNET internet, DWORD option, long ms) {
    DWORD value = ms > 0 ? static_cast<DWORD>(ms) : 1;
    ::InternetSetOptionA(internet, option, &value, sizeof value);
}

}  // namespace

HttpTimeouts GetHttpTimeouts() { return timeouts; }
void SetHttpTimeouts(HttpTimeouts t) { timeouts = t; }

bool HttpGet(const std::string& url) {
    HINTERNET internet = ::InternetOpenA(kHttpUserAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (!internet) return false;
    // Each step on its own is bounded; the thread below bounds their sum.
    SetTimeout(internet, INTERNET_OPTION_CONNECT_TIMEOUT, timeouts.connectMs);
    SetTimeout(internet, INTERNET_OPTION_SEND_TIMEOUT, timeouts.totalMs);
    SetTimeout(internet, INTERNET_OPTION_RECEIVE_TIMEOUT, timeouts.totalMs);
    auto* r = new Request{url, internet};
    HANDLE thread = ::CreateThread(nullptr, 0, &Send, r, 0, nullptr);
    if (!thread) {
        delete r;
        ::InternetCloseHandle(internet);
        return false;
    }
    const DWORD waited = ::WaitForSingleObject(thread, static_cast<DWORD>(timeouts.totalMs > 0 ? timeouts.totalMs : 1));
    ::CloseHandle(thread);
    const bool answered = waited == WAIT_OBJECT_0 && r->answered != 0;
    // Closing the session ends a request still under way; its thread then closes what it
    // has and frees the shared record.
    ::InternetCloseHandle(internet);
    Release(r);
    return answered;
}

}  // namespace tess
