/*
 * Reads one line of ts_options.cfg and turns each value that passes its threshold into host
 * patches. A hand-written reader is templated over a string source and a file source that share
 * Peek and Get; it parses seven integers and an optional name, and only a complete parse is copied
 * out. ReadExtensionOptions then keeps the score flag and the name, selects the renderer, and
 * applies the distance, asteroid and movie patches, with the capital-ship distance set before the
 * asteroid patch.
 */
#include "options.h"

#include <array>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>

#include "host/address_table.h"
#include "host/memory.h"
#include "renderer.h"
#include "tess/game_files.h"

namespace tess {

namespace {

constexpr std::string_view kOptionsFile = "ts_options.cfg";

// Host sites of the option patches.
constexpr Addr kFighterDistanceBranchA = 0x425957;
constexpr Addr kFighterDistanceBranchB = 0x4259ab;
constexpr Addr kCapshipDistanceValue = 0x4d194c;
constexpr Addr kAsteroidCountValue = 0x434c68;
constexpr Addr kAsteroidSpreadValue = 0x4d33c4;
constexpr Addr kAsteroidCapshipDistance = 0x4d526c;
constexpr Addr kMovieSkipRun = 0x46c363;
constexpr unsigned kMovieSkipRunLength = 6;

// A capital-ship distance must exceed 2000 and an asteroid count 40 before their patches are
// written.
constexpr int kCapshipDistanceFloor = 2000;
constexpr int kAsteroidCountFloor = 40;
constexpr float kAsteroidSpreadPerAsteroid = 50.0f;

constexpr host::HostAddress kAsteroidCompareNext{"AsteroidCompareNext", 0x4357de};
constexpr host::HostAddress kAsteroidPushANext{"AsteroidPushANext", 0x434c03};
constexpr host::HostAddress kAsteroidPushBNext{"AsteroidPushBNext", 0x434c55};
// The host frame's local that the covered instruction at 0x4357d8 stores EDX into.
constexpr int32_t kAsteroidCompareLocal = -0x38;

constexpr float kDefaultCapshipRenderDistance = 7000.0f;

// Set by ReadExtensionOptions and the Apply functions, restored by ResetExtensionOptions.
int sendScores = 0;
std::array<char, kUserNameCapacity> userName{};
float capshipRenderDistance = kDefaultCapshipRenderDistance;
int asteroidLimit = 0;

// ---- Reading -----------------------------------------------------------------------
// The reader follows scanf's rules for "%d,...,%d,%s": white space is skipped before each
// number and before the name, the commas must follow the numbers directly, the name runs
// to the next white space. It is written out by hand so that an oversized number
// saturates and the name is bounded.

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

template <typename Source>
void SkipSpace(Source& in) {
    while (IsSpace(in.Peek())) in.Get();
}

template <typename Source>
bool ReadInt(Source& in, int& out) {
    SkipSpace(in);
    bool negative = false;
    // The sign is consumed even when no digit follows, and the read then fails.
    if (in.Peek() == '+' || in.Peek() == '-') negative = in.Get() == '-';
    if (in.Peek() < '0' || in.Peek() > '9') return false;
    long long v = 0;
    while (in.Peek() >= '0' && in.Peek() <= '9') {
        const int digit = in.Get() - '0';
        // Digits past long long's range are still consumed but dropped, so v stays far above
        // INT_MAX and clamps: "99999999999" gives INT_MAX and "-99999999999" gives INT_MIN.
        if (v <= (LLONG_MAX - digit) / 10) v = v * 10 + digit;
    }
    if (negative) v = -v;
    out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return true;
}

template <typename Source>
bool Parse(Source& in, ExtensionOptions& out) {
    // Parsing into a local leaves out untouched when any integer or comma is missing.
    ExtensionOptions o;
    int* const fields[] = {&o.rendererType,    &o.screenWidth,   &o.extendFighterDistance,
                           &o.capshipDistance, &o.asteroidCount, &o.fixMovieSkipping,
                           &o.sendScores};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (!ReadInt(in, *fields[i])) return false;
        // The comma is taken with Get and no skipping, so "1 ,2" fails while "1, 2" passes,
        // because ReadInt skips the blank before the 2.
        if (i + 1 < std::size(fields) && in.Get() != ',') return false;
    }
    // Without a comma after the seventh number, the name stays empty; otherwise it ends at white
    // space, EOF or 255 characters, and the rest is left unread.
    if (in.Peek() == ',') {
        in.Get();
        SkipSpace(in);
        std::size_t n = 0;
        while (in.Peek() != EOF && !IsSpace(in.Peek()) && n + 1 < o.userName.size())
            o.userName[n++] = static_cast<char>(in.Get());
        o.userName[n] = '\0';
    }
    out = o;
    return true;
}

struct TextSource {
    std::string_view text;
    std::size_t at = 0;
    // Bytes come back as unsigned char, so a high byte such as SpaceMark (0xB0) is positive and
    // never equals EOF.
    int Peek() const { return at < text.size() ? static_cast<unsigned char>(text[at]) : EOF; }
    int Get() { return at < text.size() ? static_cast<unsigned char>(text[at++]) : EOF; }
};

struct FileSource {
    std::FILE* f;
    int Peek() const {
        // Reads one character and pushes it back, using only the single ungetc the standard
        // guarantees.
        const int c = std::fgetc(f);
        if (c != EOF) std::ungetc(c, f);
        return c;
    }
    int Get() { return std::fgetc(f); }
};

}  // namespace

bool ParseExtensionOptions(std::string_view text, ExtensionOptions& out) {
    TextSource in{text};
    return Parse(in, out);
}

bool WriteOptionSite(PatchSite s) {
    s.install = Install::Options;
    return WriteSite(s);
}

uint32_t AsteroidCompareHook(host::HostFrame& f) {
    // Replays the covered store of EDX into the host local, then leaves the flags of EDI compared
    // with the user's count for the code at 0x4357de.
    f.SetLocal(kAsteroidCompareLocal, f.edx);
    f.Compare(f.edi, static_cast<uint32_t>(asteroidLimit));
    return kAsteroidCompareNext;
}

namespace {

// The covered host instructions push 1, ESI and the host's fixed count, then take the
// object into ECX; the count becomes the user's.
void PushAsteroidArguments(host::HostFrame& f) {
    f.Push(1);
    f.Push(f.esi);
    // The count pushed is asteroidLimit as it is when the host runs this code, not when the site
    // was written.
    f.Push(static_cast<uint32_t>(asteroidLimit));
    f.ecx = f.eax;
}

}  // namespace

uint32_t AsteroidPushHookA(host::HostFrame& f) {
    PushAsteroidArguments(f);
    return kAsteroidPushANext;
}

uint32_t AsteroidPushHookB(host::HostFrame& f) {
    PushAsteroidArguments(f);
    return kAsteroidPushBNext;
}

namespace {

using host::Reg;

constexpr std::array<PatchSite, 2> kFighterDistanceSites{{
    ShortJumpSite(kFighterDistanceBranchA),
    ShortJumpSite(kFighterDistanceBranchB),
}};

// The two push sites list ECX and ESP, the registers their handler changes through its pushes and
// by loading ECX from EAX.
constexpr std::array<PatchSite, 3> kAsteroidHookSites{{
    PushRetSite(0x4357d8, TESS_HANDLER(AsteroidCompareHook), {kAsteroidCompareNext}),
    PushRetSite(0x434bfc, TESS_HANDLER(AsteroidPushHookA), {kAsteroidPushANext},
                host::Regs({Reg::Ecx, Reg::Esp})),
    PushRetSite(0x434c4e, TESS_HANDLER(AsteroidPushHookB), {kAsteroidPushBNext},
                host::Regs({Reg::Ecx, Reg::Esp})),
}};

// Writes the float's bit pattern as a 4-byte value; for example, 7000.0f is written as 0x45DAC000.
PatchSite FloatSite(Addr site, float v) { return ValueSite(site, 4, std::bit_cast<uint32_t>(v)); }

}  // namespace

void ApplyFighterDistance() {
    for (const PatchSite& s : kFighterDistanceSites) WriteOptionSite(s);
}

void ApplyCapshipDistance(float distance) {
    // Stored so that a later ApplyAsteroidCount writes the same distance.
    capshipRenderDistance = distance;
    WriteOptionSite(FloatSite(kCapshipDistanceValue, distance));
}

void ApplyAsteroidCount(int count) {
    // Set before the hook sites are written, because the handlers read it each time they run.
    asteroidLimit = count;
    for (const PatchSite& s : kAsteroidHookSites) WriteOptionSite(s);
    WriteOptionSite(ValueSite(kAsteroidCountValue, 4, static_cast<uint32_t>(count)));
    // A count of 100 gives a spread of 5000.0; the distance written is whatever
    // ApplyCapshipDistance last stored, 7000 by default.
    if (count > kAsteroidCountFloor) {
        WriteOptionSite(
            FloatSite(kAsteroidSpreadValue, static_cast<float>(count) * kAsteroidSpreadPerAsteroid));
        WriteOptionSite(FloatSite(kAsteroidCapshipDistance, capshipRenderDistance));
    }
}

void ReadExtensionOptions() {
    const GameFile file = OpenGameFile(kOptionsFile, "r");
    if (!file) return;
    FileSource in{file.get()};
    ExtensionOptions o;
    // A short line carries no defined values: leave the host as without a file.
    if (!Parse(in, o)) return;

    sendScores = o.sendScores;
    userName = o.userName;

    SelectRenderer(o.rendererType, o.screenWidth);
    if (o.extendFighterDistance != 0) ApplyFighterDistance();
    if (o.capshipDistance > kCapshipDistanceFloor)
        ApplyCapshipDistance(static_cast<float>(o.capshipDistance));
    // After the capital-ship distance: the asteroid patch writes that distance too.
    if (o.asteroidCount > kAsteroidCountFloor) ApplyAsteroidCount(o.asteroidCount);
    // Only exactly 1 applies the movie fix, whereas any nonzero value turns on the fighter
    // distance.
    if (o.fixMovieSkipping == 1) WriteOptionSite(NopRunSite(kMovieSkipRun, kMovieSkipRunLength));
}

int SendScores() { return sendScores; }
char* UserName() { return userName.data(); }
float CapshipRenderDistance() { return capshipRenderDistance; }
int AsteroidLimit() { return asteroidLimit; }

void ResetExtensionOptions() {
    sendScores = 0;
    userName.fill('\0');
    capshipRenderDistance = kDefaultCapshipRenderDistance;
    asteroidLimit = 0;
}

}  // namespace tess
