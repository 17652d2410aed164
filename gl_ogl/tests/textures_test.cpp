// The TGA reader on crafted files, and textures uploaded to real GL: texels read
// back from the texture objects and an image drawn on a quad.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <string>
#include <vector>

#include "driver_harness.h"
#include "drawing_support.h"
#include "process_state.h"
#include "textures.h"

namespace tess::ogl::testing {
namespace {

// Wraps the bytes in a read-only memory stream, runs TgaImage::Read on it and, if asked, reports
// where the stream stood afterwards, so a test can check how far the reader consumed.
bool ReadTga(const std::string& bytes, TgaImage& image, long* endPosition = nullptr) {
    std::string copy = bytes + '\0';  // fmemopen needs one byte at least
    // The stream length is the input size, so the appended NUL is not readable unless the input is
    // empty; then the stream holds that single zero byte.
    std::FILE* f = fmemopen(copy.data(), bytes.size() ? bytes.size() : 1, "rb");
    const bool ok = image.Read(f);
    // The position has to be taken before fclose, since the stream and its position are gone
    // afterwards.
    if (endPosition) *endPosition = std::ftell(f);
    std::fclose(f);
    return ok;
}

// Three bytes in argument order, the layout the decoder is expected to produce for a 24-bit pixel.
std::string Rgb3(uint8_t r, uint8_t g, uint8_t b) {
    return std::string{static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
}

// Concatenates n copies; an n of zero or less yields an empty string.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// 128 distinct pixels in file order (BGR) and as decoded (RGB).
std::string RampBgr() {
    std::string s;
    // Pixel i is (i, 2i, 7); with i below 128 the second value peaks at 254, so nothing wraps and
    // each pixel differs in its first value.
    for (int i = 0; i < 128; ++i) s += Bgr(static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i), 7);
    return s;
}
std::string RampRgb() {
    std::string s;
    for (int i = 0; i < 128; ++i) s += Rgb3(static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i), 7);
    return s;
}

// The expected width, height, format and pixels are only compared when ok is true; for a refused
// file the test checks just that no pixels were kept.
struct TgaCase {
    const char* name;
    std::string file;
    bool ok;
    uint16_t width = 0, height = 0;
    uint8_t format = 0;
    std::string pixels;  // RGB(A), top row first
};

// File rows bottom first: (A B) then (C D), so the image's top row is C D.
const std::string kA = Bgr(10, 20, 30), kB = Bgr(40, 50, 60), kC = Bgr(70, 80, 90), kD = Bgr(100, 110, 120);
// Expected decode: the file's second row (C D) becomes the top row, then A B.
const std::string kTopFirst = Rgb3(70, 80, 90) + Rgb3(100, 110, 120) + Rgb3(10, 20, 30) + Rgb3(40, 50, 60);

std::vector<TgaCase> TgaCases() {
    // The run-length cases show the packet byte: the low seven bits plus one give the count, and
    // the high bit makes it a run of one pixel. So 0x7f is a raw packet of 128 pixels, 0xff
    // repeats one pixel 128 times, and 0x85 asks for 6 but a 2-pixel image keeps 2. The two lying
    // sizes claim far more pixels than the data holds (60000 × 60000 × 4 bytes), and both are
    // expected to be refused.
    return {
        {"true colour: rows reversed, BGR to RGB", MakeTga(2, 2, 2, 24, kA + kB + kC + kD), true, 2, 2,
         TgaImage::kRgb, kTopFirst},
        {"top-left descriptor is still reversed", MakeTga(2, 2, 2, 24, kA + kB + kC + kD, 0, 0x20), true, 2, 2,
         TgaImage::kRgb, kTopFirst},
        {"identification field is skipped", MakeTga(2, 2, 2, 24, kA + kB + kC + kD, 3), true, 2, 2,
         TgaImage::kRgb, kTopFirst},
        {"32 bits: BGRA to RGBA", MakeTga(2, 1, 1, 32, "\x01\x02\x03\x04"), true, 1, 1, TgaImage::kRgba,
         "\x03\x02\x01\x04"},
        {"raw packet 127 reads 128 pixels", MakeTga(10, 128, 1, 24, "\x7f" + RampBgr()), true, 128, 1,
         TgaImage::kRgb, RampRgb()},
        {"run packet 255 repeats 128 times", MakeTga(10, 128, 1, 24, "\xff" + Bgr(1, 2, 3)), true, 128, 1,
         TgaImage::kRgb, Repeat(Rgb3(1, 2, 3), 128)},
        {"a packet past the image is cut", MakeTga(10, 2, 1, 24, "\x85" + Bgr(9, 8, 7)), true, 2, 1,
         TgaImage::kRgb, Repeat(Rgb3(9, 8, 7), 2)},
        {"rle 32 bits", MakeTga(10, 2, 1, 32, std::string("\x81\x01\x02\x03\x04", 5)), true, 2, 1,
         TgaImage::kRgba, Repeat("\x03\x02\x01\x04", 2)},
        {"colour map refused", MakeTga(2, 1, 1, 24, Bgr(1, 2, 3), 0, 0, 1), false, 0, 0, 0, ""},
        {"palette image type refused", MakeTga(1, 1, 1, 24, Bgr(1, 2, 3)), false, 0, 0, 0, ""},
        {"16 bits refused", MakeTga(2, 1, 1, 16, "\x01\x02"), false, 0, 0, 0, ""},
        {"8-bit greyscale refused", MakeTga(3, 1, 1, 8, "\x01"), false, 0, 0, 0, ""},
        {"short header refused", std::string("\0\0\x02\0\0", 5), false, 0, 0, 0, ""},
        // A file cut short keeps what it holds; the rest is 0.
        {"short pixel data keeps what was read", MakeTga(2, 2, 2, 24, kA + kB + kC), true, 2, 2, TgaImage::kRgb,
         Rgb3(70, 80, 90) + Rgb3(0, 0, 0) + Rgb3(10, 20, 30) + Rgb3(40, 50, 60)},
        {"no pixel data", MakeTga(2, 2, 1, 24, ""), true, 2, 1, TgaImage::kRgb, std::string(6, '\0')},
        {"identification field cut short", MakeTga(2, 1, 1, 24, "", 10).substr(0, 18 + 3), true, 1, 1,
         TgaImage::kRgb, std::string(3, '\0')},
        {"half a pixel", MakeTga(2, 2, 1, 32, "\x01\x02\x03\x04\x05\x06"), true, 2, 1, TgaImage::kRgba,
         std::string("\x03\x02\x01\x04\x00\x06\x05\x00", 8)},
        {"lying size refused", MakeTga(2, 60000, 60000, 32, kA), false, 0, 0, 0, ""},
        {"lying rle size refused", MakeTga(10, 65535, 65535, 32, "\xff\x01\x02\x03\x04"), false, 0, 0, 0, ""},
        {"rle raw packet cut short", MakeTga(10, 4, 1, 24, "\x03" + kA + kB), true, 4, 1, TgaImage::kRgb,
         Rgb3(10, 20, 30) + Rgb3(40, 50, 60) + std::string(6, '\0')},
        {"rle run packet cut in its pixel", MakeTga(10, 3, 1, 24, "\x81" + kA + "\x82\x01"), true, 3, 1,
         TgaImage::kRgb, Rgb3(10, 20, 30) + Rgb3(10, 20, 30) + std::string(3, '\0')},
        {"rle without packets", MakeTga(10, 2, 1, 24, ""), true, 2, 1, TgaImage::kRgb, std::string(6, '\0')},
        {"empty image refused", MakeTga(2, 0, 5, 24, ""), false, 0, 0, 0, ""},
    };
}

TEST(TgaReaderTest, DecodesOrRefuses) {
    for (const TgaCase& c : TgaCases()) {
        SCOPED_TRACE(c.name);
        TgaImage image;
        // ASSERT rather than EXPECT: once acceptance differs, the remaining field checks for this
        // case would be meaningless, so the whole test stops here.
        ASSERT_EQ(ReadTga(c.file, image), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(image.pixels.empty());
            continue;
        }
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.format, c.format);
        // Bits per pixel must follow the decoded format: 32 for RGBA, 24 for RGB.
        EXPECT_EQ(image.bitsPerPixel, c.format == TgaImage::kRgba ? 32 : 24);
        EXPECT_EQ(std::string(image.pixels.begin(), image.pixels.end()), c.pixels);
        // The recorded byte size has to match the buffer actually filled, including for files cut
        // short.
        EXPECT_EQ(image.byteSize, image.pixels.size());
    }
}

TEST(TgaReaderTest, LeavesTheStreamAfterTheLastByteReadAndHonoursTheLimit) {
    const std::string file = MakeTga(2, 2, 2, 24, kA + kB + kC + kD, 3) + "trailing";
    TgaImage image;
    long end = 0;
    ASSERT_TRUE(ReadTga(file, image, &end));
    // 18 header bytes, 3 identification bytes and 4 pixels of 3 bytes give 33; the "trailing" text
    // after them must be left unread.
    EXPECT_EQ(end, 18 + 3 + 12);

    // An archive member one byte short: the byte after it is not read, the pixel's last
    // byte (D's red) stays 0.
    std::string copy = file;
    // Here the stream holds the whole file, so the cut comes only from the limit passed to Read:
    // 18 + 3 + 11 = 32, one byte before the pixel data ends.
    std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    EXPECT_TRUE(image.Read(f, 18 + 3 + 11));
    // The position stops exactly at the limit even though more bytes follow in the stream.
    EXPECT_EQ(std::ftell(f), 18 + 3 + 11);
    std::fclose(f);
    EXPECT_EQ(std::string(image.pixels.begin(), image.pixels.end()),
              Rgb3(70, 80, 90) + Rgb3(0, 110, 120) + Rgb3(10, 20, 30) + Rgb3(40, 50, 60));
}

TEST(TgaReaderTest, AlphaAddedAndRemovedOnlyForTheirFormats) {
    TgaImage image;
    ASSERT_TRUE(ReadTga(MakeTga(2, 1, 1, 24, Bgr(1, 2, 3)), image));
    // RemoveAlpha refuses an RGB image and leaves it as is.
    EXPECT_FALSE(image.RemoveAlpha());
    // The alpha value 200 is appended to each pixel, which is the 0xc8 checked next.
    ASSERT_TRUE(image.AddAlpha(200));
    EXPECT_EQ(std::string(image.pixels.begin(), image.pixels.end()), "\x01\x02\x03\xc8");
    // A second AddAlpha fails because the image is already RGBA.
    EXPECT_FALSE(image.AddAlpha(1));
    ASSERT_TRUE(image.RemoveAlpha());
    EXPECT_EQ(std::string(image.pixels.begin(), image.pixels.end()), "\x01\x02\x03");
}

using TextureTest = DriverTest;

std::vector<uint8_t> ReadTexels(const Texture& t, GLenum format, int components) {
    // The buffer is sized for tightly packed rows of width × components bytes.
    std::vector<uint8_t> out(size_t{t.width} * t.height * static_cast<size_t>(components));
    glBindTexture(GL_TEXTURE_2D, t.glName);
    // With the default alignment of 4, a 3-pixel RGB row of 9 bytes would be padded to 12 and
    // overrun this buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
    // Restores the default so later pack operations in the same context see the usual alignment.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return out;
}

TEST_F(TextureTest, TgaOrientationAndChannelsOnAQuad) {
    WriteSettings(LauncherSettings(640, 480));
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    ASSERT_TRUE(Ogl().GlReady());
    // Quadrants of the image as seen: red, green / blue, white.
    const std::string file = MakeImageTga(8, 8, [](int c, int r) {
        // The callback gets column and row and returns an RGB triple; each 4 × 4 quadrant of the 8
        // × 8 image is one solid colour.
        const bool right = c >= 4, bottom = r >= 4;
        if (!right && !bottom) return std::tuple{255, 0, 0};
        if (right && !bottom) return std::tuple{0, 255, 0};
        if (!right && bottom) return std::tuple{0, 0, 255};
        return std::tuple{255, 255, 255};
    });
    ASSERT_TRUE(tess::WriteGameFileAtomic("face.tga", file));
    Texture texture;
    ASSERT_TRUE(texture.LoadTgaFile("face.tga"));
    // A 24-bit file is expected to upload as three components.
    EXPECT_EQ(texture.components, 3);

    Slot<bool>(12);
    // Lighting, alpha test and blending are turned off so the drawn colour is the texel colour
    // unchanged.
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    texture.Bind(0);
    // A white vertex colour keeps texture modulation from altering the texels.
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(200, 0);
    glTexCoord2f(1, 1);
    glVertex2f(200, 200);
    glTexCoord2f(0, 1);
    glVertex2f(0, 200);
    glEnd();
    Slot(13, 0u);
    // Each sample at 50 or 150 sits in the middle of a quadrant of the 200 × 200 quad, away from
    // the line at 100 where filtering blends neighbouring colours.
    EXPECT_EQ(Pixel(50, 50), (Rgb{255, 0, 0}));
    EXPECT_EQ(Pixel(150, 50), (Rgb{0, 255, 0}));
    EXPECT_EQ(Pixel(50, 150), (Rgb{0, 0, 255}));
    EXPECT_EQ(Pixel(150, 150), (Rgb{255, 255, 255}));
    texture.Release();
    // Release is expected to zero the name so a released texture is recognisable.
    EXPECT_EQ(texture.glName, 0u);
}

TEST_F(TextureTest, HostTextureTexels) {
    WriteSettings(LauncherSettings(64, 48));
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    ASSERT_TRUE(Ogl().GlReady());
    // Three palette entries: index 0 is black, 1 is (10, 20, 30) and 2 is (40, 50, 60).
    TestPalette palette({0, 0, 0, 10, 20, 30, 40, 50, 60});
    // Four texels: GLU would rescale a width that is not a power of two.
    const uint8_t indices[4] = {0, 1, 2, 1};
    const uint8_t alphaMap[4] = {0, 100, 255, 100};
    struct Case {
        const char* name;
        bool withIndices, withAlphaMap;
        uint8_t colourKey, alpha;
        int components;
        std::vector<uint8_t> texels;
    };
    // Worked values: with alpha 40 each keyed texel gets 255 − 40 = 215, and index 0 gets 0; the
    // alpha map is inverted, so 100 becomes 155 and 255 becomes 0; index 0's map value 0 would
    // give 255, which only the colour key clears; without indices the map is uploaded as a single
    // channel exactly as given.
    const Case cases[] = {
        {"indices only: RGB", true, false, 0, 0, 3, {0, 0, 0, 10, 20, 30, 40, 50, 60, 10, 20, 30}},
        {"colour key: index 0 clear, others 255 - alpha", true, false, 1, 40, 4,
         {0, 0, 0, 0, 10, 20, 30, 215, 40, 50, 60, 215, 10, 20, 30, 215}},
        {"alpha map: inverted, key clears index 0", true, true, 1, 0, 4,
         {0, 0, 0, 0, 10, 20, 30, 155, 40, 50, 60, 0, 10, 20, 30, 155}},
        {"alpha map without key keeps index 0", true, true, 0, 0, 4,
         {0, 0, 0, 255, 10, 20, 30, 155, 40, 50, 60, 0, 10, 20, 30, 155}},
        {"no indices: alpha only, not inverted", false, true, 0, 0, 1, {0, 100, 255, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Value-initialised, so fields the case does not set start at zero or null.
        HostTexture host{};
        host.width = 4;
        host.height = 1;
        host.indices = c.withIndices ? indices : nullptr;
        host.alphaMap = c.withAlphaMap ? alphaMap : nullptr;
        host.palette = &palette.record;
        host.colourKey = c.colourKey;
        host.alpha = c.alpha;
        Texture texture(host);
        ASSERT_NE(texture.glName, 0u);
        EXPECT_EQ(texture.components, c.components);
        // After upload the texture is expected to hold no CPU copy of its texels.
        EXPECT_TRUE(texture.pixels.empty()) << "the transient buffer is released";
        const GLenum format = c.components == 1 ? GL_ALPHA : c.components == 3 ? GL_RGB : GL_RGBA;
        EXPECT_EQ(ReadTexels(texture, format, c.components), c.texels);
        GLint minFilter = 0;
        // Relies on ReadTexels having left this texture bound to GL_TEXTURE_2D.
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        // Host textures are expected to get a mipmapped minification filter.
        EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
        texture.Release();
    }
}

TEST_F(TextureTest, OddWidthRowsArePacked) {
    WriteSettings(LauncherSettings(64, 48));
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    ASSERT_TRUE(Ogl().GlReady());
    const std::vector<uint8_t> texels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    // Three RGB texels per row make 9-byte rows, which exercises the packed row layout on upload
    // and readback.
    Texture texture(texels.data(), 3, 2, 3);
    EXPECT_EQ(ReadTexels(texture, GL_RGB, 3), texels);
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    // This constructor is expected to use plain linear filtering with no mipmap chain.
    EXPECT_EQ(minFilter, GL_LINEAR);
    texture.Release();

    // Two components match none of the accepted counts, so no GL texture is created.
    Texture wrong(texels.data(), 3, 2, 2);
    EXPECT_EQ(wrong.glName, 0u) << "two components upload nothing";
}

TEST_F(TextureTest, AnisotropyIsCappedByTheHardware) {
    WriteSettings(LauncherSettings(64, 48));
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    ASSERT_TRUE(Ogl().GlReady());
    if (!epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) GTEST_SKIP() << "no anisotropic filtering";
    GLfloat hardware = 0;
    // The hardware maximum is read first so the expected level can be capped the same way.
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &hardware);
    const uint8_t texel[3] = {1, 2, 3};
    HostTexture host{};
    host.width = 1;
    host.height = 1;
    host.indices = texel;
    // 0 is expected to mean filtering level 1; 2 stays 2 when the hardware allows it; 1000 is cut
    // down to the hardware maximum, for example 16 on a device that reports 16.
    for (const int setting : {0, 2, 1000}) {
        // The global setting is read when the texture is built, so it must be set before
        // construction.
        maxAnisotropy = setting;
        Texture texture(host);
        // Binds explicitly so the query reads this texture's parameter, not whatever was bound
        // last.
        glBindTexture(GL_TEXTURE_2D, texture.glName);
        GLfloat level = 0;
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &level);
        const float expected = setting == 0 ? 1.0f : std::min(static_cast<float>(setting), hardware);
        EXPECT_EQ(level, expected) << "setting " << setting;
        // Setting the level must not raise a GL error, even for the oversized setting.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        texture.Release();
    }
}

}  // namespace
}  // namespace tess::ogl::testing
