// The library as Windows loads it: the entry point, and the four placeholders the host's
// import table binds to (exported under the host compiler's decorated names by
// tessaral.def).
#include <windows.h>

#include <cstdint>

#include "attach.h"
#include "platform/win32_host.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    // The process itself is the host: bound before the attach writes into it.
    if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH) tess::platform::BindProcessHost();
    return static_cast<BOOL>(tess::ExtensionEntry(module, reason, reserved));
}

// A class without data members: its objects are one byte.
class CQelvan {};
static_assert(sizeof(CQelvan) == 1);

// The host compiler's member functions take the object in ECX and remove their stack
// arguments; its constructors give the object's address in EAX.
extern "C" __attribute__((thiscall)) CQelvan* TessQelvanConstruct(CQelvan* self) { return self; }

extern "C" __attribute__((thiscall)) CQelvan* TessQelvanAssign(CQelvan* self, const CQelvan* other) {
    *reinterpret_cast<unsigned char*>(self) = *reinterpret_cast<const unsigned char*>(other);
    return self;
}

extern "C" int TessFnQelvan() { return 42; }

extern "C" {
int TessNQelvan = 0;
}
