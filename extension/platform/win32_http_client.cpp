// The score board's transport on Windows: WinINet, a direct connection, the response
// not read. The request runs on a thread of its own so that the game thread waits for it
// at most the total time, whatever the board or the network do. The thread owns its
// WinINet session from open to close; the game thread only ever closes that session to
// end a request it stopped waiting for, through the handle the thread published. One such
// thread at most: while a given-up request still runs, a new upload is dropped.
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <new>

#include "http_client.h"
#include "tess/game_files.h"

namespace tess {

namespace {

HttpTimeouts timeouts;

// 1 from the moment HttpGet starts a request's thread until that thread has closed all
// it opened.
volatile LONG threadRunning = 0;

// The session slot's mark for "the game thread has stopped waiting".
char givenUpMark;
void* const kGivenUp = &givenUpMark;

// Shared by the game thread and the request's thread; the last of the two frees it.
struct Request {
    std::string url;
    HttpTimeouts timeouts;
    // Null until the thread publishes its session; kGivenUp once one side has taken the
    // session out. Whoever takes the session out closes it: exactly once.
    void* volatile session = nullptr;
    volatile LONG answered = 0;
    volatile LONG holders = 2;
};

void Release(Request* r) {
    if (::InterlockedDecrement(&r->holders) == 0) delete r;
}

void SetTimeout(HINTERNET internet, DWORD option, long ms) {
    DWORD value = ms > 0 ? static_cast<DWORD>(ms) : 1;
    ::InternetSetOptionA(internet, option, &value, sizeof value);
}

void Run(Request* r) {
    HINTERNET internet = ::InternetOpenA(kHttpUserAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (!internet) return;
    // Each step on its own is bounded, so a board that holds the request frees this
    // thread too; the game thread's wait bounds their sum.
    SetTimeout(internet, INTERNET_OPTION_CONNECT_TIMEOUT, r->timeouts.connectMs);
    SetTimeout(internet, INTERNET_OPTION_SEND_TIMEOUT, r->timeouts.totalMs);
    SetTimeout(internet, INTERNET_OPTION_RECEIVE_TIMEOUT, r->timeouts.totalMs);
    if (::InterlockedCompareExchangePointer(&r->session, internet, nullptr) != nullptr) {
        // The game thread stopped waiting before the request started.
        ::InternetCloseHandle(internet);
        return;
    }
    HINTERNET response = ::InternetOpenUrlA(internet, r->url.c_str(), nullptr, 0, INTERNET_FLAG_EXISTING_CONNECT, 0);
    if (response) ::InterlockedExchange(&r->answered, 1);
    // Closed at once, whatever came back. When the game thread has closed the session
    // meanwhile, this handle went with it; no other WinINet handle is made in the process
    // until this thread ends, so its value cannot name anything else.
    ::InternetCloseHandle(response);
    if (::InterlockedExchangePointer(&r->session, kGivenUp) == internet) ::InternetCloseHandle(internet);
}

DWORD WINAPI Send(void* param) {
    auto* r = static_cast<Request*>(param);
    Run(r);
    Release(r);
    ::InterlockedExchange(&threadRunning, 0);
    return 0;
}

void LogDroppedUpload() {
    GameFile log = OpenGameFile("debug.txt", "a");
    if (!log) return;
    std::fputs("Score upload dropped: the previous request is still running\n", log.get());
}

}  // namespace

HttpTimeouts GetHttpTimeouts() { return timeouts; }
void SetHttpTimeouts(HttpTimeouts t) { timeouts = t; }

bool HttpRequestRunning() { return ::InterlockedCompareExchange(&threadRunning, 0, 0) != 0; }

bool HttpGet(const std::string& url) {
    if (::InterlockedCompareExchange(&threadRunning, 1, 0) != 0) {
        LogDroppedUpload();
        return false;
    }
    auto* r = new (std::nothrow) Request{url, timeouts};
    HANDLE thread = r ? ::CreateThread(nullptr, 0, &Send, r, 0, nullptr) : nullptr;
    if (!thread) {
        delete r;
        ::InterlockedExchange(&threadRunning, 0);
        return false;
    }
    const DWORD waited = ::WaitForSingleObject(thread, static_cast<DWORD>(timeouts.totalMs > 0 ? timeouts.totalMs : 1));
    ::CloseHandle(thread);
    if (waited != WAIT_OBJECT_0) {
        // Ends a request under way (WinINet unblocks a call on a handle that another
        // thread closes); before the request started, the mark keeps it from starting.
        void* session = ::InterlockedExchangePointer(&r->session, kGivenUp);
        if (session && session != kGivenUp) ::InternetCloseHandle(session);
    }
    const bool answered = waited == WAIT_OBJECT_0 && r->answered != 0;
    Release(r);
    return answered;
}

}  // namespace tess
