// The host's RGB565 image pixels to RGBA texels: red (c >> 8) & 0xF8, green (c >> 3) & 0xFC,
// blue (c << 3) & 0xFF, alpha 255. Four bytes a texel is the layout GL copies without
// converting; the alpha changes nothing drawn, as an RGB texture reads alpha 1 too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tess::ogl {

// Which loop converts: the fastest the processor runs, or the plain one every processor
// runs (tests check each).
enum class PixelPath : uint8_t { kFastest, kPortable };

// count 16-bit pixels to count RGBA texels (4 bytes each) at out.
void Convert565ToRgba(const uint16_t* in, uint8_t* out, size_t count, PixelPath path = PixelPath::kFastest);
// The same from 32-bit words whose low 16 bits hold the pixel (the high half is not colour).
void Convert565WordsToRgba(const uint32_t* in, uint8_t* out, size_t count,
                           PixelPath path = PixelPath::kFastest);

}  // namespace tess::ogl
