// Shared between gs_raster.cpp, gs_pixels.cpp and gs_span4.cpp only (never gs_span8.cpp, which is
// built for AVX2): the small helpers of the spans.
#pragma once
#include "platform/gs/gs_clut.h"
#include "platform/gs/gs_span.h"

#include <cstring>
#include <immintrin.h>

namespace gs::raster {

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint32_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void store16(uint8_t* p, uint32_t v) {
    uint16_t h = uint16_t(v);
    std::memcpy(p, &h, 2);
}

inline uint32_t packColor(__m128 c) {
    __m128i i = _mm_cvttps_epi32(c);
    i = _mm_packs_epi32(i, i);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(i, i)));
}

inline uint32_t texRow(const Ctx& c, uint32_t v) {
    return c.texBase + (v >> c.texPageHeightShift) * c.texPageRowStride + c.texRows[v & c.texPageRowMask];
}

// Start of texel row v: a local-memory address, or an index into the decoded texture.
template <int F> inline uint32_t rowOf(const Ctx& c, uint32_t v) {
    return F == kLinear ? v << c.decodedShift : texRow(c, v);
}

template <int F> inline uint32_t texel(const Ctx& c, uint32_t row, uint32_t u, uint32_t v) {
    if (F == kLinear) return c.decoded[row + u];
    if (F == k8 || F == k4) u ^= (((v >> 1) ^ (v >> 2)) & 1) << 2;
    uint32_t a = (row + c.texColumns[u & 2047]) & c.texWrap;
    const uint8_t* m = c.mem;
    switch (F) {
    case k32: return load32(m + a);
    case k24: {
        uint32_t w = load32(m + a) & 0xFFFFFF;
        return w | ((c.aem && !w) ? 0 : c.ta0 << 24);
    }
    case k16: return expand16(load16(m + a), c.ta0, c.ta1, c.aem);
    case k8: return c.palette[m[a]];
    case k4: return c.palette[(m[a >> 1] >> ((a & 1) << 2)) & 15];
    case k8H: return c.palette[m[a + 3]];
    case k4HL: return c.palette[m[a + 3] & 15];
    case k4HH: return c.palette[m[a + 3] >> 4];
    default: return 0;
    }
}

// a + ((b - a) * w >> 7) on 16-bit lanes: one bilinear step, w in 1/128.
inline __m128i lerp16(__m128i a, __m128i b, __m128i w) {
    return _mm_add_epi16(a, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, a), w), 7));
}

// Bilinear weights are 7-bit (1/128 texel). top and bottom hold (left, right) texel pairs in their low
// 64 bits.
inline uint32_t bilerpPairs(__m128i topPair, __m128i bottomPair, int fu, int fv) {
    const __m128i zero = _mm_setzero_si128();
    __m128i top = _mm_unpacklo_epi8(topPair, zero);
    __m128i bot = _mm_unpacklo_epi8(bottomPair, zero);
    __m128i m = lerp16(top, bot, _mm_set1_epi16(short(fv)));
    __m128i r = lerp16(m, _mm_unpackhi_epi64(m, m), _mm_set1_epi16(short(fu)));
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
}

inline uint32_t bilerp(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, int fu, int fv) {
    return bilerpPairs(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c00)), _mm_cvtsi32_si128(int(c10))),
                       _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c01)), _mm_cvtsi32_si128(int(c11))), fu, fv);
}

inline bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

inline void store4(int32_t* a, int k, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(a + k), v); }

// One axis's wrap mode on four coordinates (SSE2 has no 32-bit min/max: compare and select).
struct Wrap4 {
    bool rep;
    __m128i andm, orm, lo, hi;
    Wrap4(bool r, int a, int o, int l, int h)
        : rep(r), andm(_mm_set1_epi32(a)), orm(_mm_set1_epi32(o)), lo(_mm_set1_epi32(l)),
          hi(_mm_set1_epi32(h)) {}
    __m128i apply(__m128i x) const {
        if (rep) return _mm_or_si128(_mm_and_si128(x, andm), orm);
        __m128i below = _mm_cmplt_epi32(x, lo), above = _mm_cmpgt_epi32(x, hi);
        x = _mm_or_si128(_mm_and_si128(below, lo), _mm_andnot_si128(below, x));
        return _mm_or_si128(_mm_and_si128(above, hi), _mm_andnot_si128(above, x));
    }
};

// Texel positions in 1/128 texel: floored and saturated well inside int (NaN goes to the low bound).
inline __m128i toFixed(__m128 x) {
    x = _mm_min_ps(_mm_max_ps(_mm_mul_ps(x, _mm_set1_ps(128.0f)), _mm_set1_ps(-4.0e8f)), _mm_set1_ps(4.0e8f));
    __m128i i = _mm_cvttps_epi32(x);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(x, _mm_cvtepi32_ps(i))));
}

// Z of a span's first pixel, clamped to the format's maximum (as the general path converts it).
inline uint32_t zAt(const Ctx& c, double z) {
    const __m128d v = _mm_min_sd(_mm_max_sd(_mm_set_sd(z), _mm_setzero_pd()), _mm_set_sd(double(c.zmax)));
    return c.zmax <= 0x7FFFFFFF ? uint32_t(_mm_cvttsd_si32(v)) : uint32_t(_mm_cvttsd_si64(v));
}

// out[i] = (row + col[i]) & mask for i0 <= i < n, four at a time (col may end at n).
inline void spanAddresses(uint32_t* out, const uint32_t* col, uint32_t row, uint32_t mask, int i0, int n) {
    const __m128i r = _mm_set1_epi32(int(row)), mk = _mm_set1_epi32(int(mask));
    int i = i0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + i),
            _mm_and_si128(_mm_add_epi32(r, _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + i))), mk));
    for (; i < n; ++i) out[i] = (row + col[i]) & mask;
}

} // namespace gs::raster
