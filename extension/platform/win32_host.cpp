#include "platform/win32_host.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/debug_log.h"
#include "host/image.h"
#include "host/x86/stack_limits.h"

namespace tess::platform {

namespace {

constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

void* At(host::Addr a) { return reinterpret_cast<void*>(static_cast<uintptr_t>(a)); }
host::Addr AddrOf(const void* p) { return static_cast<host::Addr>(reinterpret_cast<uintptr_t>(p)); }

constexpr host::Addr kPage = 4096;
// Windows keeps the last pages of a stack's reserve for its stack-overflow exception.
constexpr host::Addr kStackReserveKept = 16 * kPage;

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
    // The machine's calls run on the thread's stack below the caller, not on a scratch stack.
    host::Addr ScratchStackTop() const override { return 0; }

  private:
    ProcessMemory memory_;
};

}  // namespace

ProcessMemory::ProcessMemory() {
    // The host image, as the loader mapped it: its headers and sections.
    const auto* base = reinterpret_cast<const uint8_t*>(::GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (base && dos->e_magic == IMAGE_DOS_SIGNATURE) {
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const host::Addr image = AddrOf(base);
        Keep(image, image + kPage, Kind::Readable);
        const IMAGE_SECTION_HEADER* sec = IMAGE_FIRST_SECTION(nt);
        const DWORD align = nt->OptionalHeader.SectionAlignment;
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++sec) {
            const DWORD size =
                (std::max(sec->Misc.VirtualSize, sec->SizeOfRawData) + align - 1) / align * align;
            const host::Addr lo = image + sec->VirtualAddress;
            if (sec->Characteristics & IMAGE_SCN_MEM_WRITE)
                Keep(lo, lo + size, Kind::Writable);
            else if (sec->Characteristics & IMAGE_SCN_MEM_READ)
                Keep(lo, lo + size, Kind::Readable);
        }
    }
    // (The extension's image is wherever the binding puts it: asked below.)
    // The thread's stack: its reserve from the system, its base and limit from the thread's
    // information block (the limit moves as it grows, so it is read when asked).
    const host::StackLimits limits = host::ThreadStackLimits();
    MEMORY_BASIC_INFORMATION info;
    if (limits.base != 0 && ::VirtualQuery(At(limits.base - 1), &info, sizeof info) == sizeof info) {
        stackReserve_ = AddrOf(info.AllocationBase);
        stackFloor_ = stackReserve_ + kStackReserveKept;
        stackBase_ = limits.base;
    }
}

void ProcessMemory::Keep(host::Addr lo, host::Addr hi, Kind kind) {
    if (count_ < kMaxRanges && lo < hi) ranges_[count_++] = Range{lo, hi, kind};
}

ProcessMemory::Kind ProcessMemory::KeptKind(host::Addr a, std::size_t n) const {
    const uint64_t end = uint64_t{a} + n;
    if (stackBase_ != 0 && a >= stackReserve_ && end <= stackBase_) {
        // Wine commits a stack whole, down into the pages Windows keeps back.
        if (a >= host::ThreadStackLimits().limit) return Kind::Writable;
        return a < stackFloor_ ? Kind::Refused : Kind::StackToGrow;
    }
    for (std::size_t i = 0; i < count_; ++i)
        if (a >= ranges_[i].lo && end <= ranges_[i].hi) return ranges_[i].kind;
    const host::Addr image = host::Image().Base();
    if (image != 0 && a >= image && end <= uint64_t{image} + host::ExtensionImage::kSize)
        return Kind::Writable;
    return Kind::Unknown;
}

bool ProcessMemory::Contains(host::Addr a, std::size_t n) const {
    switch (KeptKind(a, n)) {
        case Kind::Readable:
        case Kind::Writable:
        case Kind::StackToGrow:
            return true;
        case Kind::Refused: {
            // Windows would raise a stack overflow there; the first few are logged.
            static int logged = 0;
            if (logged < 8) {
                ++logged;
                char line[128];
                std::snprintf(
                    line, sizeof line,
                    "host stack: 0x%08x (%u bytes) lies in the last pages of its reserve: refused\n",
                    static_cast<unsigned>(a), static_cast<unsigned>(n));
                LogLine(line);
            }
            return false;
        }
        case Kind::Unknown:
            break;
    }
    return AllPages(a, n, kReadable);
}

void ProcessMemory::GrowStackTo(host::Addr a) {
    // Page by page from the committed part down, as the host's own pushes would reach them:
    // each touch meets the guard page, and Windows commits it and guards the next one.
    for (host::Addr page = host::ThreadStackLimits().limit - kPage; page >= (a & ~(kPage - 1)); page -= kPage)
        (void)*static_cast<volatile const uint8_t*>(At(page));
}

void ProcessMemory::DoRead(host::Addr a, void* out, std::size_t n) {
    if (KeptKind(a, n) == Kind::StackToGrow) GrowStackTo(a);
    std::memcpy(out, At(a), n);
}

void ProcessMemory::DoWrite(host::Addr a, const void* in, std::size_t n) {
    const Kind kind = KeptKind(a, n);
    if (kind == Kind::StackToGrow) GrowStackTo(a);
    if (kind == Kind::Writable || kind == Kind::StackToGrow ||
        (kind == Kind::Unknown && AllPages(a, n, kWritable))) {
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

void LogLine(const char* text) { host::LogDebugLine("%s", text); }

}  // namespace tess::platform
