// The 16-bit image conversion: every 565 value by the formula, both loops, every count
// and start offset around the vector width, the words' high halves ignored.
#include "image_pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tess::ogl {
namespace {

// Expected is the reference conversion of one 565 value to R, G, B, A bytes. Red is the top 5
// bits, green the middle 6 and blue the low 5, each moved to the high bits of its byte with the
// low bits zero, and alpha is always 0xFF. For example, 0xF800 gives {0xF8, 0, 0, 0xFF} and 0x07E0
// gives {0, 0xFC, 0, 0xFF}.
std::vector<uint8_t> Expected(uint32_t c) {
    return {static_cast<uint8_t>((c >> 8) & 0xF8), static_cast<uint8_t>((c >> 3) & 0xFC),
            static_cast<uint8_t>((c << 3) & 0xFF), 0xFF};
}

TEST(ImagePixels, EveryValueByTheFormulaInBothLoops) {
    std::vector<uint16_t> narrow(65536);
    std::vector<uint32_t> wide(65536);
    for (uint32_t c = 0; c < 65536; ++c) {
        narrow[c] = static_cast<uint16_t>(c);
        wide[c] = (c * 0x9E37u) << 16 | c;  // a different high half for each value
    }
    // Each loop must give the formula's bytes for all 65536 values, from 16-bit input and from
    // words alike. ASSERT stops at the first mismatch, so a broken loop reports one value rather
    // than thousands.
    for (PixelPath path : {PixelPath::kFastest, PixelPath::kPortable}) {
        SCOPED_TRACE(path == PixelPath::kFastest ? "fastest" : "portable");
        std::vector<uint8_t> fromNarrow(65536 * 4), fromWide(65536 * 4);
        Convert565ToRgba(narrow.data(), fromNarrow.data(), narrow.size(), path);
        Convert565WordsToRgba(wide.data(), fromWide.data(), wide.size(), path);
        for (uint32_t c = 0; c < 65536; ++c) {
            const std::vector<uint8_t> want = Expected(c);
            ASSERT_EQ(std::vector<uint8_t>(fromNarrow.begin() + 4 * c, fromNarrow.begin() + 4 * c + 4), want) << c;
            ASSERT_EQ(std::vector<uint8_t>(fromWide.begin() + 4 * c, fromWide.begin() + 4 * c + 4), want) << c;
        }
    }
}

// Counts 0 to 40 from every start 0 to 7 (unaligned input and output), the fastest loop
// against the portable one, and nothing written past the last texel.
TEST(ImagePixels, OddCountsAndOffsetsMatchThePortableLoop) {
    std::vector<uint16_t> narrow(48);
    std::vector<uint32_t> wide(48);
    // A linear congruential sequence gives fixed pseudo-random input, so a failure repeats from
    // run to run. narrow takes each step's upper half; wide takes the whole word, so its high half
    // is rarely zero.
    uint32_t seed = 7;
    for (size_t i = 0; i < narrow.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        narrow[i] = static_cast<uint16_t>(seed >> 16);
        wide[i] = seed;
    }
    // Starts 0 to 7 put the input off any vector alignment, and the output offset of 3 does the
    // same for the output. Since 7 + 40 = 47, every read stays within the 48 entries.
    for (size_t start = 0; start < 8; ++start) {
        for (size_t count = 0; count <= 40; ++count) {
            SCOPED_TRACE(::testing::Message() << "start " << start << " count " << count);
            for (bool words : {false, true}) {
                // Both buffers are filled with 0xEE and hold 3 guard bytes, then count x 4 bytes
                // of output, then 8 guard bytes. A write outside the texels changes a guard byte.
                std::vector<uint8_t> fast(3 + count * 4 + 8, 0xEE), plain(fast.size(), 0xEE);
                if (words) {
                    Convert565WordsToRgba(wide.data() + start, fast.data() + 3, count, PixelPath::kFastest);
                    Convert565WordsToRgba(wide.data() + start, plain.data() + 3, count, PixelPath::kPortable);
                } else {
                    Convert565ToRgba(narrow.data() + start, fast.data() + 3, count, PixelPath::kFastest);
                    Convert565ToRgba(narrow.data() + start, plain.data() + 3, count, PixelPath::kPortable);
                }
                // The whole buffer is compared, guards included, so the fastest loop must write
                // exactly what the portable loop writes and nothing more.
                ASSERT_EQ(fast, plain) << (words ? "words" : "16 bits");
                for (size_t x = 0; x < count; ++x) {
                    // The words are masked to their low 16 bits because the conversion must ignore
                    // each word's high half.
                    const uint32_t c = words ? wide[start + x] & 0xFFFFu : narrow[start + x];
                    ASSERT_EQ(std::vector<uint8_t>(plain.begin() + 3 + 4 * x, plain.begin() + 7 + 4 * x), Expected(c));
                }
                EXPECT_EQ(std::vector<uint8_t>(plain.end() - 8, plain.end()), std::vector<uint8_t>(8, 0xEE));
                EXPECT_EQ(std::vector<uint8_t>(plain.begin(), plain.begin() + 3), std::vector<uint8_t>(3, 0xEE));
            }
        }
    }
}

}  // namespace
}  // namespace tess::ogl
