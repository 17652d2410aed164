// 2D primitives, 16-bit images, effects and sprites on real rendering.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <vector>

#include "driver_harness.h"
#include "drawing_support.h"
#include "primitives.h"
#include "process_state.h"
#include "textures.h"

namespace tess::ogl::testing {
namespace {

constexpr Rgb kBlack{0, 0, 0};
// kRed and kGreen are kRed565 and kGreen565 expanded the way DrawImageAsRgb does it, shifted up
// with the low bits left 0: 0xF800 gives red 248, 0x07E0 gives green 252.
constexpr Rgb kRed{248, 0, 0};
constexpr Rgb kGreen{0, 252, 0};
constexpr uint32_t kRed565 = 0xF800;
constexpr uint32_t kGreen565 = 0x07E0;

// The reference's window position: GL's own entry, taken from the driver also where the
// context does not list it (the tests run on contexts that report 1.3 as well).
void ReferenceWindowPos(float x, float y) {
    // The lookup is done once and kept in a static; if it fails, ASSERT_NE returns from this
    // function only and nothing is drawn.
    static const auto windowPos = reinterpret_cast<PFNGLWINDOWPOS2FPROC>(eglGetProcAddress("glWindowPos2f"));
    ASSERT_NE(windowPos, nullptr);
    windowPos(x, y);
}

class PrimitivesTest : public DriverTest {
protected:
    // Writes the launcher settings for the window size and scaling choices, then creates the
    // driver; tests that need other settings call Destroy before the next Start.
    void Start(int w, int h, bool fastScaling = false, bool scaleBackground = true, bool starbox = false) {
        WriteSettings(LauncherSettings(w, h, false, fastScaling, scaleBackground, 4, 0, starbox));
        WriteEmptyArchive("tess_ogl.tre");
        CreateAndInitialize();
        ASSERT_TRUE(Ogl().GlReady());
    }
    // An opaque textured material, red all over.
    Material* RedTexturedMaterial() {
        // All sixteen indices are 0 and point at the palette's red entry, so every texel is red.
        // The indices and the palette are fixture members and stay alive after the call; the
        // caller releases the material through slot 30.
        HostTexture host{};
        host.width = 4;
        host.height = 4;
        host.indices = redIndices;
        host.palette = &redPalette.record;
        return Slot<Material*>(29, static_cast<const HostTexture*>(&host));
    }
    const uint8_t redIndices[16] = {};
    TestPalette redPalette{{255, 0, 0}};
};

TEST_F(PrimitivesTest, RectangleOutlineHasNoDiagonalAndFilledCoversIt) {
    Start(1280, 960);  // scale 2: lines two pixels wide
    Slot<bool>(12);
    // At this scale coordinates double: the red outline spans window pixels 20 to 220 by 20 to
    // 120, and the green fill spans 400 to 600 by 20 to 120.
    Slot(22, int32_t{10}, int32_t{10}, int32_t{110}, int32_t{60}, kRed565, false);
    Slot(22, int32_t{200}, int32_t{10}, int32_t{300}, int32_t{60}, kGreen565, true);
    Slot(13, 0u);
    // Points on the top, right and left sides of the outline.
    for (const auto& [x, y] : {std::pair{120, 20}, {220, 20}, {20, 100}, {20, 60}}) {
        EXPECT_NE(Pixel(x, y), kBlack) << "side at " << x << ", " << y;
    }
    // (120, 70) is the middle of the outline, on the line between two opposite corners.
    EXPECT_EQ(Pixel(120, 70), kBlack) << "the diagonal's midpoint";
    EXPECT_EQ(Pixel(60, 40), kBlack) << "inside, off the diagonal";
    EXPECT_EQ(Pixel(500, 70), kGreen) << "filled centre";
    // Two pixels inside and two outside the fill's left edge at 400.
    EXPECT_EQ(Pixel(402, 22), kGreen);
    EXPECT_EQ(Pixel(398, 22), kBlack);
    // The outline must leave GL_POLYGON_MODE at GL_FILL, or later filled shapes would draw as
    // outlines.
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL) << "polygon mode restored";
}

TEST_F(PrimitivesTest, CirclesAndLines) {
    Start(640, 480);
    Slot<bool>(12);
    // At scale 1 coordinates are window pixels: a filled red circle of radius 30 at (100, 100), a
    // green outline of the same size at (300, 100) and a green line along y 300.
    Slot(23, int32_t{100}, int32_t{100}, int32_t{30}, kRed565, true);
    Slot(23, int32_t{300}, int32_t{100}, int32_t{30}, kGreen565, false);
    Slot(21, int32_t{400}, int32_t{300}, int32_t{500}, int32_t{300}, kGreen565);
    Slot(13, 0u);
    EXPECT_EQ(Pixel(100, 100), kRed);
    EXPECT_EQ(Pixel(120, 100), kRed);
    EXPECT_EQ(Pixel(134, 100), kBlack) << "outside the radius";
    EXPECT_EQ(Pixel(300, 100), kBlack) << "an outline is hollow";
    int outline = 0;
    // The outline's top is near y 70; five rows are searched because rasterisation can put it a
    // pixel either way.
    for (int y = 68; y <= 72; ++y) outline = std::max(outline, Pixel(300, y).g);
    EXPECT_GT(outline, 60) << "top of the outline";
    EXPECT_NE(Pixel(450, 299) , kBlack) << "the line";
}

struct Image {
    // record.pixels points into narrow or wide, so changes to their contents after MakeImage reach
    // the driver as long as neither is resized; a copy of an Image still points at the source's
    // buffers.
    HostImage16 record{};
    std::vector<uint16_t> narrow;
    std::vector<uint32_t> wide;
};

// Left half red, right half green.
Image MakeImage(int w, int h, uint32_t flags, int x, int y) {
    Image image;
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            // Columns below w / 2 are red: for w = 257 that is columns 0 to 127, and the other 129
            // are green.
            const uint16_t v = static_cast<uint16_t>(c < w / 2 ? kRed565 : kGreen565);
            image.narrow.push_back(v);
            image.wide.push_back(0xABCD0000u | v);  // the high half is not colour
        }
    }
    image.record.width = w;
    image.record.height = h;
    image.record.flags = flags;
    image.record.x = x;
    image.record.y = y;
    // Images with a kImageMagnified bit set read 32-bit pixels from wide, the others 16-bit pixels
    // from narrow.
    image.record.pixels = flags & kImageMagnified ? static_cast<const void*>(image.wide.data())
                                                  : static_cast<const void*>(image.narrow.data());
    return image;
}

// An image of a window size and scaling mode.
struct ImageCase {
    const char* name;
    int windowW, windowH;
    bool fastScaling;
    int w, h;
    uint32_t flags;
    int x, y;
};

TEST_F(PrimitivesTest, ImagePlacementAndZoom) {
    struct Case : ImageCase {
        int left, top, right, bottom;  // window pixels covered, right/bottom exclusive
    };
    // 1024 / 640 = 1.6, so the 100 rows become 160 and are centred: (768 − 160) × 0.5 = 304.
    const int fittedTop = static_cast<int>((768 - 100 * 1.6f) * 0.5f);
    // Traced through the placement in DrawImageAsRgb: a plain image at (1, 1) moves one pixel back
    // to the origin; a magnified 40 by 20 at (50, 60) doubles to 80 by 40; at window scale 2 with
    // pixel zoom, the magnified 200 by 100 at (10, 10) gets zoom 4 and lands at 20 to 820 by 20 to
    // 420.
    const Case cases[] = {
        {"window-fitted at zoom 1.6", 1024, 768, false, 640, 100, 0x20, 5, 5, 0, fittedTop, 1024, fittedTop + 160},
        {"16 bits at (1, 1) starts at the origin", 640, 480, false, 40, 20, 0, 1, 1, 0, 0, 40, 20},
        {"magnified below 300 at zoom 2", 640, 480, false, 40, 20, 0x100, 50, 60, 50, 60, 130, 100},
        {"pixel zoom: 2 x scale", 1280, 960, true, 200, 100, 0x40, 10, 10, 20, 20, 820, 420},
        {"pixel zoom: window-fitted", 1024, 768, true, 640, 100, 0x20, 5, 5, 0, fittedTop, 1024, fittedTop + 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.windowW, c.windowH, c.fastScaling);
        Image image = MakeImage(c.w, c.h, c.flags, c.x, c.y);
        Slot<bool>(12);
        Slot(28, static_cast<const HostImage16*>(&image.record));
        Slot(13, 0u);
        const int midY = (c.top + c.bottom) / 2;
        const int midX = (c.left + c.right) / 2;
        EXPECT_EQ(Pixel(c.left, midY), kRed);
        // midX ± 2 keeps the checks off the red and green seam in the middle, where scaled edges
        // blend.
        EXPECT_EQ(Pixel(midX - 2, c.top), kRed);
        // The last image pixel fades into the texture's black padding when magnified.
        EXPECT_EQ(Pixel(midX + 2, c.bottom - 3), kGreen);
        EXPECT_EQ(Pixel(c.right - 3, midY), kGreen);
        if (c.right < c.windowW) {
            EXPECT_EQ(Pixel(c.right, midY), kBlack) << "nothing right of the image";
        }
        if (c.bottom < c.windowH) {
            EXPECT_EQ(Pixel(midX + 2, c.bottom), kBlack) << "nothing below the image";
        }
        if (c.top > 0) {
            EXPECT_EQ(Pixel(midX - 2, c.top - 1), kBlack) << "nothing above the image";
        }
        // Drawing an image leaves the projection in 2D mode.
        EXPECT_EQ(Ogl().projectionMode, kProjection2D);
        GLfloat zoom[2] = {};
        glGetFloatv(GL_ZOOM_X, &zoom[0]);
        glGetFloatv(GL_ZOOM_Y, &zoom[1]);
        // With pixel zoom the image changes glPixelZoom, which afterwards must be back at the
        // window scale.
        if (c.fastScaling) {
            EXPECT_EQ(zoom[0], Ogl().scale) << "zoom restored";
        }
        Destroy();
    }
}

// Images with a side over 4096 pixels are drawn in every scaling mode: their part that
// reaches the screen shows.
TEST_F(PrimitivesTest, ImagesOver4096PixelsASideAreDrawn) {
    struct Case {
        const char* name;
        bool fastScaling, scaleBackground;
        int w, h, x, y;
        int redX, greenX, y0, y1;  // a red and a green column, the rows covered (y1 exclusive)
    };
    // The wide image at x -2449 is placed at -2450, so its 2500 red columns end at window x 49 and
    // green starts at 50, read at 48 and 52; y 21 puts its four rows at 20 to 23. The tall one at
    // (11, -4399) starts at x 10, so columns 10 and 11 are red, and from y -4400 it covers rows 0
    // to 479.
    const Case cases[] = {
        {"wide, textured", false, true, 5000, 4, -2449, 21, 48, 52, 20, 24},
        {"wide, pixel zoom", true, true, 5000, 4, -2449, 21, 48, 52, 20, 24},
        {"wide, unscaled", false, false, 5000, 4, -2449, 21, 48, 52, 20, 24},
        {"tall, textured", false, true, 4, 5000, 11, -4399, 11, 12, 0, 480},
        {"tall, pixel zoom", true, true, 4, 5000, 11, -4399, 11, 12, 0, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(640, 480, c.fastScaling, c.scaleBackground);
        Image image = MakeImage(c.w, c.h, 0, c.x, c.y);
        Slot<bool>(12);
        Slot(28, static_cast<const HostImage16*>(&image.record));
        Slot(13, 0u);
        // The first, middle and last covered rows.
        for (const int y : {c.y0, (c.y0 + c.y1) / 2, c.y1 - 1}) {
            EXPECT_EQ(Pixel(c.redX, y), kRed) << y;
            EXPECT_EQ(Pixel(c.greenX, y), kGreen) << y;
        }
        if (c.y1 < 480) {
            EXPECT_EQ(Pixel(c.redX, c.y1), kBlack) << "nothing below the image";
        }
        Destroy();
    }
}

// Images share one texture per power-of-two size. A smaller image after a larger one in
// that texture shows exactly what it shows in a fresh one: scaled edges blend into clear
// texels, not into what the larger image left there.
TEST_F(PrimitivesTest, ReusedImageTextureShowsWhatAFreshOneShows) {
    // Draws the images in one frame and reads the 200 by 120 block at the window's top left; GL
    // counts rows from the bottom, hence height − 120. Pack alignment goes to 1 for the read and
    // back to GL's default of 4.
    auto frameOf = [&](std::vector<const Image*> images) {
        Slot<bool>(12);
        for (const Image* image : images) Slot(28, static_cast<const HostImage16*>(&image->record));
        Slot(13, 0u);
        std::vector<uint8_t> pixels(200 * 120 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, Ogl().height - 120, 200, 120, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return pixels;
    };
    // Both images pad to the same 128 by 64 texture (100 and 70 round up to 128, 60 and 40 to 64),
    // and the large one is white, so any texel it left beside the small one would show at the
    // small image's scaled edges.
    Image large = MakeImage(100, 60, 0, 11, 11);
    std::fill(large.narrow.begin(), large.narrow.end(), uint16_t{0xFFFF});
    const Image small = MakeImage(70, 40, 0, 11, 11);

    Start(1024, 768);
    // The reference frame comes from a driver that has never drawn the large image.
    const std::vector<uint8_t> fresh = frameOf({&small});
    Destroy();

    Start(1024, 768);
    frameOf({&large});
    const std::vector<uint8_t> reused = frameOf({&small});
    EXPECT_TRUE(reused == fresh) << "the small image's edges differ after the large one";
    // Same size again, other pixels: the texture takes the new ones.
    Image again = MakeImage(70, 40, 0, 11, 11);
    std::fill(again.narrow.begin(), again.narrow.end(), uint16_t{kGreen565});
    frameOf({&again});
    // (40, 30) lies inside the image, which starts at window pixel 16 at scale 1.6.
    EXPECT_EQ(Pixel(40, 30), kGreen);
}

// The window read back whole, bottom row first.
std::vector<uint8_t> ReadWindow(int w, int h) {
    // Four-byte RGBA pixels make every row a multiple of 4 bytes, so alignment 4 adds no padding.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// An image drawn the plain way in the driver's 2D set-up: the pixels expanded to RGB bytes
// in a cleared power-of-two buffer, uploaded into a fresh RGB texture and drawn as one quad
// (or written with glDrawPixels at the pixel zoom), at the placement of the image's kind.
void DrawImageAsRgb(OglDriver& ogl, const HostImage16& image) {
    const int w = image.width, h = image.height;
    // Padding sizes: a 257 by 255 image goes into a 512 by 256 buffer.
    const int tw = PowerOfTwoAtLeast(w), th = PowerOfTwoAtLeast(h);
    const bool magnified = (image.flags & kImageMagnified) != 0;
    // Fitted only when magnified and at least kImageFitWidth wide; the zoom is then taken from the
    // window width, not from the scale.
    const bool fitted = magnified && w >= kImageFitWidth;
    // Zero-filled, so texels past the image are black and linear sampling at its edges blends into
    // black.
    std::vector<uint8_t> rgb(static_cast<size_t>(tw) * th * 3, 0);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const size_t i = static_cast<size_t>(r) * w + c;
            // Magnified pixels are 32 bits with the colour in the low half; the high half is
            // masked off.
            const uint32_t v = magnified ? static_cast<const uint32_t*>(image.pixels)[i] & 0xFFFFu
                                         : static_cast<const uint16_t*>(image.pixels)[i];
            uint8_t* out = &rgb[(static_cast<size_t>(r) * tw + c) * 3];
            // Each 5- or 6-bit field is shifted to the top of a byte with its low bits left 0:
            // 0xF800 gives red 0xF8, 0x07E0 gives green 0xFC, and blue's 0x1F gives 0xF8.
            out[0] = static_cast<uint8_t>((v >> 8) & 0xF8);
            out[1] = static_cast<uint8_t>((v >> 3) & 0xFC);
            out[2] = static_cast<uint8_t>((v << 3) & 0xFF);
        }
    }
    // Plain images sit one pixel up and left of their x and y at zoom 1; magnified ones sit at x
    // and y at zoom 2.
    float zoom = magnified ? 2.0f : 1.0f;
    float left = magnified ? static_cast<float>(image.x) : static_cast<float>(image.x) - 1.0f;
    float top = magnified ? static_cast<float>(image.y) : static_cast<float>(image.y) - 1.0f;
    glMatrixMode(GL_MODELVIEW);
    // Saved so the fitted case can load the identity, dropping the driver's own modelview
    // transform, and have it restored at the end.
    glPushMatrix();
    if (fitted) {
        glLoadIdentity();
        // For 641 columns on a 1024 window: zoom ≈ 1.5975, so 103 rows become about 164.5 and top
        // = trunc((768 − 164.5) × 0.5) = 301.
        zoom = static_cast<float>(ogl.width) / static_cast<float>(w);
        left = 0.0f;
        top = std::trunc((static_cast<float>(ogl.height) - static_cast<float>(h) * zoom) * 0.5f);
    }
    // Rows of 3-byte pixels need not start on 4-byte boundaries.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (ogl.scalingMode == kScalePixelZoom) {
        ogl.SetRenderState(4);
        // A fitted zoom is already in window pixels; otherwise the window scale multiplies it, and
        // the offset plus the scaled corner give the raster position.
        const float z = fitted ? zoom : zoom * ogl.scale;
        // The negative y zoom writes rows downward from the raster position, matching the top-down
        // buffer.
        glPixelZoom(z, -z);
        const float wx = fitted ? left : ogl.offsetX + ogl.scale * left;
        const float wy = fitted ? top : ogl.offsetY + ogl.scale * top;
        // Window positions count from the bottom, so the top edge is flipped against the window
        // height.
        ReferenceWindowPos(wx, static_cast<float>(ogl.height) - wy);
        // ROW_LENGTH tw makes glDrawPixels skip the padding at the end of each row.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, tw);
        glDrawPixels(w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // Set back to the window scale, which the placement test expects after images.
        glPixelZoom(ogl.scale, -ogl.scale);
    } else {
        ogl.SetRenderState(3);
        // Blending is off so the texel colours land unchanged.
        glDisable(GL_BLEND);
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The whole padded buffer is uploaded, and the quad's texture coordinates stop at w / tw
        // and h / th, so only the image is stretched over the quad.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, tw, th, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        // White, so the texture colours are not tinted.
        glColor4f(1, 1, 1, 1);
        TexturedQuad(left, top, static_cast<float>(w) * zoom, static_cast<float>(h) * zoom,
                     static_cast<float>(w) / static_cast<float>(tw), static_cast<float>(h) / static_cast<float>(th));
        // A fresh texture per call, deleted here, so nothing carries over between images.
        glDeleteTextures(1, &name);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPopMatrix();
}

// Every kind of image, of odd sizes and all 65,536 colours between them, shows exactly the
// bytes of the plain RGB upload, read back pixel by pixel.
TEST_F(PrimitivesTest, ImagesShowTheBytesOfAPlainRgbUpload) {
    const ImageCase cases[] = {
        {"16 bits, scaled 1.6", 1024, 768, false, 257, 255, 0, 3, 7},
        {"16 bits, unscaled window", 640, 480, false, 301, 219, 0, 1, 1},
        {"magnified at zoom 2", 1024, 768, false, 131, 97, 0x40, 20, 30},
        {"window-fitted", 1024, 768, false, 641, 103, 0x20, 5, 5},
        {"pixel zoom, 16 bits", 1280, 960, true, 257, 255, 0, 11, 13},
        {"pixel zoom, window-fitted", 1024, 768, true, 641, 103, 0x100, 0, 0},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.windowW, c.windowH, c.fastScaling);
        Image image = MakeImage(c.w, c.h, c.flags, c.x, c.y);
        for (size_t i = 0; i < image.narrow.size(); ++i) {
            // 40503 is odd, so i × 40503 modulo 65,536 steps through every 16-bit value before
            // repeating.
            image.narrow[i] = static_cast<uint16_t>(i * 40503u);  // every value once per 65,536 pixels
            // The high halves get varying bits, so any use of them would change the result.
            image.wide[i] = static_cast<uint32_t>(i * 2654435761u) << 16 | image.narrow[i];
        }
        Slot<bool>(12);
        Slot(28, static_cast<const HostImage16*>(&image.record));
        Slot(13, 0u);
        // The driver's drawing and the plain drawing run in the same window and state, one frame
        // each, and are compared byte for byte.
        const std::vector<uint8_t> ours = ReadWindow(c.windowW, c.windowH);
        Slot<bool>(12);
        DrawImageAsRgb(Ogl(), image.record);
        Slot(13, 0u);
        const std::vector<uint8_t> plain = ReadWindow(c.windowW, c.windowH);
        size_t differing = 0, lit = 0;
        for (size_t i = 0; i < ours.size(); i += 4) {
            if (std::memcmp(&ours[i], &plain[i], 4) != 0) ++differing;
            // lit counts non-black pixels; requiring more than an eighth of the window keeps two
            // empty frames from passing as equal.
            if (ours[i] | ours[i + 1] | ours[i + 2]) ++lit;
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(lit, ours.size() / 4 / 8) << "the image covers the window in part";
        Destroy();
    }
}

TEST_F(PrimitivesTest, TintIsAHalfMixAndFilledRectEffectUsesOneMinusAlpha) {
    Start(640, 480);
    Slot<bool>(12);
    // A blue background of 248, so the mix can be read off.
    FillRect(0, 0, 640, 480, {0, 0, 248});
    // Type 4 mixes toward full red by half: red (255 + 0) / 2 ≈ 128 and blue 248 / 2 = 124.
    const TintEffect tint{1, 0, 0};
    EXPECT_TRUE(Slot<bool>(40, 4u, static_cast<const void*>(&tint)));
    const FilledRectEffect rect{300, 300, 400, 400, 0, 2147483647, 0, 0};
    // Drawn after the tint with alpha 0: pure green inside shows a weight of 1 − 0 = 1, and that
    // the tint was applied when it was called, not at the end of the frame.
    EXPECT_TRUE(Slot<bool>(40, 6u, static_cast<const void*>(&rect)));
    Slot(13, 0u);
    const Rgb mixed = Pixel(100, 100);
    EXPECT_NEAR(mixed.r, 128, 1);
    EXPECT_EQ(mixed.g, 0);
    EXPECT_NEAR(mixed.b, 124, 1);
    EXPECT_EQ(Pixel(350, 350), (Rgb{0, 255, 0})) << "alpha 0 covers fully";
    // Just right of x 400 only the tinted background is left, so the rectangle ends at 400.
    EXPECT_EQ(Pixel(401, 350), mixed);
}

TEST_F(PrimitivesTest, EffectsWithoutWorkChangeNothing) {
    Start(64, 48);
    Slot<bool>(12);
    const uint32_t data[16] = {};
    // Types that do nothing must still report success and leave the projection and render state
    // alone.
    for (const uint32_t type : {0u, 3u, 7u, 9u, 1000u}) {
        const int32_t mode = Ogl().projectionMode, state = Ogl().renderState;
        EXPECT_TRUE(Slot<bool>(40, type, static_cast<const void*>(data)));
        EXPECT_EQ(Ogl().projectionMode, mode);
        EXPECT_EQ(Ogl().renderState, state);
    }
    HostObject object(nullptr);
    SpriteEffect sprite{10, 10, 5, 0, 4, {&object, &object, &object, &object}};
    // The projection is set to none so any change made by the sprite call would show.
    Ogl().projectionMode = kProjectionNone;
    EXPECT_TRUE(Slot<bool>(40, 1u, static_cast<const void*>(&sprite)));
    EXPECT_EQ(Ogl().projectionMode, kProjectionNone) << "index 4 does nothing, not even the projection";
    EXPECT_EQ(object.op3Calls, 0);

    const AlphaModulationEffect modulation{1, 64};
    // Type 5 stores the factor and turns modulation on; type 8 with 0 turns line smoothing off;
    // type 2 turns fog on, and an argument of 0.5 gives a density of 0.125.
    Slot<bool>(40, 5u, static_cast<const void*>(&modulation));
    EXPECT_TRUE(Ogl().alphaModulationOn);
    EXPECT_EQ(Ogl().alphaModulation, 64);
    const LineSmoothEffect smooth{0};
    Slot<bool>(40, 8u, static_cast<const void*>(&smooth));
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    const FogEffect fog{1, 0.5f, 1, 0, 0};
    Slot<bool>(40, 2u, static_cast<const void*>(&fog));
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    GLfloat density = 0;
    glGetFloatv(GL_FOG_DENSITY, &density);
    EXPECT_FLOAT_EQ(density, 0.125f);
    // Type 2 also accepts a null pointer and reports success.
    EXPECT_TRUE(Slot<bool>(40, 2u, static_cast<const void*>(nullptr)));
    Slot(13, 0u);
}

TEST_F(PrimitivesTest, SpriteQueueHoldsOneHundredItems) {
    Start(640, 480);
    Material* material = RedTexturedMaterial();
    HostObject object(material);
    CheckHolderLayout(object.holder);
    Slot<bool>(12);
    FillRect(0, 0, 640, 480, {0, 0, 248});
    // The 2 picks the object in the array's third place; the other places stay null.
    SpriteEffect sprite{100, 100, 20, 0, 2, {nullptr, nullptr, &object, nullptr}};
    // 26 calls would make more items than fit: the queue stops at 100 items and 400 vertices, four
    // per quad, while the object is still asked once per call.
    for (int call = 0; call < 26; ++call) Slot<bool>(40, 1u, static_cast<const void*>(&sprite));
    EXPECT_EQ(Ogl().spriteItemCount, 100);
    EXPECT_EQ(Ogl().spriteVertexCount, 400);
    EXPECT_EQ(object.op3Calls, 26);
    EXPECT_EQ(Ogl().spriteVertices[2].position.x, 100.0f) << "the first quad's third corner is the centre";
    EXPECT_EQ(Ogl().spriteVertices[2].u, 1.0f);
    Slot(13, 0u);
    EXPECT_EQ(Ogl().spriteItemCount, 0);
    // An opaque textured material is drawn without blending.
    EXPECT_EQ(Pixel(85, 85), (Rgb{255, 0, 0}));
    EXPECT_EQ(Pixel(115, 115), (Rgb{255, 0, 0}));
    // (125, 100) lies outside the sprite, so the background remains.
    EXPECT_EQ(Pixel(125, 100), (Rgb{0, 0, 248}));
    Slot(30, material);
}

// Sprites of no vertices, or with a count below 0, are items that take no pool vertices
// and draw nothing; the sprites around them keep their vertices.
TEST_F(PrimitivesTest, SpritesWithoutVerticesAreQueuedAndDrawNothing) {
    Start(640, 480);
    Material* material = RedTexturedMaterial();
    HostObject object(material);
    // A sprite centred at (100, 100), drawn with the object in the array's first place.
    const SpriteEffect sprite{100, 100, 20, 0, 0, {&object, nullptr, nullptr, nullptr}};
    const HostScreenVertex vertex{};
    struct Case {
        const char* name;
        const HostScreenVertex* vertices;
        int32_t count;
    };
    for (const Case& c : {Case{"no vertices", nullptr, 0}, Case{"a count of 0", &vertex, 0},
                          Case{"a count below 0", &vertex, -1}, Case{"far below 0", nullptr, -400}}) {
        SCOPED_TRACE(c.name);
        Slot<bool>(12);
        FillRect(0, 0, 640, 480, {0, 0, 248});
        Slot<bool>(40, 1u, static_cast<const void*>(&sprite));
        HostScreenPolygon record{};
        record.object = &object;
        record.vertices = c.vertices;
        record.count = c.count;
        // Queued between two sprites: 4 items and 16 vertices before it and 4 and 16 after, for 9
        // items and 32 vertices.
        Ogl().QueueSprite(record);
        Slot<bool>(40, 1u, static_cast<const void*>(&sprite));
        ASSERT_EQ(Ogl().spriteItemCount, 9);
        const SpriteItem& item = Ogl().spriteItems[4];
        EXPECT_EQ(item.material, material);
        // It starts where the pool stands, at 16, and takes no vertex whatever its count, which is
        // stored as given.
        EXPECT_EQ(item.firstVertex, 16);
        EXPECT_EQ(item.vertexCount, c.count);
        EXPECT_EQ(Ogl().spriteItems[5].firstVertex, 16) << "the next sprite's vertices follow the first ones";
        EXPECT_EQ(Ogl().spriteVertexCount, 32);
        Slot(13, 0u);
        EXPECT_EQ(Ogl().spriteItemCount, 0);
        EXPECT_EQ(Ogl().spriteVertexCount, 0);
        // Both sprites draw as before; the empty item adds nothing.
        EXPECT_EQ(Pixel(85, 85), (Rgb{255, 0, 0}));
        EXPECT_EQ(Pixel(115, 115), (Rgb{255, 0, 0}));
        EXPECT_EQ(Pixel(125, 100), (Rgb{0, 0, 248}));
    }
    // One hundred items of no vertices fill the queue.
    HostScreenPolygon empty{};
    empty.object = &object;
    // Of 101 records the last is refused, and none of them takes a vertex.
    for (int n = 0; n < 101; ++n) Ogl().QueueSprite(empty);
    EXPECT_EQ(Ogl().spriteItemCount, kSpriteItemCapacity);
    EXPECT_EQ(Ogl().spriteVertexCount, 0);
    // Emptied before the material its items refer to is released.
    Ogl().FlushSprites();
    Slot(30, material);
}

TEST_F(PrimitivesTest, PixelsWithTheStarBoxOnOnlyRequestTheSky) {
    // Star box on in the settings.
    Start(64, 48, false, true, true);
    Slot<bool>(12);
    // With the star box on, slot 18's pixel only sets starsRequested.
    Slot(18, int32_t{10}, int32_t{10}, 0xFFFFu);
    EXPECT_TRUE(Ogl().starsRequested);
    // Once the box counts as drawn, the next pixel clears the request.
    Ogl().starboxDrawn = true;
    Slot(18, int32_t{10}, int32_t{10}, 0xFFFFu);
    EXPECT_FALSE(Ogl().starsRequested) << "pixels after the box clear the request";
    Slot(23, int32_t{10}, int32_t{10}, int32_t{0}, 0xFFFFu, false);
    Slot(13, 0u);
    // Nothing from these calls reaches the window at (5, 5).
    EXPECT_EQ(Pixel(5, 5), kBlack);
}

}  // namespace
}  // namespace tess::ogl::testing
