// The frame bracket, the 2D and 3D set-ups and the scene from the host's camera.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ogl_driver.h"
#include "process_state.h"
#include "slot_guard.h"

namespace tess::ogl {

namespace {

// Cuts toward zero; values beyond the integer range are held at its ends.
int32_t TruncToInt(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(value), double{INT32_MIN}, double{INT32_MAX}));
}

}  // namespace

void OglDriver::ApplyViewport(const ProjectionSet& set) {
    if (GlReady()) glViewport(set.viewport[0], set.viewport[1], set.viewport[2], set.viewport[3]);
}

void OglDriver::SetProjectionMode2D(bool wantTexturing, int32_t mode) {
    if (projectionMode == mode) return;
    const bool gl = GlReady();
    if (mode == kProjection2D) {
        if (gl) {
            ApplyViewport(screenProjection);
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixf(screenProjection.orthoScreen.m);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glDepthFunc(GL_ALWAYS);
            glTranslatef(offsetX, offsetY, 0.0f);
            glScalef(scale, scale, 1.0f);
        }
        projectionMode = kProjection2D;
    }
    currentMaterial = nullptr;
    if (wantTexturing != texturing) {
        if (gl && wantTexturing) glEnable(GL_TEXTURE_2D);
        if (gl && !wantTexturing) glDisable(GL_TEXTURE_2D);
        // The bundle in force may have set texturing the other way.
        renderState = kRenderStateUnknown;
    }
    texturing = wantTexturing;
}

void OglDriver::Load3DMatrices() {
    if (GlReady()) {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(sceneProjection.perspective.m);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(view.m);
        glMultMatrixf(model.m);
    }
    projectionMode = kProjection3D;
}

void OglDriver::Enter3D() {
    if (projectionMode != kProjection3D) {
        FlushBackground();
        if (GlReady()) {
            ApplyViewport(sceneProjection);
            glEnable(GL_LIGHTING);
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_TEXTURE_2D);
            glDepthFunc(GL_LESS);
        }
        // Lighting, depth test and texturing are no longer what the bundle in force set.
        renderState = kRenderStateUnknown;
        Load3DMatrices();
    }
    projectionMode = kProjection3D;
}

void OglDriver::BuildProjections(ProjectionSet& set) {
    if (!camera) return;
    if (camera->sx == 0.0f || camera->sy == 0.0f) {
        // No frustum: its sides would lie at infinity. Clip w = -1 for every point puts
        // everything outside the clip volume, so the view draws nothing.
        set.perspective = vkr::Matrix4{};
        set.perspective.m[15] = -1.0f;
        return;
    }
    if (!GlReady()) return;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glFrustum(-1.0 / camera->sx, 1.0 / camera->sx, -1.0 / camera->sy, 1.0 / camera->sy, camera->nearClip,
              camera->farClip);
    glGetFloatv(GL_PROJECTION_MATRIX, set.perspective.m);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

bool OglDriver::BeginFrame() {
    return GuardSlot(
        "BeginFrame",
        [&]() -> bool {
            if (GlReady()) {
                // The clear honours the depth write mask, which the last frame's drawing may
                // have left off: every frame starts from cleared buffers.
                glDepthMask(GL_TRUE);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            }
            model.SetIdentity();
            view.SetIdentity();
            // The clear's depth writes and the 2D switch's texturing are set behind the cached
            // bundle: the frame's first bundle is applied in full, as at start-up.
            projectionMode = kProjectionNone;
            renderState = kRenderStateUnknown;
            SetProjectionMode2D(true, kProjection2D);
            starboxDrawn = false;
            starsRequested = false;
            directBitmaps = 2;
            return true;
        },
        // No slot reports a failure to the host.
        []() -> bool { return true; });
}

void OglDriver::EndFrame(uint32_t) {
    GuardSlot("EndFrame", [&] {
        FlushTranslucent();
        FlushSprites();
        FlushPoints();
        FlushBackground();
        if (screenshotName) WriteScreenshot();
        camera = nullptr;
        if (GlReady()) platform::SwapBuffers(dc);
        // The faces are GL textures: without a context they wait for a driver that has one.
        if (starboxPending && starboxEnabled && GlReady()) {
            LoadStarbox(archive);
            starboxPending = false;
        }
    });
}

void OglDriver::BeginScene(const HostCamera* newCamera) {
    GuardSlot("BeginScene", [&] {
        FlushTranslucent();
        FlushPoints();
        FlushSprites();
        camera = newCamera;
        BuildProjections(sceneProjection);
        model.SetIdentity();
        projectionMode = kProjectionNone;
        if (!camera) return;

        const int64_t bottomEdge = scalingMode == kScaleNone ? int64_t{height} : int64_t{kVirtualHeight};
        const int32_t bottom = TruncToInt(static_cast<double>(bottomEdge - camera->y1));
        sceneProjection.viewport[0] = TruncToInt(static_cast<float>(camera->x0) * scale + offsetX);
        sceneProjection.viewport[1] = TruncToInt(static_cast<float>(bottom) * scale + offsetY);
        sceneProjection.viewport[2] =
            TruncToInt(static_cast<float>(int64_t{camera->x1} - int64_t{camera->x0}) * scale);
        sceneProjection.viewport[3] =
            TruncToInt(static_cast<float>(int64_t{camera->y1} - int64_t{camera->y0}) * scale);

        const float* q = camera->axes.q;
        view.SetView({q[0], q[4], q[8]}, {q[1], q[5], q[9]}, {q[2], q[6], q[10]}, {q[3], q[7], q[11]});
        Load3DMatrices();
    });
}

void OglDriver::BeginView3D(bool clear, int32_t, int32_t, int32_t, int32_t) {
    GuardSlot("BeginView3D", [&] {
        BuildProjections(sceneProjection);
        Enter3D();
        SetRenderState(2);
        Load3DMatrices();
        ApplyViewport(sceneProjection);
        currentMaterial = nullptr;
        if (clear) {
            depthView = true;
            if (GlReady()) glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        }
    });
}

void OglDriver::EndView3D() {
    GuardSlot("EndView3D", [&] {
        depthView = false;
        if (GlReady()) glBindTexture(GL_TEXTURE_2D, 0);
        // The material applied last no longer has its texture bound.
        currentMaterial = nullptr;
    });
}

void OglDriver::SetObjectTransform(const Host3x4* matrix) {
    GuardSlot(
        "SetObjectTransform",
        [&] {
            // The lights are placed under the bare view matrix, so they stay fixed in the world.
            model.SetIdentity();
            projectionMode = kProjectionNone;
            Enter3D();
            if (matrix) model.FromHost3x4(*matrix);
            SelectPointLights({model.m[12], model.m[13], model.m[14]});
            projectionMode = kProjectionNone;
            renderState = kRenderStateUnknown;
            Enter3D();
            if (starboxEnabled && starsRequested && !starboxDrawn) {
                SetRenderState(6);
                starboxDrawn = true;
                DrawStarbox();
            }
        },
        // A failure may come while GL holds the bare view matrix: the next drawing applies
        // the 3D set-up, and its bundle, again.
        [&] {
            projectionMode = kProjectionNone;
            renderState = kRenderStateUnknown;
        });
}

}  // namespace tess::ogl
