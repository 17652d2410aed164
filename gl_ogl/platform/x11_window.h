// The game window on a real X server, when there is one. The host creates it for its
// window record; the record's calls (size, position, style, show, raise) then act on it
// as well, and the GL context draws into it instead of an off-screen buffer.
#pragma once

#include <cstdint>

namespace tess::ogl::platform {

struct NativeWindow {
    void* display = nullptr;     // Xlib Display*
    unsigned long window = 0;    // the top-level window; its client area is the game's area
    unsigned long visualId = 0;  // the window's visual, which a GL format must match
    unsigned long deleteAtom = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    int clientX = 0;
    int clientY = 0;
    bool placed = false;  // the program chose the position
    int clientWidth = 0;
    int clientHeight = 0;
    bool decorated = true;
    bool above = false;
    bool fullscreen = false;
    bool mapped = false;  // asked to be shown
    bool shown = false;   // mapped by the server
    bool closeRequested = false;
};

// Creates a window whose client area has the size, not yet shown, on the display DISPLAY
// names (one connection for the process, open until it ends). Null when no display can
// be opened or no window made.
NativeWindow* CreateNativeWindow(int clientWidth, int clientHeight, const char* title);
// Destroys the window; the GL drawables made on it must be gone first.
void DestroyNativeWindow(NativeWindow* native);

// Handles the window's pending events. True once the user asked it to close (the window
// manager's close button or the Escape key); it stays true.
bool NativeCloseRequested(NativeWindow* native);
// Waits (bounded) until the window manager has mapped the window.
bool WaitNativeShown(NativeWindow* native, int timeoutMs);

// What the record's calls do on the real window.
void NativeResize(NativeWindow* native, int clientWidth, int clientHeight);
// Waits (bounded) until the server has given the window the size: a window manager
// carries resizes out in its own time.
bool NativeWaitSize(NativeWindow* native, int clientWidth, int clientHeight, int timeoutMs);
// The client area's top-left corner on the screen.
void NativeMove(NativeWindow* native, int clientX, int clientY);
void NativeSetDecorated(NativeWindow* native, bool decorated);
void NativeSetAbove(NativeWindow* native, bool above);
// Asks the window manager for the full-screen state (no frame, covering the screen).
void NativeSetFullscreen(NativeWindow* native, bool fullscreen);
void NativeShow(NativeWindow* native, bool shown);
void NativeRaise(NativeWindow* native);
void NativeFlush(NativeWindow* native);

}  // namespace tess::ogl::platform
