// Calls into the host. The named routines take and give plain values; any other routine
// a feature needs is called through CallHostRoutine with its own address constant.
// Texts handed to the host are host addresses (see ExtensionImage::AllocateString).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "host/addresses.h"
#include "host/frame.h"
#include "host/services.h"
#include "host/types.h"

namespace tess::host {

// Calls a host routine on a stack below everything in use (where the CPU runs handlers,
// the host's own stack below the running handler's frame): ECX as given, the arguments in
// C order (pushed last first). Gives EAX. A routine that leaves ESP other than its cleanup says
// is recorded as a StackImbalance fault.
uint32_t CallHostRoutine(Addr routine, uint32_t ecx, std::initializer_list<uint32_t> stackArgs,
                         Cleanup cleanup = Cleanup::Caller);
// The same for a routine with a float result on the FPU stack.
float CallHostRoutineFloat(Addr routine, uint32_t ecx, std::initializer_list<uint32_t> stackArgs,
                           Cleanup cleanup = Cleanup::Caller);
// Calls on a handler's frame: every register as the frame holds it, the arguments and the
// return address above the frame's ESP as the host's pushes would place them. The simulated
// host pushes them on the frame's stack itself; on x86 the routine runs below the
// extension's frames on a copy of them and of the words above the frame's ESP, so what it
// writes there does not reach the frame's stack. The frame afterwards is as the host's CALL
// would leave it (caller cleanup done). Gives EAX.
uint32_t CallHostRoutineOnFrame(Addr routine, HostFrame& frame, std::initializer_list<uint32_t> stackArgs = {},
                                Cleanup cleanup = Cleanup::Caller);

// Runs host code from `code` with the frame's registers and stack, as the rest of a host
// routine: the routine's return address slot, at `returnSlot` on the frame's stack, is where
// the code returns to the extension (the caller has pushed Image().ReturnAddress() there).
// On x86 the code runs below the extension's frames on a copy of the frame's stack from its
// ESP up to the slot and the words above it (EBP moved with it when it points in there), so
// what the code writes there does not reach the frame's stack. The frame afterwards has the
// registers the code's return leaves, its ESP moved as the code moved it.
void ContinueInHost(Addr code, HostFrame& frame, Addr returnSlot);

// The head of the thread's exception registration chain (FS:[0]) := head, as the host's
// own `mov fs:[0], reg` does when a routine takes its SEH frame off.
void SetExceptionChainHead(Addr head);

void HostOpenArchive(Addr fileName, uint32_t number);
uint32_t HostEvalScriptArg(Addr vm, Addr argRef);
Addr HostObjectById(uint32_t id);
Addr HostObjectComponent(Addr object, uint32_t index);
void HostObjectScriptCall(Addr context, int32_t a, int32_t b, int32_t c, int32_t d);
Addr HostObjectName(Addr object);
// Runs on the site's own registers and stack; gives the routine's EAX (also in frame.eax).
uint32_t HostHookedCallee(HostFrame& frame);
uint32_t HostCreateFont(Addr fontName, uint32_t red, uint32_t green, uint32_t blue);
void HostDrawGlyph(Addr font, uint32_t character, int32_t x, int32_t y);
int32_t HostGlyphWidth(Addr font, uint32_t character);
float HostMissionClock();
uint32_t HostGunShots();
uint32_t HostGunHits();
uint32_t HostMissileShots();
uint32_t HostMissileHits();
uint32_t HostKills();

}  // namespace tess::host
