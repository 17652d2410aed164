/*
 * Sets the raster position for pixel writes, through glWindowPos2f where the context offers it and
 * otherwise by moving a known valid position with an empty glBitmap.
 */
#include "raster_position.h"

#include <epoxy/gl.h>

namespace tess::ogl {

bool HasWindowPos() {
#if defined(_WIN32)
    return platform::HasWindowPos();
#else
    // epoxy counts versions as ten times major plus minor, so 14 means GL 1.4, where glWindowPos
    // entered the core.
    return epoxy_gl_version() >= 14 || epoxy_has_gl_extension("GL_ARB_window_pos");
#endif
}

void PlaceRaster(float x, float y) {
    if (HasWindowPos()) {
        glWindowPos2f(x, y);
        return;
    }
    PlaceRasterByOffset(x, y);
}

void PlaceRasterByOffset(float x, float y) {
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // Identity matrices map (0, 0) to the viewport's centre, e.g. (512, 384) in a 1024x768
    // viewport.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The centre of the view volume: inside the clip volume whatever the viewport.
    glRasterPos2f(0.0f, 0.0f);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(mode));
    GLfloat at[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, at);
    // A zero-size bitmap draws nothing and only moves the raster; x = -10 there gives a move of
    // -522, and the raster stays valid even outside the window.
    glBitmap(0, 0, 0.0f, 0.0f, x - at[0], y - at[1], nullptr);
}

}  // namespace tess::ogl
