// Decoded 4:2:0 pictures (BT.601, video range, as MPEG-4 Visual gives them) to the packed
// blue-green-red rows of the module's output.
#pragma once

#include <cstddef>
#include <cstdint>

namespace divx {

// Which loops convert: the widest the processor runs, those up to 256 or 128 bits, or the
// plain one every processor runs. All give the same bytes (tests check each).
enum class ConvertPath : uint8_t { kFastest, kAvx2, kSsse3, kPortable };

// The picture's planes: luma of width x height, both chroma planes of half the width and
// height (rounded up), each row `stride` bytes after the last.
struct Planes420 {
    const uint8_t* plane[3];  // Y, U (Cb), V (Cr)
    ptrdiff_t stride[3];
};

// Writes row k of the picture at out + k * outStride (the stride may be negative), width x 3
// bytes a row and nothing else.
void Yuv420ToBgr(const Planes420& in, int width, int height, uint8_t* out, ptrdiff_t outStride,
                 ConvertPath path = ConvertPath::kFastest);

}  // namespace divx
