/*
 * Opens a separate Xlib connection on $DISPLAY and asks RandR for the mode sizes of each connected
 * output, primary output first. The same size is listed again when several outputs share it,
 * because nothing removes duplicates. The deleters release the output info and screen resources
 * before the display closes, because locals are destroyed in reverse order of declaration.
 */
#include "xrandr_modes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <memory>

namespace launcher {
namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
struct ResourcesFree {
    void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
struct OutputFree {
    void operator()(XRROutputInfo* o) const { XRRFreeOutputInfo(o); }
};

// Linear search of the server's mode list by id; null when the id is not listed.
const XRRModeInfo* FindMode(const XRRScreenResources& res, RRMode id) {
    for (int i = 0; i < res.nmode; ++i)
        if (res.modes[i].id == id) return &res.modes[i];
    return nullptr;
}

}  // namespace

std::optional<std::vector<DisplayMode>> QueryXRandRModes() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return std::nullopt;
    std::unique_ptr<Display, DisplayCloser> dpy(XOpenDisplay(name));
    if (!dpy) return std::nullopt;
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(dpy.get(), &eventBase, &errorBase)) return std::nullopt;
    Window root = DefaultRootWindow(dpy.get());
    std::unique_ptr<XRRScreenResources, ResourcesFree> res(XRRGetScreenResources(dpy.get(), root));
    if (!res) return std::nullopt;

    std::vector<RROutput> outputs;
    // XRRGetOutputPrimary gives None (0) when there is no primary, so nothing is pushed. The loop
    // then skips the primary so it is not listed twice.
    RROutput primary = XRRGetOutputPrimary(dpy.get(), root);
    if (primary) outputs.push_back(primary);
    for (int i = 0; i < res->noutput; ++i)
        if (res->outputs[i] != primary) outputs.push_back(res->outputs[i]);

    std::vector<DisplayMode> modes;
    for (RROutput out : outputs) {
        std::unique_ptr<XRROutputInfo, OutputFree> info(XRRGetOutputInfo(dpy.get(), res.get(), out));
        // Outputs that are disconnected or whose info could not be read add no modes.
        if (!info || info->connection != RR_Connected) continue;
        for (int m = 0; m < info->nmode; ++m)
            if (const XRRModeInfo* mode = FindMode(*res, info->modes[m]))
                modes.push_back({static_cast<int>(mode->width), static_cast<int>(mode->height)});
    }
    // Servers without outputs (some virtual ones) still list their modes.
    if (modes.empty())
        for (int i = 0; i < res->nmode; ++i)
            modes.push_back({static_cast<int>(res->modes[i].width), static_cast<int>(res->modes[i].height)});
    return modes;
}

}  // namespace launcher
