#include "screenshot.h"

#include <epoxy/gl.h>

#include <limits>

#include "ogl_driver.h"
#include "tess/game_files.h"

namespace tess::ogl {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize;

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

uint64_t BmpRowSize(int32_t width) {
    const uint64_t w = width > 0 ? static_cast<uint64_t>(width) : 0;
    return (3 * w + 3) / 4 * 4;
}

std::vector<uint8_t> EncodeBmp(const std::vector<uint8_t>& pixels, int32_t w, int32_t h) {
    if (w < 0 || h < 0) return {};
    const uint64_t rowSize = BmpRowSize(w);
    const uint64_t imageBytes = rowSize * static_cast<uint64_t>(h);
    if (imageBytes + kPixelOffset > std::numeric_limits<uint32_t>::max()) return {};
    if (pixels.size() < imageBytes) return {};

    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(imageBytes + kPixelOffset));
    Put16(out, 0x4D42);  // "BM"
    Put32(out, static_cast<uint32_t>(kPixelOffset + imageBytes));
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, kPixelOffset);
    Put32(out, kInfoHeaderSize);
    Put32(out, static_cast<uint32_t>(w));
    Put32(out, static_cast<uint32_t>(h));  // positive: bottom-up rows
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);  // uncompressed
    Put32(out, 0);
    Put32(out, 1);  // one pixel per metre
    Put32(out, 1);
    Put32(out, 0);
    Put32(out, 0);

    const size_t row = static_cast<size_t>(rowSize);
    const size_t pixelBytes = 3 * static_cast<size_t>(w);
    for (size_t r = 0; r < static_cast<size_t>(h); ++r) {
        const uint8_t* src = pixels.data() + r * row;
        for (size_t i = 0; i < pixelBytes; i += 3) {
            out.push_back(src[i + 2]);
            out.push_back(src[i + 1]);
            out.push_back(src[i]);
        }
        out.insert(out.end(), row - pixelBytes, 0);
    }
    return out;
}

bool WriteBmp(const std::vector<uint8_t>& pixels, const std::string& fileName, int32_t w, int32_t h) {
    const std::vector<uint8_t> bytes = EncodeBmp(pixels, w, h);
    if (bytes.empty()) return false;
    tess::GameFile file = tess::OpenGameFile(fileName, "wb");
    if (!file) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    return true;
}

void OglDriver::RequestScreenshot(const char* fileName) {
    if (fileName) screenshotName = std::string(fileName);
}

void OglDriver::WriteScreenshot() {
    if (GlReady() && width >= 0 && height >= 0) {
        const uint64_t bytes = BmpRowSize(width) * static_cast<uint64_t>(height);
        if (bytes <= std::numeric_limits<uint32_t>::max()) {
            std::vector<uint8_t> pixels(static_cast<size_t>(bytes));
            // Rows padded to 4 bytes, as the file stores them.
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
            WriteBmp(pixels, *screenshotName, width, height);
        }
    }
    screenshotName.reset();
}

}  // namespace tess::ogl
