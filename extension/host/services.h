// The binding between the extension and the host that runs it. The host (the simulated
// one here) implements HostServices and binds it before the entry point runs; the
// extension reaches it only through the functions of extension/host/.
#pragma once

#include <cstdint>

#include "host/frame.h"
#include "host/memory.h"
#include "host/types.h"

namespace tess::host {

enum class Cleanup : uint8_t {
    Caller,  // the caller removes the stack arguments
    Pops,    // the routine removes them (RET n)
};

// How the extension calls a routine: the host side needs the argument count only to
// record the call; the cleanup is the routine's own and the host applies it.
struct RoutineCall {
    uint32_t argCount = 0;
    Cleanup cleanup = Cleanup::Caller;
};

class HostServices {
public:
    virtual ~HostServices() = default;

    virtual HostMemory& Memory() = 0;

    // Runs the host routine as a CALL would reach it: on entry [frame.esp] is the return
    // address and the arguments follow. On return the routine has popped the return
    // address (and its arguments, if it pops them); EAX or st0 holds its result.
    virtual void CallRoutine(Addr routine, HostFrame& frame, const RoutineCall& how) = 0;

    // Where the extension's 32-bit image lies in the host's address space; mapped memory.
    virtual Addr ExtensionImageBase() const = 0;
    virtual uint32_t ExtensionImageSize() const = 0;

    // A stack for calls the extension makes outside any handler frame.
    virtual Addr ScratchStackTop() const = 0;

    // The thread's exception-chain head, for a host that keeps no thread block of its own
    // (the simulated one). Where the CPU runs the extension the 32-bit layer writes FS:[0]
    // itself and this is never called.
    virtual void SetExceptionChainHead(Addr) {}
};

// What the extension hands back to the host at binding: the way into its handlers.
struct ExtensionPort {
    // Runs the handler at the image address; gives the continuation. A non-handler
    // address is a fault and gives 0. A handler that throws is logged and its site goes on
    // from the registers and stack the host had there: through the host instructions its
    // patch covered where the site has them, else at its first continuation (0 when it has
    // none).
    uint32_t (*enter)(Addr handler, HostFrame& frame);
    bool (*isHandler)(Addr addr);
};

// Binds the host: resets the extension image to the host's chosen base. Null unbinds.
const ExtensionPort* BindHost(HostServices* services);
// The bound host, or null.
HostServices* BoundHost();
// The way into the handlers, as BindHost hands it out (the entry thunks use it).
const ExtensionPort& Port();

}  // namespace tess::host
