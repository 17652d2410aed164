// Arbitrary bytes as a TGA file, whole and as an archive member of a given size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "textures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    bytes.push_back(0);  // fmemopen wants a buffer of at least one byte
    for (const uint64_t limit : {tess::ogl::kNoByteLimit, uint64_t{size / 2}}) {
        std::FILE* f = fmemopen(bytes.data(), size ? size : 1, "rb");
        if (!f) return 0;
        tess::ogl::TgaImage image;
        if (image.Read(f, limit)) {
            // Decoded pixels are exactly the claimed size.
            if (image.pixels.size() != image.byteSize ||
                image.byteSize % (size_t{image.width} * image.height) != 0)
                __builtin_trap();
            image.AddAlpha(7);
            image.RemoveAlpha();
        }
        std::fclose(f);
    }
    return 0;
}
