/*
 * Loads numbered fiction texts, from archive members or a loose file, and draws the one in use on
 * every host frame through a push-ret hook in the host's frame routine. A second push-ret on the
 * host's script-opcode dispatcher handles four operations: showing a text by number, setting a
 * text variable, the text box and a fixed text position. FictionNumber is what scripts ask for,
 * while LoadedFictionNumber, FictionText and FictionFixedMovesEnd cache the last load, so a file
 * is read only when the number changes. InstallFictionHooks writes the frame site before the
 * opcode site, and ResetFiction empties the cache.
 */
#include "fiction.h"

#include <array>
#include <cstdio>
#include <new>

#include "archives.h"
#include "host/address_table.h"
#include "host/memory.h"
#include "host/routines.h"
#include "patch_forms.h"
#include "tess/game_files.h"
#include "text_fonts.h"

namespace tess {

// Set by the show operation in FictionOpcodeDispatch and read on every frame by FictionFrameHook.
int32_t FictionNumber = -1;
// Whenever this differs from FictionNumber, the next DrawFiction reloads.
int32_t LoadedFictionNumber = -1;

namespace {

// Continuations the handlers return to; the push-ret sites below list them.
constexpr host::HostAddress kFictionFrameShown{"FictionFrameShown", 0x49334f};
constexpr host::HostAddress kFictionFrameNone{"FictionFrameNone", 0x4933cc};
constexpr host::HostAddress kFictionOpcodeDone{"FictionOpcodeDone", 0x4853a7};
constexpr host::HostAddress kFictionOpcodeMatch{"FictionOpcodeMatch", 0x48504f};
constexpr host::HostAddress kFictionOpcodeNext{"FictionOpcodeNext", 0x485074};
// The host's own compare that the dispatcher's patch covers.
constexpr uint32_t kHostChainOpcode = 0x193ce200;
// The host record at EDI whose field the frame hook's covered compare reads.
constexpr uint32_t kFrameRecordField = 0x54;

// Empty while no text is held; its buffer backs the pointer HeldFictionText returns.
std::optional<std::string> FictionText;
// Where the held text's last "#f" ends, found once per load rather than once per frame.
std::size_t FictionFixedMovesEnd = 0;

// Each archive hit is tried in turn, and the first member that reads wins. With no readable member
// it falls back to the loose game file, and gives nullopt when that fails too.
std::optional<std::string> LoadFrom(const std::string& name) {
    // An archive that has gone missing passes the search on to the next member of the name.
    for (std::optional<ArchiveHit> hit = FindArchiveEntry(name); hit; hit = FindNextArchiveEntry(name, *hit))
        if (auto bytes = ReadArchiveMember(*hit, false)) return bytes;
    return ReadGameFile(name, false);
}

}  // namespace

std::string FictionFileName(int32_t number) {
    char name[32];
    // Number 7 gives "fiction\00000007.txt"; even -2147483648 needs only 23 characters plus the
    // NUL, so 32 bytes hold any int32.
    std::snprintf(name, sizeof name, "fiction\\%08d.txt", number);
    return name;
}

std::optional<std::string> LoadFictionText(int32_t number) {
    try {
        return LoadFrom(FictionFileName(number));
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // no buffer: the text counts as not found
    }
}

const char* HeldFictionText() { return FictionText ? FictionText->c_str() : nullptr; }

void DrawFiction() {
    if (FictionNumber == -1) return;
    // A failed load leaves LoadedFictionNumber at -1, so a missing text is searched for again on
    // each frame while FictionNumber stays the same.
    if (FictionNumber != LoadedFictionNumber) {
        // The old text's storage is released before the new file is read.
        FictionText.reset();
        FictionText = LoadFictionText(FictionNumber);
        if (!FictionText) {
            LoadedFictionNumber = -1;
            return;
        }
        LoadedFictionNumber = FictionNumber;
        // Kept as an offset computed once per load; it stays valid because the held string is not
        // changed until the next load.
        FictionFixedMovesEnd = static_cast<std::size_t>(FixedMovesEnd(FictionText->c_str()) - FictionText->c_str());
    }
    const char* text = FictionText->c_str();
    DrawMarkupText(TextBox.left, TextBox.top, TextBox.right, TextBox.bottom, text, text + FictionFixedMovesEnd);
}

uint32_t FictionFrameCovered(host::HostFrame& f) {
    // Replays the compare the push-ret covered: [EDI+0x54] equal to -1 continues at
    // FictionFrameNone, otherwise at FictionFrameShown.
    f.Compare(host::Memory().Read32(f.edi + kFrameRecordField), 0xFFFFFFFFu);
    return f.zf ? kFictionFrameNone : kFictionFrameShown;
}

uint32_t FictionFrameHook(host::HostFrame& f) {
    // The host's registers are saved around the drawing, so the replayed compare sees the host's
    // EDI. Fonts are created lazily on the first frame that finds none.
    f.PushAll();
    if (fontsCreated == 0) CreateTextFonts();
    if (FictionNumber != -1) DrawFiction();
    f.PopAll();
    return FictionFrameCovered(f);
}

uint32_t FictionOpcodeDispatch(host::HostFrame& f) {
    const uint32_t op = f.eax;
    // Any other opcode replays the host's compare against kHostChainOpcode and goes on at the
    // match or the next test.
    if (op != kOpShowFiction && op != kOpSetTextVariable && op != kOpSetTextBox && op != kOpSetFixedTextPosition) {
        f.Compare(f.eax, kHostChainOpcode);
        return f.zf ? kFictionOpcodeMatch : kFictionOpcodeNext;
    }
    f.PushAll();
    const host::Addr vm = f.ebx;
    const host::Addr args = f.edi;
    // Argument k is the k-th dword of the table at EDI, evaluated by the host in the script
    // machine at EBX.
    auto arg = [vm, args](uint32_t k) {
        return static_cast<int32_t>(host::HostEvalScriptArg(vm, host::Memory().Read32(args + 4 * k)));
    };
    if (op == kOpShowFiction) {
        FictionNumber = arg(1);
    } else if (op == kOpSetTextVariable) {
        // Arguments are evaluated in the order written here; SetTextVariable takes the second
        // argument before the first.
        const int32_t a1 = arg(1);
        const int32_t a2 = arg(2);
        SetTextVariable(a2, a1);
    } else if (op == kOpSetTextBox) {
        // Evaluated from the last argument down to the first, then passed in order.
        const int32_t a4 = arg(4);
        const int32_t a3 = arg(3);
        const int32_t a2 = arg(2);
        const int32_t a1 = arg(1);
        SetTextBox(a1, a2, a3, a4);
    } else {
        const int32_t a3 = arg(3);
        const int32_t a2 = arg(2);
        const int32_t a1 = arg(1);
        SetFixedTextPosition(a1, a2, a3);
    }
    f.PopAll();
    return kFictionOpcodeDone;
}

namespace {

// The frame site gives both continuations and the covered routine that FictionFrameHook ends with.
constexpr std::array<PatchSite, 1> kFictionHooksSites{{
    PushRetSite(0x493349, TESS_HANDLER(FictionFrameHook), {kFictionFrameShown, kFictionFrameNone}, 0,
                &FictionFrameCovered),
}};

constexpr std::array<PatchSite, 1> kFictionOpcodesSites{{
    PushRetSite(0x485015, TESS_HANDLER(FictionOpcodeDispatch),
                {kFictionOpcodeNext, kFictionOpcodeMatch, kFictionOpcodeDone}),
}};

}  // namespace

void InstallFictionHooks() {
    WriteSites(kFictionHooksSites);
    // Nothing is shown until a script asks; the held text is left as it is.
    FictionNumber = -1;
    InstallFictionOpcodes();
}

void InstallFictionOpcodes() { WriteSites(kFictionOpcodesSites); }

// Leaves the same state as a fresh process, so the next draw reloads.
void ResetFiction() {
    FictionNumber = -1;
    LoadedFictionNumber = -1;
    FictionText.reset();
    FictionFixedMovesEnd = 0;
}

}  // namespace tess
