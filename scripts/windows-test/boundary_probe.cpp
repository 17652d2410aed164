// The boundary between host code and the handlers on Windows, with the extension's host layer
// linked in and the process bound as its host: a handler that runs out of memory, with every
// allocation after its own failing too (the debug log's among them), goes on at its site's
// continuation; one that pushes past the room below its site goes on there too, and says so
// in the debug log; a thunk fault ends the process with its line in the debug log (seen from
// a child process, "boundary_probe.exe thunkfault").
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "allocation_failure.h"
#include "child_process.h"
#include "host/x86/thunks.h"
#include "patch_forms.h"
#include "platform/win32_host.h"
#include "probe_site.h"
#include "seh_chain.h"

// The host's code range, as in the game's image: 0x401000 up to 0x600000.
__asm__(".section .host,\"xr\"\n.fill 0x1ff000,1,0xcc\n.text\n");

namespace {

using tess::host::Addr;
using tess::host::HostFrame;

using probe::kNext;
using probe::RunSite;

// Whether the debug log holds the text.
bool LogHolds(const char* text) {
    static char log[8192];
    std::FILE* f = std::fopen("ts_debug.txt", "rb");
    if (!f) return false;
    const std::size_t n = std::fread(log, 1, sizeof log - 1, f);
    std::fclose(f);
    log[n] = '\0';
    return std::strstr(log, text) != nullptr;
}

int gAllocatingRuns = 0;

// Asks for memory, as a handler that builds a text does; from its request on there is none.
uint32_t AllocatingHook(HostFrame& f) {
    f.PushAll();
    ++gAllocatingRuns;
    tess::testing::RunOutOfMemory();
}

// Pushes 256 bytes past the room below its site, then takes them all off again.
uint32_t DeepPushHook(HostFrame& f) {
    constexpr uint32_t words = tess::host::kHandlerPushRoom / 4 + 64;
    for (uint32_t i = 0; i < words; ++i) f.Push(0xD0D0D000u + i);
    for (uint32_t i = 0; i < words; ++i) f.Pop();
    return kNext;
}

LONG CALLBACK EndWithTheFault(EXCEPTION_POINTERS* e) {
    if (e->ExceptionRecord->ExceptionCode != EXCEPTION_ILLEGAL_INSTRUCTION) return EXCEPTION_CONTINUE_SEARCH;
    ::TerminateProcess(::GetCurrentProcess(), e->ExceptionRecord->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

int main(int argc, char** argv) {
    tess::platform::BindProcessHost();
    const Addr stray = tess::host::ThunkAddress(tess::host::kThunkCount - 1);
    if (argc > 1 && std::strcmp(argv[1], "thunkfault") == 0) {
        // A call into a thunk that no handler was given.
        ::AddVectoredExceptionHandler(1, &EndWithTheFault);
        reinterpret_cast<void (*)()>(uintptr_t{stray})();
        std::printf("the thunk fault did not end the process\n");
        std::fflush(stdout);
        ::TerminateProcess(::GetCurrentProcess(), 3);
    }

    RunSite(TESS_HANDLER(AllocatingHook));
    const std::size_t refused = tess::testing::StopFailingAllocations();
    std::printf("a handler out of memory: %zu allocation(s) refused from its own on\n", refused);
    standin_check(gAllocatingRuns == 1 && refused >= 1,
                  "a handler out of memory, every allocation after it failing too, goes on at its continuation");

    RunSite(TESS_HANDLER(DeepPushHook));
    standin_check(LogHolds("(DeepPushHook): a push past the handler's room"),
                  "a handler that pushes past its room goes on at its continuation and the debug log says why");

    const DWORD code = run_self_with("thunkfault");
    std::printf("the child that calls a thunk without a handler ended with 0x%08lx\n",
                static_cast<unsigned long>(code));
    char line[96];
    std::snprintf(line, sizeof line, "Thunk fault: no continuation for the handler at 0x%08x", stray);
    standin_check(code == EXCEPTION_ILLEGAL_INSTRUCTION, "a thunk fault ends the process in an illegal instruction");
    standin_check(LogHolds(line), "a thunk fault's line is in the debug log");

    std::printf("%d failure(s)\n", standin_failures);
    std::fflush(stdout);
    ::TerminateProcess(::GetCurrentProcess(), standin_failures ? 1 : 0);
    return standin_failures ? 1 : 0;
}
