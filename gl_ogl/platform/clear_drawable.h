// What a swap presents when it runs only to make GL take a window's new size: the back
// buffer's content is undefined then, so it is cleared to black first.
#pragma once

namespace tess::ogl::platform {

// Clears the whole back buffer of the current context to opaque black and leaves the
// context's state as it was.
void ClearBackBufferToBlack();

}  // namespace tess::ogl::platform
