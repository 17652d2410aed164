// Sends one score the way the script operation does, on Windows, through WinINet: the
// extension's own upload code linked in, the process bound as its host, and the host
// routines the upload asks (shots, hits, kills, mission clock) standing at their fixed
// addresses as tiny routines that give fixed answers. A receiver on 127.0.0.1, on a
// thread of this process, takes the request; the probe checks its line and agent.
// winsock2.h must come before windows.h.
#include <winsock2.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/addresses.h"
#include "host/memory.h"
#include "options.h"
#include "platform/win32_host.h"
#include "score_url.h"
#include "scoreboard.h"
#include "sim_check.h"

// The host's code range, as in the game's image: 0x401000 up to 0x600000.
__asm__(".section .host,\"xr\"\n.fill 0x1ff000,1,0xcc\n.text\n");

namespace {

using tess::host::Addr;
namespace routine = tess::host::routine;

// mov eax, value; ret
bool Answer(Addr at, uint32_t value) {
    const uint8_t code[6] = {
        0xB8, uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24), 0xC3};
    return tess::host::Memory().WriteBytes(at, code, sizeof code);
}

// fld dword [at + 8]; ret; then the float
bool AnswerFloat(Addr at, float value) {
    uint8_t code[12] = {0xD9, 0x05, 0, 0, 0, 0, 0xC3, 0xCC};
    const Addr constant = at + 8;
    std::memcpy(code + 2, &constant, 4);
    std::memcpy(code + 8, &value, 4);
    return tess::host::Memory().WriteBytes(at, code, sizeof code);
}

// One HTTP request on a listening socket: its head is kept, "ok" is the answer.
struct Receiver {
    SOCKET listener = INVALID_SOCKET;
    std::string head;
};

DWORD WINAPI Receive(void* p) {
    auto* r = static_cast<Receiver*>(p);
    const SOCKET c = accept(r->listener, nullptr, nullptr);
    if (c == INVALID_SOCKET) return 1;
    char buf[2048];
    while (r->head.find("\r\n\r\n") == std::string::npos && r->head.size() < 16384) {
        const int n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        r->head.append(buf, static_cast<std::size_t>(n));
    }
    const char answer[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    send(c, answer, sizeof answer - 1, 0);
    shutdown(c, SD_SEND);
    closesocket(c);
    return 0;
}

// The line of the head that starts with `key` (without it), or "".
std::string Field(const std::string& head, const std::string& key) {
    for (std::size_t at = 0; at < head.size();) {
        const std::size_t end = head.find("\r\n", at);
        const std::string line = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return "";
}

int failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

}  // namespace

int main() {
    WSADATA wsa;
    Check(WSAStartup(MAKEWORD(2, 2), &wsa) == 0, "winsock");
    Receiver receiver;
    receiver.listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in where = {};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof where;
    const bool listening = receiver.listener != INVALID_SOCKET &&
                           bind(receiver.listener, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
                           listen(receiver.listener, 1) == 0 &&
                           getsockname(receiver.listener, reinterpret_cast<sockaddr*>(&where), &size) == 0;
    Check(listening, "a receiver listens on 127.0.0.1");
    HANDLE thread = listening ? CreateThread(nullptr, 0, Receive, &receiver, 0, nullptr) : nullptr;
    tess::SetScoreBoardHost("127.0.0.1", ntohs(where.sin_port));

    tess::platform::BindProcessHost();
    const bool stood = Answer(routine::HostGunShots, 7) && Answer(routine::HostGunHits, 3) &&
                       Answer(routine::HostMissileShots, 4) && Answer(routine::HostMissileHits, 1) &&
                       Answer(routine::HostKills, 5) && AnswerFloat(routine::HostMissionClock, 59.9f);
    Check(stood, "the host routines are in place");
    // The options as the launcher writes them: scores on, a name with a blank.
    if (std::FILE* f = std::fopen("ts_options.cfg", "wb")) {
        std::fputs("5,1024,1,25000,230,1,1,\"Ann\xb0Lee\"\r\n", f);
        std::fclose(f);
    }
    tess::ReadExtensionOptions();
    tess::SimMissionId = 10;
    tess::UploadAllowed = 1;
    tess::UploadScore(3, 2);
    Check(std::strcmp(tess::UserName(), "Ann Lee") == 0, "the user name is cleaned to \"Ann Lee\"");
    Check(thread && WaitForSingleObject(thread, 30000) == WAIT_OBJECT_0, "the receiver took one request");
    const std::string want =
        "GET /cgi-bin/tessaral_scoreboard.cgi?username=Ann%20Lee&score=0&mission=10&version=3&ship=2"
        "&gunaccuracy=42&missileaccuracy=25&kills=5&missiontime=59&check=492453461 HTTP/1.";
    const std::string line = receiver.head.substr(0, receiver.head.find("\r\n"));
    std::printf("request: %s\n", line.c_str());
    Check(line.compare(0, want.size(), want) == 0 && line.size() == want.size() + 1,
          "the request line is the expected one");
    Check(Field(receiver.head, "User-Agent: ") == "test", "the agent name is \"test\"");
    std::printf("%d failure(s)\n", failures);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), failures ? 1 : 0);
    return failures ? 1 : 0;
}
