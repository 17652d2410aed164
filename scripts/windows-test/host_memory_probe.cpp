// The process's memory as the handlers reach it on Windows, with the extension's host layer
// linked in and the process bound as its host: the host image and the thread's stack are
// known without asking the system; the thread's stack grows when a handler writes into its
// guard page, as it does for the host's own pushes; a handler that runs past the end of the
// thread's stack ends in the system's stack overflow (seen from a child process,
// "host_memory_probe.exe overflow"). Handlers run on the thread's stack below the site: their
// own C++ exceptions work there, a fault in their own code reaches the host's handler along
// a chain the system's validation accepts, and their arithmetic runs at double precision
// whatever the host's FPU control word.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "child_process.h"
#include "host/memory.h"
#include "host/routines.h"
#include "host/x86/thunks.h"
#include "host/x86/x86_asm.h"
#include "host_catch.h"
#include "patch_forms.h"
#include "platform/win32_host.h"
#include "probe_site.h"
#include "seh_chain.h"
#include "x87_flags.h"

// The host's code range, as in the game's image: 0x401000 up to 0x600000.
__asm__(".section .host,\"xr\"\n.fill 0x1ff000,1,0xcc\n.text\n");

namespace {

using tess::host::Addr;

Addr AddrOf(const void* p) { return static_cast<Addr>(reinterpret_cast<uintptr_t>(p)); }

void SetTib(int offset, uint32_t v) { asm volatile("movl %0, %%fs:(%1)" : : "r"(v), "r"(offset) : "memory"); }

DWORD Protection(Addr a) {
    MEMORY_BASIC_INFORMATION info;
    return ::VirtualQuery(reinterpret_cast<void*>(uintptr_t{a}), &info, sizeof info) == sizeof info
               ? info.Protect
               : 0;
}

using probe::kNext;
using probe::kSite;
using probe::RunSite;

struct GuardSeen {
    Addr guard = 0, below = 0;
    bool guardWritten = false, guardReadBack = false, farWritten = false, bottomRefused = false;
    uint32_t limitAfter = 0;
    int caught = 0;
} gSeen;

// Inside a handler, on the thread's stack below the site.
uint32_t GuardHook(tess::host::HostFrame&) {
    tess::host::HostMemory& m = tess::host::Memory();
    gSeen.guardWritten = m.Write32(gSeen.guard + 8, 0x5a5a1234);
    gSeen.guardReadBack = m.Read32(gSeen.guard + 8) == 0x5a5a1234;
    gSeen.farWritten = m.Write32(gSeen.below, 0x77);
    try {
        throw std::runtime_error("caught on the thread's stack");
    } catch (const std::runtime_error&) {
        ++gSeen.caught;
    }
    return kNext;
}

uint32_t Deep(uint32_t n) {
    volatile uint8_t page[4096];
    page[0] = static_cast<uint8_t>(n);
    return n == 0 ? page[0] : Deep(n - 1) + page[0];
}

uint32_t OverflowHook(tess::host::HostFrame&) { return kNext + Deep(100000) * 0; }

LONG CALLBACK EndWithTheFault(EXCEPTION_POINTERS* e) {
    ::TerminateProcess(::GetCurrentProcess(), e->ExceptionRecord->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

uint16_t gHandlerCw = 0;

uint32_t FpuHook(tess::host::HostFrame&) {
    asm volatile("fnstcw %0" : "=m"(gHandlerCw));
    return kNext;
}

// The x87 exception flags: the handler's own 0/0 sets invalid at its masked control word; a
// host routine it calls runs at the host's control word, which unmasks invalid, and must not
// find that flag (a real FPU would fault at its first x87 instruction).
uint16_t gHandlerSw = 0;

uint32_t InvalidArithmeticHook(tess::host::HostFrame&) {
    tess::x87::InvalidOperation();
    gHandlerSw = tess::x87::StatusWord();
    (void)tess::host::CallHostRoutineFloat(AddrOf(reinterpret_cast<const void*>(&tess::x87::RoutineDoingX87Work)),
                                           0, {});
    return kNext;
}

// A fault in a handler's own code, and the host's catch above its site: an SEH frame that
// checks the chain as the system's validation (SEHOP) does when the fault is dispatched,
// unwinds to itself and resumes where it was set up, as a compiler's __except does.
struct HostCatch {
    Addr next;
    void* handler;
    ResumePoint resume;
    int caught, validChains;
};
volatile int gAfterFault = 0;

EXCEPTION_DISPOSITION __cdecl CatchHandler(EXCEPTION_RECORD* rec, void* frame, CONTEXT*, void*) {
    if (rec->ExceptionCode != EXCEPTION_ACCESS_VIOLATION ||
        (rec->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)))
        return ExceptionContinueSearch;
    auto* c = static_cast<HostCatch*>(frame);
    ++c->caught;
    if (seh_chain_is_valid()) ++c->validChains;
    RtlUnwind(frame, nullptr, rec, nullptr);
    tess_test_resume(&c->resume);
}

uint32_t FaultingHook(tess::host::HostFrame&) {
    volatile uint32_t* volatile nowhere = nullptr;
    *nowhere = 1;
    gAfterFault = gAfterFault + 1;
    return kNext;
}

uint32_t gRunsInQuietHandler = 99;

uint32_t QuietHook(tess::host::HostFrame&) {
    gRunsInQuietHandler = static_cast<uint32_t>(tess::host::HostRunCount());
    return kNext;
}

char gWritable[64] = "a writable section of the host";
const char kText[] = "a text in the host image";

}  // namespace

int main(int argc, char** argv) {
    tess::platform::BindProcessHost();
    tess::host::HostMemory& m = tess::host::Memory();
    if (argc > 1 && std::strcmp(argv[1], "overflow") == 0) {
        // The system's first word on the fault becomes the exit code (Wine's report of an
        // unhandled one ends a process with a code of its own).
        ::AddVectoredExceptionHandler(1, &EndWithTheFault);
        RunSite(TESS_HANDLER(OverflowHook));
        std::printf("the overflow did not fault\n");
        std::fflush(stdout);
        ::TerminateProcess(::GetCurrentProcess(), 3);
    }

    int local = 0;
    DWORD oldProtection = 0;
    void* heap = ::VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
    const Addr heapAt = AddrOf(heap);
    struct Case {
        const char* what;
        Addr at;
        uint32_t n;
        bool mapped;
    };
    const Case cases[] = {
        {"the host image's headers", 0x400000, 4, true},
        {"the host's code, first and last bytes", 0x401000, 4, true},
        {"the host's code, last bytes", 0x5ffffc, 4, true},
        {"a writable section of the host", AddrOf(gWritable), sizeof gWritable, true},
        {"the thread's stack", AddrOf(&local), 4, true},
        {"a page the host allocated", heapAt, 4096, true},
        {"the null page", 0x10, 4, false},
        {"the top of the address space", 0xfffffff0, 8, false},
    };
    for (const Case& c : cases) {
        char line[160];
        std::snprintf(line, sizeof line, "%s (0x%08x, %u bytes) %s", c.what, c.at, c.n,
                      c.mapped ? "is accessible" : "is refused");
        standin_check(m.Contains(c.at, c.n) == c.mapped, line);
    }
    standin_check(m.ReadCString(AddrOf(kText), 64) == kText, "a text in the host image reads whole");
    ::VirtualFree(heap, 0, MEM_RELEASE);
    standin_check(!m.Contains(heapAt, 4), "a page the host gave back is refused (asked again, not kept)");

    // The thread's stack below its committed part. Wine commits a stack whole, with its
    // guard page at the bottom of the reserve; Windows commits it from the top down to the
    // limit, with the guard page right below, and grows it through that page. The lower
    // part of this stack is laid out as Windows lays it out.
    const uint32_t base = seh_tib(4), wineLimit = seh_tib(8);
    const Addr limit = (AddrOf(&local) & ~Addr{4095}) - 64 * 4096;
    const bool laidOut = ::VirtualFree(reinterpret_cast<void*>(uintptr_t{wineLimit}),
                                       limit - 4096 - wineLimit, MEM_DECOMMIT) &&
                         ::VirtualProtect(reinterpret_cast<void*>(uintptr_t{limit - 4096}), 4096,
                                          PAGE_READWRITE | PAGE_GUARD, &oldProtection);
    SetTib(8, limit);
    gSeen.guard = limit - 4096;
    gSeen.below = limit - 20 * 4096;
    const DWORD guardBefore = Protection(gSeen.guard), belowBefore = Protection(gSeen.below);
    RunSite(TESS_HANDLER(GuardHook));
    std::printf(
        "thread stack 0x%08x-0x%08x, guard page 0x%08x (protection 0x%lx before, 0x%lx after), limit "
        "0x%08x after\n",
        limit, base, gSeen.guard, static_cast<unsigned long>(guardBefore),
        static_cast<unsigned long>(Protection(gSeen.guard)), static_cast<unsigned>(seh_tib(8)));
    standin_check(laidOut && guardBefore == (PAGE_READWRITE | PAGE_GUARD) && belowBefore == 0,
                  "the thread's stack is committed down to its limit, with its guard page below");
    standin_check(gSeen.guardWritten && gSeen.guardReadBack,
                  "a handler's write into the guard page is written, and reads back");
    standin_check(gSeen.farWritten, "a write 20 pages below the limit grows the stack down to it");
    standin_check(seh_tib(4) == base && seh_tib(8) <= gSeen.below,
                  "the host's limits afterwards: the same base, the grown limit");
    standin_check(Protection(gSeen.below - 4096) & PAGE_GUARD,
                  "the stack has its guard page again, below the grown part");
    standin_check(gSeen.caught == 1, "a handler's own C++ throw and catch work on the thread's stack");

    // Below what the stack may grow to: Windows keeps the reserve's last pages.
    MEMORY_BASIC_INFORMATION info;
    ::VirtualQuery(&local, &info, sizeof info);
    const Addr reserve = AddrOf(info.AllocationBase);
    const uint32_t before = m.FaultCount();
    standin_check(
        !m.Write32(reserve + 4096 + 16, 1) && m.FaultCount() == before + 1,
        "a write into the last pages of the stack's reserve (Wine's guard page) is refused and recorded");

    // The host at 24-bit precision, rounding toward zero, with two values on its FPU stack.
    tess::host::Memory().Write8(kNext, 0xC3);
    tess::WriteSite(tess::PushRetSite(kSite, TESS_HANDLER(FpuHook), {kNext}));
    const uint16_t hostCw = 0x0c7f;
    uint16_t ours = 0, after = 0;
    double oneBack = 0, piBack = 0;
    asm volatile(
        "fnstcw %[ours]\n\tfldcw %[cw]\n\tfld1\n\tfldpi\n\tcall *%[site]\n\tfnstcw %[after]\n\t"
        "fstpl %[pi]\n\tfstpl %[one]\n\tfldcw %[ours]"
        : [ours] "=m"(ours), [after] "=m"(after), [pi] "=m"(piBack), [one] "=m"(oneBack)
        : [cw] "m"(hostCw), [site] "r"(kSite)
        : "eax", "ecx", "edx", "memory", "cc");
    std::printf("FPU control word: host 0x%04x, in the handler 0x%04x, host after 0x%04x\n", hostCw,
                gHandlerCw, after);
    standin_check(gHandlerCw == EXTENSION_CONTROL_WORD,
                  "a handler's own arithmetic runs at double precision, rounding to nearest");
    standin_check(after == hostCw && oneBack == 1.0 && piBack > 3.14159 && piBack < 3.1416,
                  "the host has its FPU state back");

    // The host unmasks invalid and leaves an inexact 1/pi of its own (precision) on its FPU
    // stack; the handler's call finds no flag of the handler's, the host gets its own back.
    {
        tess::host::Memory().Write8(kNext, 0xC3);
        tess::WriteSite(tess::PushRetSite(kSite, TESS_HANDLER(InvalidArithmeticHook), {kNext}));
        const uint16_t unmasked = tess::x87::kInvalidUnmasked;
        uint16_t sw = 0, cw = 0;
        double third = 0;
        asm volatile(
            "fnstcw %[ours]\n\tfldcw %[cw]\n\tfld1\n\tfldpi\n\t.byte 0xde, 0xf9\n\t"  // fdivp st(1), st
            "call *%[site]\n\tfnstsw %[sw]\n\tfnstcw %[after]\n\tfstpl %[third]\n\tfldcw %[ours]"
            : [ours] "=m"(ours), [after] "=m"(cw), [sw] "=m"(sw), [third] "=m"(third)
            : [cw] "m"(unmasked), [site] "r"(kSite)
            : "eax", "ecx", "edx", "memory", "cc");
        std::printf("x87 status word: in the handler 0x%04x, in the routine it called 0x%04x, host after 0x%04x\n",
                    gHandlerSw, tess::x87::gStatusAtRoutine, sw);
        constexpr uint16_t flags = tess::x87::kExceptionFlags | tess::x87::kErrorSummary;
        standin_check((gHandlerSw & tess::x87::kInvalid) != 0, "the handler's own 0/0 set the invalid flag");
        standin_check((tess::x87::gStatusAtRoutine & flags) == 0,
                      "the routine the handler called, at the host's control word, finds no exception flag");
        standin_check((sw & flags) == tess::x87::kPrecision && cw == unmasked && third > 0.3183 && third < 0.3184,
                      "the host has its own flags, control word and FPU stack back");
    }

    // A fault in a handler's own code, under a catch of the host's above the site.
    {
        HostCatch c{};
        c.handler = reinterpret_cast<void*>(&CatchHandler);
        c.next = seh_tib(0);
        SetTib(0, AddrOf(&c));
        tess::host::Memory().Write8(kNext, 0xC3);
        tess::WriteSite(tess::PushRetSite(kSite, TESS_HANDLER(FaultingHook), {kNext}));
        if (tess_test_save(&c.resume) == 0) reinterpret_cast<void (*)()>(uintptr_t{kSite})();
        SetTib(0, c.next);
        std::printf(
            "a fault in a handler: caught by the host's handler above the site %d time(s), %d along a "
            "valid chain; the handler went on %d time(s)\n",
            c.caught, c.validChains, gAfterFault);
        standin_check(c.caught == 1 && c.validChains == 1,
                      "a fault in a handler's own code reaches the host's handler along a valid chain");
        standin_check(gAfterFault == 0, "the handler the fault ended does not go on");
        RunSite(TESS_HANDLER(QuietHook));
        standin_check(gRunsInQuietHandler == 1, "the next handler runs, with nothing of the ended one left");
    }

    // Running past the end of the thread's stack in a handler, in a child process.
    const DWORD code = run_self_with("overflow");
    std::printf("the child whose handler overflows the thread's stack ended with 0x%08lx\n",
                static_cast<unsigned long>(code));
    // The system's own fault at the end of the thread's stack (STATUS_STACK_OVERFLOW).
    standin_check(code == 0xC00000FDu,
                  "a handler's overflow of the thread's stack ends in the system's stack overflow");

    std::printf("%d failure(s)\n", standin_failures);
    std::fflush(stdout);
    ::TerminateProcess(::GetCurrentProcess(), standin_failures ? 1 : 0);
    return standin_failures ? 1 : 0;
}
