// The plug-in's 2D frame against bare GL drawing the same picture, at 1024x768 for the
// 640x480 virtual screen: a full-screen 640x480 RGB565 image (DrawImage16), 200 filled
// rectangles (DrawRect) and EndFrame. Bare GL runs on its own EGL pbuffer the way one would
// write it: the 565 pixels handed to GL as they are (GL_UNSIGNED_SHORT_5_6_5, half the bytes
// of any other form) into a texture kept from frame to frame, one scaled quad, the 200
// rectangles as quads in one glBegin. Neither side waits for GL within a frame; each round
// of frames ends with one glFinish, timed with it. Both frames are read back and compared
// pixel by pixel: GL widens 5 and 6 bits by repeating their top bits where the plug-in
// leaves the low bits clear, so red and blue may differ by up to 7 (8 after filtering) and
// green by up to 3 (4); nothing else may differ. A second, informative row draws the
// plug-in's exact bytes with bare GL (a plain expansion loop, RGBA bytes uploaded), compared
// byte for byte.
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exports.h"
#include "host_records.h"
#include "ogl_driver.h"
#include "platform/window.h"
#include "side_by_side.h"

namespace {

using namespace tess::ogl;

constexpr int kWindowW = 1024;
constexpr int kWindowH = 768;
constexpr int kImageW = 640;
constexpr int kImageH = 480;
// The texture is 1024x512, the smallest power-of-two size that holds the 640x480 image.
constexpr int kTextureW = 1024;
constexpr int kTextureH = 512;
constexpr int kRects = 200;
// 1024 / 640 = 768 / 480 = 1.6, so the 640x480 virtual screen fills the window exactly.
constexpr float kScale = 1.6f;

// colour carries an RGB565 value in its low 16 bits, which BareGl unpacks into red, green and
// blue.
struct Rect {
    int x0, y0, x1, y1;
    uint32_t colour;
};

struct Scene {
    std::vector<uint16_t> image;
    std::vector<Rect> rects;
};

// Red is x × 31 / 640, green y × 63 / 480 and blue (x ^ y) % 32. At x = 320, y = 240 that gives
// red 15, green 31 and blue 432 % 32 = 16.
Scene MakeScene() {
    Scene s;
    for (int y = 0; y < kImageH; ++y)
        for (int x = 0; x < kImageW; ++x)
            s.image.push_back(
                static_cast<uint16_t>(((x * 31 / kImageW) << 11) | ((y * 63 / kImageH) << 5) | (x ^ y) % 32));
    for (int i = 0; i < kRects; ++i) {
        // Each rectangle is 8 to 37 wide and 6 to 25 high, so the largest corner is (599 + 37, 439
        // + 25) = (636, 464), inside 640x480. The first colour is 0x1234.
        const int x = (i * 53) % 600, y = (i * 37) % 440;
        s.rects.push_back(
            {x, y, x + 8 + i % 30, y + 6 + i % 20, static_cast<uint32_t>(0x1234 * (i + 1) & 0xFFFF)});
    }
    return s;
}

// Reads from whichever context is current, so each Frame call must come directly before the read
// of its own picture. Rows arrive bottom row first for both sides alike.
std::vector<uint8_t> ReadFrame() {
    std::vector<uint8_t> pixels(size_t{kWindowW} * kWindowH * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, kWindowW, kWindowH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// ---- the plug-in, driven as the host drives it ----

class Plugin {
  public:
    // Works in a folder of its own for this process and makes it the current directory for the
    // whole process. There it writes the tess_ogl.cfg and 16-byte tess_ogl.tre that the driver is
    // given. The driver is then cast to OglDriver to reach GlReady, dc and context.
    explicit Plugin(const Scene& scene) : scene_(scene) {
        folder_ =
            std::filesystem::temp_directory_path() / ("tess_gl_frame_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        std::ofstream("tess_ogl.cfg") << "width " << kWindowW << "\r\nheight " << kWindowH
                                      << "\r\nfullscreen \"FALSE\"\r\nfastScaling \"FALSE\"\r\n"
                                         "scaleBackground \"TRUE\"\r\nmaxAnisotropy 4\r\nFSAASamples 0\r\n"
                                         "starbox \"FALSE\"\r\ntreFileName \"tess_ogl.tre\"\r\n";
        std::ofstream("tess_ogl.tre", std::ios::binary) << std::string(16, '\0');
        hostWindow_.window = &window_;
        driver_ = CreateGl();
        driver_->Initialize(&hostWindow_, &displayFormat_);
        ogl_ = static_cast<OglDriver*>(driver_);
        record_.width = kImageW;
        record_.height = kImageH;
        record_.pixels = scene_.image.data();
        record_.x = 1;  // 16-bit images are placed one pixel up and left
        record_.y = 1;
    }
    // The driver is destroyed before its folder is removed.
    ~Plugin() {
        DestroyGl(driver_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    bool Ready() const { return ogl_->GlReady(); }

    // Makes the plug-in's context current first, because the bare GL contexts are switched in
    // between frames.
    void Frame() {
        tess::ogl::platform::MakeCurrent(ogl_->dc, ogl_->context);
        driver_->BeginFrame();
        driver_->DrawImage16(&record_);
        for (const Rect& r : scene_.rects) driver_->DrawRect(r.x0, r.y0, r.x1, r.y1, r.colour, true);
        driver_->EndFrame(0);
    }
    void Finish() {
        tess::ogl::platform::MakeCurrent(ogl_->dc, ogl_->context);
        glFinish();
    }

  private:
    const Scene& scene_;
    std::filesystem::path folder_;
    tess::ogl::platform::PlatformWindow window_;
    HostWindow hostWindow_{};
    DisplayFormat displayFormat_{};
    GlDriver* driver_ = nullptr;
    OglDriver* ogl_ = nullptr;
    HostImage16 record_{};
};

// ---- bare GL ----

class BareGl {
  public:
    // kAsIs: the 565 pixels as GL takes them. kExact: expanded on the CPU to the plug-in's
    // bytes (low bits clear), uploaded as RGBA bytes.
    enum class Form { kAsIs, kExact };

    // Tries Mesa's surfaceless display through the extension and falls back to the default
    // display. Any failed step returns early with ready_ still false. The projection puts the
    // origin at the top left with y downward, and the 1.6 model-view scale maps 640x480 units onto
    // 1024x768.
    BareGl(const Scene& scene, Form form) : scene_(scene), form_(form) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay)
            display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY) display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (!eglInitialize(display_, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API)) return;
        const EGLint want[] = {EGL_SURFACE_TYPE,
                               EGL_PBUFFER_BIT,
                               EGL_RENDERABLE_TYPE,
                               EGL_OPENGL_BIT,
                               EGL_RED_SIZE,
                               8,
                               EGL_GREEN_SIZE,
                               8,
                               EGL_BLUE_SIZE,
                               8,
                               EGL_DEPTH_SIZE,
                               24,
                               EGL_STENCIL_SIZE,
                               8,
                               EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display_, want, &config, 1, &count) || count < 1) return;
        const EGLint size[] = {EGL_WIDTH, kWindowW, EGL_HEIGHT, kWindowH, EGL_NONE};
        surface_ = eglCreatePbufferSurface(display_, config, size);
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, nullptr);
        if (surface_ == EGL_NO_SURFACE || context_ == EGL_NO_CONTEXT) return;
        eglMakeCurrent(display_, surface_, surface_, context_);
        glViewport(0, 0, kWindowW, kWindowH);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kWindowW, kWindowH, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glScalef(kScale, kScale, 1);
        glClearColor(0, 0, 0, 0);
        glDisable(GL_DEPTH_TEST);
        // The texture starts clear, so the quad's scaled edges blend into black.
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // kAsIs keeps a 565 texture; kExact keeps an RGBA8 texture cleared to opaque black and
        // sizes its expansion buffer once.
        if (form_ == Form::kAsIs) {
            const std::vector<uint16_t> clear(size_t{kTextureW} * kTextureH, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB565, kTextureW, kTextureH, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                         clear.data());
        } else {
            const std::vector<uint32_t> clear(size_t{kTextureW} * kTextureH, 0xFF000000u);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureW, kTextureH, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         clear.data());
            rgba_.resize(size_t{kImageW} * kImageH * 4);
        }
        ready_ = true;
    }
    ~BareGl() {
        if (context_ != EGL_NO_CONTEXT) {
            eglMakeCurrent(display_, surface_, surface_, context_);
            glDeleteTextures(1, &texture_);
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display_, context_);
        }
        if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    }
    bool Ready() const { return ready_; }

    // Each frame refills only the texture's top-left 640x480. The texture coordinates 640 / 1024 =
    // 0.625 and 480 / 512 = 0.9375 select exactly that part.
    void Frame() {
        eglMakeCurrent(display_, surface_, surface_, context_);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture_);
        if (form_ == Form::kAsIs) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kImageW, kImageH, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                            scene_.image.data());
        } else {
            // Places the 5 red, 6 green and 5 blue bits at the top of each byte with the low bits
            // clear. 0xFFFF becomes 0xF8, 0xFC, 0xF8, where GL's widening gives 0xFF for each, the
            // 7 and 3 of difference.
            uint8_t* out = rgba_.data();
            for (uint16_t c : scene_.image) {
                *out++ = static_cast<uint8_t>((c >> 8) & 0xF8);
                *out++ = static_cast<uint8_t>((c >> 3) & 0xFC);
                *out++ = static_cast<uint8_t>((c << 3) & 0xFF);
                *out++ = 0xFF;
            }
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kImageW, kImageH, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
        }
        glColor4f(1, 1, 1, 1);
        const float s = static_cast<float>(kImageW) / kTextureW, t = static_cast<float>(kImageH) / kTextureH;
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(s, 0);
        glVertex2f(kImageW, 0);
        glTexCoord2f(s, t);
        glVertex2f(kImageW, kImageH);
        glTexCoord2f(0, t);
        glVertex2f(0, kImageH);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        glBegin(GL_QUADS);
        for (const Rect& r : scene_.rects) {
            // Rectangle colours are unpacked the same way as the image pixels.
            glColor3ub(static_cast<GLubyte>((r.colour >> 8) & 0xF8),
                       static_cast<GLubyte>((r.colour >> 3) & 0xFC),
                       static_cast<GLubyte>((r.colour << 3) & 0xFF));
            glVertex2i(r.x0, r.y0);
            glVertex2i(r.x1, r.y0);
            glVertex2i(r.x1, r.y1);
            glVertex2i(r.x0, r.y1);
        }
        glEnd();
        eglSwapBuffers(display_, surface_);
    }
    void Finish() {
        eglMakeCurrent(display_, surface_, surface_, context_);
        glFinish();
    }

  private:
    const Scene& scene_;
    Form form_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLSurface surface_ = EGL_NO_SURFACE;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint texture_ = 0;
    std::vector<uint8_t> rgba_;
    bool ready_ = false;
};

// Pixels whose colour differs by more than the bounds, channel by channel.
size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const int bound[3]) {
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(a[i + c] - b[i + c]) > bound[c]) {
                ++differing;
                break;
            }
        }
    }
    return differing;
}

}  // namespace

int main() {
    // The platform must be chosen before the constructors below make their first EGL calls; a
    // value already in the environment is kept.
    if (!std::getenv("EGL_PLATFORM")) setenv("EGL_PLATFORM", "surfaceless", 1);
    const Scene scene = MakeScene();
    Plugin plugin(scene);
    BareGl asIs(scene, BareGl::Form::kAsIs);
    BareGl exact(scene, BareGl::Form::kExact);
    if (!plugin.Ready() || !asIs.Ready() || !exact.Ready()) {
        std::fprintf(stderr, "no GL context for the 2D frame\n");
        return 1;
    }
    // Each side draws once and is read immediately, while its own context is still current.
    plugin.Frame();
    const std::vector<uint8_t> ours = ReadFrame();
    asIs.Frame();
    const std::vector<uint8_t> widened = ReadFrame();
    exact.Frame();
    const std::vector<uint8_t> same = ReadFrame();
    size_t lit = 0;
    for (size_t i = 0; i < ours.size(); i += 4)
        if (ours[i] | ours[i + 1] | ours[i + 2]) ++lit;
    // These bounds are the widening limits after filtering from the file comment: 8, 4 and 8.
    const int widening[3] = {8, 4, 8};
    const int none[3] = {0, 0, 0};
    const size_t differingAsIs = Differing(ours, widened, widening);
    const size_t differingExact = Differing(ours, same, none);

    tess::bench::PrintRow("2D frame 1024x768: image + 200 rects vs bare GL",
                          tess::bench::CompareFinished([&] { plugin.Frame(); }, [&] { plugin.Finish(); },
                                                       [&] { asIs.Frame(); }, [&] { asIs.Finish(); }, 15, 60.0),
                          1.2);
    tess::bench::PrintRow("2D frame 1024x768 vs bare GL drawing the same bytes",
                          tess::bench::CompareFinished([&] { plugin.Frame(); }, [&] { plugin.Finish(); },
                                                       [&] { exact.Frame(); }, [&] { exact.Finish(); }, 15, 60.0),
                          0);
    tess::bench::PrintNote("ours against a plain expansion loop and an RGBA upload of the same bytes");
    // ours.size() / 8 is bytes / 8, which is half the pixels: 1024 × 768 × 4 / 8 = 393,216 of
    // 786,432 must be non-black.
    if (lit < ours.size() / 8) {
        std::fprintf(stderr, "the plug-in's frame is almost empty (%zu pixels lit)\n", lit);
        return 1;
    }
    if (differingAsIs != 0 || differingExact != 0) {
        std::fprintf(stderr,
                     "of %d pixels, %zu differ from bare GL's beyond the 565 widening and %zu from its exact "
                     "bytes\n",
                     kWindowW * kWindowH, differingAsIs, differingExact);
        return 1;
    }
    return 0;
}
