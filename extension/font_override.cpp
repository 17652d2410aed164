/*
 * Overrides the font name and colour of individual calls to the host's font-creation routine. An
 * entry hook reads the return address on the stack, rewrites the four arguments above it when
 * FontOverrideTable has a row for that call site, then replays the routine's prologue and enters
 * its body. Each row's name is copied into host memory once at install, or on first use otherwise,
 * and the copy is reused.
 */
#include "font_override.h"

#include "host/address_table.h"
#include "host/image.h"
#include "host/memory.h"
#include "patch_forms.h"

namespace tess {

// Rows hold the return address of a call, the font name and its red, green and blue values.
const std::array<FontOverrideRow, kFontOverrideRows> FontOverrideTable{{
    {0x40b06f, "ansi08aa", 0, 255, 0},     {0x4217d1, "euro20aa", 190, 120, 150},
    {0x4217fe, "euro20aa", 190, 190, 120}, {0x421c42, "ansi08aa", 190, 120, 150},
    {0x421c6f, "ansi08aa", 190, 190, 120}, {0x4226e0, "terminal", 12, 123, 234},
    {0x429237, "euro20aa", 255, 255, 255}, {0x43a9ca, "terminal", 255, 255, 255},
    {0x43aa17, "terminal", 255, 255, 255}, {0x43c96f, "euro20aa", 248, 248, 248},
    {0x4408b6, "ansi08aa", 0, 187, 0},     {0x4414c8, "ansi08aa", 100, 100, 100},
    {0x4451fa, "euro20aa", 255, 255, 255}, {0x4486e1, "mikity12", 190, 120, 150},
    {0x45925a, "terminal", 255, 255, 255}, {0x4626bd, "ansi08aa", 0, 187, 0},
    {0x46534e, "euro20aa", 255, 255, 255}, {0x47656d, "ansi08aa", 255, 255, 255},
    {0x476589, "ansi08aa", 255, 0, 0},     {0x4765a5, "ansi08aa", 0, 255, 0},
    {0x4765c4, "ansi08aa", 255, 255, 0},   {0x4765e6, "ansi08aa", 150, 150, 150},
    {0x47ddef, "ansi08aa", 0, 255, 0},     {0x48244e, "ansi08aa", 0, 255, 0},
    {0x483a1f, "terminal", 0, 0, 255},     {0x483a5d, "terminal", 255, 0, 0},
    {0x483a7e, "terminal", 128, 128, 128}, {0x493368, "euro20aa", 248, 248, 248},
    {0x493a81, "euro20aa", 255, 255, 255}, {0x49ac04, "ansi08aa", 96, 96, 255},
    {0x49ad84, "ansi08aa", 50, 200, 100},  {0x49b6d2, "ansi08aa", 255, 255, 255},
    {0x4a3653, "ansi08aa", 0, 187, 0},     {0x4a5309, "euro20aa", 255, 255, 255},
    {0x4a6c7a, "euro20aa", 255, 255, 255}, {0x4aa3e0, "ansi08aa", 0, 187, 0},
    {0x4afa71, "ansi08aa", 0, 187, 0},     {0x4b07fe, "euro20aa", 255, 255, 255},
    {0x4b5f60, "euro20aa", 255, 255, 255}, {0x4b6b82, "euro20aa", 255, 255, 255},
    {0x4b791f, "euro20aa", 255, 255, 255},
}};

namespace {

// Host addresses of the rows' names, given once at install.
std::array<host::Addr, kFontOverrideRows> gRowNames{};

}  // namespace

void ApplyFontOverride(host::Addr frame) {
    host::HostMemory& mem = host::Memory();
    // frame is ESP at entry, so it points at the return address and the arguments start at +4.
    const host::Addr returnAddr = mem.Read32(frame);
    for (std::size_t i = 0; i < FontOverrideTable.size(); ++i) {
        const FontOverrideRow& row = FontOverrideTable[i];
        // The loop does not stop at a match: a later row with the same address would overwrite the
        // earlier one's arguments.
        if (row.callSite != returnAddr) continue;
        // Allocates here only when install has not given the row a name.
        if (gRowNames[i] == 0) gRowNames[i] = host::Image().AllocateString(row.font);
        // Name at +4, then red, green and blue at +8, +12 and +16.
        mem.Write32(frame + 4, gRowNames[i]);
        mem.Write32(frame + 8, row.red);
        mem.Write32(frame + 12, row.green);
        mem.Write32(frame + 16, row.blue);
    }
}

uint32_t FontOverrideHook(host::HostFrame& f) {
    // Taken before PushAll moves ESP.
    const host::Addr frame = f.esp;
    f.PushAll();
    ApplyFontOverride(frame);
    f.PopAll();
    // push ebp; mov ebp, esp; push esi; mov esi, [ebp + 8]
    f.Push(f.ebp);
    f.ebp = f.esp;
    f.Push(f.esi);
    // ESI gets the first argument, which is already the overridden name when a row matched.
    f.esi = host::Memory().Read32(f.ebp + 8);
    return kCreateFontBody;
}

namespace {

constexpr std::array<PatchSite, 1> kFontOverrideSites{{
    EntrySite(0x449250, TESS_HANDLER(FontOverrideHook)),
}};

}  // namespace

void InstallFontOverride() {
    WriteSites(kFontOverrideSites);
    // Registers the continuation into the routine's body under the hook's name with index 0.
    host::AddressTable().Add("FontOverrideHook", 0, kCreateFontBody);
    // Each row gets its own host string, even where rows share a font name.
    for (std::size_t i = 0; i < FontOverrideTable.size(); ++i)
        gRowNames[i] = host::Image().AllocateString(FontOverrideTable[i].font);
}

}  // namespace tess
