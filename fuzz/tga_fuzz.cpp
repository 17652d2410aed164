// Arbitrary bytes as a TGA file, whole and as an archive member of a given size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "textures.h"

namespace {

// Inputs whose header claims more pixels than this are passed over. A picture this small
// already takes every path of the reader: filled raw or by runs, a packet cut at its end,
// data that stops short, any shape from 4096 x 1 to 1 x 4096. A larger one only repeats
// packets or zero-fills more of its buffer, and the instrumented reader pays for every
// byte of it on every input: a header of a few bytes that claims the reader's 256 MiB cap
// took seconds. Claims beyond the cap stay in, since the reader refuses them before it
// allocates anything.
constexpr uint64_t kMaxFuzzedPixels = 4096;

bool ClaimsLargePicture(const uint8_t* data, size_t size) {
    if (size < 18) return false;
    const uint64_t pixels = uint64_t(data[12] | data[13] << 8) * uint64_t(data[14] | data[15] << 8);
    return pixels > kMaxFuzzedPixels && pixels * (data[16] / 8u) <= tess::ogl::kMaxImageBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ClaimsLargePicture(data, size)) return 0;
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
