/*
 * Installs patches into the host in numbered steps: each InstallTweaksStepN writes a fixed table
 * of sites, some rewriting values or bytes, others sending the host into the handlers here. Each
 * handler works on the host's registers through a HostFrame, redoes or replaces the instructions
 * its site covers, and returns the host address to go on at, one of the continuations listed for
 * its site. The handlers share file-level state: a nine-byte custom name mirrored into the
 * extension image at an address set in step 9, and a timed window with two flags that other
 * handlers set and the window switch reads. ResetTweaksState restores the load-time name, clears
 * that address and zeroes the window state.
 */
#include "host_tweaks.h"

#include <array>
#include <cstring>

#include "host/address_table.h"
#include "host/addresses.h"
#include "host/image.h"
#include "host/memory.h"
#include "host/routines.h"
#include "patch_forms.h"

namespace tess {

namespace {

using host::HostAddress;
using host::Reg;

// Continuations.
constexpr HostAddress kCustomNameKeep{"CustomNameKeep", 0x4431e3};
constexpr HostAddress kCustomNameMatch{"CustomNameMatch", 0x443557};
constexpr HostAddress kCustomNameOther{"CustomNameOther", 0x443762};
constexpr HostAddress kCustomCaseDefault{"CustomCaseDefault", 0x442c36};
constexpr HostAddress kScriptValueCompareANext{"ScriptValueCompareANext", 0x42ad16};
constexpr HostAddress kScriptValueCompareBNext{"ScriptValueCompareBNext", 0x42ad36};
constexpr HostAddress kCountClampNext{"CountClampNext", 0x42a352};
constexpr HostAddress kNamedObjectUnnamed{"NamedObjectUnnamed", 0x4ae794};
constexpr HostAddress kNamedObjectNamed{"NamedObjectNamed", 0x4ae7cf};
constexpr HostAddress kHostByteClearNext{"HostByteClearNext", 0x49bc86};
constexpr HostAddress kWindowSwitchOther{"WindowSwitchOther", 0x4a21a1};
constexpr HostAddress kWindowSwitchSame{"WindowSwitchSame", 0x4a21d0};
constexpr HostAddress kFlagASetNext{"FlagASetNext", 0x4aebef};
constexpr HostAddress kFlagAClearNext{"FlagAClearNext", 0x4aebfc};
constexpr HostAddress kFlagBNext{"FlagBNext", 0x4ab98d};

// Host data the handlers read or write.
constexpr Addr kCustomCaseTable = 0x44396c;  // the host switch's jump table
constexpr uint32_t kCustomCaseLast = 8;      // the host's own cases are 0..8
constexpr Addr kCustomNameOwner = 0x4fe544;  // int compared with EDI
constexpr int32_t kScriptValueThreshold = 5;
constexpr Addr kClearedHostByte = 0x5b6830;
constexpr Addr kWindowStateNumber = 0x5b69b0;  // int compared with ESI
constexpr uint32_t kObjectNameField = 0x7c;    // ESI + 0x7c
constexpr uint32_t kFlagASetField = 0x180;
constexpr uint32_t kFlagAClearField = 0x16c;
constexpr uint32_t kFlagBField = 0x154;

constexpr float kNoWindow = -1.0f;
constexpr float kWindowOpens = 10.0f;  // seconds after the start
constexpr float kWindowCloses = 20.0f;

constexpr char kCustomNameAtLoad[] = "custom00";
constexpr std::size_t kCustomNameSize = sizeof kCustomNameAtLoad;  // nine bytes with the NUL

// The working name; the two characters before the NUL hold the custom case's digits.
std::array<char, kCustomNameSize> customName{'c', 'u', 's', 't', 'o', 'm', '0', '0', '\0'};
// 0 until step 9 allocates the image copy; PublishCustomName writes nothing while it is 0.
Addr customNameAddr = 0;

// The mission clock reading when the window became active, or kNoWindow while it is inactive.
float windowStart = 0.0f;
// 1 only while the clock lies strictly between 10 and 20 seconds after windowStart.
int inWindow = 0;
// Set by FlagASetHook and cleared by FlagAClearHook; windowFlagB is recomputed by FlagBHook from
// an object's state.
int windowFlagA = 0;
int windowFlagB = 0;

void InitCustomName() { std::memcpy(customName.data(), kCustomNameAtLoad, kCustomNameSize); }

// The host reads the name through the address it is handed; keep that copy current.
void PublishCustomName() {
    if (customNameAddr != 0) host::Memory().WriteBytes(customNameAddr, customName.data(), customName.size());
}

}  // namespace

// ---- Handlers --------------------------------------------------------------------------

uint32_t CustomNameHook(host::HostFrame& f) {
    const uint32_t index = f.ecx;
    // Cases 0..8 go on in the host's own code with ECX untouched.
    if (index <= kCustomCaseLast) return kCustomNameKeep;
    // Indexes 6 and 7, just before the NUL: case 12 writes '1' and '2', giving custom12.
    customName[kCustomNameSize - 3] = static_cast<char>('0' + index / 10);
    customName[kCustomNameSize - 2] = static_cast<char>('0' + index % 10);
    PublishCustomName();
    // ECX holds the owner variable's address on both custom paths.
    f.ecx = kCustomNameOwner;
    // A different owner takes the host's other branch with nothing pushed; a match pushes EDI and
    // then the name's address, leaving the name on top.
    if (host::Memory().Read32(kCustomNameOwner) != f.edi) return kCustomNameOther;
    f.Push(f.edi);
    f.Push(customNameAddr);
    return kCustomNameMatch;
}

uint32_t CustomCaseHook(host::HostFrame& f) {
    // Entries are 4 bytes, so case 3 reads 0x44396c + 12. ECX is unsigned, so a negative index
    // also counts as above 8 and takes the default.
    if (f.ecx <= kCustomCaseLast) return host::Memory().Read32(kCustomCaseTable + 4 * f.ecx);
    return kCustomCaseDefault;
}

namespace {

uint32_t CompareScriptValue(host::HostFrame& f, uint32_t next) {
    // EAX is left holding the variable's address, and the flags are those of comparing its value
    // with 5, for the host code at the continuation.
    f.eax = host::HostScriptValue;
    f.Compare(host::Memory().Read32(host::HostScriptValue), static_cast<uint32_t>(kScriptValueThreshold));
    return next;
}

}  // namespace

uint32_t ScriptValueCompareHookA(host::HostFrame& f) {
    return CompareScriptValue(f, kScriptValueCompareANext);
}
uint32_t ScriptValueCompareHookB(host::HostFrame& f) {
    return CompareScriptValue(f, kScriptValueCompareBNext);
}

uint32_t CountClampHook(host::HostFrame& f) {
    const int32_t count = static_cast<int32_t>(f.esi);
    // Signed: 4 and above become 2, 2 and 3 become 1, lower counts (negatives included) are kept;
    // 5 gives 2, 3 gives 1, 1 stays 1.
    if (count >= 4)
        f.esi = 2;
    else if (count >= 2)
        f.esi = 1;
    // The covered instructions: xor eax, edx; sub eax, edx; and eax, 1.
    f.eax ^= f.edx;
    f.eax -= f.edx;
    f.eax &= 1;
    // Flags from the result, as the covered AND leaves them.
    f.SetLogicFlags(f.eax);
    return kCountClampNext;
}

// 0 for an empty name or one equal to "unknown" ignoring ASCII case ("Unknown", "UNKNOWN"); 1
// otherwise, so "Unknowns" is named by its length alone.
int IsNamedObject(std::string_view name) {
    constexpr std::string_view kUnknown = "unknown";
    if (name.empty()) return 0;
    if (name.size() != kUnknown.size()) return 1;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != kUnknown[i]) return 1;
    }
    return 0;
}

// mov edx, [esi + 0x7c]; mov ecx, edi; push edx
uint32_t NamedObjectCovered(host::HostFrame& f) {
    f.edx = host::Memory().Read32(f.esi + kObjectNameField);
    f.ecx = f.edi;
    f.Push(f.edx);
    return kNamedObjectUnnamed;
}

uint32_t NamedObjectHook(host::HostFrame& f) {
    // With no name address the empty string counts as unnamed, so the covered instructions run.
    const Addr nameAddr = host::HostObjectName(f.edi);
    // One character more than "Unknown" is enough to decide.
    const std::string name = nameAddr != 0 ? host::Memory().ReadCString(nameAddr, 8) : std::string();
    // Named objects skip the covered instructions; the rest run them here and go on at the unnamed
    // continuation.
    if (IsNamedObject(name) == 1) return kNamedObjectNamed;
    return NamedObjectCovered(f);
}

uint32_t HostByteClearHook(host::HostFrame& f) {
    // EAX gets the byte's address, as the covered code left it, and the byte is zeroed.
    f.eax = kClearedHostByte;
    host::Memory().Write8(kClearedHostByte, 0);
    return kHostByteClearNext;
}

void UpdateWindowState() {
    const float t = host::HostMissionClock();
    // Without an active window inWindow drops to 0 and the clock is not compared.
    if (windowStart == kNoWindow) {
        inWindow = 0;
        return;
    }
    const float d = t - windowStart;
    // With windowStart 100, clock 110 or 120 gives 0 and 115 gives 1.
    inWindow = d > kWindowOpens && d < kWindowCloses ? 1 : 0;
}

void SetWindowActive(int active) {
    // Deactivating forgets the start; activating keeps an existing start, so the window is timed
    // from when it first opened rather than restarted on each call.
    if (active == 0)
        windowStart = kNoWindow;
    else if (windowStart == kNoWindow)
        windowStart = host::HostMissionClock();
}

uint32_t WindowSwitchHook(host::HostFrame& f) {
    f.PushAll();
    UpdateWindowState();
    // Open inside the timed window or when both flags are 1; open keeps or starts the window,
    // closed ends it.
    const bool open = inWindow == 1 || (windowFlagA == 1 && windowFlagB == 1);
    SetWindowActive(open ? 1 : 0);
    f.PopAll();
    // Open forces ESI to 1; closed turns a 1 into 5 and keeps other values, so ESI 3 stays 3.
    if (open)
        f.esi = 1;
    else if (f.esi == 1)
        f.esi = 5;
    f.eax = host::Memory().Read32(kWindowStateNumber);
    f.Compare(f.esi, f.eax);
    // ZF from comparing ESI with the host's state number picks the continuation: equal goes to the
    // same-state path.
    return f.zf ? kWindowSwitchSame : kWindowSwitchOther;
}

uint32_t FlagASetHook(host::HostFrame& f) {
    windowFlagA = 1;
    // EAX loaded from ECX + 0x180 as the covered load did; FlagAClearHook does the same at 0x16c.
    f.eax = host::Memory().Read32(f.ecx + kFlagASetField);
    return kFlagASetNext;
}

uint32_t FlagAClearHook(host::HostFrame& f) {
    windowFlagA = 0;
    f.eax = host::Memory().Read32(f.ecx + kFlagAClearField);
    return kFlagAClearNext;
}

// The end of the host routine: pop edi; pop esi; pop ebx; mov esp, ebp; pop ebp.
uint32_t FlagBCovered(host::HostFrame& f) {
    // In the covered epilogue's order: ESP must come from EBP before EBP itself is popped.
    f.edi = f.Pop();
    f.esi = f.Pop();
    f.ebx = f.Pop();
    f.esp = f.ebp;
    f.ebp = f.Pop();
    return kFlagBNext;
}

uint32_t FlagBHook(host::HostFrame& f) {
    f.PushAll();
    const uint32_t state = host::Memory().Read32(f.esi + kFlagBField);
    // States 2 and 3 set flag B; any other clears it.
    windowFlagB = state == 2 || state == 3 ? 1 : 0;
    f.PopAll();
    return FlagBCovered(f);
}

// ---- State -----------------------------------------------------------------------------

std::string CustomName() { return std::string(customName.data()); }
uint32_t CustomNameAddress() { return customNameAddr; }

WindowState CurrentWindowState() { return WindowState{windowStart, inWindow, windowFlagA, windowFlagB}; }

void SetWindowState(const WindowState& s) {
    windowStart = s.windowStart;
    inWindow = s.inWindow;
    windowFlagA = s.windowFlagA;
    windowFlagB = s.windowFlagB;
}

// Only the local name and its address are reset; the copy already written into the image stays as
// it was.
void ResetTweaksState() {
    InitCustomName();
    customNameAddr = 0;
    SetWindowState(WindowState{0.0f, 0, 0, 0});
}

// ---- Sites -----------------------------------------------------------------------------

namespace {

constexpr std::array<PatchSite, 4> kTweaksStep7Sites{{
    ValueSite(0x422f18, 4, 0),
    ValueSite(0x422f1d, 4, 0),
    ValueSite(0x422f44, 4, 187),
    ValueSite(0x46f9ea, 1, 120),
}};

// The name hook lists all three of its continuations and the registers it writes, ECX and ESP; the
// case hook lists only its default, its other targets coming from the host's table.
constexpr std::array<PatchSite, 2> kTweaksStep9Sites{{
    PushRetSite(0x4431da, TESS_HANDLER(CustomNameHook), {kCustomNameKeep, kCustomNameMatch, kCustomNameOther},
                host::Regs({Reg::Ecx, Reg::Esp})),
    PushRetSite(0x442b76, TESS_HANDLER(CustomCaseHook), {kCustomCaseDefault}),
}};

constexpr std::array<PatchSite, 5> kTweaksStep10Sites{{
    ValueSite(0x421b03, 4, 0),
    ValueSite(0x421b08, 4, 0),
    ValueSite(0x421afc, 4, 0),
    ValueSite(0x421ad3, 4, 0),
    ValueSite(0x421acf, 1, 0),
}};

constexpr std::array<PatchSite, 17> kTweaksStep13Sites{{
    ValueSite(0x453f05, 4, 3004),
    ValueSite(0x454006, 4, 3000),
    ValueSite(0x454a89, 4, 150),
    ValueSite(0x49783d, 4, 77),
    ValueSite(0x49784f, 4, 77),
    ValueSite(0x4978ad, 1, 77),
    ValueSite(0x497913, 1, 77),
    ValueSite(0x497812, 4, 308),
    ValueSite(0x497828, 4, 308),
    ValueSite(0x497994, 4, 308),
    ValueSite(0x4627fe, 1, 127),
    ValueSite(0x4909e5, 1, 127),
    ValueSite(0x4121b5, 1, 9),
    ValueSite(0x411fb5, 1, 9),
    ValueSite(0x43b0b0, 1, 21),
    ValueSite(0x4022c5, 1, 21),
    ValueSite(0x429c10, 1, 5),
}};

constexpr std::array<PatchSite, 4> kTweaksStep14Sites{{
    PushRetSite(0x42ad10, TESS_HANDLER(ScriptValueCompareHookA), {kScriptValueCompareANext},
                host::Regs({Reg::Eax})),
    PushRetSite(0x42ad30, TESS_HANDLER(ScriptValueCompareHookB), {kScriptValueCompareBNext},
                host::Regs({Reg::Eax})),
    PushRetSite(0x42a34b, TESS_HANDLER(CountClampHook), {kCountClampNext}, host::Regs({Reg::Eax, Reg::Esi})),
    PushRetSite(0x4ae78e, TESS_HANDLER(NamedObjectHook), {kNamedObjectUnnamed, kNamedObjectNamed},
                host::Regs({Reg::Eax, Reg::Ecx, Reg::Edx, Reg::Esp}), &NamedObjectCovered),
}};

constexpr std::array<PatchSite, 15> kTweaksStep15Sites{{
    ValueSite(0x4a22fd, 1, 2),
    NopRunSite(0x475733, 7),
    ValueSite(0x4956cb, 1, 127),
    ValueSite(0x4b8779, 4, 2000),
    ValueSite(0x4b87a5, 4, 4000),
    ValueSite(0x4b87d1, 4, 512),
    ValueSite(0x4b87fd, 4, 2000),
    ValueSite(0x4b8829, 4, 2000),
    ValueSite(0x434849, 4, 20000),
    ValueSite(0x4563d0, 4, 0),
    ValueSite(0x4563d5, 4, 0x04000000),
    ShortJumpSite(0x43f45c),
    BytesSite(0x43f437, {0x40, 0xEB, 0x0B}),
    ValueSite(0x43f065, 1, 1),
    ShortJumpSite(0x43f751),
}};

constexpr std::array<PatchSite, 1> kTweaksStep18aSites{{
    PushRetSite(0x49bbf0, TESS_HANDLER(HostByteClearHook), {kHostByteClearNext}, host::Regs({Reg::Eax})),
}};

// FlagBHook's mask holds exactly the registers its covered epilogue pops or resets.
constexpr std::array<PatchSite, 4> kTweaksStep18bSites{{
    PushRetSite(0x4a2198, TESS_HANDLER(WindowSwitchHook), {kWindowSwitchOther, kWindowSwitchSame},
                host::Regs({Reg::Eax, Reg::Esi})),
    PushRetSite(0x4aebe9, TESS_HANDLER(FlagASetHook), {kFlagASetNext}, host::Regs({Reg::Eax})),
    PushRetSite(0x4aebf6, TESS_HANDLER(FlagAClearHook), {kFlagAClearNext}, host::Regs({Reg::Eax})),
    PushRetSite(0x4ab987, TESS_HANDLER(FlagBHook), {kFlagBNext},
                host::Regs({Reg::Ebx, Reg::Esp, Reg::Ebp, Reg::Esi, Reg::Edi}), &FlagBCovered),
}};

constexpr std::array<PatchSite, 1> kTweaksStep19Sites{{
    BytesSite(0x4a7d72, {0x0A, 0x00}),
}};

}  // namespace

// Each step writes only its own table; step 9 alone also allocates.
void InstallTweaksStep7() { WriteSites(kTweaksStep7Sites); }

void InstallTweaksStep9() {
    // The name lives in the extension image, where the host reads it.
    customNameAddr = host::Image().Allocate(kCustomNameSize, 1);
    // Published before the sites are written, so the name is already in place when the hook first
    // runs.
    PublishCustomName();
    WriteSites(kTweaksStep9Sites);
}

void InstallTweaksStep10() { WriteSites(kTweaksStep10Sites); }
void InstallTweaksStep13() { WriteSites(kTweaksStep13Sites); }
void InstallTweaksStep14() { WriteSites(kTweaksStep14Sites); }
void InstallTweaksStep15() { WriteSites(kTweaksStep15Sites); }
void InstallTweaksStep18a() { WriteSites(kTweaksStep18aSites); }
void InstallTweaksStep18b() { WriteSites(kTweaksStep18bSites); }
void InstallTweaksStep19() { WriteSites(kTweaksStep19Sites); }

}  // namespace tess
