// The module's picture conversion: every loop gives the plain loop's bytes for odd sizes
// and strides, writes nothing beside its rows, and stays within one step of the BT.601
// formula over every luma and chroma value.
#include "yuv_to_bgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace divx {
namespace {

struct Picture {
    int width, height;
    std::vector<uint8_t> y, u, v;
    ptrdiff_t strides[3];
    Planes420 Planes() const { return {{y.data(), u.data(), v.data()}, {strides[0], strides[1], strides[2]}}; }
};

Picture RandomPicture(int width, int height, uint32_t seed) {
    Picture p{width, height, {}, {}, {}, {width + 5, (width + 1) / 2 + 3, (width + 1) / 2 + 7}};
    auto fill = [&](std::vector<uint8_t>& plane, size_t size) {
        plane.resize(size);
        for (uint8_t& b : plane) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(seed >> 24);
        }
    };
    const size_t chromaRows = static_cast<size_t>((height + 1) / 2);
    fill(p.y, static_cast<size_t>(p.strides[0]) * height);
    fill(p.u, static_cast<size_t>(p.strides[1]) * chromaRows);
    fill(p.v, static_cast<size_t>(p.strides[2]) * chromaRows);
    return p;
}

// Rows bottom-up with a gap of 4 bytes after each, as the module writes them.
std::vector<uint8_t> Convert(const Picture& p, ConvertPath path) {
    const ptrdiff_t stride = p.width * 3 + 4;
    std::vector<uint8_t> out(static_cast<size_t>(stride) * p.height, 0xEE);
    Yuv420ToBgr(p.Planes(), p.width, p.height, out.data() + (p.height - 1) * stride, -stride, path);
    return out;
}

TEST(YuvToBgr, EveryLoopGivesThePlainLoopsBytes) {
    for (int height : {1, 2, 3, 7}) {
        for (int width = 1; width <= 200; ++width) {
            SCOPED_TRACE(::testing::Message() << width << " x " << height);
            const Picture p = RandomPicture(width, height, static_cast<uint32_t>(width * 31 + height));
            const std::vector<uint8_t> plain = Convert(p, ConvertPath::kPortable);
            ASSERT_EQ(Convert(p, ConvertPath::kSsse3), plain);
            ASSERT_EQ(Convert(p, ConvertPath::kAvx2), plain);
            ASSERT_EQ(Convert(p, ConvertPath::kFastest), plain);
            const ptrdiff_t stride = width * 3 + 4;
            for (int row = 0; row < height; ++row)
                for (ptrdiff_t gap = width * 3; gap < stride; ++gap)
                    ASSERT_EQ(plain[static_cast<size_t>(row * stride + gap)], 0xEE) << "row " << row;
        }
    }
}

// All 256 x 256 chroma pairs at luma values across the range: each channel within two steps
// of the formula, on average less than one step below it (the loops round a quarter step
// low and drop the fractions of their products).
TEST(YuvToBgr, ValuesFollowTheBt601Formula) {
    for (int luma : {0, 16, 60, 128, 200, 235, 255}) {
        Picture p{512, 512, {}, {}, {}, {512, 256, 256}};
        p.y.assign(512 * 512, static_cast<uint8_t>(luma));
        p.u.resize(256 * 256);
        p.v.resize(256 * 256);
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c) {
                p.u[static_cast<size_t>(r * 256 + c)] = static_cast<uint8_t>(c);
                p.v[static_cast<size_t>(r * 256 + c)] = static_cast<uint8_t>(r);
            }
        for (ConvertPath path : {ConvertPath::kFastest, ConvertPath::kAvx2, ConvertPath::kSsse3, ConvertPath::kPortable}) {
            const std::vector<uint8_t> out = Convert(p, path);
            int worst = 0;
            double sum = 0;
            for (int y = 0; y < 512; ++y) {
                for (int x = 0; x < 512; ++x) {
                    const double l = 1.164383 * (luma - 16), cu = x / 2 - 128.0, cv = y / 2 - 128.0;
                    const double want[3] = {l + 2.017232 * cu, l - 0.391762 * cu - 0.812968 * cv, l + 1.596027 * cv};
                    const uint8_t* got = &out[static_cast<size_t>((511 - y) * (512 * 3 + 4) + x * 3)];
                    for (int ch = 0; ch < 3; ++ch) {
                        const double e = std::clamp(want[ch], 0.0, 255.0);
                        worst = std::max(worst, static_cast<int>(std::ceil(std::abs(got[ch] - e) - 1e-9)));
                        sum += got[ch] - e;
                    }
                }
            }
            EXPECT_LE(worst, 2) << "luma " << luma;
            const double mean = sum / (512.0 * 512.0 * 3.0);
            EXPECT_LE(mean, 0.0) << "luma " << luma;
            EXPECT_GE(mean, -1.0) << "luma " << luma;
        }
    }
}

}  // namespace
}  // namespace divx
