#include "host/image.h"
#include "host/memory.h"
#include "host/services.h"

namespace tess::host {

namespace {

HostServices* gHost = nullptr;

uint32_t EnterHandler(Addr handler, HostFrame& frame) {
    Handler h = Image().HandlerAt(handler);
    if (!h) {
        Memory().RecordFault(FaultKind::NotAHandler, handler, 0);
        return 0;
    }
    return h(frame);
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

}  // namespace tess::host
