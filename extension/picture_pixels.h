// Pixel loops of the movie player: 24-bit blue-green-red pixels to the host's 16-bit
// pixels (5-6-5 or 5-5-5, little-endian), and 16-bit pixels written twice.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tess {

// Which loop converts: the fastest the processor runs, or the plain one every processor
// runs (tests check each).
enum class PixelPath : uint8_t { kFastest, kPortable };

// count pixels of three bytes (blue, green, red) from bgr to count 16-bit pixels at out.
void ConvertBgrTo16(const uint8_t* bgr, uint8_t* out, size_t count, bool is565,
                    PixelPath path = PixelPath::kFastest);

// Each of count pixels written twice: out[x] holds in[x] in both halves.
void DoublePixels(const uint16_t* in, uint32_t* out, size_t count);

}  // namespace tess
