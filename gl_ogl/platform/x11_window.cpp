/*
 * Creates and drives a real X window on one process-wide Xlib connection for the game window the
 * record describes. NativeWindow keeps the state last requested (client size and place, mapped,
 * above, full screen, decorated) and flags set by events (shown, closeRequested); several calls
 * compare against it and skip a request that changes nothing. Events are read only when
 * NativeCloseRequested or WaitNativeShown drain the queue, and most requests stay buffered until
 * NativeFlush or a call that flushes.
 */
#include "platform/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace tess::ogl::platform {

namespace {

// The connection is stored untyped in NativeWindow; this casts it back.
Display* Dpy(const NativeWindow* native) { return static_cast<Display*>(native->display); }

// only_if_exists is False, so a name the server does not know yet is created rather than answered
// with None.
Atom AtomOf(const NativeWindow* native, const char* name) { return XInternAtom(Dpy(native), name, False); }

// The size is fixed, as the game's window has no sizing border; the position given to
// the window manager is that of the client area.
void SetSizeHints(NativeWindow* native) {
    // Setting min and max to the same client size is what fixes the size; USPosition is claimed
    // only once NativeMove has marked the position as requested.
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    hints->flags = PMinSize | PMaxSize | PWinGravity | (native->placed ? USPosition : 0);
    hints->x = native->clientX;
    hints->y = native->clientY;
    hints->min_width = hints->max_width = native->clientWidth;
    hints->min_height = hints->max_height = native->clientHeight;
    hints->win_gravity = StaticGravity;
    XSetWMNormalHints(Dpy(native), native->window, hints);
    XFree(hints);
}

// A window-manager state (above the others, full screen): a property before the window
// is mapped, a request to the window manager afterwards.
void SetWmState(NativeWindow* native, const char* stateName, bool on) {
    Display* d = Dpy(native);
    const Atom wmState = AtomOf(native, "_NET_WM_STATE");
    const Atom state = AtomOf(native, stateName);
    // A mapped window's state goes to the root window as a client message naming one state;
    // data.l[2] stays 0, as there is no second state.
    if (native->mapped) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = native->window;
        e.xclient.message_type = wmState;
        e.xclient.format = 32;
        e.xclient.data.l[0] = on ? 1 : 0;  // add or remove
        e.xclient.data.l[1] = static_cast<long>(state);
        e.xclient.data.l[3] = 1;  // from an application
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        return;
    }
    // Before mapping, the whole property is rewritten from the above and fullscreen fields, which
    // the callers set first, so one state does not erase the other; with neither set the property
    // becomes empty.
    Atom states[2];
    int count = 0;
    if (native->above) states[count++] = AtomOf(native, "_NET_WM_STATE_ABOVE");
    if (native->fullscreen) states[count++] = AtomOf(native, "_NET_WM_STATE_FULLSCREEN");
    XChangeProperty(d, native->window, wmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states), count);
}

void HandleEvent(NativeWindow* native, XEvent& e) {
    switch (e.type) {
        // A WM_DELETE_WINDOW protocol message or the Escape key requests a close; MapNotify and
        // UnmapNotify keep shown in step with the server.
        case ClientMessage:
            if (static_cast<unsigned long>(e.xclient.data.l[0]) == native->deleteAtom)
                native->closeRequested = true;
            break;
        case KeyPress:
            if (XLookupKeysym(&e.xkey, 0) == XK_Escape) native->closeRequested = true;
            break;
        case MapNotify:
            native->shown = true;
            break;
        case UnmapNotify:
            native->shown = false;
            break;
        default:
            break;
    }
}

// One connection for the process, kept until it ends: the GL display made on it is
// found again by the connection's address, so the address must never be reused for
// another connection while the process runs.
Display* Connection() {
    // Opened on the first call only; if opening fails the null is kept, and every later window
    // creation fails as well.
    static Display* connection = XOpenDisplay(nullptr);
    return connection;
}

void Drain(NativeWindow* native) {
    Display* d = Dpy(native);
    // XPending does not block, so this handles only the events already available and returns once
    // the queue is empty.
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        HandleEvent(native, e);
    }
}

}  // namespace

NativeWindow* CreateNativeWindow(int clientWidth, int clientHeight, const char* title) {
    // Sizes outside 1..16384 are refused before any request reaches the server.
    if (clientWidth <= 0 || clientHeight <= 0 || clientWidth > 16384 || clientHeight > 16384) return nullptr;
    Display* d = Connection();
    if (!d) return nullptr;
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(d, screen);
    attributes.event_mask = KeyPressMask | StructureNotifyMask | ExposureMask;
    const Window w = XCreateWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(clientWidth),
                                   static_cast<unsigned>(clientHeight), 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    if (!w) return nullptr;
    auto* native = new NativeWindow;
    native->display = d;
    native->window = w;
    native->visualId = XVisualIDFromVisual(DefaultVisual(d, screen));
    native->screenWidth = DisplayWidth(d, screen);
    native->screenHeight = DisplayHeight(d, screen);
    native->clientWidth = clientWidth;
    native->clientHeight = clientHeight;

    // The plain name is always set, empty for a null title; the UTF-8 _NET_WM_NAME only for a real
    // title.
    XStoreName(d, w, title ? title : "");
    if (title) {
        XChangeProperty(d, w, AtomOf(native, "_NET_WM_NAME"), AtomOf(native, "UTF8_STRING"), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                        static_cast<int>(std::strlen(title)));
    }
    XClassHint* classHint = XAllocClassHint();
    if (classHint) {
        // Writable local arrays because XClassHint holds non-const pointers; XSetClassHint copies
        // the strings into its request before they go out of scope.
        char name[] = "tessaral";
        char cls[] = "Tessaral";
        classHint->res_name = name;
        classHint->res_class = cls;
        XSetClassHint(d, w, classHint);
        XFree(classHint);
    }
    Atom deleteAtom = AtomOf(native, "WM_DELETE_WINDOW");
    // With WM_DELETE_WINDOW registered, closing the window arrives as a client message, which
    // HandleEvent compares against deleteAtom.
    XSetWMProtocols(d, w, &deleteAtom, 1);
    native->deleteAtom = deleteAtom;
    SetSizeHints(native);
    XFlush(d);
    return native;
}

void DestroyNativeWindow(NativeWindow* native) {
    if (!native) return;
    Display* d = Dpy(native);
    // Only the window is destroyed; the shared connection stays open for the process.
    XDestroyWindow(d, native->window);
    XFlush(d);
    delete native;
}

bool NativeCloseRequested(NativeWindow* native) {
    if (!native) return false;
    Drain(native);
    return native->closeRequested;
}

// True once MapNotify has arrived; false on timeout, or when a close is requested before the
// window is shown.
bool WaitNativeShown(NativeWindow* native, int timeoutMs) {
    if (!native) return false;
    Display* d = Dpy(native);
    XFlush(d);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Drain(native);
        if (native->shown || native->closeRequested) return native->shown;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) return false;
        // Sleeps on the connection's socket for at most the time left, so an arriving event wakes
        // the loop at once. Example: a 500 ms timeout with the map arriving after 30 ms returns
        // true after about 30 ms.
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
}

void NativeResize(NativeWindow* native, int clientWidth, int clientHeight) {
    // Non-positive sizes are ignored. The hints change before the resize, since min and max equal
    // to the old size would hold the window there.
    if (!native || clientWidth <= 0 || clientHeight <= 0) return;
    native->clientWidth = clientWidth;
    native->clientHeight = clientHeight;
    SetSizeHints(native);
    XResizeWindow(Dpy(native), native->window, static_cast<unsigned>(clientWidth),
                  static_cast<unsigned>(clientHeight));
}

// Polls the geometry every 5 ms instead of reading events, so it takes no event away from Drain;
// XGetGeometry is a round trip, which also sends requests still buffered.
bool NativeWaitSize(NativeWindow* native, int clientWidth, int clientHeight, int timeoutMs) {
    if (!native) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (!XGetGeometry(Dpy(native), native->window, &root, &x, &y, &width, &height, &border, &depth))
            return false;
        if (static_cast<int>(width) == clientWidth && static_cast<int>(height) == clientHeight) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void NativeMove(NativeWindow* native, int clientX, int clientY) {
    if (!native) return;
    // A position the program asked for, which the window manager's placement keeps.
    native->placed = true;
    native->clientX = clientX;
    native->clientY = clientY;
    SetSizeHints(native);
    XMoveWindow(Dpy(native), native->window, clientX, clientY);
}

void NativeSetDecorated(NativeWindow* native, bool decorated) {
    if (!native) return;
    native->decorated = decorated;
    // The Motif hints record: flags, functions, decorations, input mode, status.
    constexpr unsigned long kHintsDecorations = 2;
    // Only the decorations field is marked valid: 1 asks for the usual frame, 0 for none.
    const unsigned long hints[5] = {kHintsDecorations, 0, decorated ? 1ul : 0ul, 0, 0};
    const Atom motif = AtomOf(native, "_MOTIF_WM_HINTS");
    XChangeProperty(Dpy(native), native->window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
}

void NativeSetAbove(NativeWindow* native, bool above) {
    // A request for the state already recorded is skipped, so the window manager gets no repeat
    // message.
    if (!native || native->above == above) return;
    native->above = above;
    SetWmState(native, "_NET_WM_STATE_ABOVE", above);
}

void NativeSetFullscreen(NativeWindow* native, bool fullscreen) {
    if (!native || native->fullscreen == fullscreen) return;
    native->fullscreen = fullscreen;
    SetWmState(native, "_NET_WM_STATE_FULLSCREEN", fullscreen);
}

void NativeShow(NativeWindow* native, bool shown) {
    // Mapping uses XMapRaised, so a window being shown also comes to the top of the stack.
    if (!native || native->mapped == shown) return;
    native->mapped = shown;
    if (shown) {
        XMapRaised(Dpy(native), native->window);
    } else {
        XUnmapWindow(Dpy(native), native->window);
    }
}

void NativeRaise(NativeWindow* native) {
    if (!native) return;
    Display* d = Dpy(native);
    XRaiseWindow(d, native->window);
    // An unmapped window is only restacked; activation is asked for once it is mapped.
    if (!native->mapped) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = native->window;
    e.xclient.message_type = AtomOf(native, "_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // from an application
    // CurrentTime as the request's timestamp.
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

void NativeFlush(NativeWindow* native) {
    if (native) XFlush(Dpy(native));
}

}  // namespace tess::ogl::platform
