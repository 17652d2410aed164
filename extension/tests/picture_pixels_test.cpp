/*
 * Checks ConvertBgrTo16, which packs 3-byte blue-green-red pixels into little-endian 16-bit 565 or
 * 555 words on both a fastest and a portable path, and DoublePixels, which widens each 16-bit
 * pixel into a 32-bit word. Each test compares every output against an independent formula and
 * guards the bytes just past the end.
 */
#include "picture_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace tess {
namespace {

uint16_t Expected(const uint8_t* p, bool is565) {
    const unsigned b = p[0], g = p[1], r = p[2];
    // Keeps the top 5 bits of red and blue and the top 6 (565) or 5 (555) bits of green; pure red
    // 0xFF gives 0xF800 in 565 and 0x7C00 in 555.
    return static_cast<uint16_t>(is565 ? ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3)
                                       : ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
}

// Every count from 0 to 40 (whole groups and every remainder), both formats, both loops,
// each output pixel against the formula and nothing written past the last.
TEST(PicturePixels, ConversionGivesEveryPixelByTheFormula) {
    std::vector<uint8_t> bgr(40 * 3);
    uint32_t seed = 99;
    for (uint8_t& v : bgr) {
        // A fixed linear congruential sequence whose top byte is kept, so every run sees the same
        // pixels.
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(seed >> 24);
    }
    // The extremes of each channel too.
    for (int i = 0; i < 3; ++i) bgr[static_cast<size_t>(i)] = 0xFF;
    for (PixelPath path : {PixelPath::kFastest, PixelPath::kPortable}) {
        for (bool is565 : {true, false}) {
            for (size_t count = 0; count <= 40; ++count) {
                SCOPED_TRACE(testing::Message() << "count " << count << (is565 ? " 565" : " 555") << " path "
                                                << static_cast<int>(path));
                // Four spare 0xEE bytes after the output catch any write past the last pixel,
                // checked below.
                std::vector<uint8_t> out(count * 2 + 4, 0xEE);
                ConvertBgrTo16(bgr.data(), out.data(), count, is565, path);
                for (size_t x = 0; x < count; ++x) {
                    const uint16_t v = static_cast<uint16_t>(out[2 * x] | out[2 * x + 1] << 8);
                    ASSERT_EQ(v, Expected(&bgr[3 * x], is565)) << "pixel " << x;
                }
                EXPECT_EQ(std::vector<uint8_t>(out.end() - 4, out.end()), std::vector<uint8_t>(4, 0xEE));
            }
        }
    }
}

TEST(PicturePixels, DoublingWritesEachPixelTwice) {
    std::vector<uint16_t> in(37);
    // Values wrap to 16 bits, e.g. i = 15 gives 0x12340, stored as 0x2340; 37 pixels is an odd
    // count.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint16_t>(0x1234 * (i + 1));
    std::vector<uint32_t> out(in.size() + 1, 0xEEEEEEEEu);
    DoublePixels(in.data(), out.data(), in.size());
    // The pixel fills both halves of its word, e.g. 0x1234 becomes 0x12341234.
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], (uint32_t{in[i]} << 16) | in[i]) << i;
    EXPECT_EQ(out.back(), 0xEEEEEEEEu);
}

}  // namespace
}  // namespace tess
