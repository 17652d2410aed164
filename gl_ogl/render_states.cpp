// The cached GL state bundles: a drawing operation that finds its bundle already
// applied makes no state call.
#include <epoxy/gl.h>

#include "ogl_driver.h"
#include "process_state.h"

namespace tess::ogl {

namespace {

// Sets only the switches a bundle names; anything it leaves out, such as lighting and texturing in
// bundle 2, keeps what the previous drawing set.
void ApplyBundle(int32_t bundle, float windowWidth, float lineWidth) {
    switch (bundle) {
        case 0:  // points
            glDisable(GL_TEXTURE_2D);
            glEnable(GL_BLEND);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // Point size follows the window width: 1024 pixels give 1024 / 640 × 1.2 = 1.92.
            glPointSize(windowWidth / 640.0f * 1.2f);
            glDisable(GL_LIGHTING);
            glDisable(GL_ALPHA_TEST);
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_TRUE);
            break;
        case 1:  // lines
            glDisable(GL_TEXTURE_2D);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glEnable(GL_BLEND);
            glDisable(GL_LIGHTING);
            // lineWidth is the driver's scale, the virtual-screen-to-window factor, so lines
            // thicken with the window.
            glLineWidth(lineWidth);
            glDisable(GL_ALPHA_TEST);
            glDepthMask(GL_TRUE);
            glDisable(GL_DEPTH_TEST);
            break;
        case 2:  // opaque 3D
            glDisable(GL_BLEND);
            glEnable(GL_DEPTH_TEST);
            glDisable(GL_ALPHA_TEST);
            glDepthMask(GL_TRUE);
            // With GL_LESS, of two fragments at equal depth the one drawn first stays.
            glDepthFunc(GL_LESS);
            break;
        case 3:  // textured 2D with cut-out
            glEnable(GL_ALPHA_TEST);
            // Texels with alpha 0.2 or less are discarded, cutting out transparent parts without
            // blending.
            glAlphaFunc(GL_GREATER, 0.2f);
            glDisable(GL_BLEND);
            glDepthMask(GL_FALSE);
            glDisable(GL_LIGHTING);
            glColor4f(1, 1, 1, 1);
            // Depth test and writes both off: 2D drawing lands over everything and leaves the
            // depth buffer to the 3D scene.
            glDisable(GL_DEPTH_TEST);
            glEnable(GL_TEXTURE_2D);
            break;
        case 4:  // 2D pixel writes; the blend function is set although blending ends off
            // The alpha test applies to glDrawPixels fragments too, so pixels with alpha 0.2 or
            // less are not written.
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, 0.2f);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDisable(GL_BLEND);
            glDepthMask(GL_FALSE);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_LIGHTING);
            glColor4f(1, 1, 1, 1);
            break;
        case 5:  // blended 2D; source alpha 0 is opaque here
            glEnable(GL_BLEND);
            glColor4f(1, 1, 1, 1);
            glDisable(GL_LIGHTING);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
            glEnable(GL_TEXTURE_2D);
            glDisable(GL_ALPHA_TEST);
            glDepthMask(GL_FALSE);
            break;
        case 6:  // star box
            glDisable(GL_BLEND);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_ALPHA_TEST);
            // No depth writes, so the star box cannot hide anything drawn after it, however near
            // its faces lie.
            glDepthMask(GL_FALSE);
            glDepthFunc(GL_LESS);
            glDisable(GL_LIGHTING);
            glEnable(GL_TEXTURE_2D);
            glColor4f(1, 1, 1, 1);
            break;
        case 7:  // rectangles
            glDepthMask(GL_TRUE);
            glDisable(GL_TEXTURE_2D);
            // Binding texture 0 detaches whatever texture a material left bound.
            glBindTexture(GL_TEXTURE_2D, 0);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glEnable(GL_BLEND);
            glColor4f(1, 1, 1, 1);
            glDepthMask(GL_FALSE);
            glDisable(GL_LIGHTING);
            // Rectangle outlines are drawn smoothed, at the scale's width.
            glEnable(GL_LINE_SMOOTH);
            glLineWidth(lineWidth);
            glDisable(GL_ALPHA_TEST);
            break;
        // An unknown bundle makes no GL call, yet SetRenderState still records it.
        default:
            break;
    }
}

}  // namespace

void OglDriver::SetRenderState(int32_t bundle) {
    // The stored bundle number is what makes a repeated request cost no GL call.
    if (renderState == bundle) return;
    // Leaving any bundle but 2 forgets the last material, so the next one is applied in full
    // instead of skipped; bundle 7, for one, rebinds texture 0.
    if (renderState != 2) currentMaterial = nullptr;
    if (GlReady()) ApplyBundle(bundle, static_cast<float>(width), scale);
    // Stored even without a context, when no GL call was made.
    renderState = bundle;
}

}  // namespace tess::ogl
