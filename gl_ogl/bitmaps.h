// Bitmaps decoded from the host's run-length streams, and the 640x480
// background buffer that large bitmaps are composited into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "textures.h"

namespace tess::ogl {

// Bitmaps this wide or wider switch a frame to compositing.
inline constexpr int32_t kWideBitmap = 512;

// Run-length packet ops; any other op is a transparent run.
inline constexpr uint32_t kRunLiteral = 0;
inline constexpr uint32_t kRunRepeat = 1;

// The host's streams carry no length: decoding stops at the bitmap's last pixel or where
// readable memory ends. Zero-count packets make a consistent stream of any length.
inline constexpr size_t kWholeHostStream = SIZE_MAX;

class Bitmap {
public:
    Bitmap() = default;
    // Decode a stream of 8- or 16-bit elements; at most `elements` are read, and none
    // past the end of readable memory. A width or height below 1, or pixels that memory
    // cannot hold (kMaxPixelBytes), give a bitmap without pixels that keeps its sizes (and
    // texWidth, texHeight) for decisions.
    Bitmap(int32_t width, int32_t height, const uint8_t* stream, size_t elements, const HostPalette* palette);
    Bitmap(int32_t width, int32_t height, const uint16_t* stream, size_t elements, const HostPalette* palette);
    virtual ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // True when the sizes were accepted and the pixels decoded.
    bool HasPixels() const;
    // The texture: the image at the top-left of a power-of-two RGBA buffer. None when a
    // side passes the texture's 16-bit size field or memory cannot hold the buffer.
    void BuildTexture();
    // One textured quad at (x, y) of the virtual screen.
    void Draw(int32_t x, int32_t y) const;
    // Pixel `index` from a 3-byte colour, alpha 255 when opaque else 0; outside is ignored.
    void SetPixel(uint32_t index, const uint8_t colour[3], bool opaque);

    std::vector<uint8_t> rgba;
    std::vector<uint8_t> mask;
    int32_t height = 0;
    int32_t width = 0;
    int32_t texWidth = 0;
    int32_t texHeight = 0;
    std::unique_ptr<Texture> texture;

private:
    template <typename Element>
    void Decode(int32_t w, int32_t h, const Element* stream, size_t elements, const HostPalette* palette);
};

class BackgroundBuffer {
public:
    BackgroundBuffer(int32_t width, int32_t height);

    // Copies the bitmap's opaque pixels with their top-left at (x, y); pixels
    // outside the storage are dropped. Marks the buffer dirty in every case.
    void Composite(const Bitmap& bitmap, int32_t x, int32_t y);
    // Draws the buffer as one quad of the virtual screen (when dirty) and clears it.
    void Draw();
    void SetPixel(int64_t index, const uint8_t colour[3], uint8_t alpha);
    int64_t StorageIndex(int64_t i) const;

    std::vector<uint32_t> pixels;  // texWidth x texHeight RGBA
    int32_t width = 0;
    int32_t height = 0;
    int32_t texWidth = 0;
    int32_t texHeight = 0;
    bool dirty = false;
};

}  // namespace tess::ogl
