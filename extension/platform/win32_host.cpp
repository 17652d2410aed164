#include "platform/win32_host.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "host/image.h"
#include "tess/game_files.h"

namespace tess::platform {

namespace {

constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

void* At(host::Addr a) { return reinterpret_cast<void*>(static_cast<uintptr_t>(a)); }

// Whether every page of [a, a + n) is committed and has one of the protections in mask.
bool AllPages(host::Addr a, std::size_t n, DWORD mask) {
    if (n == 0) return true;
    const uint64_t end = uint64_t{a} + n;
    if (a == 0 || end > 0x100000000ull) return false;
    uint64_t at = a;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info;
        if (::VirtualQuery(At(static_cast<host::Addr>(at)), &info, sizeof info) != sizeof info) return false;
        if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0 ||
            (info.Protect & mask) == 0)
            return false;
        at = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    }
    return true;
}

// The process as HostServices. Handlers are entered through the entry thunks and host
// routines by real CALLs (extension/host/x86/), and the extension's image is the library's
// own memory, so only the memory is the process's here.
class ProcessHost final : public host::HostServices {
  public:
    host::HostMemory& Memory() override { return memory_; }

    // Never asked on the machine: calls into the host are the CPU's own CALLs.
    void CallRoutine(host::Addr routine, host::HostFrame& frame, const host::RoutineCall&) override {
        memory_.RecordFault(host::FaultKind::NoHost, routine, 0);
        frame.eax = 0;
    }

    host::Addr ExtensionImageBase() const override { return host::Image().Base(); }
    uint32_t ExtensionImageSize() const override { return host::ExtensionImage::kSize; }
    // The machine's calls run on the extension's own stack, not on a scratch stack.
    host::Addr ScratchStackTop() const override { return 0; }

  private:
    ProcessMemory memory_;
};

}  // namespace

bool ProcessMemory::Contains(host::Addr a, std::size_t n) const { return AllPages(a, n, kReadable); }

void ProcessMemory::DoRead(host::Addr a, void* out, std::size_t n) { std::memcpy(out, At(a), n); }

void ProcessMemory::DoWrite(host::Addr a, const void* in, std::size_t n) {
    if (AllPages(a, n, kWritable)) {
        std::memcpy(At(a), in, n);
        return;
    }
    // Code pages: writable for the write, then as they were. One call covers the whole
    // site, so a site is written whole or not at all.
    DWORD previous = 0;
    if (!::VirtualProtect(At(a), n, PAGE_EXECUTE_READWRITE, &previous)) {
        char line[96];
        std::snprintf(
            line, sizeof line, "VirtualProtect failed at 0x%08x (%u bytes), error %lu: not written\n",
            static_cast<unsigned>(a), static_cast<unsigned>(n), static_cast<unsigned long>(::GetLastError()));
        LogLine(line);
        RecordFault(host::FaultKind::Write, a, static_cast<uint32_t>(n));
        return;
    }
    std::memcpy(At(a), in, n);
    DWORD ignored = 0;
    ::VirtualProtect(At(a), n, previous, &ignored);
    ::FlushInstructionCache(::GetCurrentProcess(), At(a), n);
}

void BindProcessHost() {
    static ProcessHost* host = nullptr;
    if (host) return;
    // Lives until the process ends, as every table of the extension does.
    host = new ProcessHost;
    host::BindHost(host);
}

void LogLine(const char* text) {
    GameFile log = OpenGameFile("ts_debug.txt", "at");
    if (log) std::fputs(text, log.get());
}

}  // namespace tess::platform
