// The whole site table under Windows' loader: this program is a stand-in for the game's
// executable (its image over 0x400000-0x600000, importing tessaral.dll by the four names),
// so Windows loads the real DLL and its attach patches this image before main. The tests
// then check every site's bytes against the table, enter every handler site with the CPU
// through the DLL's own entry thunks and land at its continuation, and run host code
// whose result the value patches change.
//
// The table comes from the extension's own code linked in here a second time: its attach
// and start-up installers run on a copy of the untouched image (a buffer), so the records
// say what the DLL should have written. Handler addresses differ between the two copies;
// they are compared by entry-thunk index and by offset in the extension's variables.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "attach.h"
#include "folder_filter.h"
#include "font_override.h"
#include "host/addresses.h"
#include "host/image.h"
#include "host/x86/thunks.h"
#include "host/x86/x86_regs.h"
#include "host_catch.h"
#include "seh_chain.h"
#include "hostsim/frame_check.h"
#include "hostsim/landings.h"
#include "machine_cases.h"
#include "movie_player.h"
#include "patch_forms.h"
#include "patch_table.h"
#include "platform/win32_host.h"
#include "startup.h"

// The host's code range, 0x401000 up to 0x600000, filled with INT3 as the machine host's
// is; execute/read as the game's code.
__asm__(".section .host,\"xr\"\n.fill 0x1ff000,1,0xcc\n.text\n");

// The four imports that make Windows load tessaral.dll before this program runs.
extern void* imp_construct __asm__("\"__imp_??0CQelvan@@QAE@XZ\"");
extern void* imp_assign __asm__("\"__imp_??4CQelvan@@QAEAAV0@ABV0@@Z\"");
extern void* imp_fn __asm__("\"__imp_?fnQelvan@@YAHXZ\"");
extern int* imp_n __asm__("\"__imp_?nQelvan@@3HA\"");

extern "C" {
void tess_machine_launch(tess::host::X86Regs* entry, uint32_t* savedEsp, const uint16_t* controlWord);
void tess_machine_landing();
void tess_machine_return();
}

namespace tess {
namespace {

using host::Addr;
using host::HostFrame;
using namespace machine_cases;

constexpr Addr kImageBase = 0x00400000;
constexpr Addr kCodeStart = 0x00401000;
constexpr Addr kImageEnd = 0x00600000;
constexpr uint8_t kTrapByte = 0xCC;
constexpr uint32_t kStackSize = 256 * 1024;
// The host's stack lies this far below the tests' own frames on the thread's stack.
constexpr uint32_t kBelowTheTests = 1024 * 1024;
constexpr uint32_t kKeptFlags = host::kFlagPf | host::kFlagAf | host::kFlagDf;

void* At(Addr a) { return reinterpret_cast<void*>(uintptr_t{a}); }
Addr AddressOf(const void* p) { return static_cast<Addr>(reinterpret_cast<uintptr_t>(p)); }

// Where the CPU arrived and with what.
struct Landing {
    bool landed = false;
    Addr at = 0;
    HostFrame frame;
    uint32_t eflags = 0;
    Addr exceptionList = 0;  // FS:[0] there
    uint16_t controlWord = 0;  // the FPU's there
};

uint16_t FpuControlWord() {
    uint16_t cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

void SetFpuControlWord(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }

Addr ExceptionChainHead() {
    Addr head = 0;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void SetExceptionChainHead(Addr head) { __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

uint32_t gLauncherEsp = 0;
Landing gLanding;
Addr gLaunchedAt = 0;
std::vector<Addr> gTrapLandings;

// An INT3 landing records the registers and resumes in the launcher's epilogue; any other
// exception in host code says where and ends the program.
LONG CALLBACK OnException(EXCEPTION_POINTERS* e) {
    CONTEXT* c = e->ContextRecord;
    const Addr where = AddressOf(e->ExceptionRecord->ExceptionAddress);
    if (e->ExceptionRecord->ExceptionCode == EXCEPTION_BREAKPOINT) {
        for (Addr t : gTrapLandings) {
            if (t != where) continue;
            gLanding.landed = true;
            gLanding.at = t;
            HostFrame& f = gLanding.frame;
            f.eax = c->Eax, f.ecx = c->Ecx, f.edx = c->Edx, f.ebx = c->Ebx;
            f.esp = c->Esp, f.ebp = c->Ebp, f.esi = c->Esi, f.edi = c->Edi;
            gLanding.eflags = c->EFlags;
            gLanding.controlWord = static_cast<uint16_t>(c->FloatSave.ControlWord);
            host::FlagsToFrame(c->EFlags, f);
            c->Esp = gLauncherEsp;
            c->Eip = AddressOf(reinterpret_cast<const void*>(&tess_machine_return));
            c->EFlags &= ~host::kFlagDf;
            return EXCEPTION_CONTINUE_EXECUTION;
        }
    }
    if (where >= kImageBase && where < kImageEnd) {
        std::printf("machine: exception 0x%08lx at 0x%08x (launched at 0x%08x)\n",
                    static_cast<unsigned long>(e->ExceptionRecord->ExceptionCode), where, gLaunchedAt);
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 70);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// The process's own image, as the host: bytes written around sites, fake host routines,
// the CPU launched with chosen registers. The host's stack is a part of the thread's own
// stack far below the tests' frames, as a game's main thread has it: exceptions raised on
// it travel the thread's chain, in address order, inside its limits.
class WineMachine {
  public:
    WineMachine() {
        int here = 0;
        MEMORY_BASIC_INFORMATION info;
        const Addr base = seh_tib(4);
        if (VirtualQuery(At(base - 1), &info, sizeof info) != sizeof info) return;
        const Addr reserve = AddressOf(info.AllocationBase);
        stackTop_ = (AddressOf(&here) - kBelowTheTests) & ~Addr{0xffff};
        const Addr bottom = stackTop_ - kStackSize;
        if (bottom < reserve + 64 * 1024) return;
        // Committed page by page from the thread's limit down, through its guard page.
        for (Addr page = (seh_tib(8) & ~Addr{0xfff}) - 0x1000; page >= bottom; page -= 0x1000)
            (void)*static_cast<volatile const uint8_t*>(At(page));
        stackOk_ = true;
        handler_ = AddVectoredExceptionHandler(1, &OnException);
    }
    ~WineMachine() {
        if (handler_) RemoveVectoredExceptionHandler(handler_);
    }
    WineMachine(const WineMachine&) = delete;
    WineMachine& operator=(const WineMachine&) = delete;

    bool Ready() const { return stackOk_ && handler_ != nullptr; }

    // The FPU control word host code starts with at the next launches (0: the test's own).
    void SetHostControlWord(uint16_t cw) { hostControlWord_ = cw; }

    HostFrame NewFrame() const {
        HostFrame f;
        f.esp = stackTop_ - 0x1000;
        f.ebp = stackTop_ - 0x800;
        return f;
    }

    void Seed(Addr a, const std::vector<uint8_t>& bytes) {
        if (bytes.empty()) return;
        DWORD previous = 0, ignored = 0;
        const bool code = a >= kImageBase && a < kImageEnd;
        if (code) VirtualProtect(At(a), bytes.size(), PAGE_EXECUTE_READWRITE, &previous);
        std::memcpy(At(a), bytes.data(), bytes.size());
        if (code) VirtualProtect(At(a), bytes.size(), previous, &ignored);
        FlushInstructionCache(GetCurrentProcess(), At(a), bytes.size());
    }
    void Seed(Addr a, std::initializer_list<uint8_t> bytes) { Seed(a, std::vector<uint8_t>(bytes)); }
    void Seed32(Addr a, uint32_t v) {
        const auto b = EncodeAbsolute(v);
        Seed(a, std::vector<uint8_t>(b.begin(), b.end()));
    }
    std::vector<uint8_t> Peek(Addr a, std::size_t n) const {
        const auto* p = static_cast<const uint8_t*>(At(a));
        return std::vector<uint8_t>(p, p + n);
    }

    // Each host routine answers 0 by its own convention (EAX, or st0 for the clock), leaves
    // the flags alone and removes what its convention says; the tails of the patched routines pop what their
    // prologues pushed and return as the routine.
    void PlaceFakeRoutines() {
        for (const host::RoutineInfo& r : host::kHostRoutines) {
            // The DLL's attach already patched the entries it replaces.
            if (Peek(r.addr, 1)[0] != kTrapByte) continue;
            std::vector<uint8_t> code;
            if (r.floatResult)
                code = {0xD9, 0xEE};  // fldz
            else
                code = {0xB8, 0, 0, 0, 0};  // mov eax, 0 (the flags stay the caller's)
            if (r.cleanup == host::Cleanup::Pops && r.argCount)
                code.insert(code.end(), {0xC2, uint8_t(4 * r.argCount), 0});
            else
                code.push_back(0xC3);
            Seed(r.addr, code);
        }
        Seed(kCreateFontBody.addr,
             {0x5E, 0x5D, 0xB8, 0, 0, 0, 0, 0xC3});  // pop esi; pop ebp; mov eax, 0; ret
        Seed(kHostMovieFrameBody.addr,
             {0x5B, 0x5D, 0xB8, 0, 0, 0, 0, 0xC3});  // pop ebx; pop ebp; mov eax, 0; ret
    }

    // Runs the CPU from `start` until it reaches one of the landings (a CALL to the landing
    // stub, or an INT3 where the next landing is closer than five bytes); the bytes there
    // are put back afterwards.
    Landing Launch(Addr start, const HostFrame& regs, uint32_t eflags, std::vector<Addr> landings) {
        const sim::PlacedLandings placed = sim::PlaceLandings(
            *this, landings, AddressOf(reinterpret_cast<const void*>(&tess_machine_landing)));
        gTrapLandings = placed.traps;
        gLanding = Landing{};
        gLaunchedAt = start;
        auto* entry = reinterpret_cast<host::X86Regs*>(uintptr_t{regs.esp} - sizeof(host::X86Regs));
        *entry = host::RegsFromFrame(regs, eflags, start);
        entry->eflags = eflags;
        // The thread's chain as the launched code leaves it is reported, then put back: a
        // site may set the head to a record of the test's own making.
        const Addr head = ExceptionChainHead();
        const uint16_t ours = FpuControlWord();
        tess_machine_launch(entry, &gLauncherEsp, hostControlWord_ ? &hostControlWord_ : nullptr);
        __asm__ volatile("fninit");
        SetFpuControlWord(ours);
        gLanding.exceptionList = ExceptionChainHead();
        SetExceptionChainHead(head);
        sim::RemoveLandings(*this, placed);
        gTrapLandings.clear();
        return gLanding;
    }

  private:
    Addr stackTop_ = 0;
    bool stackOk_ = false;
    void* handler_ = nullptr;
    uint16_t hostControlWord_ = 0;
};

// The untouched host image as a buffer: the linked-in copy of the extension writes its
// table here. Everything outside the host's range is this process's own memory (the
// copy's stack and variables).
class BufferMemory final : public host::HostMemory {
  public:
    BufferMemory() : image_(kImageEnd - kImageBase, 0) {
        std::memset(image_.data() + (kCodeStart - kImageBase), kTrapByte, kImageEnd - kCodeStart);
    }
    bool Contains(Addr a, std::size_t n) const override {
        return InImage(a, n) || (!Overlaps(a, n) && process_.Contains(a, n));
    }
    const uint8_t* At(Addr a) const { return image_.data() + (a - kImageBase); }

  protected:
    void DoRead(Addr a, void* out, std::size_t n) override {
        if (InImage(a, n))
            std::memcpy(out, At(a), n);
        else
            process_.ReadBytes(a, out, n);
    }
    void DoWrite(Addr a, const void* in, std::size_t n) override {
        if (InImage(a, n))
            std::memcpy(image_.data() + (a - kImageBase), in, n);
        else
            process_.WriteBytes(a, in, n);
    }

  private:
    static bool InImage(Addr a, std::size_t n) {
        return a >= kImageBase && a < kImageEnd && n <= kImageEnd - a;
    }
    static bool Overlaps(Addr a, std::size_t n) { return uint64_t{a} + n > kImageBase && a < kImageEnd; }
    std::vector<uint8_t> image_;
    platform::ProcessMemory process_;
};

class BufferHost final : public host::HostServices {
  public:
    host::HostMemory& Memory() override { return memory_; }
    void CallRoutine(Addr routine, HostFrame& frame, const host::RoutineCall&) override {
        memory_.RecordFault(host::FaultKind::NoHost, routine, 0);
        frame.eax = 0;
    }
    Addr ExtensionImageBase() const override { return host::Image().Base(); }
    uint32_t ExtensionImageSize() const override { return host::ExtensionImage::kSize; }
    Addr ScratchStackTop() const override { return 0; }
    const BufferMemory& Buffer() const { return memory_; }

  private:
    BufferMemory memory_;
};

// The DLL's module range.
struct Module {
    Addr base = 0, end = 0;
    bool Holds(Addr a) const { return a >= base && a < end; }
};

Module Dll() {
    Module m;
    const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleA("tessaral.dll"));
    if (!base) return m;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    m.base = AddressOf(base);
    m.end = m.base + nt->OptionalHeader.SizeOfImage;
    return m;
}

std::string Hex(const uint8_t* p, std::size_t n) {
    std::string out;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, " %02x", p[i]);
        out += b;
    }
    return out;
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Relates the table's addresses (this program's copy of the extension) to the DLL's: the
// thunk of the same index, the variable at the same offset.
class AddressMap {
  public:
    explicit AddressMap(Module dll) : dll_(dll) {}

    // Whether the DLL's value `real` stands where the table has `ref`, a 4-byte field at
    // `field` read as an absolute address or as a displacement.
    bool Explains(Addr field, uint32_t ref, uint32_t real) {
        if (Same(ref, real)) return true;
        return Same(field + 4 + ref, field + 4 + real);
    }

  private:
    bool Same(Addr ref, Addr real) {
        const std::size_t index = host::ThunkIndex(ref);
        if (index < host::kThunkCount) return Anchored(thunk0_, real - index * host::kThunkSize);
        const Addr data0 = host::Image().Base();
        if (ref >= data0 && ref - data0 < host::ExtensionImage::kSize)
            return Anchored(data0_, real - (ref - data0));
        return false;
    }
    // The first pair fixes where the DLL's block starts; every later one must agree.
    bool Anchored(Addr& anchor, Addr at) {
        if (!dll_.Holds(at)) return false;
        if (!anchor) anchor = at;
        return anchor == at;
    }
    Module dll_;
    Addr thunk0_ = 0, data0_ = 0;
};

// The DLL's start-up: the host reaches its start-up site, the call form runs StartupHook
// and returns to R. The start-up installers write the rest of the table.
Landing RunDllStartup(WineMachine& machine) {
    HostFrame f = machine.NewFrame();
    f.ebx = 0x1111, f.esi = 0x2222, f.edi = 0x3333;
    return machine.Launch(kStartupSite, f, host::kQuietFlags, {kStartupReturn});
}

// What the host had before start-up at the call the folder filter retargets.
template <class Write>
void SeedFolderCall(Write write) {
    write(kFolderOpenCallOperand - 1, std::vector<uint8_t>{0xE8});
    const auto rel = EncodeAbsolute(kHostOpenFolderFile - kFolderOpenCallReturn);
    write(kFolderOpenCallOperand, std::vector<uint8_t>(rel.begin(), rel.end()));
}

void WriteStartupFiles() {
    CreateDirectoryA("config", nullptr);
    const struct {
        const char* name;
        const char* text;
    } files[] = {
        {"config\\vdu.cfg", "7 250 end"},
        {"config\\gun_conv.cfg", "77 2.5 end"},
        {"tess_1.cfg", "install no_folders 0\ninstall mbm_monitor 7\n"},
    };
    for (const auto& f : files) {
        if (std::FILE* out = std::fopen(f.name, "wb")) {
            std::fputs(f.text, out);
            std::fclose(out);
        }
    }
}

class WineSitesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        machine_ = new WineMachine;
        reference_ = new BufferHost;
        machine_->PlaceFakeRoutines();
        WriteStartupFiles();
        SeedFolderCall([](Addr a, const std::vector<uint8_t>& b) { machine_->Seed(a, b); });
        startupLanded_ = RunDllStartup(*machine_).landed;
        // The table: the same attach and start-up on the untouched image.
        host::BindHost(reference_);
        SeedFolderCall(
            [](Addr a, const std::vector<uint8_t>& b) { host::Memory().WriteBytes(a, b.data(), b.size()); });
        ResetAttachState();
        ExtensionEntry(nullptr, kProcessAttach, nullptr);
        tess::RunStartup();
        records_ = new std::vector<PatchRecord>(Patches().Records().begin(), Patches().Records().end());
    }
    static void TearDownTestSuite() {
        host::BindHost(nullptr);
        delete reference_;
        delete records_;
        delete machine_;
    }

    static WineMachine* machine_;
    static BufferHost* reference_;
    static std::vector<PatchRecord>* records_;
    static bool startupLanded_;
};

WineMachine* WineSitesTest::machine_ = nullptr;
BufferHost* WineSitesTest::reference_ = nullptr;
std::vector<PatchRecord>* WineSitesTest::records_ = nullptr;
bool WineSitesTest::startupLanded_ = false;

TEST_F(WineSitesTest, TheDllLoadedAndItsStartupHookReturnedToTheHost) {
    ASSERT_TRUE(machine_->Ready());
    unsigned char placeholder = 0;
    using construct_fn = void*(__attribute__((thiscall))*)(void*);
    EXPECT_EQ(reinterpret_cast<construct_fn>(imp_construct)(&placeholder), &placeholder);
    EXPECT_EQ(reinterpret_cast<int (*)()>(imp_fn)(), 42);
    EXPECT_EQ(*imp_n, 0);
    EXPECT_NE(imp_assign, nullptr);
    EXPECT_NE(Dll().base, 0u);
    EXPECT_TRUE(startupLanded_);
}

TEST_F(WineSitesTest, EverySiteHoldsTheBytesOfTheTable) {
    AddressMap map(Dll());
    std::set<PatchForm> forms;
    int checked = 0;
    for (const PatchRecord& rec : *records_) {
        SCOPED_TRACE(std::string(rec.name) + " " + std::string(FormName(rec.form)) + " at " +
                     std::to_string(rec.site));
        // A later site may overwrite an earlier one's bytes: only the last writer of each
        // byte is compared.
        const auto real = machine_->Peek(rec.site, rec.length);
        const uint8_t* ref = reference_->Buffer().At(rec.site);
        bool same = true;
        for (uint32_t i = 0; i < rec.length && same;) {
            if (real[i] == ref[i]) {
                ++i;
                continue;
            }
            // A handler or variable address that differs: the 4-byte field it lies in.
            bool explained = false;
            for (uint32_t p = i >= 3 ? i - 3 : 0; p <= i && !explained; ++p) {
                if (p + 4 > rec.length) break;
                if (map.Explains(rec.site + p, Le32(ref + p), Le32(real.data() + p))) {
                    explained = true;
                    i = p + 4;
                }
            }
            same = explained;
        }
        EXPECT_TRUE(same) << "the DLL's bytes differ from the table's:" << Hex(real.data(), rec.length)
                          << " /" << Hex(ref, rec.length);
        forms.insert(rec.form);
        ++checked;
    }
    std::printf("%d patch sites hold the table's bytes in the image tessaral.dll patched\n", checked);
    EXPECT_GT(checked, 100);
    for (PatchForm form : {PatchForm::PushRet, PatchForm::PushRetPlus, PatchForm::Jump, PatchForm::NopJumpRet,
                           PatchForm::Call, PatchForm::Entry, PatchForm::CallTarget, PatchForm::CaseSlot,
                           PatchForm::Value, PatchForm::ShortJump, PatchForm::NopRun})
        EXPECT_TRUE(forms.count(form)) << FormName(form);
}

TEST_F(WineSitesTest, EveryHandlerSiteEnteredByTheCpuLandsAtItsContinuation) {
    std::set<PatchForm> forms;
    int checked = 0;
    for (const PatchRecord& rec : *records_) {
        if (rec.handler == 0 || rec.site == kStartupSite) continue;
        SCOPED_TRACE(std::string(rec.name) + " " + std::string(FormName(rec.form)));
        const Entry e = EntryFor(*machine_, rec);
        for (int variant = 0; variant < 2; ++variant) {
            HostFrame f = machine_->NewFrame();
            f.eax = 0x1000 + variant, f.ecx = 0x2000 + variant, f.edx = 0x3000, f.ebx = 0x4000;
            f.esi = 0x5000, f.edi = 0x6000;
            machine_->Seed32(f.esp, kRoutineReturn);
            const uint32_t flags =
                host::kQuietFlags |
                (variant ? host::kFlagZf | host::kFlagCf | host::kFlagPf | host::kFlagDf : 0);
            const Landing l = machine_->Launch(e.start, f, flags, e.landings);
            ASSERT_TRUE(l.landed);
            std::printf("%-22.*s %-20.*s 0x%06x  entered at 0x%06x  landed at 0x%06x  ESP %+d\n",
                        static_cast<int>(rec.name.size()), rec.name.data(),
                        static_cast<int>(FormName(rec.form).size()), FormName(rec.form).data(), rec.site,
                        e.start, l.at, static_cast<int>(l.frame.esp - f.esp));
            std::fflush(stdout);
            // Every flag but the four a handler frame carries is the host's.
            EXPECT_EQ(l.eflags & kKeptFlags, flags & kKeptFlags);
            EXPECT_EQ(l.exceptionList, RestoresExceptionChain(rec) ? f.ecx : ExceptionChainHead());
            if (RestoresAndContinues(rec)) {
                EXPECT_NE(std::find(rec.continuations.begin(), rec.continuations.end(), l.at),
                          rec.continuations.end());
                EXPECT_TRUE(sim::FrameUnchangedExcept(f, l.frame, rec.changes));
            }
        }
        forms.insert(rec.form);
        ++checked;
    }
    std::printf("%d handler sites entered by the CPU through tessaral.dll's entry thunks\n", checked);
    EXPECT_GT(checked, 40);
    for (PatchForm form : {PatchForm::PushRet, PatchForm::PushRetPlus, PatchForm::Jump, PatchForm::NopJumpRet,
                           PatchForm::Entry, PatchForm::CallTarget, PatchForm::CaseSlot})
        EXPECT_TRUE(forms.count(form)) << FormName(form);
}

// Records and names of the routines' calls, outside the host's read-only code.
alignas(16) uint8_t gConventionData[0x100];

TEST_F(WineSitesTest, RoutinesTakenOverAtTheirEntryOrCallReturnAsTheirConventionSays) {
    machine_cases::ExpectConventions(*machine_, *records_, AddressOf(gConventionData));
}

// The end of a host routine's SEH frame, which the mission hooks' patches cover: the
// routine's own record (dead once it returns) comes off, its next (ECX) is the head again.
struct ChainRecords {
    struct Record {
        Addr next;
        void* handler;
    };
    Record own;    // the routine's, below
    Record outer;  // the host's, further out on the thread's stack
};

int gDeadRecordWalked = 0, gOuterTook = 0;
constexpr DWORD kAfterMissionStart = 0xE0000033;

EXCEPTION_DISPOSITION __cdecl DeadRecordHandler(EXCEPTION_RECORD*, void*, CONTEXT*, void*) {
    ++gDeadRecordWalked;
    return ExceptionContinueSearch;
}

EXCEPTION_DISPOSITION __cdecl OuterHandler(EXCEPTION_RECORD* rec, void*, CONTEXT*, void*) {
    if (rec->ExceptionCode != kAfterMissionStart || (rec->ExceptionFlags & EXCEPTION_UNWINDING))
        return ExceptionContinueSearch;
    ++gOuterTook;
    return ExceptionContinueExecution;
}

TEST_F(WineSitesTest, TheMissionHooksTakeTheHostRoutinesRecordOffTheThreadsChain) {
    for (Addr site : {Addr{0x4659e1}, Addr{0x4a0233}}) {
        SCOPED_TRACE(site);
        const PatchRecord* rec = nullptr;
        for (const PatchRecord& r : *records_)
            if (r.site == site && r.handler) rec = &r;
        ASSERT_NE(rec, nullptr);
        const Addr head = ExceptionChainHead();
        ChainRecords chain{{0, reinterpret_cast<void*>(&DeadRecordHandler)},
                           {head, reinterpret_cast<void*>(&OuterHandler)}};
        chain.own.next = AddressOf(&chain.outer);
        HostFrame f = machine_->NewFrame();
        f.ecx = AddressOf(&chain.outer);
        machine_->Seed32(f.esp, 0xE51E51);  // the ESI the routine saved
        SetExceptionChainHead(AddressOf(&chain.own));
        const Landing l = machine_->Launch(site, f, host::kQuietFlags, {rec->continuations[0]});
        SetExceptionChainHead(head);
        ASSERT_TRUE(l.landed);
        EXPECT_EQ(l.exceptionList, f.ecx);
        // An exception raised with the chain the site left reaches the host's handler.
        gDeadRecordWalked = gOuterTook = 0;
        SetExceptionChainHead(l.exceptionList);
        RaiseException(kAfterMissionStart, 0, 0, nullptr);
        SetExceptionChainHead(head);
        EXPECT_EQ(gOuterTook, 1);
        EXPECT_EQ(gDeadRecordWalked, 0);
        std::printf(
            "site 0x%06x: FS:[0] 0x%08x after it (ECX 0x%08x); a later exception reached the host's "
            "handler %d time(s), the finished frame's %d\n",
            site, l.exceptionList, f.ecx, gOuterTook, gDeadRecordWalked);
    }
}

TEST_F(WineSitesTest, ValuePatchesAndANopRunChangeWhatHostCodeComputes) {
    // The host's instructions, where the attach left them: only the bytes no site wrote.
    auto written = [](Addr a) {
        for (const PatchRecord& rec : *records_)
            if (a >= rec.site && a < rec.site + rec.length) return true;
        return false;
    };
    constexpr Addr kUnpatched = kScratchCode + 0x800;
    for (const HostCodeCase& c : ValuePatchCases()) {
        SCOPED_TRACE(c.what);
        for (std::size_t i = 0; i < c.bytes.size(); ++i)
            if (!written(c.start + static_cast<Addr>(i)))
                machine_->Seed(c.start + static_cast<Addr>(i), {c.bytes[i]});
        // The same instructions as the host had them, elsewhere (they hold no displacement).
        machine_->Seed(kUnpatched, c.bytes);
        auto run = [](Addr start, Addr end) {
            HostFrame f = machine_->NewFrame();
            f.eax = kHostCodeEax;
            const Landing l = machine_->Launch(start, f, host::kQuietFlags | host::kFlagCf, {end});
            EXPECT_TRUE(l.landed);
            return l;
        };
        const Landing before = run(kUnpatched, kUnpatched + (c.end - c.start));
        const Landing after = run(c.start, c.end);
        EXPECT_EQ(before.frame.eax, c.eaxBefore);
        EXPECT_EQ(after.frame.eax, c.eaxAfter);
        std::printf("%-28s EAX 0x%08x without the patch, 0x%08x with it\n", c.what, before.frame.eax,
                    after.frame.eax);
    }
}

// ---- The FPU: the extension's precision, the host's control word --------------------------

constexpr Addr kMainSite = 0x4854e6, kMainHandled = 0x48736d, kMainNotHandled = 0x4854eb;
constexpr Addr kObjectSite = 0x48cb37;
constexpr Addr kEvalScriptArg = 0x4885c0;
constexpr Addr kObjectScriptCall = 0x48e110;

// Host records the handlers read and write (this process's memory, outside the host image).
alignas(16) uint8_t gVm[0x400];
alignas(16) uint8_t gOwner[0x200];
alignas(16) uint8_t gGun[0x100];
alignas(16) uint8_t gContext[0x40];
alignas(16) float gRows[2][12];
alignas(16) uint32_t gArgs[8];

void Put32(uint8_t* base, uint32_t offset, uint32_t v) { std::memcpy(base + offset, &v, 4); }
uint32_t Get32(const uint8_t* base, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, base + offset, 4);
    return v;
}
uint32_t Bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// The host's script-argument routine (ECX the VM, one reference, which it pops): the value of
// a reference is the reference itself, but kRaisingRef raises an exception of the host's
// after checking the chain as Windows' validation (SEHOP) does.
constexpr uint32_t kRaisingRef = 0x7e57;
constexpr DWORD kHostRaise = 0xE0000037;

struct RaiseLog {
    int raised = 0, validChains = 0, returnedAfterRaise = 0, caught = 0;
    Addr firstEsp = 0, lastEsp = 0;
};
RaiseLog gRaise;


__attribute__((thiscall)) uint32_t EvalScriptArgStandIn(uint32_t, uint32_t ref) {
    if (ref == kRaisingRef) {
        int here = 0;
        gRaise.lastEsp = AddressOf(&here);
        if (!gRaise.firstEsp) gRaise.firstEsp = gRaise.lastEsp;
        ++gRaise.raised;
        if (seh_chain_is_valid()) ++gRaise.validChains;
        RaiseException(kHostRaise, 0, 0, nullptr);
        ++gRaise.returnedAfterRaise;
    }
    return ref;
}

// Puts a host routine's code in place for one test: a jump to a function of this program,
// or bytes; what was there comes back afterwards.
class RoutineCode {
  public:
    RoutineCode(WineMachine& m, Addr at, std::vector<uint8_t> code) : m_(m), at_(at), saved_(m.Peek(at, code.size())) {
        m_.Seed(at, code);
    }
    RoutineCode(WineMachine& m, Addr at, const void* function) : RoutineCode(m, at, JumpTo(at, function)) {}
    ~RoutineCode() { m_.Seed(at_, saved_); }
    RoutineCode(const RoutineCode&) = delete;
    RoutineCode& operator=(const RoutineCode&) = delete;

  private:
    static std::vector<uint8_t> JumpTo(Addr at, const void* function) {
        const auto rel = EncodeAbsolute(Rel32(at + 5, AddressOf(function)));
        return {0xE9, rel[0], rel[1], rel[2], rel[3]};
    }
    WineMachine& m_;
    Addr at_;
    std::vector<uint8_t> saved_;
};

// The rows of a 4x4 rotation applied from the left, in double precision: new row a =
// ca row a + sa row b, new row b = cb row b + sb row a.
void MixRows(double m[16], int a, int b, double ca, double sa, double cb, double sb) {
    double next[16];
    std::memcpy(next, m, sizeof next);
    for (int c = 0; c < 4; ++c) {
        next[4 * a + c] = ca * m[4 * a + c] + sa * m[4 * b + c];
        next[4 * b + c] = cb * m[4 * b + c] + sb * m[4 * a + c];
    }
    std::memcpy(m, next, sizeof next);
}

// The orientation operation's rotation for angles (a1, a2, a3), computed at double
// precision: Ry(-a1) Rx(-a2) Rz(-a3), its 3x3 part as floats.
std::vector<float> OrientationInDouble(int a1, int a2, int a3) {
    const uint16_t was = FpuControlWord();
    SetFpuControlWord(0x027F);
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    auto angle = [](int degrees) {
        volatile double d = static_cast<double>(-degrees);
        return d * 0.017453292519943295;
    };
    double t = angle(a3);
    MixRows(m, 0, 1, std::cos(t), std::sin(t), std::cos(t), -std::sin(t));
    t = angle(a2);
    MixRows(m, 1, 2, std::cos(t), std::sin(t), std::cos(t), -std::sin(t));
    t = angle(a1);
    MixRows(m, 0, 2, std::cos(t), -std::sin(t), std::cos(t), std::sin(t));
    std::vector<float> out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.push_back(static_cast<float>(m[4 * r + c]));
    SetFpuControlWord(was);
    return out;
}

constexpr uint16_t kHostControlWords[] = {0x007F, 0x0C7F, 0x027F};
constexpr uint32_t kOrientationOp = 0xf8d8c90c;

TEST_F(WineSitesTest, TheOrientationOperationRunsAtDoublePrecisionWhateverTheHostsControlWord) {
    RoutineCode eval(*machine_, kEvalScriptArg, reinterpret_cast<const void*>(&EvalScriptArgStandIn));
    const std::vector<float> want = OrientationInDouble(0, 0, 90);
    for (uint16_t cw : kHostControlWords) {
        SCOPED_TRACE(cw);
        std::memset(gOwner, 0, sizeof gOwner);
        Put32(gVm, 0x3b0, AddressOf(gOwner));
        Put32(gOwner, 0x3c, 0x12345678);  // the position column stays
        gArgs[1] = 0, gArgs[2] = 0, gArgs[3] = 90;
        HostFrame f = machine_->NewFrame();
        f.eax = kOrientationOp, f.ebx = AddressOf(gVm), f.edi = AddressOf(gArgs);
        machine_->SetHostControlWord(cw);
        const Landing l = machine_->Launch(kMainSite, f, host::kQuietFlags, {kMainHandled, kMainNotHandled});
        machine_->SetHostControlWord(0);
        ASSERT_TRUE(l.landed);
        EXPECT_EQ(l.at, kMainHandled);
        EXPECT_EQ(l.controlWord, cw);
        float row0[3];
        std::memcpy(row0, gOwner + 0x30, sizeof row0);
        std::printf("host control word 0x%04x: row 0 (%.9g, %.9g, %.9g), at double precision (%.9g, %.9g, %.9g)\n",
                    cw, row0[0], row0[1], row0[2], want[0], want[1], want[2]);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                float got;
                std::memcpy(&got, gOwner + 0x30 + 16 * r + 4 * c, 4);
                EXPECT_EQ(Bits(got), Bits(want[3 * r + c])) << "row " << r << " column " << c;
            }
        // cos 90 degrees in double precision, about 6.1e-17: neither 0 nor 24-bit's -4.4e-8.
        EXPECT_GT(row0[0], 1e-17f);
        EXPECT_LT(row0[0], 1e-16f);
        EXPECT_EQ(Get32(gOwner, 0x3c), 0x12345678u);
    }
}

TEST_F(WineSitesTest, GunConvergenceTurnsAtDoublePrecisionWhateverTheHostsControlWord) {
    // config\gun_conv.cfg lists gun 77 at 2.5 degrees; its mount 0 is on the positive side.
    const float src[12] = {1.0f, 2.0f, 3.0f, 4.0f, 0.5f, -1.0f, 0.25f, 7.0f, -2.0f, 0.0f, 1.0f, 1.0f};
    // The turn as double precision gives it.
    const uint16_t was = FpuControlWord();
    SetFpuControlWord(0x027F);
    volatile float degrees = 2.5f;
    const float angle = static_cast<float>(static_cast<double>(degrees) * 3.141592653589793 * (1.0 / 180.0));
    const double c = std::cos(static_cast<double>(angle)), sn = std::sin(static_cast<double>(angle));
    float want[12];
    for (int r = 0; r < 3; ++r) {
        const double x = src[4 * r], z = src[4 * r + 2];
        want[4 * r] = static_cast<float>(x * c + z * sn);
        want[4 * r + 1] = src[4 * r + 1];
        want[4 * r + 2] = static_cast<float>(z * c - x * sn);
        want[4 * r + 3] = src[4 * r + 3];
    }
    SetFpuControlWord(was);

    for (uint16_t cw : kHostControlWords) {
        SCOPED_TRACE(cw);
        std::memset(gGun, 0, sizeof gGun);
        Put32(gGun, 0, 77);
        Put32(gGun, 4, 2);           // two mounts
        Put32(gGun, 8, 1);           // mount 0: side word above 0
        Put32(gGun, 8 + 12, 0xbf800000);
        Put32(gGun, 0x50, 0);        // the mount cursor
        HostFrame f = machine_->NewFrame();
        f.esi = AddressOf(gGun);
        std::memset(At(f.ebp - 0x20), 0, 0x20);
        *static_cast<uint32_t*>(At(f.ebp - 0x14)) = 5;  // the host's value the hook loads
        machine_->SetHostControlWord(cw);
        const Landing mount = machine_->Launch(0x44039b, f, host::kQuietFlags, {0x4403a0});
        ASSERT_TRUE(mount.landed);
        EXPECT_EQ(mount.frame.eax, 5u);
        EXPECT_EQ(mount.controlWord, cw);

        std::memcpy(gRows[0], src, sizeof src);
        std::memset(gRows[1], 0, sizeof gRows[1]);
        HostFrame o = machine_->NewFrame();
        o.eax = AddressOf(gRows[0]) - 0x30, o.edi = AddressOf(gRows[1]), o.ecx = 12;
        const Landing turn = machine_->Launch(0x40d51a, o, host::kQuietFlags, {0x40d51f});
        machine_->SetHostControlWord(0);
        ASSERT_TRUE(turn.landed);
        EXPECT_EQ(turn.controlWord, cw);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(Bits(gRows[1][i]), Bits(want[i])) << "float " << i;
        std::printf("host control word 0x%04x: row 0 turned to (%.9g, %.9g), at double precision (%.9g, %.9g)\n", cw,
                    gRows[1][0], gRows[1][2], want[0], want[2]);
    }
}

// ---- Host code that unwinds past handlers ------------------------------------------------

// A catch of the host's: an SEH frame whose handler takes the host's exception, unwinds the
// chain to itself and resumes where the frame was set up, as a compiler's __except does.
struct HostCatch {
    Addr next;
    void* handler;
    ResumePoint resume;
    int caught;
};

EXCEPTION_DISPOSITION __cdecl CatchHandler(EXCEPTION_RECORD* rec, void* frame, CONTEXT*, void*) {
    if (rec->ExceptionCode != kHostRaise || (rec->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)))
        return ExceptionContinueSearch;
    auto* c = static_cast<HostCatch*>(frame);
    ++c->caught;
    RtlUnwind(frame, nullptr, rec, nullptr);
    tess_test_resume(&c->resume);
}

void Register(HostCatch& c) {
    c.next = ExceptionChainHead();
    c.handler = reinterpret_cast<void*>(&CatchHandler);
    c.caught = 0;
    SetExceptionChainHead(AddressOf(&c));
}

// Host code reaching the main chain's site with an operation that sets the script score to
// its argument (evaluated through the host's routine); handled, the site returns to it.
constexpr uint32_t kSetScoreOp = 0x7f1d2b04, kGetScoreOp = 0x1b449500;

void ReachMainSite(uint32_t op, uint8_t* vm, uint32_t* args) {
    __asm__ volatile("movl $0x4854e6, %%ecx\n\tcall *%%ecx"
                     :
                     : "a"(op), "b"(AddressOf(vm)), "D"(AddressOf(args))
                     : "ecx", "edx", "esi", "memory", "cc");
}

alignas(16) uint8_t gInnerVm[0x400];
alignas(16) uint32_t gInnerArgs[4];

// R1, the host's object-script routine: under a catch of its own it runs a script operation
// whose argument raises, and returns 7.
__attribute__((thiscall)) uint32_t CatchingObjectScriptCall(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    HostCatch c;
    Register(c);
    gInnerArgs[1] = kRaisingRef;
    if (tess_test_save(&c.resume) == 0) ReachMainSite(kSetScoreOp, gInnerVm, gInnerArgs);
    SetExceptionChainHead(c.next);
    gRaise.caught += c.caught;
    return 7;
}

// Runs an operation of the main chain as host code at the site would; gives the VM's result.
uint32_t RunMainOp(WineMachine& m, uint32_t op, uint32_t arg) {
    Put32(gVm, 0x6c, 0x5e5e5e5e);
    gArgs[1] = arg;
    HostFrame f = m.NewFrame();
    f.eax = op, f.ebx = AddressOf(gVm), f.edi = AddressOf(gArgs);
    const Landing l = m.Launch(kMainSite, f, host::kQuietFlags, {kMainHandled, kMainNotHandled});
    EXPECT_TRUE(l.landed);
    EXPECT_EQ(l.at, kMainHandled);
    return Get32(gVm, 0x6c);
}

TEST_F(WineSitesTest, AnExceptionCaughtInsideAHandlersCallEndsTheHandlersItUnwound) {
    RoutineCode eval(*machine_, kEvalScriptArg, reinterpret_cast<const void*>(&EvalScriptArgStandIn));
    RoutineCode call(*machine_, kObjectScriptCall, reinterpret_cast<const void*>(&CatchingObjectScriptCall));
    EXPECT_EQ(RunMainOp(*machine_, kSetScoreOp, 0x1234), 0x1234u);
    gRaise = RaiseLog{};
    Put32(gInnerVm, 0x6c, 0x5e5e5e5e);

    // H1: the object chain's operation that calls R1 with its four arguments. The routine
    // around the site: an EBP frame, EBX, ESI and EDI saved, one argument.
    std::memset(gContext, 0, sizeof gContext);
    Put32(gContext, 0x1c, AddressOf(gVm));
    uint32_t args[5] = {0, 1, 2, 3, 4};
    HostFrame f = machine_->NewFrame();
    const Addr ebp = f.ebp;
    auto* frame = static_cast<uint32_t*>(At(ebp - 12));
    frame[0] = 0xd1d1d1d1, frame[1] = 0x51515151, frame[2] = 0xb1b1b1b1;  // EDI, ESI, EBX saved
    frame[3] = 0xbbbb0000, frame[4] = kRoutineReturn, frame[5] = 0xa1a1a1a1;  // EBP, return, argument
    f.esp = ebp - 12;
    f.eax = 0xab9ef410, f.ebx = AddressOf(gContext), f.esi = AddressOf(args);
    Landing l;
    {
        // Handled operations of the inner site come back to the routine that reached it.
        RoutineCode back(*machine_, kMainHandled, std::vector<uint8_t>{0xC3});
        l = machine_->Launch(kObjectSite, f, host::kQuietFlags, {kRoutineReturn});
    }
    ASSERT_TRUE(l.landed);
    std::printf(
        "nested: %d raised in the inner handler's call (%d along a valid chain), %d caught by the routine the outer "
        "handler called; the outer handler ended its routine at 0x%06x with AL %u\n",
        gRaise.raised, gRaise.validChains, gRaise.caught, l.at, l.frame.eax & 0xff);
    EXPECT_EQ(gRaise.raised, 1);
    EXPECT_EQ(gRaise.validChains, 1);
    EXPECT_EQ(gRaise.caught, 1);
    EXPECT_EQ(gRaise.returnedAfterRaise, 0);
    // H1 ended the routine as handled: its saved registers back, the argument removed.
    EXPECT_EQ(l.at, kRoutineReturn);
    EXPECT_EQ(l.frame.eax & 0xff, 1u);
    EXPECT_EQ(l.frame.edi, 0xd1d1d1d1u);
    EXPECT_EQ(l.frame.esi, 0x51515151u);
    EXPECT_EQ(l.frame.ebx, 0xb1b1b1b1u);
    EXPECT_EQ(l.frame.ebp, 0xbbbb0000u);
    EXPECT_EQ(l.frame.esp, ebp + 12);
    // The inner operation never went on: no result, and the score is the one set before.
    EXPECT_EQ(Get32(gInnerVm, 0x6c), 0x5e5e5e5eu);
    EXPECT_EQ(RunMainOp(*machine_, kGetScoreOp, 0), 0x1234u);
}

constexpr int kCatches = 10000;

// Host code that reaches the site under a catch of its own, over and over; each time the
// handler's argument raises and the catch takes it, above the site. Then once with an
// argument that does not raise.
void CatchAboveTheSite() {
    HostCatch c;
    Register(c);
    gInnerArgs[1] = kRaisingRef;
    static int round;
    for (round = 0; round < kCatches; ++round)
        if (tess_test_save(&c.resume) == 0) ReachMainSite(kSetScoreOp, gInnerVm, gInnerArgs);
    gInnerArgs[1] = 0x4321;
    ReachMainSite(kSetScoreOp, gInnerVm, gInnerArgs);
    SetExceptionChainHead(c.next);
    gRaise.caught += c.caught;
}

TEST_F(WineSitesTest, ExceptionsCaughtAboveTheSiteLeaveNothingOfTheHandlersBehind) {
    RoutineCode eval(*machine_, kEvalScriptArg, reinterpret_cast<const void*>(&EvalScriptArgStandIn));
    gRaise = RaiseLog{};
    Put32(gInnerVm, 0x6c, 0x5e5e5e5e);
    {
        RoutineCode back(*machine_, kMainHandled, std::vector<uint8_t>{0xC3});
        const auto rel = EncodeAbsolute(Rel32(kScratchCode + 0x105, AddressOf(reinterpret_cast<const void*>(&CatchAboveTheSite))));
        RoutineCode loop(*machine_, kScratchCode + 0x100, std::vector<uint8_t>{0xE8, rel[0], rel[1], rel[2], rel[3]});
        const Landing l = machine_->Launch(kScratchCode + 0x100, machine_->NewFrame(), host::kQuietFlags,
                                           {kScratchCode + 0x105});
        ASSERT_TRUE(l.landed);
    }
    std::printf("%d exceptions raised in a handler's call and caught above its site (%d along a valid chain); the "
                "routine ran at ESP 0x%08x the first time and 0x%08x the last\n",
                gRaise.caught, gRaise.validChains, gRaise.firstEsp, gRaise.lastEsp);
    EXPECT_EQ(gRaise.raised, kCatches);
    EXPECT_EQ(gRaise.validChains, kCatches);
    EXPECT_EQ(gRaise.caught, kCatches);
    EXPECT_EQ(gRaise.returnedAfterRaise, 0);
    EXPECT_EQ(gRaise.firstEsp, gRaise.lastEsp);
    // The last one ran to its end, and every handler still runs.
    EXPECT_EQ(Get32(gInnerVm, 0x6c), 0x4321u);
    EXPECT_EQ(RunMainOp(*machine_, kGetScoreOp, 0), 0x4321u);
}

}  // namespace
}  // namespace tess

extern "C" uint32_t tess_machine_landed(const tess::host::X86Regs* at, const uint16_t* controlWord) {
    using namespace tess;
    gLanding.landed = true;
    gLanding.controlWord = *controlWord;
    gLanding.at = at->next - 5;
    // Above the PUSHAD: the EFLAGS and the landing stub's return address.
    gLanding.frame = host::FrameFromRegs(*at, at->esp + 8);
    gLanding.eflags = at->eflags;
    return gLauncherEsp;
}
