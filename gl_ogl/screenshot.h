// Screenshots as uncompressed 24-bit BMP files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tess::ogl {

// Bytes in one stored row of a 24-bit image: 3 x width rounded up to 4.
uint64_t BmpRowSize(int32_t width);

// The whole file for a bottom-up frame of RGB rows of BmpRowSize(w) bytes each;
// empty when the sizes do not fit the format or the pixels are short.
std::vector<uint8_t> EncodeBmp(const std::vector<uint8_t>& pixels, int32_t w, int32_t h);

// Writes the file; false when it cannot be created.
bool WriteBmp(const std::vector<uint8_t>& pixels, const std::string& fileName, int32_t w, int32_t h);

}  // namespace tess::ogl
