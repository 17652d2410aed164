// The movie player's picture steps written as one plain loop: 24-bit picture (rows
// bottom-up, blue-green-red) to 16-bit pixels, turned upside down and, when doubled, each
// pixel written twice, with the first height % 16 rows black. The yardstick the player's
// own steps are compared with, for their bytes and their speed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tess::testing {

inline void PlainPictureSteps(const uint8_t* bgr, int width, int height, bool is565, bool doubled,
                              uint16_t* out) {
    const int black = height % 16;
    const int outWidth = doubled ? 2 * width : width;
    for (int k = 0; k < height; ++k) {
        const uint8_t* s = bgr + static_cast<size_t>(k) * width * 3;
        uint16_t* d = out + static_cast<size_t>(height - 1 - k) * outWidth;
        for (int x = 0; x < width; ++x, s += 3) {
            uint16_t v = 0;
            if (k >= black) {
                v = is565 ? static_cast<uint16_t>(((s[2] & 0xF8) << 8) | ((s[1] & 0xFC) << 3) | (s[0] >> 3))
                          : static_cast<uint16_t>(((s[2] & 0xF8) << 7) | ((s[1] & 0xF8) << 2) | (s[0] >> 3));
            }
            if (doubled) {
                d[2 * x] = v;
                d[2 * x + 1] = v;
            } else {
                d[x] = v;
            }
        }
    }
}

}  // namespace tess::testing
