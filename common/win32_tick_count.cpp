// Windows XP has no GetTickCount64, which the thread run time linked into our binaries
// imports. This definition of the import's slot takes the place of the system's: the real
// function where the system has it, else the 32-bit count widened.
#include <windows.h>

#include "tess/tick_count.h"

namespace {

using TickCount64Fn = ULONGLONG(WINAPI*)();

ULONGLONG WINAPI TickCount64() {
    // Looked up without a guarded static: the run time may ask while it starts threads.
    static TickCount64Fn real;
    static volatile LONG looked;
    if (!looked) {
        real = reinterpret_cast<TickCount64Fn>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetTickCount64")));
        ::InterlockedExchange(&looked, 1);
    }
    if (real) return real();
    static std::atomic<uint64_t> last;
    return tess::WidenTickCount(last, ::GetTickCount());
}

}  // namespace

extern "C" {
extern TickCount64Fn const tess_imp_GetTickCount64 __asm__("__imp__GetTickCount64@0");
TickCount64Fn const tess_imp_GetTickCount64 = &TickCount64;
}
