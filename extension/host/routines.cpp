/*
 * Wraps the shared host routines as typed calls. Each wrapper passes the routine's address, the
 * object ECX carries (0 when none) and the stack arguments in C order. The count and cleanup match
 * the routine's kHostRoutines row.
 */
#include "host/routines.h"

namespace tess::host {

void HostOpenArchive(Addr fileName, uint32_t number) {
    // This routine takes no object, so ECX is 0, and the caller removes both arguments.
    CallHostRoutine(routine::HostOpenArchive, 0, {fileName, number});
}
uint32_t HostEvalScriptArg(Addr vm, Addr argRef) {
    // The vm goes in ECX, and the routine pops its one argument itself.
    return CallHostRoutine(routine::HostEvalScriptArg, vm, {argRef}, Cleanup::Pops);
}
Addr HostObjectById(uint32_t id) { return CallHostRoutine(routine::HostObjectById, 0, {id}); }
Addr HostObjectComponent(Addr object, uint32_t index) {
    return CallHostRoutine(routine::HostObjectComponent, object, {index}, Cleanup::Pops);
}
void HostObjectScriptCall(Addr context, int32_t a, int32_t b, int32_t c, int32_t d) {
    // The signed values travel as their bit patterns; -1 is passed as 0xFFFFFFFF.
    CallHostRoutine(routine::HostObjectScriptCall, context,
                    {static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c),
                     static_cast<uint32_t>(d)},
                    Cleanup::Pops);
}
// Only ECX is used, and the routine takes no stack arguments.
Addr HostObjectName(Addr object) { return CallHostRoutine(routine::HostObjectName, object, {}); }
// No arguments are added; the routine sees the site's registers and stack unchanged.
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
// The result is taken from the FPU stack (st0), not from EAX.
float HostMissionClock() { return CallHostRoutineFloat(routine::HostMissionClock, 0, {}); }
uint32_t HostGunShots() { return CallHostRoutine(routine::HostGunShots, 0, {}); }
uint32_t HostGunHits() { return CallHostRoutine(routine::HostGunHits, 0, {}); }
uint32_t HostMissileShots() { return CallHostRoutine(routine::HostMissileShots, 0, {}); }
uint32_t HostMissileHits() { return CallHostRoutine(routine::HostMissileHits, 0, {}); }
// A single argument of 0 is passed, matching the row's argCount of 1.
uint32_t HostKills() { return CallHostRoutine(routine::HostKills, 0, {0}); }

}  // namespace tess::host
