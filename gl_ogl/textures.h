// Textures: a GL texture object with its size and pixel layout; the host's palette
// texture record; and the TGA reader of the star-box faces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "platform/gl_context.h"

namespace tess::ogl {

// The host's palette: at byte 0x18 a pointer to its entries, 3 bytes each (red,
// green, blue).
struct HostPalette {
    uint8_t reserved[0x18];
    const uint8_t* entries;
};

// The host's palette texture record, handed to CreateMaterial.
struct HostTexture {
    uint8_t reserved0[0x1c];
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t alpha;  // 0 opaque, 255 fully transparent
    uint16_t width;
    uint8_t reserved1[2];
    uint16_t height;
    uint8_t reserved2[2];
    const uint8_t* indices;   // width x height palette indices; null: alpha only
    const uint8_t* alphaMap;  // width x height, 0 opaque, 255 transparent; may be null
    const HostPalette* palette;
    uint8_t colourKey;  // non-zero: palette index 0 is transparent
};
static_assert(offsetof(HostPalette, entries) == 0x18);
static_assert(offsetof(HostTexture, red) == 0x1c && offsetof(HostTexture, alpha) == 0x1f);
static_assert(offsetof(HostTexture, width) == 0x20 && offsetof(HostTexture, height) == 0x24);
static_assert(offsetof(HostTexture, indices) == 0x28);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(HostTexture, alphaMap) == 0x2c && offsetof(HostTexture, palette) == 0x30);
static_assert(offsetof(HostTexture, colourKey) == 0x34);
#endif

// The colour of palette entry `index`; black when the palette has no entries.
void PaletteColour(const HostPalette* palette, uint32_t index, uint8_t out[3]);

// An index into rows of length w turned into one into rows of length tw.
inline uint32_t PaddedIndex(uint32_t i, uint32_t w, uint32_t tw) { return w ? i + (i / w) * (tw - w) : i; }

inline constexpr uint64_t kNoByteLimit = std::numeric_limits<uint64_t>::max();

class TgaImage {
public:
    enum Format : uint8_t { kRgb = 0, kRgba = 1, kGreyscale = 2 };

    TgaImage() = default;
    virtual ~TgaImage() = default;
    TgaImage(const TgaImage&) = delete;
    TgaImage& operator=(const TgaImage&) = delete;

    // Decodes one image from the stream's position, reading at most `limit` bytes.
    // The stream stays open, after the last byte read. False (no pixels) for a header cut
    // short, a colour map, an image type other than 2, 3, 10 and 11, pixels of other than 3
    // or 4 bytes, no pixels at all, or more than kMaxImageBytes. Pixel data cut short, or
    // less than the sizes claim, is accepted: what the stream does not supply stays 0.
    bool Read(std::FILE* stream, uint64_t limit = kNoByteLimit);
    bool ReadFile(const std::string& fileName);

    void ReleasePixels();
    // 24-bit RGB to 32-bit RGBA with this alpha everywhere; false for any other image.
    bool AddAlpha(uint8_t alpha);
    // 32-bit RGBA to 24-bit RGB; false for any other image.
    bool RemoveAlpha();

    uint8_t bitsPerPixel = 0;
    uint8_t format = kRgb;
    std::vector<uint8_t> pixels;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t byteSize = 0;
};

class Texture {
public:
    Texture() = default;
    // Single level, linear: bitmaps, the background buffer and 16-bit images.
    Texture(const uint8_t* texels, uint16_t width, uint16_t height, int32_t components);
    // Mipmapped, from the host's palette texture record.
    explicit Texture(const HostTexture& host);

    // Creates the GL texture from width x height texels of `components` bytes,
    // rows packed without gaps. The texels are not kept. Needs a current context.
    bool Upload(int32_t components, const uint8_t* texels, bool mipmapped);
    // Reads a TGA image (at most `limit` bytes) and uploads it mipmapped.
    bool LoadTga(std::FILE* stream, uint64_t limit = kNoByteLimit);
    bool LoadTgaFile(const std::string& fileName);

    // Texture unit `unit` active, texturing on, this texture bound (0 when empty).
    void Bind(int unit) const;
    void BindClamped() const;
    void BindRepeat() const;
    // Deletes the GL texture; the texture is empty afterwards.
    void Release();

    // One texel of the transient buffer; indices outside it are ignored.
    void SetPixelRGBA(uint32_t index, const uint8_t colour[3], uint8_t alpha);
    void SetPixelRGB(uint32_t index, const uint8_t colour[3]);

    std::vector<uint8_t> pixels;  // transient, while building from a host record
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t byteSize = 0;
    int32_t components = 0;
    uint32_t glName = 0;
    // The context the name belongs to: names are only deleted in it.
    platform::ContextHandle owner = nullptr;
};

// Building a texture binds it, and may turn texturing on, while the driver's cached states
// (the bundles and the current material) skip what they take to be set already: a rectangle
// after a bitmap made between two frames came out modulated by that bitmap's texture, a
// polygon after a material made in its view with that material's. A build inside one of these
// leaves the enables and bindings as they were.
class KeepTextureState {
public:
    KeepTextureState();
    ~KeepTextureState();
    KeepTextureState(const KeepTextureState&) = delete;
    KeepTextureState& operator=(const KeepTextureState&) = delete;

private:
    bool gl_;
};

// GL textures kept for the host's 16-bit images, one for each power-of-two size in use (a
// few at most). An image replaces only its own texels in the texture of its size, so
// drawing one creates and allocates nothing once its size has been seen.
class ImageTextures {
public:
    static constexpr size_t kSizes = 4;

    ImageTextures() = default;
    ~ImageTextures() { Release(); }
    ImageTextures(const ImageTextures&) = delete;
    ImageTextures& operator=(const ImageTextures&) = delete;

    // The texture of tw x th RGBA texels, bound clamped on unit 0, made when the size is new
    // (its texels undefined until replaced); null without a current context. RGBA in bytes is
    // the layout GL stores as it is given, so a replacement is a plain copy.
    const Texture* Bind(uint16_t tw, uint16_t th);
    // Replaces the top-left w x h texels of the bound texture from rows of rowLength RGBA
    // texels (red in each word's low byte).
    static void Replace(const uint32_t* rgba, int32_t w, int32_t h, int32_t rowLength);
    // Deletes the GL textures (in their own context only).
    void Release();

private:
    std::array<Texture, kSizes> textures_{};
    size_t next_ = 0;  // the slot a new size takes
};

// Largest decoded TGA image accepted; beyond it nothing is allocated (a header of a few
// bytes can claim 16 GiB).
inline constexpr uint64_t kMaxImageBytes = uint64_t{256} << 20;

// The most one buffer of a host image's pixels may take: all that a 32-bit host could hold
// in one piece. Beyond it nothing is allocated; an allocation that fails below it is handled.
inline constexpr uint64_t kMaxPixelBytes = uint64_t{INT32_MAX};
// The largest texture side the 16-bit size fields hold as a power of two.
inline constexpr int32_t kMaxTextureSide = 32768;

// The smallest power of two not below the value (texture sides), at most 2^30.
int32_t PowerOfTwoAtLeast(int32_t value);

// Draws the top-left part (s, t) of the bound texture over the rectangle (x, y, w, h).
void TexturedQuad(float x, float y, float w, float h, float s, float t);

}  // namespace tess::ogl
