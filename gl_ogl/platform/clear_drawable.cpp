/*
 * Clears the back buffer to opaque black. It turns off scissoring and opens every colour channel
 * so the whole buffer clears, then glPopAttrib restores that state.
 */
#include "platform/clear_drawable.h"

#include <epoxy/gl.h>

namespace tess::ogl::platform {

void ClearBackBufferToBlack() {
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    glDrawBuffer(GL_BACK);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
}

}  // namespace tess::ogl::platform
