// Arbitrary bytes as a run-length bitmap: the first four bytes give the size and
// the element width, the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bitmaps.h"

namespace {

// The decoded image has exactly one pixel per place of a valid size, none otherwise.
void CheckSize(const tess::ogl::Bitmap& b, int32_t width, int32_t height) {
    const bool valid = width >= 1 && height >= 1;
    const size_t pixels = valid ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
    if (b.mask.size() != pixels || b.rgba.size() != pixels * 4) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int32_t width = data[0] % 70 - 2;  // a few negative and zero sizes too
    const int32_t height = data[1] % 70 - 2;
    const bool wide = data[2] & 1;
    const bool withPalette = data[3] & 1;
    static std::vector<uint8_t> entries(65536 * 3, 0x5A);
    tess::ogl::HostPalette palette{};
    palette.entries = entries.data();
    const tess::ogl::HostPalette* p = withPalette ? &palette : nullptr;

    const uint8_t* stream = data + 4;
    const size_t bytes = size - 4;
    if (wide) {
        std::vector<uint16_t> elements(bytes / 2);
        if (!elements.empty()) std::memcpy(elements.data(), stream, elements.size() * 2);
        tess::ogl::Bitmap bitmap(width, height, elements.data(), elements.size(), p);
        CheckSize(bitmap, width, height);
    } else {
        tess::ogl::Bitmap bitmap(width, height, stream, bytes, p);
        CheckSize(bitmap, width, height);
        // Composite wherever the stream says.
        static tess::ogl::BackgroundBuffer buffer(640, 480);
        const int32_t x = bytes > 0 ? static_cast<int8_t>(stream[0]) * 6 : 0;
        const int32_t y = bytes > 1 ? static_cast<int8_t>(stream[1]) * 5 : 0;
        buffer.Composite(bitmap, x, y);
        buffer.Draw();
    }
    return 0;
}
