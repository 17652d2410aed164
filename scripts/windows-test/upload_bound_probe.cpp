// The score upload's transport on Windows against boards that hold it: one that accepts and
// never answers, one that sends its head a byte at a time, and, to show the bound costs
// nothing, one that answers at once. Each board is a real socket on 127.0.0.1 served by a
// thread of this program; each request must come back within the transport's total time
// and a little more, and the program goes on afterwards. While a request that was given up
// still runs, a new one is dropped with a line in debug.txt and never reaches its board;
// once that request has ended, uploads go through again.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "http_client.h"
#include "tess/game_files.h"

namespace {

enum class Board { Silent, Drip, Answer };

int failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    if (!ok) ++failures;
}

// True when the peer has closed the connection or it failed; false after waitMs of quiet.
bool PeerGone(SOCKET c, long waitMs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(c, &readable);
    timeval t{waitMs / 1000, (waitMs % 1000) * 1000};
    if (::select(0, &readable, nullptr, nullptr, &t) != 1) return false;
    char b;
    return ::recv(c, &b, 1, 0) <= 0;
}

// One board on a port of its own, served by a thread until Stop.
class Server {
public:
    explicit Server(Board board) : board_(board) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof addr;
        if (listener_ == INVALID_SOCKET || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/cgi-bin/probe";
        thread_ = ::CreateThread(nullptr, 0, &Server::Serve, this, 0, nullptr);
    }
    ~Server() { Stop(); }

    bool Listening() const { return thread_ != nullptr; }
    const std::string& Url() const { return url_; }
    LONG Accepted() const { return ::InterlockedCompareExchange(const_cast<volatile LONG*>(&accepted_), 0, 0); }

    void Stop() {
        ::InterlockedExchange(&stop_, 1);
        if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
        listener_ = INVALID_SOCKET;
        if (thread_) {
            ::WaitForSingleObject(thread_, 10000);
            ::CloseHandle(thread_);
            thread_ = nullptr;
        }
    }

private:
    static DWORD WINAPI Serve(void* param) {
        auto* s = static_cast<Server*>(param);
        while (!s->stop_) {
            SOCKET c = ::accept(s->listener_, nullptr, nullptr);
            if (c == INVALID_SOCKET) return 0;
            ::InterlockedIncrement(&s->accepted_);
            char request[4096];
            ::recv(c, request, sizeof request, 0);
            if (s->board_ == Board::Answer) {
                const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nok\n";
                ::send(c, reply, sizeof reply - 1, 0);
            } else if (s->board_ == Board::Drip) {
                const std::string head = "HTTP/1.1 200 OK\r\nX-Padding: " + std::string(2000, 'x');
                for (char ch : head) {
                    if (s->stop_ || ::send(c, &ch, 1, 0) != 1) break;
                    ::Sleep(100);
                }
            } else {
                // Holds the connection, silent, until stopped or the client leaves.
                while (!s->stop_ && !PeerGone(c, 50)) {
                }
            }
            ::closesocket(c);
        }
        return 0;
    }

    Board board_;
    SOCKET listener_ = INVALID_SOCKET;
    HANDLE thread_ = nullptr;
    std::string url_;
    volatile LONG stop_ = 0;
    volatile LONG accepted_ = 0;
};

// Sends one request; true when it answered. Prints the time the game thread was held.
bool Request(const Server& s, const char* name, DWORD* heldMs) {
    const DWORD start = ::GetTickCount();
    const bool answered = tess::HttpGet(s.Url());
    *heldMs = ::GetTickCount() - start;
    std::printf("%s board: held the thread %lu ms, %s\n", name, static_cast<unsigned long>(*heldMs),
                answered ? "answered" : "given up");
    return answered;
}

// A given-up request ends once its board lets it go; waits for that (bounded).
bool RequestEnded() {
    for (int i = 0; i < 600 && tess::HttpRequestRunning(); ++i) ::Sleep(50);
    return !tess::HttpRequestRunning();
}

std::string DebugLog() { return tess::ReadGameFile("debug.txt", true).value_or(""); }

}  // namespace

int main() {
    WSADATA wsa;
    if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        std::printf("FAIL: no sockets\n");
        return 1;
    }
    const tess::HttpTimeouts t = tess::GetHttpTimeouts();
    // The game thread waits the total time, then closes the request's session and returns:
    // the margin is for the emulated machine's thread switches.
    const DWORD limit = static_cast<DWORD>(t.totalMs) + 1000;
    const std::string dropLine = "Score upload dropped: the previous request is still running\n";
    DWORD held = 0;
    {
        Server answering(Board::Answer);
        Check(answering.Listening(), "an answering board listens on 127.0.0.1");
        Check(Request(answering, "answering", &held), "an answering board is answered");
        Check(!tess::HttpRequestRunning(), "an answered request leaves nothing running");
    }
    {
        Server silent(Board::Silent);
        Server answering(Board::Answer);
        Check(silent.Listening() && answering.Listening(), "a silent and an answering board listen");
        Check(!Request(silent, "silent", &held), "a silent board is given up");
        Check(held <= limit, "a silent board holds the game thread no longer than the total time");
        // Wine's WinINet neither ends a call whose session another thread closed nor applies
        // the receive timeout to it: the request stays until its board lets it go.
        Check(tess::HttpRequestRunning(), "the given-up request still runs while its board holds it");
        Check(!Request(answering, "answering, during the held request", &held),
              "an upload while the given-up request runs is dropped");
        Check(answering.Accepted() == 0, "the dropped upload never reaches its board");
        Check(DebugLog() == dropLine, "the dropped upload leaves its line in debug.txt");
        silent.Stop();
        Check(RequestEnded(), "the given-up request ends once its board lets it go");
        Check(Request(answering, "answering, after the held request ended", &held),
              "the upload after the given-up request ended goes through");
        Check(answering.Accepted() == 1, "and reaches its board");
    }
    {
        Server drip(Board::Drip);
        Check(drip.Listening(), "a dripping board listens");
        Check(!Request(drip, "dripping", &held), "a dripping board is given up");
        Check(held <= limit, "a dripping board holds the game thread no longer than the total time");
        drip.Stop();
        Check(RequestEnded(), "the dripped request ends once its board stops");
    }
    {
        Server answering(Board::Answer);
        Check(Request(answering, "answering", &held), "a later request still goes through");
    }
    Check(DebugLog() == dropLine, "only the dropped upload wrote to debug.txt");
    std::printf("%d failure(s)\n", failures);
    std::fflush(stdout);
    ::WSACleanup();
    ::TerminateProcess(::GetCurrentProcess(), failures == 0 ? 0 : 1);
    return failures == 0 ? 0 : 1;
}
