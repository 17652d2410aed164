/*
 * Converts 4:2:0 planar YUV into packed BGR24 using 6-bit fixed-point BT.601 coefficients.
 * Yuv420ToBgr walks two luma rows at a time, since both share one chroma row, and passes each pair
 * to Rows. Rows runs the widest vector loop the requested path and the CPU allow; each loop
 * returns the column where it stopped, and the next narrower loop, finally RowsPortable, finishes
 * the row. Every loop builds each term from the same 16-bit high-half products and floor shifts,
 * so all paths give identical bytes.
 */
#include "yuv_to_bgr.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DIVX_HAVE_X86_PATHS 1
#endif

namespace divx {

namespace {

// Fixed point with six fraction bits, every product the high half of a 16 x 16-bit
// multiply, so that the vector loops and the plain one compute the same integers.
// Luma: (y << 8) x 1.164 x 64 x 256 / 65536 less 16 x 1.164 x 64. The extra 16 puts the
// result a quarter step below nearest rounding, where libswscale's own fast path lies, so
// that the two agree within 2.
constexpr int kLumaScale = 19077;
// Example: luma 235 with neutral chroma gives (60160*19077)>>16 = 17512, less 1208 is 16304, and
// 16304>>6 = 254; luma 16 gives 1192-1208 = -16, clamped to 0.
constexpr int kLumaOffset = 1192 + 16;
// Chroma ((c - 128) << 8) products: red 1.596 x V, green 0.391 x U + 0.813 x V, blue
// 2.017 x U as U / 2 (a shift) plus 0.017 x U.
constexpr int kRedV = 26149;
// Each chroma constant is its coefficient times 16384, so HighHalf((c-128)*256, k) is (c-128)
// times the coefficient times 64, the six fraction bits; 1.596*16384 = 26149.
constexpr int kGreenU = 6406;
constexpr int kGreenV = 13320;
// 2.017*16384 would exceed the signed 16-bit range the vector multiplies need, so blue takes
// (c-128)*128 from a shift and only the 0.017 remainder from a product.
constexpr int kBlueU = 279;

// Operands fit in 16 bits, so the product fits an int; the shift floors negative products, as the
// signed vector high-half multiply does.
inline int HighHalf(int a, int b) { return (a * b) >> 16; }
// Drops the six fraction bits with a floor, then clamps to 0..255, matching the vector loops'
// arithmetic shift and saturating pack.
inline uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v >> 6, 0, 255)); }

// The pixels from x to width of one or two rows (y1 null: one) that share a chroma row.
void RowsPortable(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* o0,
                  uint8_t* o1, int x, int width) {
    // Starts at the column where the vector loops stopped.
    for (; x < width; ++x) {
        // Pixels x and x+1 share chroma column x/2; the 256 factor matches the vector loops' shift
        // left by 8.
        const int cu = (u[x / 2] - 128) * 256, cv = (v[x / 2] - 128) * 256;
        const int red = HighHalf(cv, kRedV);
        const int green = HighHalf(cu, kGreenU) + HighHalf(cv, kGreenV);
        const int blue = HighHalf(cu, kBlueU) + (cu >> 1);
        // A null y1 is the last row of an odd height, which has no partner.
        for (int row = 0; row < (y1 ? 2 : 1); ++row) {
            // Shifting luma into the high byte before the multiply mirrors the vector loops, which
            // interleave it above a zero byte.
            const int luma = ((((row ? y1 : y0)[x] << 8) * kLumaScale) >> 16) - kLumaOffset;
            uint8_t* out = (row ? o1 : o0) + 3 * x;
            out[0] = Clamp(luma + blue);
            out[1] = Clamp(luma - green);
            out[2] = Clamp(luma + red);
        }
    }
}

#ifdef DIVX_HAVE_X86_PATHS

// A shuffle index with the high bit set makes the output byte zero, so the three shuffled channels
// can be merged with OR.
constexpr char Z = static_cast<char>(0x80);  // a shuffle index that gives zero

// Shuffles that spread 16 blue, green and red bytes over three 16-byte runs of pixels.
#define DIVX_BGR_SHUFFLES(set)                                                           \
    const auto b0 = set(0, Z, Z, 1, Z, Z, 2, Z, Z, 3, Z, Z, 4, Z, Z, 5);                 \
    const auto g0 = set(Z, 0, Z, Z, 1, Z, Z, 2, Z, Z, 3, Z, Z, 4, Z, Z);                 \
    const auto r0 = set(Z, Z, 0, Z, Z, 1, Z, Z, 2, Z, Z, 3, Z, Z, 4, Z);                 \
    const auto b1 = set(Z, Z, 6, Z, Z, 7, Z, Z, 8, Z, Z, 9, Z, Z, 10, Z);                \
    const auto g1 = set(5, Z, Z, 6, Z, Z, 7, Z, Z, 8, Z, Z, 9, Z, Z, 10);                \
    const auto r1 = set(Z, 5, Z, Z, 6, Z, Z, 7, Z, Z, 8, Z, Z, 9, Z, Z);                 \
    const auto b2 = set(Z, 11, Z, Z, 12, Z, Z, 13, Z, Z, 14, Z, Z, 15, Z, Z);            \
    const auto g2 = set(Z, Z, 11, Z, Z, 12, Z, Z, 13, Z, Z, 14, Z, Z, 15, Z);            \
    const auto r2 = set(10, Z, Z, 11, Z, Z, 12, Z, Z, 13, Z, Z, 14, Z, Z, 15)

#define DIVX_SET128(...) _mm_setr_epi8(__VA_ARGS__)
// The 256-bit byte shuffle works within each 16-byte lane, so the same indices are repeated for
// both lanes.
#define DIVX_SET256(...) _mm256_setr_epi8(__VA_ARGS__, __VA_ARGS__)

// One run of blue-green-red bytes from the three channels.
__attribute__((target("ssse3"))) inline __m128i Spread(__m128i b, __m128i g, __m128i r, __m128i sb, __m128i sg,
                                                       __m128i sr) {
    // Each shuffle zeroes the two other channels' positions, so OR combines them without overlap.
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, sb), _mm_shuffle_epi8(g, sg)), _mm_shuffle_epi8(r, sr));
}

__attribute__((target("avx2"))) inline __m256i Spread(__m256i b, __m256i g, __m256i r, __m256i sb, __m256i sg,
                                                      __m256i sr) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, sb), _mm256_shuffle_epi8(g, sg)),
                           _mm256_shuffle_epi8(r, sr));
}

// Sixteen pixels a row a step: chroma terms once for both rows, each doubled to its two
// pixels by interleaving with itself.
__attribute__((target("ssse3"))) int RowsSsse3(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                               const uint8_t* v, uint8_t* o0, uint8_t* o1, int x, int width) {
    DIVX_BGR_SHUFFLES(DIVX_SET128);
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    // Each step needs 16 luma bytes and 8 chroma bytes from each plane.
    for (; x + 16 <= width; x += 16) {
        // Subtracting 128 and shifting left by 8 gives (c-128)*256, which spans -32768..32512 and
        // so fits a signed word.
        const __m128i cu = _mm_slli_epi16(
            _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2)), zero), half), 8);
        const __m128i cv = _mm_slli_epi16(
            _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2)), zero), half), 8);
        const __m128i red = _mm_mulhi_epi16(cv, _mm_set1_epi16(kRedV));
        const __m128i green =
            _mm_add_epi16(_mm_mulhi_epi16(cu, _mm_set1_epi16(kGreenU)), _mm_mulhi_epi16(cv, _mm_set1_epi16(kGreenV)));
        const __m128i blue = _mm_add_epi16(_mm_mulhi_epi16(cu, _mm_set1_epi16(kBlueU)), _mm_srai_epi16(cu, 1));
        // Interleaving a word with itself copies each chroma term to its two pixels: the low half
        // serves pixels 0..7, the high half pixels 8..15.
        const __m128i chroma[2][3] = {
            {_mm_unpacklo_epi16(blue, blue), _mm_unpacklo_epi16(green, green), _mm_unpacklo_epi16(red, red)},
            {_mm_unpackhi_epi16(blue, blue), _mm_unpackhi_epi16(green, green), _mm_unpackhi_epi16(red, red)}};
        for (int row = 0; row < (y1 ? 2 : 1); ++row) {
            const __m128i luma8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>((row ? y1 : y0) + x));
            __m128i channel[2][3];
            for (int h = 0; h < 2; ++h) {
                // Unsigned high-half multiply is needed because luma<<8 reaches 65280, beyond the
                // signed word range.
                const __m128i wide = h ? _mm_unpackhi_epi8(zero, luma8) : _mm_unpacklo_epi8(zero, luma8);
                const __m128i luma =
                    _mm_sub_epi16(_mm_mulhi_epu16(wide, _mm_set1_epi16(kLumaScale)), _mm_set1_epi16(kLumaOffset));
                // The sums never reach the saturation limits: the largest, 16304 + 16394 for blue,
                // is 32698, so these equal the portable loop's int sums.
                channel[h][0] = _mm_srai_epi16(_mm_adds_epi16(luma, chroma[h][0]), 6);
                channel[h][1] = _mm_srai_epi16(_mm_subs_epi16(luma, chroma[h][1]), 6);
                channel[h][2] = _mm_srai_epi16(_mm_adds_epi16(luma, chroma[h][2]), 6);
            }
            // Packing saturates to 0..255, the same clamp as Clamp after the shift.
            const __m128i b = _mm_packus_epi16(channel[0][0], channel[1][0]);
            const __m128i g = _mm_packus_epi16(channel[0][1], channel[1][1]);
            const __m128i r = _mm_packus_epi16(channel[0][2], channel[1][2]);
            uint8_t* out = (row ? o1 : o0) + 3 * x;
            // Sixteen pixels are 48 output bytes, written as three 16-byte runs.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Spread(b, g, r, b0, g0, r0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), Spread(b, g, r, b1, g1, r1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), Spread(b, g, r, b2, g2, r2));
        }
    }
    // Returned so the caller resumes the narrower loops from this column.
    return x;
}

// The same 32 pixels a step. Byte interleaves stay within each 16-byte lane, so the lanes
// hold pixels 0..15 and 16..31 after packing, and the chroma words are loaded in that order
// too; the three lane pairs are put in order at the stores.
__attribute__((target("avx2"))) int RowsAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                             const uint8_t* v, uint8_t* o0, uint8_t* o1, int x, int width) {
    DIVX_BGR_SHUFFLES(DIVX_SET256);
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128);
    // Each step needs 32 luma bytes and 16 chroma bytes from each plane.
    for (; x + 32 <= width; x += 32) {
        const __m256i cu = _mm256_slli_epi16(
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2))), half), 8);
        const __m256i cv = _mm256_slli_epi16(
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2))), half), 8);
        const __m256i red = _mm256_mulhi_epi16(cv, _mm256_set1_epi16(kRedV));
        const __m256i green = _mm256_add_epi16(_mm256_mulhi_epi16(cu, _mm256_set1_epi16(kGreenU)),
                                               _mm256_mulhi_epi16(cv, _mm256_set1_epi16(kGreenV)));
        const __m256i blue = _mm256_add_epi16(_mm256_mulhi_epi16(cu, _mm256_set1_epi16(kBlueU)), _mm256_srai_epi16(cu, 1));
        const __m256i chroma[2][3] = {
            {_mm256_unpacklo_epi16(blue, blue), _mm256_unpacklo_epi16(green, green), _mm256_unpacklo_epi16(red, red)},
            {_mm256_unpackhi_epi16(blue, blue), _mm256_unpackhi_epi16(green, green), _mm256_unpackhi_epi16(red, red)}};
        for (int row = 0; row < (y1 ? 2 : 1); ++row) {
            const __m256i luma8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>((row ? y1 : y0) + x));
            __m256i channel[2][3];
            for (int h = 0; h < 2; ++h) {
                const __m256i wide = h ? _mm256_unpackhi_epi8(zero, luma8) : _mm256_unpacklo_epi8(zero, luma8);
                const __m256i luma = _mm256_sub_epi16(_mm256_mulhi_epu16(wide, _mm256_set1_epi16(kLumaScale)),
                                                      _mm256_set1_epi16(kLumaOffset));
                channel[h][0] = _mm256_srai_epi16(_mm256_adds_epi16(luma, chroma[h][0]), 6);
                channel[h][1] = _mm256_srai_epi16(_mm256_subs_epi16(luma, chroma[h][1]), 6);
                channel[h][2] = _mm256_srai_epi16(_mm256_adds_epi16(luma, chroma[h][2]), 6);
            }
            const __m256i b = _mm256_packus_epi16(channel[0][0], channel[1][0]);
            const __m256i g = _mm256_packus_epi16(channel[0][1], channel[1][1]);
            const __m256i r = _mm256_packus_epi16(channel[0][2], channel[1][2]);
            // a0 holds output bytes 0..15 in its low lane and 48..63 in its high lane; a1 holds
            // 16..31 and 64..79; a2 holds 32..47 and 80..95.
            const __m256i a0 = Spread(b, g, r, b0, g0, r0), a1 = Spread(b, g, r, b1, g1, r1),
                          a2 = Spread(b, g, r, b2, g2, r2);
            uint8_t* out = (row ? o1 : o0) + 3 * x;
            // Selector 0x20 joins a0's and a1's low lanes into bytes 0..31; 0x30 joins a2's low
            // lane with a0's high lane into 32..63; 0x31 joins a1's and a2's high lanes into
            // 64..95.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(a0, a1, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(a2, a0, 0x30));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), _mm256_permute2x128_si256(a1, a2, 0x31));
        }
    }
    return x;
}

// Byte indices that build the three 64-byte runs of 64 blue-green-red pixels from whole
// channel vectors: one two-table permute for blue and green, then red put in by mask.
struct Spread512 {
    // An index below 64 takes that pixel's blue byte, and 64 plus the pixel takes its green byte,
    // from the two-table permute.
    uint8_t blueGreen[3][64];
    uint8_t red[3][64];
    // One bit per output byte of the run, set where that byte is red.
    uint64_t redMask[3];
};

constexpr Spread512 MakeSpread512() {
    Spread512 t{};
    for (int run = 0; run < 3; ++run) {
        for (int j = 0; j < 64; ++j) {
            // Output byte run*64+j belongs to pixel (run*64+j)/3, channel (run*64+j)%3; run 1,
            // byte 0 is byte 64, green of pixel 21, so its index is 85.
            const int pixel = (run * 64 + j) / 3, channel = (run * 64 + j) % 3;
            if (channel == 2) {
                t.red[run][j] = static_cast<uint8_t>(pixel);
                t.redMask[run] |= uint64_t{1} << j;
            } else {
                t.blueGreen[run][j] = static_cast<uint8_t>(channel == 0 ? pixel : 64 + pixel);
            }
        }
    }
    return t;
}

// Built at compile time, so the tables cost nothing at run time.
constexpr Spread512 kSpread512 = MakeSpread512();

// 64 pixels a step, with byte permutes across the whole vector.
__attribute__((target("avx512bw,avx512vbmi"))) int RowsAvx512(const uint8_t* y0, const uint8_t* y1,
                                                              const uint8_t* u, const uint8_t* v, uint8_t* o0,
                                                              uint8_t* o1, int x, int width) {
    const __m512i zero = _mm512_setzero_si512(), half = _mm512_set1_epi16(128);
    __m512i blueGreen[3], red[3];
    // The six index vectors are loaded once, outside the pixel loop.
    for (int run = 0; run < 3; ++run) {
        blueGreen[run] = _mm512_loadu_si512(kSpread512.blueGreen[run]);
        red[run] = _mm512_loadu_si512(kSpread512.red[run]);
    }
    // Each step needs 64 luma bytes and 32 chroma bytes from each plane.
    for (; x + 64 <= width; x += 64) {
        const __m512i cu = _mm512_slli_epi16(
            _mm512_sub_epi16(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + x / 2))), half), 8);
        const __m512i cv = _mm512_slli_epi16(
            _mm512_sub_epi16(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x / 2))), half), 8);
        const __m512i redTerm = _mm512_mulhi_epi16(cv, _mm512_set1_epi16(kRedV));
        const __m512i greenTerm = _mm512_add_epi16(_mm512_mulhi_epi16(cu, _mm512_set1_epi16(kGreenU)),
                                                   _mm512_mulhi_epi16(cv, _mm512_set1_epi16(kGreenV)));
        const __m512i blueTerm =
            _mm512_add_epi16(_mm512_mulhi_epi16(cu, _mm512_set1_epi16(kBlueU)), _mm512_srai_epi16(cu, 1));
        // Unpacks and packs work per 16-byte lane, but lane k starts with chroma 8k, so after
        // packing b, g and r hold pixels 0..63 in order, as the permute tables expect.
        const __m512i chroma[2][3] = {{_mm512_unpacklo_epi16(blueTerm, blueTerm),
                                       _mm512_unpacklo_epi16(greenTerm, greenTerm),
                                       _mm512_unpacklo_epi16(redTerm, redTerm)},
                                      {_mm512_unpackhi_epi16(blueTerm, blueTerm),
                                       _mm512_unpackhi_epi16(greenTerm, greenTerm),
                                       _mm512_unpackhi_epi16(redTerm, redTerm)}};
        for (int row = 0; row < (y1 ? 2 : 1); ++row) {
            const __m512i luma8 = _mm512_loadu_si512((row ? y1 : y0) + x);
            __m512i channel[2][3];
            for (int h = 0; h < 2; ++h) {
                const __m512i wide = h ? _mm512_unpackhi_epi8(zero, luma8) : _mm512_unpacklo_epi8(zero, luma8);
                const __m512i luma = _mm512_sub_epi16(_mm512_mulhi_epu16(wide, _mm512_set1_epi16(kLumaScale)),
                                                      _mm512_set1_epi16(kLumaOffset));
                channel[h][0] = _mm512_srai_epi16(_mm512_adds_epi16(luma, chroma[h][0]), 6);
                channel[h][1] = _mm512_srai_epi16(_mm512_subs_epi16(luma, chroma[h][1]), 6);
                channel[h][2] = _mm512_srai_epi16(_mm512_adds_epi16(luma, chroma[h][2]), 6);
            }
            const __m512i b = _mm512_packus_epi16(channel[0][0], channel[1][0]);
            const __m512i g = _mm512_packus_epi16(channel[0][1], channel[1][1]);
            const __m512i r = _mm512_packus_epi16(channel[0][2], channel[1][2]);
            uint8_t* out = (row ? o1 : o0) + 3 * x;
            for (int run = 0; run < 3; ++run) {
                // Blue and green fill every byte; the masked permute then replaces the red
                // positions with bytes of r.
                const __m512i bg = _mm512_permutex2var_epi8(b, blueGreen[run], g);
                _mm512_storeu_si512(out + 64 * run,
                                    _mm512_mask_permutexvar_epi8(bg, kSpread512.redMask[run], red[run], r));
            }
        }
    }
    return x;
}

#endif

// One or two rows through the widest loops the path allows, each leaving its remainder to
// the next narrower one.
void Rows(ConvertPath path, const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* o0,
          uint8_t* o1, int width) {
    int x = 0;
#ifdef DIVX_HAVE_X86_PATHS
    // CPU support is probed once, on first use, and kept in statics.
    static const bool avx512 = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    // Example with kFastest, AVX-512 and width 100: the AVX-512 loop covers columns 0..63, AVX2
    // 64..95, SSSE3 none, since 96+16 exceeds 100, and the plain loop 96..99.
    if (path == ConvertPath::kFastest && avx512) x = RowsAvx512(y0, y1, u, v, o0, o1, x, width);
    if ((path == ConvertPath::kFastest || path == ConvertPath::kAvx2) && avx2)
        x = RowsAvx2(y0, y1, u, v, o0, o1, x, width);
    // kSsse3 reaches only this loop, and kPortable skips every vector loop.
    if (path != ConvertPath::kPortable && ssse3) x = RowsSsse3(y0, y1, u, v, o0, o1, x, width);
#endif
    (void)path;
    RowsPortable(y0, y1, u, v, o0, o1, x, width);
}

}  // namespace

// outStride may be negative; out then points at the last row in memory, as the tests pass it for
// bottom-up output.
void Yuv420ToBgr(const Planes420& in, int width, int height, uint8_t* out, ptrdiff_t outStride, ConvertPath path) {
    // A zero or negative size writes nothing.
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; y += 2) {
        // Odd heights end with one unpaired row, converted alone.
        const bool pair = y + 1 < height;
        const uint8_t* luma = in.plane[0] + y * in.stride[0];
        uint8_t* row = out + y * outStride;
        // Luma rows y and y+1 share chroma row y/2.
        Rows(path, luma, pair ? luma + in.stride[0] : nullptr, in.plane[1] + (y / 2) * in.stride[1],
             in.plane[2] + (y / 2) * in.stride[2], row, pair ? row + outStride : nullptr, width);
    }
}

}  // namespace divx
