// Dispatch of the added mission-script operations on the main and object chains.
#pragma once

#include <cstdint>

#include "host/frame.h"

namespace tess {

// Jump at 0x4854e6 to ScriptOpcodeDispatch.
void InstallScriptOpcodeDispatch();
// Jump at 0x48cb37 to ObjectScriptDispatch.
void InstallObjectScriptDispatch();

// Site 0x4854e6 (main chain).
uint32_t ScriptOpcodeDispatch(host::HostFrame& f);
// Where the site goes on when its handler fails, from the registers as at the site: a hash
// of the extension's own leaves as a handled operation at 0x48736d, its result not written;
// any other gets what the jump covered, the compare of EAX with 0x030ebb00, and goes on
// along the host's chain at 0x4854eb, which branches on those flags.
uint32_t ScriptOpcodeCovered(host::HostFrame& f);
// Site 0x48cb37 (object chain).
uint32_t ObjectScriptDispatch(host::HostFrame& f);

}  // namespace tess
