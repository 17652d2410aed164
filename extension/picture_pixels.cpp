#include "picture_pixels.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define TESS_HAVE_SSSE3_PATH 1
#endif

// The compiler's loop vectoriser in full for the plain loops (GCC keeps it to the cheapest
// loops at -O2; clang vectorises them anyway).
#if defined(__GNUC__) && !defined(__clang__)
#define TESS_VECTORIZE __attribute__((optimize("O3")))
#else
#define TESS_VECTORIZE
#endif

namespace tess {

namespace {

// The host's 16-bit pixels are little-endian, and so are these loops' stores.
static_assert(std::endian::native == std::endian::little);

uint16_t To16(const uint8_t* bgr, bool is565) {
    const unsigned b = bgr[0], g = bgr[1], r = bgr[2];
    if (is565) return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
    return static_cast<uint16_t>(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
}

uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Four pixels from three words: a holds b0 g0 r0 b1, b g1 r1 b2 g2, c r2 b3 g3 r3 (low
// byte first); four 16-bit pixels out in one word.
uint64_t Quad565(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t p0 = ((a >> 8) & 0xF800) | ((a >> 5) & 0x07E0) | ((a >> 3) & 0x1F);
    const uint32_t p1 = (b & 0xF800) | ((b << 3) & 0x07E0) | (a >> 27);
    const uint32_t p2 = ((c << 8) & 0xF800) | ((b >> 21) & 0x07E0) | ((b >> 19) & 0x1F);
    const uint32_t p3 = ((c >> 16) & 0xF800) | ((c >> 13) & 0x07E0) | ((c >> 11) & 0x1F);
    return p0 | (p1 << 16) | (uint64_t{p2} << 32) | (uint64_t{p3} << 48);
}

uint64_t Quad555(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t p0 = ((a >> 9) & 0x7C00) | ((a >> 6) & 0x03E0) | ((a >> 3) & 0x1F);
    const uint32_t p1 = ((b >> 1) & 0x7C00) | ((b << 2) & 0x03E0) | (a >> 27);
    const uint32_t p2 = ((c << 7) & 0x7C00) | ((b >> 22) & 0x03E0) | ((b >> 19) & 0x1F);
    const uint32_t p3 = ((c >> 17) & 0x7C00) | ((c >> 14) & 0x03E0) | ((c >> 11) & 0x1F);
    return p0 | (p1 << 16) | (uint64_t{p2} << 32) | (uint64_t{p3} << 48);
}

template <bool Is565>
void ConvertPortable(const uint8_t* bgr, uint8_t* out, size_t count) {
    size_t x = 0;
    for (; x + 4 <= count; x += 4, bgr += 12) {
        const uint32_t a = Load32(bgr), b = Load32(bgr + 4), c = Load32(bgr + 8);
        const uint64_t quad = Is565 ? Quad565(a, b, c) : Quad555(a, b, c);
        std::memcpy(out + 2 * x, &quad, 8);
    }
    for (; x < count; ++x, bgr += 3) {
        const uint16_t v = To16(bgr, Is565);
        std::memcpy(out + 2 * x, &v, 2);
    }
}

#ifdef TESS_HAVE_SSSE3_PATH

// Eight pixels (24 bytes) at a time: bytes 0..15 and 8..23 loaded, each channel gathered
// into eight 16-bit lanes by two byte shuffles, then shifted, masked and merged.
template <bool Is565>
__attribute__((target("ssse3"))) void ConvertSsse3(const uint8_t* bgr, uint8_t* out, size_t count) {
    constexpr char Z = static_cast<char>(0x80);  // a shuffle index that gives zero
    // Channel c of pixels 0..4 from the first load, of pixels 5..7 (bytes 15..23, at 7..15
    // of the second load) from the second.
    const __m128i b0 = _mm_setr_epi8(0, Z, 3, Z, 6, Z, 9, Z, 12, Z, Z, Z, Z, Z, Z, Z);
    const __m128i b1 = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 7, Z, 10, Z, 13, Z);
    const __m128i g0 = _mm_setr_epi8(1, Z, 4, Z, 7, Z, 10, Z, 13, Z, Z, Z, Z, Z, Z, Z);
    const __m128i g1 = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 8, Z, 11, Z, 14, Z);
    const __m128i r0 = _mm_setr_epi8(2, Z, 5, Z, 8, Z, 11, Z, 14, Z, Z, Z, Z, Z, Z, Z);
    const __m128i r1 = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 9, Z, 12, Z, 15, Z);
    const __m128i redMask = _mm_set1_epi16(static_cast<short>(Is565 ? 0xF800 : 0x7C00));
    const __m128i greenMask = _mm_set1_epi16(static_cast<short>(Is565 ? 0x07E0 : 0x03E0));
    size_t x = 0;
    for (; x + 8 <= count; x += 8, bgr += 24) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 8));
        const __m128i b = _mm_or_si128(_mm_shuffle_epi8(lo, b0), _mm_shuffle_epi8(hi, b1));
        const __m128i g = _mm_or_si128(_mm_shuffle_epi8(lo, g0), _mm_shuffle_epi8(hi, g1));
        const __m128i r = _mm_or_si128(_mm_shuffle_epi8(lo, r0), _mm_shuffle_epi8(hi, r1));
        const __m128i red = _mm_and_si128(_mm_slli_epi16(r, Is565 ? 8 : 7), redMask);
        const __m128i green = _mm_and_si128(_mm_slli_epi16(g, Is565 ? 3 : 2), greenMask);
        const __m128i v = _mm_or_si128(_mm_or_si128(red, green), _mm_srli_epi16(b, 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), v);
    }
    ConvertPortable<Is565>(bgr, out + 2 * x, count - x);
}

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

#endif

}  // namespace

void ConvertBgrTo16(const uint8_t* bgr, uint8_t* out, size_t count, bool is565, PixelPath path) {
#ifdef TESS_HAVE_SSSE3_PATH
    if (path == PixelPath::kFastest && HasSsse3()) {
        if (is565) {
            ConvertSsse3<true>(bgr, out, count);
        } else {
            ConvertSsse3<false>(bgr, out, count);
        }
        return;
    }
#endif
    if (is565) {
        ConvertPortable<true>(bgr, out, count);
    } else {
        ConvertPortable<false>(bgr, out, count);
    }
}

TESS_VECTORIZE void DoublePixels(const uint16_t* __restrict in, uint32_t* __restrict out, size_t count) {
    for (size_t x = 0; x < count; ++x) out[x] = in[x] * 0x10001u;
}

}  // namespace tess
