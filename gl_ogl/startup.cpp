// Initialize: settings, archive, letterbox, window, context and the first GL state.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>

#include "ogl_driver.h"
#include "platform/display.h"
#include "platform/message_box.h"
#include "process_state.h"
#include "slot_guard.h"
#include "vkr/variable_table.h"

namespace tess::ogl {

namespace {

constexpr int32_t kStartWidth = 1024;
constexpr int32_t kStartHeight = 768;
// Wider than this counts as wide screen (bars left and right). The constant is
// 1.333, not 4/3, so that 1024x768 (1.3333) falls on the wide side.
constexpr float kWideAspect = 1.333f;

constexpr uint32_t kFullscreenStyle = platform::kStylePopup | platform::kStyleSysMenu;
constexpr uint32_t kWindowedStyle = platform::kStyleCaption | platform::kStyleSysMenu;

int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

bool OglDriver::Initialize(const HostWindow* hostWindow, DisplayFormat* displayFormat) {
    return GuardSlot(
        "Initialize",
        [&]() -> bool {
            // One start-up per driver: a second one would leak the first context.
            if (initialized) return true;

            background = std::make_unique<BackgroundBuffer>(kVirtualWidth, kVirtualHeight);
            directBitmaps = 2;
            scalingMode = kScaleTextured;
            int32_t configWidth = kStartWidth;
            int32_t configHeight = kStartHeight;
            bool fullscreen = false;
            window = hostWindow ? hostWindow->window : nullptr;

            GlDriver::Initialize(hostWindow, displayFormat);
            ReadConfig(kSettingsFileName, configWidth, configHeight, scalingMode, fullscreen);
            SetupDisplay(window, configWidth, configHeight, 32, 0, fullscreen);

            if (GlReady()) {
                if (scalingMode == kScalePixelZoom) glPixelZoom(scale, -scale);
                if (scalingMode == kScaleNone) glPixelZoom(1.0f, -1.0f);
            }

            if (displayFormat) {
                for (uint8_t& flag : displayFormat->flags) flag = 1;
                displayFormat->marker = -1;
                displayFormat->redLoss = 3;
                displayFormat->redShift = 11;
                displayFormat->greenLoss = 2;
                displayFormat->greenShift = 5;
                displayFormat->blueLoss = 3;
                displayFormat->blueShift = 0;
            }
            initialized = true;

            screenProjection.viewport[0] = 0;
            screenProjection.viewport[1] = 0;
            screenProjection.viewport[2] = width;
            screenProjection.viewport[3] = height;
            if (GlReady()) {
                glShadeModel(GL_SMOOTH);
                glEnable(GL_DEPTH_TEST);
                glEnable(GL_LIGHTING);
                const GLfloat zero[4] = {0, 0, 0, 0};
                glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
                const GLfloat white[4] = {1, 1, 1, 1};
                const GLfloat black[4] = {0, 0, 0, 1};
                glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
                glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
                glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
                glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
                glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
                glLineWidth(scale);
                glEnable(GL_POINT_SMOOTH);
                glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
                glEnable(GL_LINE_SMOOTH);
                glFrontFace(GL_CCW);
                glCullFace(GL_FRONT);

                glViewport(0, 0, width, height);
                glMatrixMode(GL_PROJECTION);
                glPushMatrix();
                glLoadIdentity();
                glOrtho(0, width, height, 0, -1, 1);
                glGetFloatv(GL_PROJECTION_MATRIX, screenProjection.orthoScreen.m);
                glPopMatrix();
                glMatrixMode(GL_MODELVIEW);
            }

            projectionMode = kProjectionNone;
            renderState = kRenderStateUnknown;
            SetProjectionMode2D(true, kProjection2D);
            depthView = false;
            // True without a context too: the host relies on it, and a display that did not
            // come up shows in the frames (nothing drawn), not in this result.
            return true;
        },
        // So is a start-up cut short by a failure (reported); the slots after it are safe
        // on a driver that is not started.
        []() -> bool { return true; });
}

bool OglDriver::ReadConfig(const std::string& fileName, int32_t& widthOut, int32_t& heightOut,
                           int32_t& scalingModeOut, bool& fullscreenOut) {
    vkr::VariableTable table;
    if (!table.Load(fileName)) return false;

    bool scaleBackground = true;
    bool fastScaling = false;
    int32_t anisotropy = kDefaultMaxAnisotropy;
    std::string treFileName;

    // The keys are read in this order; the first one that is missing takes its fallback
    // and ends the reading (a boolean with other text ends it too, keeping its value); the
    // keys after it keep their start values. Width and height fall back on their start
    // values: a missing one must not give a window 0 pixels wide or high.
    const bool all = table.GetInt("width", widthOut, widthOut) && table.GetInt("height", heightOut, heightOut) &&
                     table.GetBool("scaleBackground", scaleBackground, false) &&
                     table.GetBool("fastScaling", fastScaling, false) &&
                     table.GetBool("fullscreen", fullscreenOut, false) &&
                     table.GetInt("maxAnisotropy", anisotropy, 0) && table.GetInt("FSAASamples", fsaaSamples, 0) &&
                     table.GetBool("starbox", starboxEnabled, false) &&
                     table.GetString("treFileName", treFileName, "");

    maxAnisotropy = anisotropy;
    if (!archive.Open(treFileName)) {
        platform::ShowMessageBox(window, "FATAL", "Could not open TRE FILE", platform::kBoxOk);
    }
    scalingModeOut = !scaleBackground ? kScaleNone : (fastScaling ? kScalePixelZoom : kScaleTextured);
    return all;
}

void OglDriver::SetupDisplay(platform::WindowHandle targetWindow, int32_t newWidth, int32_t newHeight, int depthBits,
                             int stencilBits, bool fullscreen) {
    width = newWidth;
    height = newHeight;

    if (scalingMode == kScaleNone) {
        scale = 1.0f;
        offsetX = 0.0f;
        offsetY = 0.0f;
    } else {
        // A zero height counts as the widest aspect (width / 0 is infinite), without the
        // division; a negative one gives the aspect's own sign.
        const bool wide = height != 0 ? static_cast<float>(width) / static_cast<float>(height) > kWideAspect
                                      : width > 0;
        if (wide) {
            scale = static_cast<float>(height) / static_cast<float>(kVirtualHeight);
            offsetX = (static_cast<float>(width) - scale * kVirtualWidth) / 2.0f;
            offsetY = 0.0f;
        } else {
            scale = static_cast<float>(width) / static_cast<float>(kVirtualWidth);
            offsetX = 0.0f;
            offsetY = (static_cast<float>(height) - scale * kVirtualHeight) / 2.0f;
        }
    }

    window = targetWindow;
    dc = platform::GetDC(window);

    platform::PixelFormatDescriptor descriptor;
    descriptor.size = 40;
    descriptor.version = 1;
    descriptor.flags = platform::kPfdDrawToWindow | platform::kPfdSupportOpenGL | platform::kPfdDoubleBuffer;
    descriptor.pixelType = platform::kPfdTypeRgba;
    descriptor.colorBits = 32;
    descriptor.depthBits = static_cast<uint8_t>(depthBits);
    descriptor.stencilBits = static_cast<uint8_t>(stencilBits);
    CreateContext(platform::ChoosePixelFormat(dc, descriptor), fullscreen, descriptor);

    const int frameX = platform::GetSystemMetric(platform::Metric::FrameWidth);
    const int frameY = platform::GetSystemMetric(platform::Metric::FrameHeight);
    const int caption = platform::GetSystemMetric(platform::Metric::CaptionHeight);
    const int outerWidth = ClampToInt(int64_t{width} + 2 * frameX);
    const int outerHeight = ClampToInt(int64_t{height} + 2 * frameY + caption);
    if (fullscreen) {
        platform::SetWindowStyle(window, kFullscreenStyle);
        platform::SetWindowPos(window, platform::kInsertTopmost, -frameX, -(frameY + caption), outerWidth,
                               outerHeight, platform::kPosNoRedraw);
    } else {
        platform::SetWindowStyle(window, kWindowedStyle);
        platform::SetWindowPos(window, platform::kInsertNotTopmost, 0, 0, outerWidth, outerHeight,
                               platform::kPosNoMove | platform::kPosShowWindow);
    }
    platform::UpdateWindow(window);
    platform::ShowWindow(window, platform::kShowNormal);
    platform::SetForegroundWindow(window);
}

void OglDriver::CreateContext(int pixelFormat, bool fullscreen, const platform::PixelFormatDescriptor& descriptor) {
    platform::SetPixelFormat(dc, pixelFormat, descriptor);
    if (fullscreen) {
        platform::DisplayMode mode;
        mode.size = platform::kDisplayModeRecordSize;
        mode.bitsPerPel = 32;
        mode.pelsWidth = static_cast<uint32_t>(width);
        mode.pelsHeight = static_cast<uint32_t>(height);
        mode.fields = platform::kModeBitsPerPel | platform::kModePelsWidth | platform::kModePelsHeight;
        platform::ChangeDisplaySettings(mode, platform::kChangeFullscreen);
    }
    platform::ContextHandle created = platform::CreateContext(dc);
    if (created && platform::MakeCurrent(dc, created)) {
        context = created;
        platform::SetSwapInterval(1);
    } else if (created) {
        platform::DeleteContext(created);
    }
}

}  // namespace tess::ogl
