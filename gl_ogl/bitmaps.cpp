// Bitmaps and the background buffer.
#include "bitmaps.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/uio.h>
#include <unistd.h>
#endif

#include "ogl_driver.h"
#include "process_state.h"
#include "raster_position.h"
#include "slot_guard.h"

namespace tess::ogl {

// ---- Host streams ----

namespace {

constexpr size_t kPage = 4096;

// Copies up to n bytes from this process's own memory, stopping at the first page that
// cannot be read. The host's run-length streams carry no length, so this is where a
// stream really ends.
size_t ReadOwnMemory(const uint8_t* from, uint8_t* to, size_t n) {
#ifdef _WIN32
    SIZE_T got = 0;
    if (ReadProcessMemory(GetCurrentProcess(), from, to, n, &got)) return static_cast<size_t>(got);
    if (got > 0) return static_cast<size_t>(got);
    // Wine run by qemu-user cannot read its own process this way (the emulator's addresses
    // are not the process's): the page's protection decides instead.
    MEMORY_BASIC_INFORMATION page{};
    if (VirtualQuery(from, &page, sizeof page) != sizeof page || page.State != MEM_COMMIT) return 0;
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    if (!(page.Protect & readable) || (page.Protect & PAGE_GUARD)) return 0;
    std::memcpy(to, from, n);  // n never passes the page's end
    return n;
#else
    iovec local{to, n};
    iovec remote{const_cast<uint8_t*>(from), n};
    const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EFAULT) return 0;
    // Not allowed here (ENOSYS, EPERM): only the element limit guards the read.
    std::memcpy(to, from, n);
    return n;
#endif
}

// The stream's elements, read a page at a time up to `elements` or to the end of readable
// memory, whichever comes first.
template <typename Element>
class HostStream {
  public:
    HostStream(const Element* stream, size_t elements) : at_(reinterpret_cast<const uint8_t*>(stream)) {
        const uintptr_t start = reinterpret_cast<uintptr_t>(at_);
        const size_t room = static_cast<size_t>(UINTPTR_MAX - start) / sizeof(Element);
        bytesLeft_ = (elements < room ? elements : room) * sizeof(Element);
        if (!stream) bytesLeft_ = 0;
    }

    bool Next(uint32_t& out) {
        uint8_t bytes[sizeof(Element)];
        for (uint8_t& b : bytes) {
            if (used_ == filled_ && !Fill()) return false;
            b = buffer_[used_++];
        }
        Element e;
        std::memcpy(&e, bytes, sizeof e);
        out = e;
        return true;
    }

  private:
    bool Fill() {
        if (bytesLeft_ == 0) return false;
        // Whole pages only: a copy is either all readable or stops at a page's start.
        const size_t toPageEnd = kPage - reinterpret_cast<uintptr_t>(at_) % kPage;
        const size_t want = std::min({toPageEnd, bytesLeft_, sizeof buffer_});
        const size_t got = ReadOwnMemory(at_, buffer_, want);
        if (got == 0) {
            bytesLeft_ = 0;
            return false;
        }
        at_ += got;
        bytesLeft_ -= got;
        used_ = 0;
        filled_ = got;
        return true;
    }

    const uint8_t* at_;
    size_t bytesLeft_ = 0;
    uint8_t buffer_[kPage];
    size_t used_ = 0;
    size_t filled_ = 0;
};

}  // namespace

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

bool Bitmap::HasPixels() const {
    return width > 0 && height > 0 && mask.size() == static_cast<size_t>(width) * static_cast<size_t>(height);
}

template <typename Element>
void Bitmap::Decode(int32_t w, int32_t h, const Element* stream, size_t elements, const HostPalette* palette) {
    // The sizes stay whatever they are: the wide-bitmap decision of a frame uses the width.
    width = w;
    height = h;
    texWidth = PowerOfTwoAtLeast(w);
    texHeight = PowerOfTwoAtLeast(h);
    if (w <= 0 || h <= 0) return;
    // Four bytes a pixel and one of mask.
    if (uint64_t{static_cast<uint32_t>(w)} * static_cast<uint32_t>(h) * 5 > kMaxPixelBytes) return;
    const size_t total = static_cast<size_t>(w) * static_cast<size_t>(h);
    try {
        rgba.assign(total * 4, 0);
        mask.assign(total, 0);
    } catch (const std::bad_alloc&) {
        // No room for the pixels: the bitmap keeps its sizes and has none.
        rgba.clear();
        mask.clear();
        return;
    }

    HostStream<Element> in(stream, elements);
    size_t p = 0;
    while (p < total) {
        uint32_t op = 0, count = 0;
        if (!in.Next(op) || !in.Next(count)) break;
        const size_t run = count < total - p ? count : total - p;
        if (op == kRunLiteral) {
            for (size_t i = 0; i < run; ++i, ++p) {
                uint32_t index = 0;
                if (!in.Next(index)) return;
                PaletteColour(palette, index, &rgba[p * 4]);
                rgba[p * 4 + 3] = 255;
                mask[p] = 1;
            }
            // The indices of a cut run are not needed: the bitmap is full.
        } else if (op == kRunRepeat) {
            uint32_t index = 0;
            if (!in.Next(index)) break;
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
    if (!HasPixels() || texWidth > kMaxTextureSide || texHeight > kMaxTextureSide) return;
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(texWidth)} * static_cast<uint32_t>(texHeight) * 4;
    if (bytes > kMaxPixelBytes) return;
    std::vector<uint8_t> buffer;
    try {
        buffer.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        return;  // drawn as a bitmap without texture: nothing
    }
    const KeepTextureState keep;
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
    dirty = true;
    if (!bitmap.HasPixels()) return;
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

namespace {

// A bitmap that cannot be made is none: DrawBitmap and DeleteBitmap ignore null.
template <typename Element>
Bitmap* CreateBitmap(const char* slot, int32_t w, int32_t h, const Element* stream, const HostPalette* palette,
                     bool textured) {
    return GuardSlot(
        slot,
        [&]() -> Bitmap* {
            auto bitmap = std::make_unique<Bitmap>(w, h, stream, kWholeHostStream, palette);
            if (textured) bitmap->BuildTexture();
            return bitmap.release();
        },
        []() -> Bitmap* { return nullptr; });
}

}  // namespace

Bitmap* OglDriver::CreateBitmap16(int32_t w, int32_t h, const uint16_t* stream, uint32_t, const HostPalette* palette) {
    return CreateBitmap("CreateBitmap16", w, h, stream, palette, scalingMode == kScaleTextured);
}

Bitmap* OglDriver::CreateBitmap8(int32_t w, int32_t h, const uint8_t* stream, uint32_t, const HostPalette* palette) {
    return CreateBitmap("CreateBitmap8", w, h, stream, palette, scalingMode == kScaleTextured);
}

void OglDriver::DeleteBitmap(Bitmap* bitmap) {
    GuardSlot("DeleteBitmap", [&] { delete bitmap; });
}

void OglDriver::DrawBitmap(Bitmap* bitmap, int32_t x, int32_t y) {
    GuardSlot("DrawBitmap", [&] { DrawBitmapNow(bitmap, x, y); });
}

void OglDriver::DrawBitmapNow(Bitmap* bitmap, int32_t x, int32_t y) {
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
        currentMaterial = nullptr;  // the bitmap's texture is bound now
        return;
    }

    SetProjectionMode2D(true, kProjection2D);
    SetRenderState(4);
    if (!GlReady() || !bitmap->HasPixels()) return;
    // Valid wherever it lies, so a bitmap that starts left of or above the window still
    // shows its visible part (the start-up pixel zoom writes rows downwards from it).
    PlaceRaster(offsetX + scale * static_cast<float>(x),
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
