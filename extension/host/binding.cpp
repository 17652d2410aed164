#include <exception>

#include "host/debug_log.h"
#include "host/image.h"
#include "host/memory.h"
#include "host/services.h"
#include "patch_table.h"

namespace tess::host {

namespace {

HostServices* gHost = nullptr;

// Runs inside the boundary's catches: it must not throw (memory may be what ran out).
void LogHandlerFault(const char* what, Addr handler, std::string_view name) noexcept {
    LogDebugLine("Handler fault at 0x%08x (%.*s): %s\n", handler, static_cast<int>(name.size()),
                 name.empty() ? "" : name.data(), what);
}

// Where a site goes on when its handler could not run, from the registers and stack as
// the host had them there: the host instructions the patch covered (for a handler in place
// of a whole routine, that routine's return), then their continuation; else the first
// continuation (the call form's pushed return address taken off again). 0 when the site
// has none: then there is no safe place in the host.
uint32_t OrdinaryContinuation(Addr handler, HostFrame& frame) {
    for (const PatchRecord& rec : Patches().Records()) {
        if (rec.handler != handler) continue;
        if (rec.covered) return rec.covered(frame);
        if (rec.continuations[0] == 0) continue;
        if (rec.form == PatchForm::Call) frame.esp += 4;
        return rec.continuations[0];
    }
    return 0;
}

std::string_view HandlerName(Addr handler) {
    for (const PatchRecord& rec : Patches().Records())
        if (rec.handler == handler) return rec.name;
    return "?";
}

// No C++ exception leaves a handler into host code.
uint32_t EnterHandler(Addr handler, HostFrame& frame) {
    Handler h = Image().HandlerAt(handler);
    if (!h) {
        Memory().RecordFault(FaultKind::NotAHandler, handler, 0);
        LogHandlerFault("not a handler", handler, {});
        return 0;
    }
    const HostFrame atSite = frame;
    try {
        return h(frame);
    } catch (const std::exception& e) {
        LogHandlerFault(e.what(), handler, HandlerName(handler));
    } catch (...) {
        LogHandlerFault("unknown exception", handler, HandlerName(handler));
    }
    frame = atSite;
    try {
        return OrdinaryContinuation(handler, frame);
    } catch (...) {
        LogHandlerFault("the covered instructions failed", handler, HandlerName(handler));
    }
    return 0;
}

bool IsHandler(Addr a) { return Image().HandlerAt(a) != nullptr; }

constexpr ExtensionPort kPort{&EnterHandler, &IsHandler};

}  // namespace

const ExtensionPort* BindHost(HostServices* services) {
    gHost = services;
    Image().Reset(services ? services->ExtensionImageBase() : ExtensionImage::kPreferredBase);
    return &kPort;
}

HostServices* BoundHost() { return gHost; }

const ExtensionPort& Port() { return kPort; }

}  // namespace tess::host
