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
// What its jump covered: compare EAX with 0x030ebb00, then on along the host's chain at
// 0x4854eb, which branches on those flags. Also where an operation that fails goes on: to
// the host it is then an operation the extension does not have.
uint32_t ScriptOpcodeCovered(host::HostFrame& f);
// Site 0x48cb37 (object chain).
uint32_t ObjectScriptDispatch(host::HostFrame& f);

}  // namespace tess
