/*
 * Talks to the X server through Qt's own xcb connection to set Motif window-manager hints on a
 * window, to ask the window manager for the frame it would put round a window, and to find whether
 * a window is on screen and where its client area lies. Each public function first calls
 * Connection(), and does nothing or falls back to Qt's view when that is null. Every xcb reply is
 * malloc'd and held by Reply, so it is freed on each return path. Atoms are interned again on
 * every call, and each intern is a blocking round trip.
 */
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "window_frames.h"

namespace launcher {
namespace {

// xcb hands out its reply structures with malloc, so they must be released with free and not
// delete.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// Null when Qt was built without xcb support or runs on another platform plugin; callers take null
// to mean the window is not on X.
xcb_connection_t* Connection() {
#if QT_CONFIG(xcb)
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
#else
    return nullptr;
#endif
}

// only_if_exists is 0, so the server creates the atom if it is new; a failed round trip gives
// XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Uses the root of the first screen listed in the connection setup.
xcb_window_t RootOf(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// The 32-bit values of a window property; empty when it is not set.
std::vector<uint32_t> CardinalsOf(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    // The length is counted in 32-bit units, so at most 1024 values are read from offset 0; the
    // value length comes back in bytes, hence the division by 4.
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr));
    if (!r || r->format != 32) return {};
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
}

// The Motif window-manager hints: which functions and decorations the window allows.
enum : uint32_t {
    kMwmHintsFunctions = 1,
    kMwmHintsDecorations = 2,
    kMwmFuncMove = 4,
    kMwmFuncClose = 32,
    kMwmDecorBorder = 2,
    kMwmDecorTitle = 8,
    kMwmDecorMenu = 16,
};

}  // namespace

// Writes _MOTIF_WM_HINTS as five 32-bit words: flags, functions, decorations, input mode and
// status. functions starts at 0, so Nothing allows no function, MoveOnly allows only moving, and
// CloseOnly allows closing and adds the window menu; border and title are always asked for.
void SetWindowManagerHints(QWidget* w, FrameRules rules) {
    xcb_connection_t* c = Connection();
    if (!c || !w->isWindow()) return;
    // winId creates the native window if the widget has none yet.
    const auto window = static_cast<xcb_window_t>(w->winId());
    uint32_t functions = 0;
    uint32_t decorations = kMwmDecorBorder | kMwmDecorTitle;
    if (rules == FrameRules::MoveOnly) functions |= kMwmFuncMove;
    if (rules == FrameRules::CloseOnly) {
        functions |= kMwmFuncClose;
        decorations |= kMwmDecorMenu;
    }
    // The flags word marks the functions and decorations words as valid; input mode and status
    // stay zero.
    const uint32_t motif[5] = {kMwmHintsFunctions | kMwmHintsDecorations, functions, decorations, 0, 0};
    const xcb_atom_t motifAtom = Atom(c, "_MOTIF_WM_HINTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, motifAtom, motifAtom, 32, 5, motif);
    // The flush sends the change now instead of at Qt's next flush.
    xcb_flush(c);
}

// Follows the _NET_REQUEST_FRAME_EXTENTS protocol: clears the old answer, sends the request to the
// root, then polls _NET_FRAME_EXTENTS. Returns nullopt off X, when the window manager does not
// list the request in _NET_SUPPORTED, or when no four values come within 250 ms.
std::optional<QMargins> RequestFrameExtents(QWidget* w) {
    xcb_connection_t* c = Connection();
    if (!c || !w->isWindow()) return std::nullopt;
    const auto window = static_cast<xcb_window_t>(w->winId());
    const xcb_window_t root = RootOf(c);
    const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    const std::vector<uint32_t> supported = CardinalsOf(c, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (std::find(supported.begin(), supported.end(), request) == supported.end()) return std::nullopt;

    // A value left from an earlier mapping must not pass for the answer.
    xcb_delete_property(c, window, extents);
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = request;
    // The window manager listens on the root with substructure redirect, so the message is sent
    // with those masks; propagate is 0.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
    // The window manager answers at once; a bounded wait keeps a silent one from stalling us.
    // Zeros may be what it wrote when it last let go of the window, so they count only
    // when nothing else comes.
    using namespace std::chrono;
    const auto until = steady_clock::now() + milliseconds(250);
    std::optional<QMargins> zeros;
    do {
        const std::vector<uint32_t> v = CardinalsOf(c, window, extents, XCB_ATOM_CARDINAL);
        if (v.size() == 4) {
            // The property's order is left, right, top, bottom, while QMargins takes left, top,
            // right, bottom. For example {4, 4, 24, 4} gives left 4, top 24, right 4, bottom 4.
            const QMargins m(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                             static_cast<int>(v[3]));
            if (!m.isNull()) return m;
            zeros = m;
        }
        // Polling every 2 ms gives at most about 125 reads before the deadline.
        std::this_thread::sleep_for(milliseconds(2));
    } while (steady_clock::now() < until);
    return zeros;
}

// Off X it reports Qt's geometry and visibility. On X it is false unless the window is viewable,
// meaning it and all its ancestors are mapped. Otherwise the client's (0, 0) is translated to root
// coordinates, which takes in any offset the window manager's frame adds. On the X path
// clientOrigin is written only when the result is true.
bool ShownOnScreen(QWidget* w, QPoint* clientOrigin) {
    xcb_connection_t* c = Connection();
    if (!c || !w->isWindow()) {
        *clientOrigin = w->geometry().topLeft();
        return w->isVisible();
    }
    const auto window = static_cast<xcb_window_t>(w->winId());
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) return false;
    Reply<xcb_translate_coordinates_reply_t> r(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, RootOf(c), 0, 0), nullptr));
    if (!r) return false;
    *clientOrigin = QPoint(r->dst_x, r->dst_y);
    return true;
}

}  // namespace launcher
