// The score upload's transport on Windows against boards that hold it: one that accepts and
// never answers, one that sends its head a byte at a time, and, to show the bound costs
// nothing, one that answers at once. Each board is a real socket on 127.0.0.1 served by a
// thread of this program; each request must come back within the transport's total time
// and a little more, and the program goes on afterwards.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "http_client.h"

namespace {

enum class Board { Silent, Drip, Answer };

struct Server {
    SOCKET listener = INVALID_SOCKET;
    Board board = Board::Answer;
    volatile LONG stop = 0;
};

DWORD WINAPI Serve(void* param) {
    auto* s = static_cast<Server*>(param);
    while (!s->stop) {
        SOCKET c = ::accept(s->listener, nullptr, nullptr);
        if (c == INVALID_SOCKET) return 0;
        char request[4096];
        ::recv(c, request, sizeof request, 0);
        if (s->board == Board::Answer) {
            const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nok\n";
            ::send(c, reply, sizeof reply - 1, 0);
        } else if (s->board == Board::Drip) {
            const std::string head = "HTTP/1.1 200 OK\r\nX-Padding: " + std::string(2000, 'x');
            for (char ch : head) {
                if (s->stop || ::send(c, &ch, 1, 0) != 1) break;
                ::Sleep(100);
            }
        } else {
            while (!s->stop) ::Sleep(50);
        }
        ::closesocket(c);
    }
    return 0;
}

int failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    if (!ok) ++failures;
}

// Sends one request to a board of that kind; true when it answered. Prints the time held.
bool Request(Board board, const char* name, DWORD* heldMs) {
    Server s;
    s.board = board;
    s.listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    if (::bind(s.listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(s.listener, 4) != 0 ||
        ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        Check(false, "a receiver listens on 127.0.0.1");
        return false;
    }
    HANDLE thread = ::CreateThread(nullptr, 0, &Serve, &s, 0, nullptr);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/cgi-bin/probe";
    const DWORD start = ::GetTickCount();
    const bool answered = tess::HttpGet(url);
    *heldMs = ::GetTickCount() - start;
    std::printf("%s board: held the thread %lu ms, %s\n", name, static_cast<unsigned long>(*heldMs),
                answered ? "answered" : "given up");
    ::InterlockedExchange(&s.stop, 1);
    ::closesocket(s.listener);
    ::WaitForSingleObject(thread, 10000);
    ::CloseHandle(thread);
    return answered;
}

}  // namespace

int main() {
    WSADATA wsa;
    if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        std::printf("FAIL: no sockets\n");
        return 1;
    }
    const tess::HttpTimeouts t = tess::GetHttpTimeouts();
    // The bound the player gets, with room for a slow emulated machine.
    const DWORD limit = static_cast<DWORD>(t.totalMs) + 2500;
    DWORD held = 0;
    Check(Request(Board::Answer, "answering", &held), "an answering board is answered");
    Check(!Request(Board::Silent, "silent", &held), "a silent board is given up");
    Check(held <= limit, "a silent board holds the game thread no longer than the total time");
    Check(!Request(Board::Drip, "dripping", &held), "a dripping board is given up");
    Check(held <= limit, "a dripping board holds the game thread no longer than the total time");
    Check(Request(Board::Answer, "answering", &held), "a later request still goes through");
    std::printf("%d failure(s)\n", failures);
    std::fflush(stdout);
    ::WSACleanup();
    ::TerminateProcess(::GetCurrentProcess(), failures == 0 ? 0 : 1);
    return failures == 0 ? 0 : 1;
}
