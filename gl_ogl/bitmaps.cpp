// Bitmaps and the background buffer.
#include "bitmaps.h"

#include <epoxy/gl.h>

#include <cstring>

#include "ogl_driver.h"
#include "process_state.h"

namespace tess::ogl {

// ---- Bitmap ----

Bitmap::Bitmap(int32_t w, int32_t h, const uint8_t* stream, size_t elements, const HostPalette* palette) {
    Decode(w, h, stream, elements, palette);
}

Bitmap::Bitmap(int32_t w, int32_t h, const uint16_t* stream, size_t elements, const HostPalette* palette) {
    Decode(w, h, stream, elements, palette);
}

Bitmap::~Bitmap() {
    if (texture) texture->Release();
}

template <typename Element>
void Bitmap::Decode(int32_t w, int32_t h, const Element* stream, size_t elements, const HostPalette* palette) {
    if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide) return;
    width = w;
    height = h;
    const size_t total = static_cast<size_t>(w) * static_cast<size_t>(h);
    rgba.assign(total * 4, 0);
    mask.assign(total, 0);
    if (!stream) return;

    size_t at = 0;  // next stream element
    auto next = [&](uint32_t& out) {
        if (at >= elements) return false;
        out = stream[at++];
        return true;
    };
    size_t p = 0;
    while (p < total) {
        uint32_t op = 0, count = 0;
        if (!next(op) || !next(count)) break;
        const size_t run = count < total - p ? count : total - p;
        if (op == kRunLiteral) {
            for (size_t i = 0; i < run; ++i, ++p) {
                uint32_t index = 0;
                if (!next(index)) return;
                PaletteColour(palette, index, &rgba[p * 4]);
                rgba[p * 4 + 3] = 255;
                mask[p] = 1;
            }
            // The indices of a cut run are not needed: the bitmap is full.
        } else if (op == kRunRepeat) {
            uint32_t index = 0;
            if (!next(index)) break;
            uint8_t colour[3];
            PaletteColour(palette, index, colour);
            for (size_t i = 0; i < run; ++i, ++p) {
                std::memcpy(&rgba[p * 4], colour, 3);
                rgba[p * 4 + 3] = 255;
                mask[p] = 1;
            }
        } else {
            p += run;  // already transparent
        }
    }
}

void Bitmap::BuildTexture() {
    if (width <= 0 || height <= 0) return;
    texWidth = PowerOfTwoAtLeast(width);
    texHeight = PowerOfTwoAtLeast(height);
    std::vector<uint8_t> buffer(static_cast<size_t>(texWidth) * static_cast<size_t>(texHeight) * 4, 0);
    const size_t row = static_cast<size_t>(width) * 4;
    for (int32_t r = 0; r < height; ++r) {
        std::memcpy(&buffer[static_cast<size_t>(r) * static_cast<size_t>(texWidth) * 4],
                    &rgba[static_cast<size_t>(r) * row], row);
    }
    texture = std::make_unique<Texture>(buffer.data(), static_cast<uint16_t>(texWidth),
                                        static_cast<uint16_t>(texHeight), 4);
    texture->BindClamped();
}

void Bitmap::Draw(int32_t x, int32_t y) const {
    if (!texture || texture->glName == 0 || !platform::HasCurrentContext()) return;
    texture->Bind(0);
    glColor4f(1, 1, 1, 1);
    TexturedQuad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                 static_cast<float>(height), static_cast<float>(width) / static_cast<float>(texWidth),
                 static_cast<float>(height) / static_cast<float>(texHeight));
}

void Bitmap::SetPixel(uint32_t index, const uint8_t colour[3], bool opaque) {
    const size_t at = size_t{index} * 4;
    if (at + 4 > rgba.size()) return;
    std::memcpy(&rgba[at], colour, 3);
    rgba[at + 3] = opaque ? 255 : 0;
}

// ---- BackgroundBuffer ----

BackgroundBuffer::BackgroundBuffer(int32_t w, int32_t h)
    : width(w), height(h), texWidth(PowerOfTwoAtLeast(w)), texHeight(PowerOfTwoAtLeast(h)) {
    pixels.assign(static_cast<size_t>(texWidth) * static_cast<size_t>(texHeight), 0u);
}

void BackgroundBuffer::Composite(const Bitmap& bitmap, int32_t x, int32_t y) {
    for (int32_t r = 0; r < bitmap.height; ++r) {
        const int64_t row = int64_t{y} + r;
        if (row < 0 || row >= texHeight) continue;
        for (int32_t i = 0; i < bitmap.width; ++i) {
            const int64_t column = int64_t{x} + i;
            // Columns past the visible width would spill into the row's hidden tail.
            if (column < 0 || column >= width) continue;
            const size_t source = static_cast<size_t>(r) * static_cast<size_t>(bitmap.width) + static_cast<size_t>(i);
            if (!bitmap.mask[source]) continue;
            std::memcpy(&pixels[static_cast<size_t>(row * texWidth + column)], &bitmap.rgba[source * 4], 4);
        }
    }
    dirty = true;
}

void BackgroundBuffer::Draw() {
    if (!dirty) return;
    if (platform::HasCurrentContext()) {
        Texture temporary(reinterpret_cast<const uint8_t*>(pixels.data()), static_cast<uint16_t>(texWidth),
                          static_cast<uint16_t>(texHeight), 4);
        temporary.BindClamped();
        temporary.Bind(0);
        glColor4f(1, 1, 1, 1);
        TexturedQuad(0, 0, static_cast<float>(width), static_cast<float>(height),
                     static_cast<float>(width) / static_cast<float>(texWidth),
                     static_cast<float>(height) / static_cast<float>(texHeight));
        temporary.Release();
    }
    for (int32_t r = 0; r < texHeight; ++r) {
        std::memset(&pixels[static_cast<size_t>(r) * static_cast<size_t>(texWidth)], 0,
                    static_cast<size_t>(width) * sizeof(uint32_t));
    }
    dirty = false;
}

void BackgroundBuffer::SetPixel(int64_t index, const uint8_t colour[3], uint8_t alpha) {
    if (index < 0 || index >= static_cast<int64_t>(pixels.size())) return;
    uint8_t bytes[4] = {colour[0], colour[1], colour[2], alpha};
    std::memcpy(&pixels[static_cast<size_t>(index)], bytes, 4);
}

int64_t BackgroundBuffer::StorageIndex(int64_t i) const {
    return width > 0 ? i + int64_t{texWidth - width} * (i / width) : i;
}

// ---- Slots ----

Bitmap* OglDriver::CreateBitmap16(int32_t w, int32_t h, const uint16_t* stream, uint32_t, const HostPalette* palette) {
    const size_t pixels = w > 0 && h > 0 ? static_cast<size_t>(w) * static_cast<size_t>(h) : 0;
    auto* bitmap = new Bitmap(w, h, stream, RunLengthElementBudget(pixels), palette);
    if (scalingMode == kScaleTextured) bitmap->BuildTexture();
    return bitmap;
}

Bitmap* OglDriver::CreateBitmap8(int32_t w, int32_t h, const uint8_t* stream, uint32_t, const HostPalette* palette) {
    const size_t pixels = w > 0 && h > 0 ? static_cast<size_t>(w) * static_cast<size_t>(h) : 0;
    auto* bitmap = new Bitmap(w, h, stream, RunLengthElementBudget(pixels), palette);
    if (scalingMode == kScaleTextured) bitmap->BuildTexture();
    return bitmap;
}

void OglDriver::DeleteBitmap(Bitmap* bitmap) { delete bitmap; }

void OglDriver::DrawBitmap(Bitmap* bitmap, int32_t x, int32_t y) {
    if (!bitmap) return;
    FlushTranslucent();
    if (directBitmaps != 0) directBitmaps = bitmap->width < kWideBitmap ? 1 : 0;

    if (scalingMode == kScaleTextured) {
        if (directBitmaps == 0 && !starboxDrawn && background) {
            background->Composite(*bitmap, x, y);
            return;
        }
        SetProjectionMode2D(true, kProjection2D);
        SetRenderState(3);
        bitmap->Draw(x, y);
        return;
    }

    SetProjectionMode2D(true, kProjection2D);
    SetRenderState(4);
    if (!GlReady() || bitmap->rgba.empty()) return;
    // A window position is always valid, so a bitmap that starts left of or above
    // the window still shows its visible part (the start-up pixel zoom writes rows
    // downwards from it).
    glWindowPos2f(offsetX + scale * static_cast<float>(x),
                  static_cast<float>(height) - (offsetY + scale * static_cast<float>(y)));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(bitmap->width, bitmap->height, GL_RGBA, GL_UNSIGNED_BYTE, bitmap->rgba.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void OglDriver::FlushBackground() {
    if (scalingMode == kScaleNone || !background || !background->dirty) return;
    projectionMode = kProjectionNone;
    SetProjectionMode2D(true, kProjection2D);
    // In full whatever was applied before; the material cache goes with it.
    renderState = kRenderStateUnknown;
    SetRenderState(3);
    background->Draw();
}

}  // namespace tess::ogl
