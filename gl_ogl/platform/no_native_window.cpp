// Without Xlib there is no real window: the record alone stands for it.
#include "platform/x11_window.h"

namespace tess::ogl::platform {

NativeWindow* CreateNativeWindow(int, int, const char*) { return nullptr; }
void DestroyNativeWindow(NativeWindow*) {}
bool NativeCloseRequested(NativeWindow*) { return false; }
bool WaitNativeShown(NativeWindow*, int) { return false; }
void NativeResize(NativeWindow*, int, int) {}
bool NativeWaitSize(NativeWindow*, int, int, int) { return false; }
void NativeMove(NativeWindow*, int, int) {}
void NativeSetDecorated(NativeWindow*, bool) {}
void NativeSetAbove(NativeWindow*, bool) {}
void NativeSetFullscreen(NativeWindow*, bool) {}
void NativeShow(NativeWindow*, bool) {}
void NativeRaise(NativeWindow*) {}
void NativeFlush(NativeWindow*) {}

}  // namespace tess::ogl::platform
