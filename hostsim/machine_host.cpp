/*
 * Runs real 32-bit host code on the CPU under test control. The constructor maps the host image at
 * its fixed address and fills it with INT3. It also maps a stack with a guard page and a thread
 * block reached through fs, and writes a JMP at each host routine's address to a C++ fake that
 * records the call. Launch writes landings at the expected continuations and jumps in through
 * tess_machine_launch. A CALL landing returns through tess_machine_landed; an INT3 landing comes
 * back through OnSignal and siglongjmp. These paths share state only through the file's globals,
 * so only one MachineHost can run at a time.
 */
#include "hostsim/machine_host.h"

#include <asm/ldt.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "font_override.h"
#include "host/addresses.h"
#include "host/x86/x86_regs.h"
#include "hostsim/landings.h"
#include "movie_player.h"
#include "patch_forms.h"

extern "C" {
// The launcher gets the register block to load, the place to keep its own ESP, and the host's FPU
// control word. Launch passes null for that word when none was set, so the host code runs with the
// test's control word.
void tess_machine_launch(tess::host::X86Regs* entry, uint32_t* savedEsp, const uint16_t* controlWord);
void tess_machine_landing();
}

namespace tess::sim {

namespace {

using host::Cleanup;
namespace routine = host::routine;

// Handlers and the host code they call run on it too.
constexpr uint32_t kStackSize = 512 * 1024;
// One page below the stack is made PROT_NONE, so host code that overruns the stack takes SIGSEGV
// and OnSignal reports it.
constexpr uint32_t kGuard = 4096;

// The signal handler and the assembly landing cannot reach the instance, so the launch state lives
// in these globals.
MachineHost* gMachine = nullptr;
uint32_t gLauncherEsp = 0;
Landing gLanding;
Addr gLaunchedAt = 0;
// Landings too close to the next one for a CALL: a one-byte INT3, caught here.
std::vector<Addr> gTrapLandings;
// OnSignal jumps back into Launch through this after a trap landing; the mask saved by
// sigsetjmp(…, 1) is restored, so the trap signal is not left blocked.
sigjmp_buf gTrapReturn;

// With no machine running, a fake records nothing and returns 0.
uint32_t Result(Addr r, uint32_t ecx, uint32_t edx, std::initializer_list<uint32_t> args) {
    return gMachine ? gMachine->Record(r, ecx, edx, args) : 0;
}

// The fakes, one per convention of the routine table.
uint32_t OpenArchive(uint32_t name, uint32_t number) {
    return Result(routine::HostOpenArchive, 0, 0, {name, number});
}
// The thiscall object arrives in ECX and is recorded as the call's ecx.
__attribute__((thiscall)) uint32_t EvalScriptArg(uint32_t vm, uint32_t ref) {
    return Result(routine::HostEvalScriptArg, vm, 0, {ref});
}
uint32_t ObjectById(uint32_t id) { return Result(routine::HostObjectById, 0, 0, {id}); }
__attribute__((thiscall)) uint32_t ObjectComponent(uint32_t object, uint32_t index) {
    return Result(routine::HostObjectComponent, object, 0, {index});
}
__attribute__((thiscall)) uint32_t ObjectScriptCall(uint32_t context, uint32_t a, uint32_t b, uint32_t c,
                                                    uint32_t d) {
    return Result(routine::HostObjectScriptCall, context, 0, {a, b, c, d});
}
__attribute__((thiscall)) uint32_t ObjectName(uint32_t object) {
    return Result(routine::HostObjectName, object, 0, {});
}
// Runs on the host's own registers: sees ECX and EDX as the site had them.
__attribute__((fastcall)) uint32_t HookedCallee(uint32_t ecx, uint32_t edx) {
    return Result(routine::HostHookedCallee, ecx, edx, {});
}
uint32_t CreateFont(uint32_t name, uint32_t r, uint32_t g, uint32_t b) {
    return Result(routine::HostCreateFont, 0, 0, {name, r, g, b});
}
__attribute__((thiscall)) uint32_t DrawGlyph(uint32_t font, uint32_t c, uint32_t x, uint32_t y) {
    return Result(routine::HostDrawGlyph, font, 0, {c, x, y});
}
__attribute__((thiscall)) uint32_t GlyphWidth(uint32_t font, uint32_t c) {
    return Result(routine::HostGlyphWidth, font, 0, {c});
}
// The value Record returns is ignored; the float comes from SetFloatResult and is returned in ST0,
// as cdecl does on x86-32.
float MissionClock() {
    Result(routine::HostMissionClock, 0, 0, {});
    return gMachine ? gMachine->Clock() : 0.0f;
}
uint32_t GunShots() { return Result(routine::HostGunShots, 0, 0, {}); }
uint32_t GunHits() { return Result(routine::HostGunHits, 0, 0, {}); }
uint32_t MissileShots() { return Result(routine::HostMissileShots, 0, 0, {}); }
uint32_t MissileHits() { return Result(routine::HostMissileHits, 0, 0, {}); }
uint32_t Kills(uint32_t zero) { return Result(routine::HostKills, 0, 0, {zero}); }
// Not in kFakes: the constructor installs it at kMovieFrameRoutine and behind a tail.
uint32_t MovieFrame(uint32_t object, uint32_t request) {
    return Result(kMovieFrameRoutine, 0, 0, {object, request});
}

struct FakeCode {
    Addr routine;
    const void* function;
};

// The static_assert only compares the count with kHostRoutines; it cannot catch a wrong address or
// a fake of the wrong convention.
const FakeCode kFakes[] = {
    {routine::HostOpenArchive, reinterpret_cast<const void*>(&OpenArchive)},
    {routine::HostEvalScriptArg, reinterpret_cast<const void*>(&EvalScriptArg)},
    {routine::HostObjectById, reinterpret_cast<const void*>(&ObjectById)},
    {routine::HostObjectComponent, reinterpret_cast<const void*>(&ObjectComponent)},
    {routine::HostObjectScriptCall, reinterpret_cast<const void*>(&ObjectScriptCall)},
    {routine::HostObjectName, reinterpret_cast<const void*>(&ObjectName)},
    {routine::HostHookedCallee, reinterpret_cast<const void*>(&HookedCallee)},
    {routine::HostCreateFont, reinterpret_cast<const void*>(&CreateFont)},
    {routine::HostDrawGlyph, reinterpret_cast<const void*>(&DrawGlyph)},
    {routine::HostGlyphWidth, reinterpret_cast<const void*>(&GlyphWidth)},
    {routine::HostMissionClock, reinterpret_cast<const void*>(&MissionClock)},
    {routine::HostGunShots, reinterpret_cast<const void*>(&GunShots)},
    {routine::HostGunHits, reinterpret_cast<const void*>(&GunHits)},
    {routine::HostMissileShots, reinterpret_cast<const void*>(&MissileShots)},
    {routine::HostMissileHits, reinterpret_cast<const void*>(&MissileHits)},
    {routine::HostKills, reinterpret_cast<const void*>(&Kills)},
};
static_assert(std::size(kFakes) == host::kHostRoutines.size());

// The rest of a host routine whose entry the extension patches: its epilogue's pops of
// what the prologue pushed, then the fake of the whole routine, on its caller's stack.
struct RoutineTail {
    Addr at;
    uint8_t pops[2];
    const void* function;
};

// The constructor seeds the two pop bytes at `at` and a JMP to the fake at at+2. Host code
// entering the body there drops the prologue's saved registers, so the fake sees the caller's
// return address and arguments.
const RoutineTail kTails[] = {
    {kCreateFontBody, {0x5E, 0x5D}, reinterpret_cast<const void*>(&CreateFont)},      // pop esi; pop ebp
    {kHostMovieFrameBody, {0x5B, 0x5D}, reinterpret_cast<const void*>(&MovieFrame)},  // pop ebx; pop ebp
};

Addr AddressOf(const void* p) { return static_cast<Addr>(reinterpret_cast<uintptr_t>(p)); }

// A CPU that reaches a trap landing has landed; one that reaches host bytes no test
// wrote (or faults) says where and stops.
void OnSignal(int sig, siginfo_t*, void* context) {
    // qemu-i386 enters a handler with the direction flag as the host code left it.
    asm volatile("cld");
    auto* uc = static_cast<ucontext_t*>(context);
    const greg_t* g = uc->uc_mcontext.gregs;
    const Addr eip = static_cast<Addr>(g[REG_EIP]);
    // INT3 is one byte and leaves EIP past it: a trap landing at 0x401000 reports EIP 0x401001.
    if (sig == SIGTRAP &&
        std::find(gTrapLandings.begin(), gTrapLandings.end(), eip - 1) != gTrapLandings.end()) {
        gLanding.landed = true;
        gLanding.at = eip - 1;
        HostFrame& f = gLanding.frame;
        f.eax = static_cast<uint32_t>(g[REG_EAX]), f.ecx = static_cast<uint32_t>(g[REG_ECX]);
        f.edx = static_cast<uint32_t>(g[REG_EDX]), f.ebx = static_cast<uint32_t>(g[REG_EBX]);
        f.esp = static_cast<uint32_t>(g[REG_ESP]), f.ebp = static_cast<uint32_t>(g[REG_EBP]);
        f.esi = static_cast<uint32_t>(g[REG_ESI]), f.edi = static_cast<uint32_t>(g[REG_EDI]);
        gLanding.eflags = static_cast<uint32_t>(g[REG_EFL]);
        host::FlagsToFrame(gLanding.eflags, f);
        // Without FPU state in the context, controlWord keeps the 0 that Launch reset it to.
        if (uc->uc_mcontext.fpregs) gLanding.controlWord = static_cast<uint16_t>(uc->uc_mcontext.fpregs->cw);
        siglongjmp(gTrapReturn, 1);
    }
    char line[128];
    const int n =
        std::snprintf(line, sizeof line, "machine host: signal %d at eip 0x%08x (launched at 0x%08x)\n", sig,
                      eip, gLaunchedAt);
    if (n > 0) (void)!write(2, line, static_cast<std::size_t>(n));
    _exit(70);
}

// The information block in a page of its own, reached through fs as an LDT segment.
constexpr uint16_t kTibSelector = (0 << 3) | 4 | 3;  // LDT entry 0, ring 3

// One anonymous page becomes LDT entry 0 with a byte-granular limit of 0xfff, covering all 4096
// bytes. With fs loaded, fs:[0] is exceptionList, fs:[4] stackBase and fs:[8] stackLimit,
// following ThreadBlock's three 32-bit fields.
ThreadBlock* MapThreadBlock() {
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) std::abort();
    user_desc d = {};
    d.entry_number = 0;
    d.base_addr = static_cast<unsigned>(reinterpret_cast<uintptr_t>(page));
    d.limit = 0xfff;
    d.seg_32bit = 1;
    d.useable = 1;
    if (syscall(SYS_modify_ldt, 1, &d, sizeof d) != 0) {
        std::fprintf(stderr, "machine host: no LDT entry for the thread's information block\n");
        std::abort();
    }
    return static_cast<ThreadBlock*>(page);
}

// The system's final handler: what reaches it no other handler took.
bool FinalHandler(Registration*) {
    std::fprintf(stderr, "machine host: an exception no handler took reached the final handler\n");
    return false;
}

uint16_t Fs() {
    uint16_t fs = 0;
    asm volatile("movw %%fs, %0" : "=r"(fs));
    return fs;
}

void SetFs(uint16_t fs) { asm volatile("movw %0, %%fs" : : "r"(fs)); }

}  // namespace

MachineHost* CurrentMachine() { return gMachine; }

// `above` is the end of the previous record, kept in 64 bits so at + size cannot wrap. In a 32-bit
// build a record at 0x1000 is 8 bytes, so the next must start at or above 0x1008. On a break, `at`
// names the record that failed. An empty chain never enters the loop and leaves `above` at 0.
bool ValidExceptionChain(const ThreadBlock& tib) {
    uint64_t above = 0;
    const char* broken = nullptr;
    uint32_t at = tib.exceptionList;
    for (; at != kEndOfChain; at = reinterpret_cast<const Registration*>(uintptr_t{at})->next) {
        if (at % 4 != 0 || at < tib.stackLimit || uint64_t{at} + sizeof(Registration) > tib.stackBase ||
            at < above) {
            broken = "is not in the stack limits above the last one";
            break;
        }
        const Registration& r = *reinterpret_cast<const Registration*>(uintptr_t{at});
        const Addr handler = AddressOf(reinterpret_cast<const void*>(r.handler));
        if (handler >= tib.stackLimit && handler < tib.stackBase) {
            broken = "has its handler on the stack";
            break;
        }
        if (r.next == kEndOfChain && r.handler != &FinalHandler) {
            broken = "ends the chain without the system's final handler";
            break;
        }
        above = uint64_t{at} + sizeof(Registration);
    }
    if (!broken && above == 0) broken = "is the end: the chain has no final record";
    if (broken)
        std::fprintf(stderr, "machine host: exception frame 0x%08x %s (stack limits 0x%08x-0x%08x)\n", at, broken,
                     tib.stackLimit, tib.stackBase);
    return broken == nullptr;
}

// Runs no handler unless the whole chain passes validation. Each handler gets its own record, and
// the walk stops at the first that returns true.
bool DispatchHostException() {
    ThreadBlock* tib = gMachine ? &gMachine->Tib() : nullptr;
    if (!tib || !ValidExceptionChain(*tib)) return false;
    for (uint32_t at = tib->exceptionList; at != kEndOfChain;) {
        auto* r = reinterpret_cast<Registration*>(uintptr_t{at});
        if (r->handler(r)) return true;
        at = r->next;
    }
    return false;
}

// Order matters here. The final record must be written before the thread block points at it. mem_
// must map the image and stack before SetRoutineCode, whose Seed aborts on unmapped bytes.
// gMachine is set last, when the fakes and signal handlers are ready.
MachineHost::MachineHost() {
    void* image =
        mmap(reinterpret_cast<void*>(uintptr_t{kMachineImageBase}), kMachineImageEnd - kMachineImageBase,
             PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (image != reinterpret_cast<void*>(uintptr_t{kMachineImageBase})) {
        std::fprintf(stderr, "machine host: cannot map the host image at 0x%08x\n", kMachineImageBase);
        std::abort();
    }
    // Any byte no test seeded is INT3, and its SIGTRAP, matching no trap landing, is reported with
    // its EIP.
    std::memset(image, kTrapByte, kMachineImageEnd - kMachineImageBase);
    stack_ = mmap(nullptr, kGuard + kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack_ == MAP_FAILED || mprotect(stack_, kGuard, PROT_NONE) != 0) std::abort();
    stackTop_ = AddressOf(stack_) + kGuard + kStackSize;
    tib_ = MapThreadBlock();
    *reinterpret_cast<Registration*>(uintptr_t{FinalRecord()}) = Registration{kEndOfChain, &FinalHandler};
    *tib_ = ThreadBlock{FinalRecord(), stackTop_, StackBottom()};
    savedFs_ = Fs();
    SetFs(kTibSelector);
    mem_.Map(kMachineImageBase, kMachineImageEnd - kMachineImageBase);
    mem_.Map(StackBottom(), kStackSize);
    for (const FakeCode& f : kFakes) SetRoutineCode(f.routine, f.function);
    SetRoutineCode(kMovieFrameRoutine, reinterpret_cast<const void*>(&MovieFrame));
    for (const RoutineTail& t : kTails) {
        Seed(t.at, t.pops);
        SetRoutineCode(t.at + sizeof t.pops, t.function);
    }

    struct sigaction sa = {};
    sa.sa_sigaction = &OnSignal;
    // SA_NODEFER leaves the signal unblocked while the handler runs.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    for (int sig : {SIGTRAP, SIGSEGV, SIGILL, SIGBUS}) sigaction(sig, &sa, nullptr);

    gMachine = this;
    host::BindHost(this);
}

// Unbinds only if this is still the bound host. fs goes back to its saved selector before the page
// it addressed is unmapped.
MachineHost::~MachineHost() {
    if (host::BoundHost() == this) host::BindHost(nullptr);
    gMachine = nullptr;
    munmap(reinterpret_cast<void*>(uintptr_t{kMachineImageBase}), kMachineImageEnd - kMachineImageBase);
    munmap(stack_, kGuard + kStackSize);
    SetFs(savedFs_);
    munmap(tib_, 4096);
}

Addr MachineHost::StackBottom() const { return AddressOf(stack_) + kGuard; }

// ESP sits 0x1000 below the top, leaving room above for arguments and the final record in the top
// 8 bytes; the other registers keep HostFrame's defaults.
HostFrame MachineHost::NewFrame() const {
    HostFrame f;
    f.esp = stackTop_ - 0x1000;
    f.ebp = stackTop_ - 0x800;
    return f;
}

// Host addresses are this process's addresses, so seeding is a memcpy; a range mem_ does not cover
// aborts the test.
void MachineHost::Seed(Addr a, std::span<const uint8_t> bytes) {
    if (!mem_.Contains(a, bytes.size())) std::abort();
    std::memcpy(reinterpret_cast<void*>(uintptr_t{a}), bytes.data(), bytes.size());
}

void MachineHost::Seed(Addr a, std::initializer_list<uint8_t> bytes) {
    Seed(a, std::span<const uint8_t>(bytes.begin(), bytes.size()));
}

void MachineHost::Seed32(Addr a, uint32_t v) {
    const auto b = EncodeAbsolute(v);
    Seed(a, b);
}

std::vector<uint8_t> MachineHost::Peek(Addr a, std::size_t n) const {
    std::vector<uint8_t> out(n);
    // An unmapped range reads as zeros.
    if (mem_.Contains(a, n)) std::memcpy(out.data(), reinterpret_cast<const void*>(uintptr_t{a}), n);
    return out;
}

uint32_t MachineHost::Peek32(Addr a) const {
    const auto b = Peek(a, 4);
    // Little-endian: bytes 78 56 34 12 give 0x12345678.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// An E9 jump's displacement counts from the next instruction at routine + 5. For routine 0x401000
// and target 0x08049000 it is 0x07C47FFB.
void MachineHost::SetRoutineCode(Addr routine, const void* function) {
    const Addr target = AddressOf(function);
    const uint8_t jmp[5] = {0xE9, 0, 0, 0, 0};
    Seed(routine, jmp);
    Seed32(routine + 1, Rel32(routine + 5, target));
}

std::vector<MachineCall> MachineHost::CallsOf(Addr routine) const {
    std::vector<MachineCall> out;
    for (const MachineCall& c : calls_)
        if (c.routine == routine) out.push_back(c);
    return out;
}

// Every call is kept, repeats included; the result is the routine's SetResult value, or 0.
uint32_t MachineHost::Record(Addr routine, uint32_t ecx, uint32_t edx, std::initializer_list<uint32_t> args) {
    calls_.push_back(MachineCall{routine, ecx, edx, std::vector<uint32_t>(args)});
    const auto it = results_.find(routine);
    return it == results_.end() ? 0 : it->second;
}

// Records a NoHost fault and gives 0 in EAX.
void MachineHost::CallRoutine(Addr routine, HostFrame& frame, const host::RoutineCall&) {
    mem_.RecordFault(host::FaultKind::NoHost, routine, 0);
    frame.eax = 0;
}

// Landings are placed before the launch and removed afterwards in reverse, restoring the host's
// bytes even after a trap landing. gLanding is reset so a value left from an earlier launch cannot
// leak into this one.
Landing MachineHost::Launch(Addr start, const HostFrame& regs, uint32_t eflags,
                            std::span<const Addr> landings) {
    const PlacedLandings placed =
        PlaceLandings(*this, std::vector<Addr>(landings.begin(), landings.end()),
                      AddressOf(reinterpret_cast<const void*>(&tess_machine_landing)));
    gTrapLandings = placed.traps;
    gLanding = Landing{};
    gLaunchedAt = start;
    // The register block the launcher loads sits just below the frame's ESP, inside the host
    // stack.
    auto* entry = reinterpret_cast<host::X86Regs*>(uintptr_t{regs.esp} - sizeof(host::X86Regs));
    *entry = host::RegsFromFrame(regs, eflags, start);
    entry->eflags = eflags;
    uint16_t ours = 0;
    // The test's control word is saved so fninit and fldcw can restore it whatever the host code
    // left.
    asm volatile("fnstcw %0" : "=m"(ours));
    // sigsetjmp returns nonzero only when OnSignal jumps back after a trap landing, which skips
    // the launch.
    if (sigsetjmp(gTrapReturn, 1) == 0)
        tess_machine_launch(entry, &gLauncherEsp, hostControlWord_ ? &hostControlWord_ : nullptr);
    asm volatile("fninit\n\tfldcw %0" : : "m"(ours));
    RemoveLandings(*this, placed);
    gTrapLandings.clear();
    return gLanding;
}

}  // namespace tess::sim

extern "C" uint32_t tess_machine_landed(const tess::host::X86Regs* at, const uint16_t* controlWord) {
    using namespace tess::sim;
    gLanding.landed = true;
    gLanding.controlWord = *controlWord;
    // The landing's CALL is five bytes, so its return address is five past it: a landing at
    // 0x401000 returns to 0x401005.
    gLanding.at = at->next - 5;
    // Above the PUSHAD: the EFLAGS and the landing stub's return address.
    gLanding.frame = tess::host::FrameFromRegs(*at, at->esp + 8);
    gLanding.eflags = at->eflags;
    // The landing stub gets the launcher's ESP saved at launch.
    return gLauncherEsp;
}
