/*
 * Writes screenshots as uncompressed, bottom-up 24-bit BMP files. RequestScreenshot stores a file
 * name; WriteScreenshot reads the frame back with glReadPixels and hands it to WriteBmp, which
 * writes the BmpHeader bytes and then each row through an atomic game file. BmpRowSize gives the
 * padded row length used both for the read-back buffer and for the file. WriteScreenshot needs a
 * pending name and clears it whatever happens.
 */
#include "screenshot.h"

#include <epoxy/gl.h>

#include <limits>

#include "ogl_driver.h"
#include "slot_guard.h"
#include "tess/game_files.h"

namespace tess::ogl {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize;

// Little-endian, as BMP stores numbers: 0x4D42 goes out as 0x42, 0x4D.
void Put16(uint8_t*& out, uint32_t v) {
    *out++ = static_cast<uint8_t>(v);
    *out++ = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t*& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

uint64_t BmpRowSize(int32_t width) {
    const uint64_t w = width > 0 ? static_cast<uint64_t>(width) : 0;
    // Rounds 3 bytes per pixel up to a multiple of 4: width 5 gives 15, stored as 16. A negative
    // width counts as 0.
    return (3 * w + 3) / 4 * 4;
}

std::optional<BmpHeaderBytes> BmpHeader(int32_t w, int32_t h) {
    if (w < 0 || h < 0) return std::nullopt;
    const uint64_t imageBytes = BmpRowSize(w) * static_cast<uint64_t>(h);
    // Checked in 64 bits before any cast, so a size that overflows the 32-bit file-size field is
    // refused rather than wrapped.
    if (imageBytes + kPixelOffset > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    BmpHeaderBytes header{};
    uint8_t* out = header.data();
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
    // An image size of 0 is allowed for uncompressed images.
    Put32(out, 0);
    Put32(out, 1);  // one pixel per metre
    Put32(out, 1);
    Put32(out, 0);
    Put32(out, 0);
    return header;
}

// Row by row through one row buffer: the frame read back is the only full-size copy.
bool WriteBmp(const std::vector<uint8_t>& pixels, const std::string& fileName, int32_t w, int32_t h) {
    const std::optional<BmpHeaderBytes> header = BmpHeader(w, h);
    if (!header) return false;
    const size_t rowSize = static_cast<size_t>(BmpRowSize(w));
    // A buffer shorter than h padded rows is refused before any file is opened.
    if (pixels.size() < rowSize * static_cast<size_t>(h)) return false;
    // A full disk must not leave a file whose header promises rows that are not there.
    tess::AtomicGameFile file(fileName);
    if (!file.Write(header->data(), header->size())) return false;
    std::vector<uint8_t> row(rowSize, 0);  // the padding stays zero
    const size_t pixelBytes = 3 * static_cast<size_t>(w);
    for (size_t r = 0; r < static_cast<size_t>(h); ++r) {
        const uint8_t* src = pixels.data() + r * rowSize;
        // GL gives RGB and the file stores BGR, so the first and third bytes of each pixel swap.
        for (size_t i = 0; i < pixelBytes; i += 3) {
            row[i] = src[i + 2];
            row[i + 1] = src[i + 1];
            row[i + 2] = src[i];
        }
        // A failed row returns before Commit.
        if (!file.Write(row.data(), rowSize)) return false;
    }
    return file.Commit();
}

void OglDriver::RequestScreenshot(const char* fileName) {
    GuardSlot("RequestScreenshot", [&] {
        // A null name leaves any earlier request unchanged.
        if (fileName) screenshotName = std::string(fileName);
    });
}

void OglDriver::WriteScreenshot() {
    if (GlReady() && width >= 0 && height >= 0) {
        const uint64_t bytes = BmpRowSize(width) * static_cast<uint64_t>(height);
        // The same 32-bit cap as BmpHeader, so no buffer is allocated for a frame that could not
        // be written.
        if (bytes <= std::numeric_limits<uint32_t>::max()) {
            std::vector<uint8_t> pixels(static_cast<size_t>(bytes));
            // Rows padded to 4 bytes, as the file stores them.
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
            WriteBmp(pixels, *screenshotName, width, height);
        }
    }
    // Cleared even when nothing was written, so a request gets one attempt.
    screenshotName.reset();
}

}  // namespace tess::ogl
