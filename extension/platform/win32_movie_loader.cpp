// The movie decoder on Windows: the player's own "divx.dll", found by the system's
// search, which starts in the game's folder.
#include <windows.h>

#include "movie_loader.h"

namespace tess {

namespace {

void* gDecoderModule = nullptr;
DecoreFunction gDecore = nullptr;
// The module's entry itself, called through DecoreAnyConvention.
void* gModuleDecore = nullptr;

// Decoder modules differ in who removes the four arguments (the caller, or the entry
// itself): ESP is saved around the call and put back, so either works.
int DecoreAnyConvention(uint32_t handle, uint32_t option, void* parameter1, void* parameter2) {
    const uint32_t args[4] = {handle, option, reinterpret_cast<uintptr_t>(parameter1),
                              reinterpret_cast<uintptr_t>(parameter2)};
    int result;
    asm volatile(
        "movl %%esp, %%esi\n\t"
        "pushl 12(%2)\n\t"
        "pushl 8(%2)\n\t"
        "pushl 4(%2)\n\t"
        "pushl (%2)\n\t"
        "call *%1\n\t"
        "movl %%esi, %%esp\n\t"
        : "=a"(result)
        : "r"(gModuleDecore), "r"(args)
        : "esi", "ecx", "edx", "memory", "cc");
    return result;
}

}  // namespace

std::string ModuleFileName(std::string_view windowsName) { return std::string(windowsName); }

void* LoadGameModule(std::string_view windowsName) {
    const std::string name(windowsName);
    return ::LoadLibraryA(name.c_str());
}

void* ModuleEntry(void* module, const char* name) {
    if (!module || !name) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

DecoreFunction BindMovieDecoder() {
    gDecoderModule = LoadGameModule(kMovieDecoderModule);
    gModuleDecore = ModuleEntry(gDecoderModule, kMovieDecoderEntry);
    gDecore = gModuleDecore ? &DecoreAnyConvention : nullptr;
    return gDecore;
}

DecoreFunction Decore() { return gDecore; }

void SetDecore(DecoreFunction entry) { gDecore = entry; }

}  // namespace tess
