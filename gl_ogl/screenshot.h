// Screenshots as uncompressed 24-bit BMP files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tess::ogl {

// Bytes in one stored row of a 24-bit image: 3 x width rounded up to 4.
uint64_t BmpRowSize(int32_t width);

using BmpHeaderBytes = std::array<uint8_t, 54>;

// The file and information headers of a w x h file; none when the sizes do not fit the
// format.
std::optional<BmpHeaderBytes> BmpHeader(int32_t w, int32_t h);

// Writes the file from a bottom-up frame of RGB rows of BmpRowSize(w) bytes each; false
// when the sizes do not fit, the pixels are short or the file cannot be created.
bool WriteBmp(const std::vector<uint8_t>& pixels, const std::string& fileName, int32_t w, int32_t h);

}  // namespace tess::ogl
