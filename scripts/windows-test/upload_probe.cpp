// Sends one score the way the script operation does, on Windows, through WinINet: the
// extension's own upload code linked in, the process bound as its host, and the host
// routines the upload asks (shots, hits, kills, mission clock) standing at their fixed
// addresses as tiny routines that give fixed answers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

int main() {
    tess::platform::BindProcessHost();
    // The library reads no environment; the probe points it at the test's receiver.
    if (const char* board = std::getenv("TESS_SCOREBOARD")) {
        if (auto address = tess::ParseScoreBoardAddress(board)) tess::SetScoreBoardHost(address->host, address->port);
    }
    const bool stood = Answer(routine::HostGunShots, 7) && Answer(routine::HostGunHits, 3) &&
                       Answer(routine::HostMissileShots, 4) && Answer(routine::HostMissileHits, 1) &&
                       Answer(routine::HostKills, 5) && AnswerFloat(routine::HostMissionClock, 59.9f);
    std::printf("host routines in place: %s\n", stood ? "yes" : "no");
    // The options as the launcher writes them: scores on, a name with a blank.
    if (std::FILE* f = std::fopen("ts_options.cfg", "wb")) {
        std::fputs("5,1024,1,25000,230,1,1,\"Ann\xb0Lee\"\r\n", f);
        std::fclose(f);
    }
    tess::ReadExtensionOptions();
    tess::SimMissionId = 10;
    tess::UploadAllowed = 1;
    tess::UploadScore(3, 2);
    std::printf("cleaned name: %s\n", tess::UserName());
    return stood ? 0 : 1;
}
