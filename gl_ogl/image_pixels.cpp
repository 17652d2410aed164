#include "image_pixels.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define TESS_HAVE_SSE2_PATH 1
#endif

namespace tess::ogl {

namespace {

// Texels are stored as one little-endian word: red in the low byte, alpha in the high.
static_assert(std::endian::native == std::endian::little);

inline uint32_t Texel(uint32_t c) {
    return ((c >> 8) & 0xF8u) | ((c << 5) & 0xFC00u) | ((c << 19) & 0xF80000u) | 0xFF000000u;
}

template <typename Pixel>
void ConvertPortable(const Pixel* in, uint8_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t t = Texel(static_cast<uint32_t>(in[i]) & 0xFFFFu);
        std::memcpy(out + 4 * i, &t, 4);
    }
}

#ifdef TESS_HAVE_SSE2_PATH

// Eight pixels in 16-bit lanes to eight texels: red and green form the low half of each
// texel, blue and alpha the high half, and one interleave of the halves gives the words.
__attribute__((target("sse2"))) inline void StoreEight(__m128i c, uint8_t* out) {
    const __m128i redGreen = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(c, 8), _mm_set1_epi16(0x00F8)),
                                          _mm_and_si128(_mm_slli_epi16(c, 5), _mm_set1_epi16(
                                                                                  static_cast<short>(0xFC00))));
    const __m128i blueAlpha = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(c, 3), _mm_set1_epi16(0x00F8)),
                                           _mm_set1_epi16(static_cast<short>(0xFF00)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(redGreen, blueAlpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(redGreen, blueAlpha));
}

__attribute__((target("sse2"))) void ConvertSse2(const uint16_t* in, uint8_t* out, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) StoreEight(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), out + 4 * i);
    ConvertPortable(in + i, out + 4 * i, count - i);
}

// The low halves of eight words, sign-extended so that the saturating pack keeps them whole.
__attribute__((target("sse2"))) void ConvertWordsSse2(const uint32_t* in, uint8_t* out, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4));
        const __m128i low = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                            _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
        StoreEight(low, out + 4 * i);
    }
    ConvertPortable(in + i, out + 4 * i, count - i);
}

bool HasSse2() {
    static const bool has = __builtin_cpu_supports("sse2");
    return has;
}

#endif

}  // namespace

void Convert565ToRgba(const uint16_t* in, uint8_t* out, size_t count, PixelPath path) {
#ifdef TESS_HAVE_SSE2_PATH
    if (path == PixelPath::kFastest && HasSse2()) {
        ConvertSse2(in, out, count);
        return;
    }
#endif
    ConvertPortable(in, out, count);
}

void Convert565WordsToRgba(const uint32_t* in, uint8_t* out, size_t count, PixelPath path) {
#ifdef TESS_HAVE_SSE2_PATH
    if (path == PixelPath::kFastest && HasSse2()) {
        ConvertWordsSse2(in, out, count);
        return;
    }
#endif
    ConvertPortable(in, out, count);
}

}  // namespace tess::ogl
