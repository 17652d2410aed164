#include "host/routines.h"

#include "host/image.h"
#include "host/memory.h"

namespace tess::host {

namespace {

// Top of the scratch stack in use: nested calls (a host routine that enters the
// extension, which calls the host again) continue below the outer call's frame.
Addr gScratchTop = 0;

void CallOn(Addr routine, HostFrame& frame, std::initializer_list<uint32_t> args, Cleanup cleanup) {
    HostServices* host = BoundHost();
    if (!host) {
        Memory().RecordFault(FaultKind::NoHost, routine, 0);
        frame.eax = 0;
        frame.st0 = 0.0f;
        return;
    }
    const uint32_t n = static_cast<uint32_t>(args.size());
    for (auto it = args.end(); it != args.begin();) frame.Push(*--it);
    frame.Push(Image().ReturnAddress());
    const Addr expected = frame.esp + 4 + (cleanup == Cleanup::Pops ? 4 * n : 0);
    host->CallRoutine(routine, frame, RoutineCall{n, cleanup});
    if (frame.esp != expected) {
        host->Memory().RecordFault(FaultKind::StackImbalance, routine, frame.esp - expected);
        frame.esp = expected;
    }
    if (cleanup == Cleanup::Caller) frame.esp += 4 * n;
}

HostFrame ScratchFrame(uint32_t ecx) {
    HostFrame f;
    HostServices* host = BoundHost();
    f.esp = gScratchTop ? gScratchTop : (host ? host->ScratchStackTop() : 0);
    f.ecx = ecx;
    return f;
}

struct ScratchScope {
    Addr saved = gScratchTop;
    // below: the lowest stack address the outer call uses.
    explicit ScratchScope(Addr below) { gScratchTop = below - 64; }
    ~ScratchScope() { gScratchTop = saved; }
};

}  // namespace

uint32_t CallHostRoutineOnFrame(Addr routine, HostFrame& frame, std::initializer_list<uint32_t> stackArgs,
                                Cleanup cleanup) {
    CallOn(routine, frame, stackArgs, cleanup);
    return frame.eax;
}

uint32_t CallHostRoutine(Addr routine, uint32_t ecx, std::initializer_list<uint32_t> stackArgs, Cleanup cleanup) {
    HostFrame f = ScratchFrame(ecx);
    ScratchScope scope(f.esp - 4 * static_cast<uint32_t>(stackArgs.size() + 1));
    CallOn(routine, f, stackArgs, cleanup);
    return f.eax;
}

float CallHostRoutineFloat(Addr routine, uint32_t ecx, std::initializer_list<uint32_t> stackArgs, Cleanup cleanup) {
    HostFrame f = ScratchFrame(ecx);
    ScratchScope scope(f.esp - 4 * static_cast<uint32_t>(stackArgs.size() + 1));
    CallOn(routine, f, stackArgs, cleanup);
    return f.st0;
}

void HostOpenArchive(Addr fileName, uint32_t number) {
    CallHostRoutine(routine::HostOpenArchive, 0, {fileName, number});
}
uint32_t HostEvalScriptArg(Addr vm, Addr argRef) {
    return CallHostRoutine(routine::HostEvalScriptArg, vm, {argRef}, Cleanup::Pops);
}
Addr HostObjectById(uint32_t id) { return CallHostRoutine(routine::HostObjectById, 0, {id}); }
Addr HostObjectComponent(Addr object, uint32_t index) {
    return CallHostRoutine(routine::HostObjectComponent, object, {index}, Cleanup::Pops);
}
void HostObjectScriptCall(Addr context, int32_t a, int32_t b, int32_t c, int32_t d) {
    CallHostRoutine(routine::HostObjectScriptCall, context,
                    {static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c),
                     static_cast<uint32_t>(d)},
                    Cleanup::Pops);
}
Addr HostObjectName(Addr object) { return CallHostRoutine(routine::HostObjectName, object, {}); }
uint32_t HostHookedCallee(HostFrame& frame) { return CallHostRoutineOnFrame(routine::HostHookedCallee, frame); }
uint32_t HostCreateFont(Addr fontName, uint32_t red, uint32_t green, uint32_t blue) {
    return CallHostRoutine(routine::HostCreateFont, 0, {fontName, red, green, blue});
}
void HostDrawGlyph(Addr font, uint32_t character, int32_t x, int32_t y) {
    CallHostRoutine(routine::HostDrawGlyph, font, {character, static_cast<uint32_t>(x), static_cast<uint32_t>(y)},
                    Cleanup::Pops);
}
int32_t HostGlyphWidth(Addr font, uint32_t character) {
    return static_cast<int32_t>(CallHostRoutine(routine::HostGlyphWidth, font, {character}, Cleanup::Pops));
}
float HostMissionClock() { return CallHostRoutineFloat(routine::HostMissionClock, 0, {}); }
uint32_t HostGunShots() { return CallHostRoutine(routine::HostGunShots, 0, {}); }
uint32_t HostGunHits() { return CallHostRoutine(routine::HostGunHits, 0, {}); }
uint32_t HostMissileShots() { return CallHostRoutine(routine::HostMissileShots, 0, {}); }
uint32_t HostMissileHits() { return CallHostRoutine(routine::HostMissileHits, 0, {}); }
uint32_t HostKills() { return CallHostRoutine(routine::HostKills, 0, {0}); }

}  // namespace tess::host
