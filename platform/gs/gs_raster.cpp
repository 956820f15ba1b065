#include "platform/gs/gs_raster.h"

#include "platform/gs/gs_clut.h"

#include <immintrin.h>

#include <cstring>
#include <type_traits>
#include <utility>

namespace gs {
namespace {

// Texel fetchers, one span routine each; chosen once per primitive.
enum Fetch { kNone, k32, k24, k16, k8, k4, k8H, k4HL, k4HH, kLinear };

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

inline int64_t floorDiv(int64_t a, int64_t b) { // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
inline int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

// float -> int, floor, saturating well inside the int range (NaN goes to the low bound).
inline int floorToInt(float f) {
    if (!(f > -4.0e8f)) f = -4.0e8f;
    if (f > 4.0e8f) f = 4.0e8f;
    int i = int(f);
    return i - (f < float(i));
}

struct Attr {
    __m128 c;    // r, g, b, a (0-255)
    __m128 stqf; // s, t prescaled to texels (STQ: s * 2^TW) or texels (UV), q, fog 0-255
    double z;
};

inline void step(Attr& a, const Attr& d) {
    a.c = _mm_add_ps(a.c, d.c);
    a.stqf = _mm_add_ps(a.stqf, d.stqf);
    a.z += d.z;
}

inline uint32_t packColor(__m128 c) {
    __m128i i = _mm_cvttps_epi32(c);
    i = _mm_packs_epi32(i, i);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(i, i)));
}

// Per-primitive prepared state: everything the pixel loop reads, as plain values. The span routine keeps
// a local copy, so the frame-buffer stores (through byte pointers) cannot force reloads.
struct Ctx {
    const DrawState* st;
    uint8_t* mem;
    int fkind; // 0 32-bit, 1 24-bit, 2 16-bit
    const Layout* frameLayout;
    uint32_t fbp, fbw;
    const uint32_t* fcol;
    uint32_t fmask;
    uint32_t fbmsk32, fbmsk16;
    bool needDst;

    int zkind; // 0 32, 1 24, 2 16
    const Layout* zLayout;
    uint32_t zbp;
    const uint32_t* zcol;
    uint32_t zmask, zmax;
    bool zread, zwrite;
    int ztst;

    const uint32_t* tcol;
    const uint32_t* trow;
    uint32_t tbase, tstride, tmask, tphm;
    int tphs;
    const uint32_t* pal;
    const uint32_t* lin; // decoded texture (kLinear)
    int linShift;        // log2 of its row length
    uint32_t ta0, ta1;
    bool aem;
    bool urep, vrep;
    int uand, uor, ulo, uhi, vand, vor, vlo, vhi;

    bool iip, fst, bilinear, tcc, fge, ate, date, datm, blend, pabe, colclamp;
    int tfx, atst, aref, afail, blendA, blendB, blendC, blendD, blendFix;
    uint32_t fogcol, fbaBits;
    const int8_t* dimx; // [4][4] or null when not dithering

    uint32_t flat; // colour of the kick vertex (flat shading)
    bool fill;     // a sprite that only stores one colour (and one Z): see fillSpan
    // UV-addressed bilinear texels stored as they are (DECAL with the texture's alpha) into a 32-bit frame,
    // with no Z, no test that can fail and nothing read from the frame: the display copy.
    bool direct;
    bool fused; // see fusedSpan
};

inline uint32_t texRow(const Ctx& c, uint32_t v) {
    return c.tbase + (v >> c.tphs) * c.tstride + c.trow[v & c.tphm];
}

// Start of texel row v: a local-memory address, or an index into the decoded texture.
template <int F> inline uint32_t rowOf(const Ctx& c, uint32_t v) {
    return F == kLinear ? v << c.linShift : texRow(c, v);
}

template <int F> inline uint32_t texel(const Ctx& c, uint32_t row, uint32_t u, uint32_t v) {
    if (F == kLinear) return c.lin[row + u];
    if (F == k8 || F == k4) u ^= (((v >> 1) ^ (v >> 2)) & 1) << 2;
    uint32_t a = (row + c.tcol[u & 2047]) & c.tmask;
    const uint8_t* m = c.mem;
    switch (F) {
    case k32: return load32(m + a);
    case k24: {
        uint32_t w = load32(m + a) & 0xFFFFFF;
        return w | ((c.aem && !w) ? 0 : c.ta0 << 24);
    }
    case k16: return expand16(load16(m + a), c.ta0, c.ta1, c.aem);
    case k8: return c.pal[m[a]];
    case k4: return c.pal[(m[a >> 1] >> ((a & 1) << 2)) & 15];
    case k8H: return c.pal[m[a + 3]];
    case k4HL: return c.pal[m[a + 3] & 15];
    case k4HH: return c.pal[m[a + 3] >> 4];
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

// Per channel (a * b) >> 7, saturated to 255 (0x80 = 1.0).
inline uint32_t modulate(uint32_t a, uint32_t b) {
    const __m128i zero = _mm_setzero_si128();
    __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(a)), zero);
    __m128i y = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(b)), zero);
    __m128i p = _mm_srli_epi16(_mm_mullo_epi16(x, y), 7);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(p, p)));
}

// RGBA8 -> four 32-bit lanes.
inline __m128i lanes(uint32_t c) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(c)), zero), zero);
}

inline bool alphaTest(int atst, int a, int ref) {
    switch (atst) {
    case 0: return false;
    case 1: return true;
    case 2: return a < ref;
    case 3: return a <= ref;
    case 4: return a == ref;
    case 5: return a >= ref;
    case 6: return a > ref;
    default: return a != ref;
    }
}

// A span is processed in stages (depth and destination alpha, colour, texture, TFX, fog, alpha test,
// Z write, blend and store), each a tight loop over the pixels still alive, so the primitive's switches
// are tested once per span instead of once per pixel. Pixel k of a stage is span pixel idx[k].
constexpr int kMaxSpan = 2048 + 1; // one spare for the paired Z conversion
// One array of a span, padded to 8384 bytes (192 more than two 4 KiB pages) so that the arrays of a span
// start 192 bytes apart modulo 4 KiB: a load whose low 12 address bits match an older store's waits for
// that store (4K aliasing), and the stages load one array while they store another at the same index.
template <class T> struct Slot {
    static constexpr int kSize = 8384;
    static constexpr int kLength =
        kMaxSpan + 16; // the span stages work four or eight pixels at a time, from up to 7 before the span
    T a[kLength];
    uint8_t pad[kSize - sizeof(T) * kLength];
    operator T*() { return a; }
    operator const T*() const { return a; }
};
struct alignas(4096) SpanBuffers {
    Slot<uint16_t> idx;
    Slot<int32_t> u, v, u1, v1; // wrapped texel columns / rows (u1, v1: the next ones)
    Slot<int32_t> fu, fv;       // bilinear weights, 1/128
    Slot<uint8_t> flags;        // what may be written: kFb, kZ, kRgbOnly
    Slot<uint32_t> col, tex, z, zold, dst;
    Slot<uint32_t> za, fa; // Z and frame addresses of span pixel i, computed before any store
    Slot<uint32_t> t0;     // one row's texel columns blended vertically (see bilinearRow)
};
static_assert(sizeof(Slot<uint32_t>) == Slot<uint32_t>::kSize &&
              sizeof(Slot<uint16_t>) == Slot<uint16_t>::kSize);
static_assert(sizeof(SpanBuffers) / Slot<uint32_t>::kSize * (Slot<uint32_t>::kSize % 4096) <= 4096);
SpanBuffers g_span; // single-threaded rasterizer
bool g_fast = true;
bool g_wide = true; // eight-pixel spans where the processor has AVX2
inline bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
enum : uint8_t { kFb = 1, kZ = 2, kRgbOnly = 4 };

inline uint32_t readDst(const uint8_t* mem, int fkind, uint32_t a) {
    return fkind == 2 ? load16(mem + a) : load32(mem + a);
}

// Destination colour as RGBA8 (24-bit reads alpha 0x80, 16-bit alpha is 0x80 or 0).
inline uint32_t dstColour(int fkind, uint32_t dst) {
    if (fkind == 2)
        return ((dst & 0x1F) << 3) | ((dst & 0x3E0) << 6) | ((dst & 0x7C00) << 9) |
               ((dst & 0x8000) ? 0x80000000u : 0);
    return fkind == 1 ? (dst & 0xFFFFFF) | 0x80000000u : dst;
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

// Bilinear pixels that all sample the same two texel rows with the same vertical weight, each pixel's left
// column being the previous pixel's right one (a sprite drawn at one texel per pixel or more, as the display
// copy): every texel is fetched once, each column blended vertically once, then the pixels horizontally,
// two at a time. The lane arithmetic is bilerpPairs's, so the results are the same bit for bit.
// The caller guarantees the rows and the vertical weight (no step down the row); here each pixel's left
// column must be the previous one's right.
template <int F> bool bilinearRow(const Ctx& c, int m, SpanBuffers& B) {
    const int32_t v0 = B.v[0], v1 = B.v1[0], fv = B.fv[0];
    auto at = [](const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    int p = 1;
    for (; p + 4 <= m; p += 4)
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(at(B.u + p), at(B.u1 + p - 1))) != 0xFFFF) return false;
    for (; p < m; ++p)
        if (B.u[p] != B.u1[p - 1]) return false;
    const uint32_t r0 = rowOf<F>(c, uint32_t(v0)), r1 = rowOf<F>(c, uint32_t(v1));
    // Column j's texel is B.u[j] (j < m) and then the last pixel's right one; columns past m repeat it so
    // that the four-at-a-time loop below reads only texels inside the texture.
    int32_t* const cu = B.u;
    for (int j = m; j < m + 4; ++j) cu[j] = B.u1[m - 1];
    uint32_t* const t0 = B.t0;
    const __m128i zero = _mm_setzero_si128(), wv = _mm_set1_epi16(short(fv));
    // Columns 0..m, four at a time, gathered into registers (one store per four columns: fewer stores for
    // the texel loads to be falsely ordered behind). A vertical result lies between its two texels, so it
    // packs back into bytes without loss.
    for (int j = 0; j <= m; j += 4) {
        const uint32_t ua = uint32_t(cu[j]), ub = uint32_t(cu[j + 1]), uc = uint32_t(cu[j + 2]),
                       ud = uint32_t(cu[j + 3]);
        const uint32_t va = uint32_t(v0), vb = uint32_t(v1);
        const __m128i t = _mm_setr_epi32(int(texel<F>(c, r0, ua, va)), int(texel<F>(c, r0, ub, va)),
                                         int(texel<F>(c, r0, uc, va)), int(texel<F>(c, r0, ud, va)));
        const __m128i b = _mm_setr_epi32(int(texel<F>(c, r1, ua, vb)), int(texel<F>(c, r1, ub, vb)),
                                         int(texel<F>(c, r1, uc, vb)), int(texel<F>(c, r1, ud, vb)));
        const __m128i lo = lerp16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero), wv);
        const __m128i hi = lerp16(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero), wv);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t0 + j), _mm_packus_epi16(lo, hi));
    }
    for (int k = 0; k < m; k += 2) {
        const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t0 + k)), zero);
        const __m128i b =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t0 + k + 1)), zero);
        const __m128i w2 = _mm_packs_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(B.fu + k)), zero);
        const __m128i w4 = _mm_unpacklo_epi16(w2, w2);
        const __m128i r =
            lerp16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b), _mm_unpacklo_epi32(w4, w4));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(B.tex + k), _mm_packus_epi16(r, r));
    }
    return true;
}

// Texel positions in 1/128 texel: floored and saturated well inside int (NaN goes to the low bound).
inline __m128i toFixed(__m128 x) {
    x = _mm_min_ps(_mm_max_ps(_mm_mul_ps(x, _mm_set1_ps(128.0f)), _mm_set1_ps(-4.0e8f)), _mm_set1_ps(4.0e8f));
    __m128i i = _mm_cvttps_epi32(x);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(x, _mm_cvtepi32_ps(i))));
}

// Texel columns, rows and weights of the span's pixels (B.u, B.v, and for bilinear B.u1, B.v1, B.fu, B.fv).
template <bool Stq, bool Bilinear>
void texCoords(const Ctx& c, const Attr& a0, const Attr& d, int m, SpanBuffers& B) {
    // (s/q, t/q) or (u, v), four pixels at a time.
    alignas(16) float a[4], g[4];
    _mm_store_ps(a, a0.stqf);
    _mm_store_ps(g, d.stqf);
    const __m128 s0 = _mm_set1_ps(a[0]), t0 = _mm_set1_ps(a[1]), q0 = _mm_set1_ps(a[2]);
    const __m128 ds = _mm_set1_ps(g[0]), dt = _mm_set1_ps(g[1]), dq = _mm_set1_ps(g[2]);
    const __m128i zero = _mm_setzero_si128();
    const Wrap4 wu(c.urep, c.uand, c.uor, c.ulo, c.uhi), wv(c.vrep, c.vand, c.vor, c.vlo, c.vhi);
    for (int k = 0; k < m; k += 4) {
        __m128 i4 = _mm_cvtepi32_ps(
            _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&B.idx[k])), zero));
        __m128 sv = _mm_add_ps(s0, _mm_mul_ps(ds, i4)), tv = _mm_add_ps(t0, _mm_mul_ps(dt, i4));
        if (Stq) {
            __m128 qv = _mm_add_ps(q0, _mm_mul_ps(dq, i4));
            sv = _mm_div_ps(sv, qv);
            tv = _mm_div_ps(tv, qv);
        }
        __m128i U = toFixed(sv), V = toFixed(tv);
        if (Bilinear) {
            U = _mm_sub_epi32(U, _mm_set1_epi32(64));
            V = _mm_sub_epi32(V, _mm_set1_epi32(64));
            store4(B.fu, k, _mm_and_si128(U, _mm_set1_epi32(127)));
            store4(B.fv, k, _mm_and_si128(V, _mm_set1_epi32(127)));
            __m128i iu = _mm_srai_epi32(U, 7), iv = _mm_srai_epi32(V, 7), one = _mm_set1_epi32(1);
            store4(B.u, k, wu.apply(iu));
            store4(B.u1, k, wu.apply(_mm_add_epi32(iu, one)));
            store4(B.v, k, wv.apply(iv));
            store4(B.v1, k, wv.apply(_mm_add_epi32(iv, one)));
        } else {
            store4(B.u, k, wu.apply(_mm_srai_epi32(U, 7)));
            store4(B.v, k, wv.apply(_mm_srai_epi32(V, 7)));
        }
    }
}

// Steps of the texture coordinates per pixel across.
inline float stepT(const Attr& d) {
    return _mm_cvtss_f32(_mm_shuffle_ps(d.stqf, d.stqf, _MM_SHUFFLE(1, 1, 1, 1)));
}

template <int F>
__attribute__((target("avx2"))) void copyColumns8(const Ctx& c, const int32_t* cu, int j, int m, uint32_t r0,
                                                  uint32_t r1, uint32_t v0, uint32_t v1, int fv,
                                                  uint32_t* t0);
__attribute__((target("avx2"))) void copyAcross8(uint8_t* mem, const uint32_t* t0, const uint32_t* fa, int m,
                                                 int fu, uint32_t fba);

// The display copy's rows (see Ctx::direct) at exactly one texel per pixel across: s steps by 1.0 from a
// multiple of 1/16 (so s0 + i is exact and U = S + 128 i), t does not step. Every pixel then has the same
// weights and its right column is the next pixel's left one: both rows' texels are fetched once (in pairs
// where two columns are neighbours in memory), blended down, then across four pixels at a time, and
// stored. The lane arithmetic is bilerpPairs's, so the results are the same bit for bit. False (nothing
// done) when the row is not of that shape.
template <int F> bool directRow(const Ctx& c, const Attr& a0, const Attr& d, int i0, int n, SpanBuffers& B) {
    alignas(16) float a[4], g[4];
    _mm_store_ps(a, a0.stqf);
    _mm_store_ps(g, d.stqf);
    const int m = n - i0;
    const float s16 = a[0] * 16.0f;
    if (g[0] != 1.0f || g[1] != 0.0f || m < 2 || !(s16 > -4.0e6f && s16 < 4.0e6f) || s16 != float(int(s16)))
        return false;
    const int S = int(a[0] * 128.0f) - 64; // U - 64 of pixel 0
    const int fu = S & 127, iu0 = (S >> 7) + i0;
    // t + 0 * i is t: the row and weight of the general path's first pixel.
    const __m128i V = _mm_sub_epi32(
        toFixed(_mm_add_ss(_mm_set_ss(a[1]), _mm_mul_ss(_mm_set_ss(g[1]), _mm_set_ss(float(i0))))),
        _mm_set1_epi32(64));
    const Wrap4 wu(c.urep, c.uand, c.uor, c.ulo, c.uhi), wv(c.vrep, c.vand, c.vor, c.vlo, c.vhi);
    const __m128i iv = _mm_srai_epi32(V, 7);
    const uint32_t v0 = uint32_t(_mm_cvtsi128_si32(wv.apply(iv))),
                   v1 = uint32_t(_mm_cvtsi128_si32(wv.apply(_mm_add_epi32(iv, _mm_set1_epi32(1)))));
    const int fv = _mm_cvtsi128_si32(V) & 127;
    // Columns 0..m (pixel k samples columns k and k + 1), and three more repeating the last one.
    int32_t* const cu = B.u;
    const __m128i step = _mm_setr_epi32(0, 1, 2, 3);
    for (int j = 0; j <= m; j += 4) store4(cu, j, wu.apply(_mm_add_epi32(_mm_set1_epi32(iu0 + j), step)));
    for (int j = m + 1; j < m + 9; ++j) cu[j] = cu[m];
    const uint32_t r0 = rowOf<F>(c, v0), r1 = rowOf<F>(c, v1);
    const uint8_t* const mem = c.mem;
    const uint32_t* const tcol = c.tcol;
    const uint32_t tmask = c.tmask;
    auto pair = [&](uint32_t row, uint32_t u) {
        if (F == kLinear) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.lin + row + u));
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mem + ((row + tcol[u & 2047]) & tmask)));
    };
    uint32_t* const t0 = B.t0;
    const __m128i zero = _mm_setzero_si128(), wv16 = _mm_set1_epi16(short(fv));
    // Four columns from an even one on (pairs are even-odd): a first column that is odd or not followed by
    // its neighbour (the clamped or wrapped edge) alone.
    int j = 0;
    if (F != kLinear && ((cu[0] & 1) || cu[1] != cu[0] + 1)) {
        const uint32_t u = uint32_t(cu[0]);
        const __m128i t = _mm_cvtsi32_si128(int(texel<F>(c, r0, u, v0))),
                      b = _mm_cvtsi32_si128(int(texel<F>(c, r1, u, v1)));
        t0[0] = uint32_t(_mm_cvtsi128_si32(
            _mm_packus_epi16(lerp16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero), wv16), zero)));
        j = 1;
    }
    if (g_wide && hasAvx2()) {
        copyColumns8<F>(c, cu, j, m, r0, r1, v0, v1, fv, t0);
        copyAcross8(c.mem, t0, B.fa + i0, m, fu, c.fbaBits);
        return true;
    }
    for (; j <= m; j += 4) {
        const uint32_t ua = uint32_t(cu[j]), ub = uint32_t(cu[j + 1]), uc = uint32_t(cu[j + 2]),
                       ud = uint32_t(cu[j + 3]);
        __m128i t, b;
        // Two neighbouring columns are one 64-bit load when they are the two words of a pair.
        if (ub == ua + 1 && ud == uc + 1 && (F == kLinear || !((ua | uc) & 1))) {
            t = _mm_unpacklo_epi64(pair(r0, ua), pair(r0, uc));
            b = _mm_unpacklo_epi64(pair(r1, ua), pair(r1, uc));
        } else {
            t = _mm_setr_epi32(int(texel<F>(c, r0, ua, v0)), int(texel<F>(c, r0, ub, v0)),
                               int(texel<F>(c, r0, uc, v0)), int(texel<F>(c, r0, ud, v0)));
            b = _mm_setr_epi32(int(texel<F>(c, r1, ua, v1)), int(texel<F>(c, r1, ub, v1)),
                               int(texel<F>(c, r1, uc, v1)), int(texel<F>(c, r1, ud, v1)));
        }
        const __m128i lo = lerp16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero), wv16);
        const __m128i hi = lerp16(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero), wv16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t0 + j), _mm_packus_epi16(lo, hi));
    }
    // Across, four pixels at a time, straight to the frame (pairs of neighbouring words as one store).
    const __m128i wu16 = _mm_set1_epi16(short(fu)), fba = _mm_set1_epi32(int(c.fbaBits));
    const uint32_t* const fa = B.fa + i0;
    uint8_t* const out = c.mem;
    for (int k = 0; k < m; k += 4) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t0 + k));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t0 + k + 1));
        const __m128i plo = lerp16(_mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(r, zero), wu16);
        const __m128i phi = lerp16(_mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(r, zero), wu16);
        const __m128i px = _mm_or_si128(_mm_packus_epi16(plo, phi), fba);
        if (k + 4 <= m && fa[k + 1] == fa[k] + 4 && fa[k + 3] == fa[k + 2] + 4) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + fa[k]), px);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + fa[k + 2]), _mm_unpackhi_epi64(px, px));
            continue;
        }
        alignas(16) uint32_t w[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(w), px);
        for (int lane = 0; lane < 4 && k + lane < m; ++lane) store32(out + fa[k + lane], w[lane]);
    }
    return true;
}

template <int F, bool Stq, bool Bilinear>
void sampleSpan(const Ctx& c, const Attr& a0, const Attr& d, int m, SpanBuffers& B) {
    texCoords<Stq, Bilinear>(c, a0, d, m, B);
    // With no step down the row (t + 0 * i is t), v, v1 and fv are the same for every pixel.
    if (!Stq && Bilinear && g_fast && stepT(d) == 0.0f && m > 1 && bilinearRow<F>(c, m, B)) return;
    auto one = [&](int k) {
        const uint32_t u0 = uint32_t(B.u[k]), v0 = uint32_t(B.v[k]);
        const uint32_t r0 = rowOf<F>(c, v0);
        if (Bilinear) {
            const uint32_t u1 = uint32_t(B.u1[k]), v1 = uint32_t(B.v1[k]);
            const uint32_t r1 = rowOf<F>(c, v1);
            if (F == kLinear && u1 == u0 + 1) {
                // Neighbours in the decoded rows: one 64-bit load per row.
                B.tex[k] = bilerpPairs(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.lin + r0 + u0)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.lin + r1 + u0)),
                                       B.fu[k], B.fv[k]);
                return;
            }
            B.tex[k] = bilerp(texel<F>(c, r0, u0, v0), texel<F>(c, r0, u1, v0), texel<F>(c, r1, u0, v1),
                              texel<F>(c, r1, u1, v1), B.fu[k], B.fv[k]);
        } else {
            B.tex[k] = texel<F>(c, r0, u0, v0);
        }
    };
    int k = 0;
    if (F == kLinear && Bilinear && g_fast) {
        // Two pixels whose texel pairs are neighbours in the decoded rows: the vertical steps as
        // bilerpPairs does them, the horizontal one for both pixels in one register.
        const __m128i zero = _mm_setzero_si128();
        auto pair = [&](int j) {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.lin + j)), zero);
        };
        for (; k + 2 <= m; k += 2) {
            const int32_t ua = B.u[k], ub = B.u[k + 1];
            if (B.u1[k] != ua + 1 || B.u1[k + 1] != ub + 1) {
                one(k);
                one(k + 1);
                continue;
            }
            const int ra = int(rowOf<F>(c, uint32_t(B.v[k]))), rb = int(rowOf<F>(c, uint32_t(B.v[k + 1])));
            const int sa = int(rowOf<F>(c, uint32_t(B.v1[k]))), sb = int(rowOf<F>(c, uint32_t(B.v1[k + 1])));
            const __m128i ma = lerp16(pair(ra + ua), pair(sa + ua), _mm_set1_epi16(short(B.fv[k])));
            const __m128i mb = lerp16(pair(rb + ub), pair(sb + ub), _mm_set1_epi16(short(B.fv[k + 1])));
            const __m128i w =
                _mm_unpacklo_epi64(_mm_set1_epi16(short(B.fu[k])), _mm_set1_epi16(short(B.fu[k + 1])));
            const __m128i r = lerp16(_mm_unpacklo_epi64(ma, mb), _mm_unpackhi_epi64(ma, mb), w);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(B.tex + k), _mm_packus_epi16(r, r));
        }
    }
    for (; k < m; ++k) one(k);
}

void tfxSpan(const Ctx& c, int m, SpanBuffers& B) {
    switch (c.tfx) {
    case 0: {
        // modulate's lanes, two pixels at a time (col and tex have room for the odd one).
        const __m128i zero = _mm_setzero_si128();
        const __m128i keep = c.tcc ? zero : _mm_set1_epi32(int(0xFF000000u));
        for (int k = 0; k < m; k += 2) {
            const __m128i col = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(B.col + k));
            const __m128i tex = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(B.tex + k));
            const __m128i p = _mm_srli_epi16(
                _mm_mullo_epi16(_mm_unpacklo_epi8(col, zero), _mm_unpacklo_epi8(tex, zero)), 7);
            const __m128i r = _mm_packus_epi16(p, p);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(B.col + k),
                             _mm_or_si128(_mm_andnot_si128(keep, r), _mm_and_si128(keep, col)));
        }
        break;
    }
    case 1: {
        // Four at a time (col and tex have room for the rounding).
        const __m128i keep = _mm_set1_epi32(c.tcc ? 0 : int(0xFF000000u));
        for (int k = 0; k < m; k += 4) {
            const __m128i col = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B.col + k));
            const __m128i tex = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B.tex + k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(B.col + k),
                             _mm_or_si128(_mm_andnot_si128(keep, tex), _mm_and_si128(keep, col)));
        }
        break;
    }
    default:
        for (int k = 0; k < m; ++k) {
            uint32_t col = B.col[k], tex = B.tex[k], af = col >> 24, at = tex >> 24;
            uint32_t mod = modulate(col, tex);
            uint32_t r = (mod & 0xFF) + af, g = ((mod >> 8) & 0xFF) + af, b = ((mod >> 16) & 0xFF) + af;
            uint32_t aa = !c.tcc ? af : c.tfx == 2 ? at + af : at;
            r = r > 255 ? 255 : r;
            g = g > 255 ? 255 : g;
            b = b > 255 ? 255 : b;
            aa = aa > 255 ? 255 : aa;
            B.col[k] = r | (g << 8) | (b << 16) | (aa << 24);
        }
        break;
    }
}

// Blend (when on for the pixel), dither, clamp or wrap: RGB of the result, alpha from the source.
inline uint32_t blendPixel(const Ctx& c, uint32_t col, uint32_t dst, bool blend, const int8_t* dither,
                           int x) {
    const __m128i zero = _mm_setzero_si128();
    __m128i cs = lanes(col), v = cs;
    if (blend) {
        uint32_t cd32 = dstColour(c.fkind, dst);
        __m128i cd = lanes(cd32);
        __m128i A = c.blendA == 0 ? cs : c.blendA == 1 ? cd : zero;
        __m128i Bv = c.blendB == 0 ? cs : c.blendB == 1 ? cd : zero;
        __m128i D = c.blendD == 0 ? cs : c.blendD == 1 ? cd : zero;
        int cc = c.blendC == 0 ? int(col >> 24) : c.blendC == 1 ? int(cd32 >> 24) : c.blendFix;
        // Cv = ((A - B) * C >> 7) + D on 32-bit lanes; the product goes through madd (C < 256).
        v = _mm_add_epi32(_mm_srai_epi32(_mm_madd_epi16(_mm_sub_epi32(A, Bv), _mm_set1_epi32(cc)), 7), D);
    }
    if (dither) v = _mm_add_epi32(v, _mm_set1_epi32(dither[x & 3]));
    if (!c.colclamp) v = _mm_and_si128(v, _mm_set1_epi32(0xFF));
    v = _mm_packs_epi32(v, v);
    return (uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))) & 0xFFFFFF) | (col & 0xFF000000u);
}

// For each 4-bit pass mask, the offsets of the passing pixels in order (16-bit lanes).
constexpr uint64_t compactEntry(int mask) {
    uint64_t e = 0;
    int n = 0;
    for (int b = 0; b < 4; ++b)
        if (mask >> b & 1) e |= uint64_t(b) << (16 * n++);
    return e;
}
constexpr uint64_t kCompact[16] = {compactEntry(0),  compactEntry(1),  compactEntry(2),  compactEntry(3),
                                   compactEntry(4),  compactEntry(5),  compactEntry(6),  compactEntry(7),
                                   compactEntry(8),  compactEntry(9),  compactEntry(10), compactEntry(11),
                                   compactEntry(12), compactEntry(13), compactEntry(14), compactEntry(15)};
constexpr uint8_t kPassCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Keeps the pixels whose Z passes; returns how many. Four at a time on the fast paths: unsigned compares
// through the sign flip, the passing indices packed with kCompact.
template <int K> int depthTest(const Ctx& c, const uint8_t* mem, int i0, int n, SpanBuffers& B) {
    const bool greater = c.ztst == 3, never = c.ztst == 0;
    int m = 0, i = i0;
    if (g_fast) {
        const __m128i flip = _mm_set1_epi32(int(0x80000000u)), lowMask = _mm_set1_epi32(0xFFFFFF);
        for (; i + 4 <= n; i += 4) {
            const uint32_t* za = B.za + i;
            const __m128i word = K == 2 ? _mm_setr_epi32(int(load16(mem + za[0])), int(load16(mem + za[1])),
                                                         int(load16(mem + za[2])), int(load16(mem + za[3])))
                                        : _mm_setr_epi32(int(load32(mem + za[0])), int(load32(mem + za[1])),
                                                         int(load32(mem + za[2])), int(load32(mem + za[3])));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(B.zold + i), word);
            const __m128i zb = K == 1 ? _mm_and_si128(word, lowMask) : word;
            const __m128i zs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B.z + i));
            __m128i fail = _mm_cmpgt_epi32(_mm_xor_si128(zb, flip), _mm_xor_si128(zs, flip)); // zs < zb
            if (greater) fail = _mm_or_si128(fail, _mm_cmpeq_epi32(zb, zs));
            const int pass = ~_mm_movemask_ps(_mm_castsi128_ps(fail)) & 15;
            _mm_storel_epi64(
                reinterpret_cast<__m128i*>(B.idx + m),
                _mm_add_epi16(_mm_set1_epi16(short(i)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kCompact[pass]))));
            m += kPassCount[pass];
        }
    }
    for (; i < n; ++i) {
        const uint32_t za = B.za[i];
        uint32_t word = K == 2 ? load16(mem + za) : load32(mem + za);
        uint32_t zb = K == 1 ? word & 0xFFFFFF : word;
        B.zold[i] = word; // Z24 keeps the top byte when it writes
        uint32_t zs = B.z[i];
        bool pass = greater ? zs > zb : zs >= zb;
        B.idx[m] = uint16_t(i);
        m += pass;
    }
    return never ? 0 : m;
}

// Blends two pixels of a 32-bit frame with clamping: ((A - B) * C) >> 7 is mulhi((A - B) << 7, C << 2) on
// 16-bit lanes (exact: |A - B| <= 255, C <= 255). Alpha is the source's.
inline uint64_t blendPair(const Ctx& c, const uint32_t* col, const uint32_t* dst) {
    const __m128i zero = _mm_setzero_si128();
    __m128i cs = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(col)), zero);
    __m128i cd = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), zero);
    __m128i A = c.blendA == 0 ? cs : c.blendA == 1 ? cd : zero;
    __m128i Bv = c.blendB == 0 ? cs : c.blendB == 1 ? cd : zero;
    __m128i D = c.blendD == 0 ? cs : c.blendD == 1 ? cd : zero;
    __m128i C = c.blendC == 2 ? _mm_set1_epi16(short(c.blendFix))
                              : _mm_shufflehi_epi16(_mm_shufflelo_epi16(c.blendC == 0 ? cs : cd, 0xFF), 0xFF);
    __m128i v =
        _mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(A, Bv), 7), _mm_slli_epi16(C, 2)), D);
    uint64_t rgb = uint64_t(_mm_cvtsi128_si64(_mm_packus_epi16(v, v))) & 0x00FFFFFF00FFFFFFull;
    uint64_t alpha;
    std::memcpy(&alpha, col, 8);
    return rgb | (alpha & 0xFF000000FF000000ull);
}

// Z of a span's first pixel, clamped to the format's maximum (as the general path converts it).
inline uint32_t zAt(const Ctx& c, double z) {
    const __m128d v = _mm_min_sd(_mm_max_sd(_mm_set_sd(z), _mm_setzero_pd()), _mm_set_sd(double(c.zmax)));
    return c.zmax <= 0x7FFFFFFF ? uint32_t(_mm_cvttsd_si32(v)) : uint32_t(_mm_cvttsd_si64(v));
}

// A sprite without texture, fog, blend, tests that can fail, dither or frame mask: every pixel of the row
// gets the same colour and Z. Z first, then the frame, as the general path stores them.
void fillSpan(const Ctx& c, int y, int x0, int i0, int n, const Attr& a0) {
    uint8_t* const mem = c.mem;
    if (c.zwrite) {
        const uint32_t z = zAt(c, a0.z), zrow = rowAddress(*c.zLayout, c.zbp, c.fbw, uint32_t(y)),
                       zm = c.zmask;
        const uint32_t* zcol = c.zcol + x0;
        if (c.zkind == 2)
            for (int i = i0; i < n; ++i) store16(mem + ((zrow + zcol[i]) & zm), z);
        else if (c.zkind == 1)
            for (int i = i0; i < n; ++i) {
                uint8_t* p = mem + ((zrow + zcol[i]) & zm);
                store32(p, (load32(p) & 0xFF000000u) | z);
            }
        else
            for (int i = i0; i < n; ++i) store32(mem + ((zrow + zcol[i]) & zm), z);
    }
    const uint32_t out = (c.iip ? packColor(a0.c) : c.flat) | c.fbaBits;
    const uint32_t frow = rowAddress(*c.frameLayout, c.fbp, c.fbw, uint32_t(y)), fm = c.fmask;
    const uint32_t* fcol = c.fcol + x0;
    if (c.fkind == 2) {
        const uint32_t v16 =
            ((out >> 3) & 0x1F) | ((out >> 6) & 0x3E0) | ((out >> 9) & 0x7C00) | ((out >> 16) & 0x8000);
        for (int i = i0; i < n; ++i) store16(mem + ((frow + fcol[i]) & fm), v16);
    } else if (c.fkind == 1) {
        for (int i = i0; i < n; ++i) {
            uint8_t* p = mem + ((frow + fcol[i]) & fm);
            store32(p, (load32(p) & 0xFF000000u) | (out & 0xFFFFFF));
        }
    } else {
        for (int i = i0; i < n; ++i) store32(mem + ((frow + fcol[i]) & fm), out);
    }
}

// Stores value (keeping the bits of keep) into pixels [x0, x1) x [y0, y1) of a 32- or 16-bit buffer. A
// block (8 x 8 or 16 x 8 pixels) is 256 contiguous bytes: whole blocks are written with vector stores
// (per-pixel stores through the column table are slowed by false store-to-load dependencies), the
// partly covered ones pixel by pixel.
void fillRect(uint8_t* mem, const Layout& L, uint32_t bp, uint32_t bw, int x0, int x1, int y0, int y1,
              uint32_t value, uint32_t keep) {
    const bool wide = L.bitsPerPixel == 32;
    const int bwid = wide ? 8 : 16, bh = 8;
    const __m128i val = wide ? _mm_set1_epi32(int(value & ~keep)) : _mm_set1_epi16(short(value & ~keep));
    const __m128i km = wide ? _mm_set1_epi32(int(keep)) : _mm_set1_epi16(short(keep));
    for (int by = y0 & ~(bh - 1); by < y1; by += bh)
        for (int bx = x0 & ~(bwid - 1); bx < x1; bx += bwid) {
            if (bx >= x0 && bx + bwid <= x1 && by >= y0 && by + bh <= y1) {
                auto* blk =
                    reinterpret_cast<__m128i*>(mem + pixelAddress(L, bp, bw, uint32_t(bx), uint32_t(by)));
                for (int k = 0; k < 16; ++k)
                    _mm_storeu_si128(
                        blk + k, keep ? _mm_or_si128(_mm_and_si128(_mm_loadu_si128(blk + k), km), val) : val);
                continue;
            }
            const int ya = by > y0 ? by : y0, yb = by + bh < y1 ? by + bh : y1;
            const int xa = bx > x0 ? bx : x0, xb = bx + bwid < x1 ? bx + bwid : x1;
            for (int y = ya; y < yb; ++y)
                for (int x = xa; x < xb; ++x) {
                    uint8_t* p = mem + pixelAddress(L, bp, bw, uint32_t(x), uint32_t(y));
                    if (wide)
                        store32(p, (load32(p) & keep) | (value & ~keep));
                    else
                        store16(p, (load16(p) & keep) | (value & ~keep));
                }
        }
}

// Gouraud colours of the span's pixels, four at a time channel by channel: the same products, sums and
// saturating packs as packColor per pixel, then a 4 x 4 byte transpose to RGBA order.
void gouraudSpan(const Attr& a0, const Attr& d, int m, SpanBuffers& B) {
    alignas(16) float a[4], g[4];
    _mm_store_ps(a, a0.c);
    _mm_store_ps(g, d.c);
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < m; k += 4) { // idx and col have room for the rounding
        const __m128 i4 = _mm_cvtepi32_ps(
            _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&B.idx[k])), zero));
        __m128i ch[4];
        for (int j = 0; j < 4; ++j)
            ch[j] = _mm_cvttps_epi32(_mm_add_ps(_mm_set1_ps(a[j]), _mm_mul_ps(_mm_set1_ps(g[j]), i4)));
        const __m128i x = _mm_packus_epi16(_mm_packs_epi32(ch[0], ch[1]),
                                           _mm_packs_epi32(ch[2], ch[3])); // R0-3 G0-3 B0-3 A0-3
        const __m128i t = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 8));      // R B R B .. G A G A ..
        _mm_storeu_si128(reinterpret_cast<__m128i*>(B.col + k), _mm_unpacklo_epi8(t, _mm_srli_si128(t, 8)));
    }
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

// The blend's operands, chosen once per primitive.
struct Blend {
    int a, b, c, d;
    __m128i fix;
    explicit Blend(const Ctx& x)
        : a(x.blendA), b(x.blendB), c(x.blendC), d(x.blendD), fix(_mm_set1_epi16(short(x.blendFix))) {}
};

// blendPair's arithmetic on two pixels in 16-bit lanes (cs, cd: RGBA of each).
inline __m128i blend2(const Blend& bl, __m128i cs, __m128i cd) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i A = bl.a == 0 ? cs : bl.a == 1 ? cd : zero;
    const __m128i Bv = bl.b == 0 ? cs : bl.b == 1 ? cd : zero;
    const __m128i D = bl.d == 0 ? cs : bl.d == 1 ? cd : zero;
    const __m128i C =
        bl.c == 2 ? bl.fix : _mm_shufflehi_epi16(_mm_shufflelo_epi16(bl.c == 0 ? cs : cd, 0xFF), 0xFF);
    return _mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(A, Bv), 7), _mm_slli_epi16(C, 2)), D);
}

// Four pixels of a 32-bit frame, clamped; alpha is the source's.
inline __m128i blend4(const Blend& bl, __m128i col, __m128i dst) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = blend2(bl, _mm_unpacklo_epi8(col, zero), _mm_unpacklo_epi8(dst, zero));
    const __m128i hi = blend2(bl, _mm_unpackhi_epi8(col, zero), _mm_unpackhi_epi8(dst, zero));
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    return _mm_or_si128(_mm_andnot_si128(alpha, _mm_packus_epi16(lo, hi)), _mm_and_si128(alpha, col));
}

// The row table of fusedSpan: B.u[k] and B.fu[k] (k = i - i0, with three more copying the last pixel's) the
// left column and weight of span pixel i, with the same arithmetic as its other paths; B.t0[j] column
// colBase + j blended down. False when the columns reached are too many for the table (a minified texture).
template <bool Stq>
bool rowTable(const Ctx& c, int i0, int n, __m128 s0, __m128 t0, __m128 q0, __m128 ds, __m128 dt, __m128 dq,
              SpanBuffers& B, int& colBase) {
    const int m = n - i0;
    int32_t* const bu = B.u;
    int32_t* const bfu = B.fu;
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3), k64 = _mm_set1_epi32(64), k127 = _mm_set1_epi32(127);
    __m128i lo = _mm_set1_epi32(0x7FFFFFFF), hi = _mm_set1_epi32(-0x7FFFFFFF - 1);
    for (int k = 0; k < m; k += 4) {
        const __m128 i4 = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(i0 + k), lane));
        __m128 sv = _mm_add_ps(s0, _mm_mul_ps(ds, i4));
        if (Stq) sv = _mm_div_ps(sv, _mm_add_ps(q0, _mm_mul_ps(dq, i4)));
        const __m128i U = _mm_sub_epi32(toFixed(sv), k64), iu = _mm_srai_epi32(U, 7);
        store4(bu, k, iu);
        store4(bfu, k, _mm_and_si128(U, k127));
        if (k + 4 <= m) {
            const __m128i below = _mm_cmplt_epi32(iu, lo), above = _mm_cmpgt_epi32(iu, hi);
            lo = _mm_or_si128(_mm_and_si128(below, iu), _mm_andnot_si128(below, lo));
            hi = _mm_or_si128(_mm_and_si128(above, iu), _mm_andnot_si128(above, hi));
        }
    }
    alignas(16) int32_t l4[4], h4[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(l4), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(h4), hi);
    int first = l4[0], last = h4[0];
    for (int j = 1; j < 4; ++j) {
        first = l4[j] < first ? l4[j] : first;
        last = h4[j] > last ? h4[j] : last;
    }
    for (int k = m & ~3; k < m; ++k) {
        first = bu[k] < first ? bu[k] : first;
        last = bu[k] > last ? bu[k] : last;
    }
    // Lanes outside the span sample a column of it.
    for (int k = m; k < m + 7; ++k) {
        bu[k] = bu[m - 1];
        bfu[k] = 0;
    }
    // Columns first .. last + 1, at most two per pixel.
    if (int64_t(last) - first + 2 > 2 * int64_t(m) + 8 || int64_t(last) - first + 2 > 2048) return false;
    const int cols = last - first + 2;
    // The row and weight every pixel shares: t + 0 * i is t, q + 0 * i is q.
    const __m128 iv0 = _mm_set_ss(float(i0));
    __m128 tv = _mm_add_ss(t0, _mm_mul_ss(dt, iv0));
    if (Stq) tv = _mm_div_ss(tv, _mm_add_ss(q0, _mm_mul_ss(dq, iv0)));
    const __m128i V = _mm_sub_epi32(toFixed(tv), k64), iv = _mm_srai_epi32(V, 7);
    const Wrap4 wu(c.urep, c.uand, c.uor, c.ulo, c.uhi), wv(c.vrep, c.vand, c.vor, c.vlo, c.vhi);
    const uint32_t* const r0 = c.lin + (uint32_t(_mm_cvtsi128_si32(wv.apply(iv))) << c.linShift);
    const uint32_t* const r1 =
        c.lin + (uint32_t(_mm_cvtsi128_si32(wv.apply(_mm_add_epi32(iv, _mm_set1_epi32(1))))) << c.linShift);
    const __m128i zero = _mm_setzero_si128(), w = _mm_set1_epi16(short(_mm_cvtsi128_si32(V) & 127));
    for (int j = 0; j < cols; j += 4) {
        alignas(16) int32_t u[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(u),
                        wu.apply(_mm_add_epi32(_mm_set1_epi32(first + j), lane)));
        const __m128i t = _mm_setr_epi32(int(r0[u[0]]), int(r0[u[1]]), int(r0[u[2]]), int(r0[u[3]]));
        const __m128i b = _mm_setr_epi32(int(r1[u[0]]), int(r1[u[1]]), int(r1[u[2]]), int(r1[u[3]]));
        const __m128i l = lerp16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero), w);
        const __m128i h = lerp16(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero), w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(B.t0 + j), _mm_packus_epi16(l, h));
    }
    colBase = first;
    return true;
}

// The 32-bit words at mem + a[0..3], neighbouring ones as one 64-bit load.
inline __m128i loadWords(const uint8_t* mem, const uint32_t* a) {
    if (a[1] == a[0] + 4 && a[3] == a[2] + 4)
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mem + a[0])),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mem + a[2])));
    return _mm_setr_epi32(int(load32(mem + a[0])), int(load32(mem + a[1])), int(load32(mem + a[2])),
                          int(load32(mem + a[3])));
}

// The lanes of v set in pass (bits 0-3) to the 32-bit words at mem + a[0..3]; neighbouring words go out as
// one 64-bit store (a 32-bit buffer keeps pixels 2k and 2k + 1 of a row side by side).
inline void storeWords(uint8_t* mem, const uint32_t* a, __m128i v, int pass) {
    if (pass == 15) {
        if (a[1] == a[0] + 4 && a[3] == a[2] + 4) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(mem + a[0]), v);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(mem + a[2]), _mm_unpackhi_epi64(v, v));
            return;
        }
        if (a[2] == a[1] + 4) { // the group starts at an odd pixel
            store32(mem + a[0], uint32_t(_mm_cvtsi128_si32(v)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(mem + a[1]), _mm_srli_si128(v, 4));
            store32(mem + a[3], uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 12))));
            return;
        }
    }
    alignas(16) uint32_t w[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(w), v);
    for (int j = 0; j < 4; ++j)
        if (pass >> j & 1) store32(mem + a[j], w[j]);
}

// Spans shorter than this sample pixel by pixel: the row table costs more than it saves.
constexpr int kTableMin = 8;

// The row table applies (t and q do not step across the span) and pays: a magnified texture, two pixels
// or more per texel column.
inline bool rowTableFits(const Ctx& c, const Attr& a0, const Attr& d, int m) {
    alignas(16) float a[4], g[4];
    _mm_store_ps(a, a0.stqf);
    _mm_store_ps(g, d.stqf);
    if (m < kTableMin || g[1] != 0.0f || (!c.fst && g[2] != 0.0f)) return false;
    const float step = g[0] < 0 ? -g[0] : g[0], q = c.fst ? 1.0f : a[2] < 0 ? -a[2] : a[2];
    return step <= 0.5f * q;
}

// The common case in one pass, four pixels at a time in registers: a decoded texture (or none) with
// MODULATE or DECAL, flat or Gouraud colour, any depth test and Z write, any blend with clamping, a
// 32-bit frame without mask, no fog, no alpha or destination alpha test (see Ctx::fused). Frame and Z
// pages are disjoint, so doing each group of four to the end before the next gives the same memory as the
// stages. Every value is computed with the stages' arithmetic, so the results are the same bit for bit.
// Addresses (B.fa, B.za) and Z values (B.z) of span pixels i0 .. n - 1 are ready.
template <int F, bool Stq, bool Bilinear>
void fusedSpan(const Ctx& c, int i0, int n, const Attr& a0, const Attr& d, SpanBuffers& B) {
    uint8_t* const mem = c.mem;
    const bool zread = c.zread, zwrite = c.zwrite, greater = c.ztst == 3, blend = c.blend;
    const int zkind = c.zkind;
    const uint32_t fba = c.fbaBits, flat = c.flat;
    const bool iip = c.iip;
    alignas(16) float ca[4], cg[4], ta[4], tg[4];
    _mm_store_ps(ca, a0.c);
    _mm_store_ps(cg, d.c);
    _mm_store_ps(ta, a0.stqf);
    _mm_store_ps(tg, d.stqf);
    const __m128 s0 = _mm_set1_ps(ta[0]), t0 = _mm_set1_ps(ta[1]), q0 = _mm_set1_ps(ta[2]);
    const __m128 ds = _mm_set1_ps(tg[0]), dt = _mm_set1_ps(tg[1]), dq = _mm_set1_ps(tg[2]);
    const Wrap4 wu(c.urep, c.uand, c.uor, c.ulo, c.uhi), wv(c.vrep, c.vand, c.vor, c.vlo, c.vhi);
    const uint32_t* const lin = c.lin;
    const int linShift = c.linShift;
    const bool modulateTfx = c.tfx == 0;
    const __m128i keepCol = c.tcc ? _mm_setzero_si128() : _mm_set1_epi32(int(0xFF000000u));
    const __m128i zero = _mm_setzero_si128(), flip = _mm_set1_epi32(int(0x80000000u)),
                  lowMask = _mm_set1_epi32(0xFFFFFF);
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3), fbaV = _mm_set1_epi32(int(fba));
    const Blend bl(c);
    // Lanes past the span read the first pixel's Z and colour (valid addresses) and are dropped.
    for (int j = n; j < n + 3; ++j) {
        B.za[j] = B.za[i0];
        B.fa[j] = B.fa[i0];
    }
    // When t and q do not step across, every pixel samples the same two texel rows with the same weight:
    // each column the span reaches is blended down once (B.t0 from column colBase), then each pixel only
    // across, from its columns' two neighbouring entries. B.u and B.fu hold each pixel's left column and
    // weight.
    int colBase = 0;
    const bool table = F == kLinear && Bilinear && rowTableFits(c, a0, d, n - i0) &&
                       rowTable<Stq>(c, i0, n, s0, t0, q0, ds, dt, dq, B, colBase);
    for (int i = i0; i < n; i += 4) {
        const int live = n - i >= 4 ? 15 : (1 << (n - i)) - 1;
        int pass = live;
        const uint32_t* const za = B.za + i;
        const uint32_t* const fa = B.fa + i;
        __m128i zword = zero;
        const __m128i zs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B.z + i));
        if (zread) {
            const __m128i word = zkind == 2
                                     ? _mm_setr_epi32(int(load16(mem + za[0])), int(load16(mem + za[1])),
                                                      int(load16(mem + za[2])), int(load16(mem + za[3])))
                                     : _mm_setr_epi32(int(load32(mem + za[0])), int(load32(mem + za[1])),
                                                      int(load32(mem + za[2])), int(load32(mem + za[3])));
            zword = word;
            const __m128i zb = zkind == 1 ? _mm_and_si128(word, lowMask) : word;
            __m128i fail = _mm_cmpgt_epi32(_mm_xor_si128(zb, flip), _mm_xor_si128(zs, flip));
            if (greater) fail = _mm_or_si128(fail, _mm_cmpeq_epi32(zb, zs));
            pass &= ~_mm_movemask_ps(_mm_castsi128_ps(fail));
            if (!pass) continue;
        }
        const __m128i idx = _mm_add_epi32(_mm_set1_epi32(i), lane);
        const __m128 i4 = _mm_cvtepi32_ps(idx);
        // Colour.
        __m128i col;
        if (iip) {
            __m128i ch[4];
            for (int j = 0; j < 4; ++j)
                ch[j] = _mm_cvttps_epi32(_mm_add_ps(_mm_set1_ps(ca[j]), _mm_mul_ps(_mm_set1_ps(cg[j]), i4)));
            const __m128i x = _mm_packus_epi16(_mm_packs_epi32(ch[0], ch[1]), _mm_packs_epi32(ch[2], ch[3]));
            const __m128i t = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 8));
            col = _mm_unpacklo_epi8(t, _mm_srli_si128(t, 8));
        } else {
            col = _mm_set1_epi32(int(flat));
        }
        // Texture and TFX.
        if (F == kLinear && table) {
            const int k = i - i0;
            const __m128i f16 =
                _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(B.fu + k)), zero);
            const __m128i f2 = _mm_unpacklo_epi16(f16, f16); // f0 f0 f1 f1 f2 f2 f3 f3
            auto across = [&](int h, __m128i w) {
                const __m128i a = _mm_unpacklo_epi8(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(B.t0 + (B.u[k + h] - colBase))), zero);
                const __m128i b = _mm_unpacklo_epi8(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(B.t0 + (B.u[k + h + 1] - colBase))),
                    zero);
                return lerp16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b), w);
            };
            const __m128i tex = _mm_packus_epi16(across(0, _mm_unpacklo_epi32(f2, f2)),
                                                 across(2, _mm_unpackhi_epi32(f2, f2)));
            __m128i r = tex;
            if (modulateTfx) {
                const __m128i lo = _mm_srli_epi16(
                    _mm_mullo_epi16(_mm_unpacklo_epi8(col, zero), _mm_unpacklo_epi8(tex, zero)), 7);
                const __m128i hi = _mm_srli_epi16(
                    _mm_mullo_epi16(_mm_unpackhi_epi8(col, zero), _mm_unpackhi_epi8(tex, zero)), 7);
                r = _mm_packus_epi16(lo, hi);
            }
            col = _mm_or_si128(_mm_andnot_si128(keepCol, r), _mm_and_si128(keepCol, col));
        } else if (F == kLinear) {
            __m128 sv = _mm_add_ps(s0, _mm_mul_ps(ds, i4)), tv = _mm_add_ps(t0, _mm_mul_ps(dt, i4));
            if (Stq) {
                const __m128 qv = _mm_add_ps(q0, _mm_mul_ps(dq, i4));
                sv = _mm_div_ps(sv, qv);
                tv = _mm_div_ps(tv, qv);
            }
            __m128i U = toFixed(sv), V = toFixed(tv), tex;
            if (Bilinear) {
                U = _mm_sub_epi32(U, _mm_set1_epi32(64));
                V = _mm_sub_epi32(V, _mm_set1_epi32(64));
                alignas(16) int32_t fu[4], fv[4], u0[4], u1[4], r0[4], r1[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(fu), _mm_and_si128(U, _mm_set1_epi32(127)));
                _mm_store_si128(reinterpret_cast<__m128i*>(fv), _mm_and_si128(V, _mm_set1_epi32(127)));
                const __m128i iu = _mm_srai_epi32(U, 7), iv = _mm_srai_epi32(V, 7), one = _mm_set1_epi32(1);
                const __m128i U0 = wu.apply(iu), U1 = wu.apply(_mm_add_epi32(iu, one));
                _mm_store_si128(reinterpret_cast<__m128i*>(u0), U0);
                _mm_store_si128(reinterpret_cast<__m128i*>(u1), U1);
                _mm_store_si128(reinterpret_cast<__m128i*>(r0),
                                _mm_sll_epi32(wv.apply(iv), _mm_cvtsi32_si128(linShift)));
                _mm_store_si128(reinterpret_cast<__m128i*>(r1),
                                _mm_sll_epi32(wv.apply(_mm_add_epi32(iv, one)), _mm_cvtsi32_si128(linShift)));
                const bool pairs = _mm_movemask_epi8(_mm_cmpeq_epi32(U1, _mm_add_epi32(U0, one))) == 0xFFFF;
                if (pairs) {
                    // Neighbours in the decoded rows: one 64-bit load per row and pixel; two pixels per
                    // register.
                    auto pr = [&](int j) {
                        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lin + j)),
                                                 zero);
                    };
                    __m128i half[2];
                    for (int h = 0; h < 4; h += 2) {
                        const __m128i ma =
                            lerp16(pr(r0[h] + u0[h]), pr(r1[h] + u0[h]), _mm_set1_epi16(short(fv[h])));
                        const __m128i mb = lerp16(pr(r0[h + 1] + u0[h + 1]), pr(r1[h + 1] + u0[h + 1]),
                                                  _mm_set1_epi16(short(fv[h + 1])));
                        const __m128i w = _mm_unpacklo_epi64(_mm_set1_epi16(short(fu[h])),
                                                             _mm_set1_epi16(short(fu[h + 1])));
                        half[h >> 1] = lerp16(_mm_unpacklo_epi64(ma, mb), _mm_unpackhi_epi64(ma, mb), w);
                    }
                    tex = _mm_packus_epi16(half[0], half[1]);
                } else {
                    uint32_t tx[4];
                    for (int h = 0; h < 4; ++h)
                        tx[h] = bilerp(lin[r0[h] + u0[h]], lin[r0[h] + u1[h]], lin[r1[h] + u0[h]],
                                       lin[r1[h] + u1[h]], fu[h], fv[h]);
                    tex = _mm_setr_epi32(int(tx[0]), int(tx[1]), int(tx[2]), int(tx[3]));
                }
            } else {
                alignas(16) int32_t u0[4], r0[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(u0), wu.apply(_mm_srai_epi32(U, 7)));
                _mm_store_si128(reinterpret_cast<__m128i*>(r0),
                                _mm_sll_epi32(wv.apply(_mm_srai_epi32(V, 7)), _mm_cvtsi32_si128(linShift)));
                tex = _mm_setr_epi32(int(lin[r0[0] + u0[0]]), int(lin[r0[1] + u0[1]]),
                                     int(lin[r0[2] + u0[2]]), int(lin[r0[3] + u0[3]]));
            }
            __m128i r;
            if (modulateTfx) {
                const __m128i lo = _mm_srli_epi16(
                    _mm_mullo_epi16(_mm_unpacklo_epi8(col, zero), _mm_unpacklo_epi8(tex, zero)), 7);
                const __m128i hi = _mm_srli_epi16(
                    _mm_mullo_epi16(_mm_unpackhi_epi8(col, zero), _mm_unpackhi_epi8(tex, zero)), 7);
                r = _mm_packus_epi16(lo, hi);
            } else {
                r = tex;
            }
            col = _mm_or_si128(_mm_andnot_si128(keepCol, r), _mm_and_si128(keepCol, col));
        }
        // Z write.
        if (zwrite) {
            if (zkind == 1 && !zread)
                zword = _mm_setr_epi32(int(load32(mem + za[0])), int(load32(mem + za[1])),
                                       int(load32(mem + za[2])), int(load32(mem + za[3])));
            // The 24-bit formats keep the word's top byte.
            const __m128i zw = zkind == 1 ? _mm_or_si128(_mm_andnot_si128(lowMask, zword), zs) : zs;
            if (zkind != 2) {
                storeWords(mem, za, zw, pass);
            } else {
                alignas(16) uint32_t w[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(w), zw);
                for (int j = 0; j < 4; ++j)
                    if (pass >> j & 1) store16(mem + za[j], w[j]);
            }
        }
        // Blend and store.
        if (blend) {
            const __m128i dst = _mm_setr_epi32(int(load32(mem + fa[0])), int(load32(mem + fa[1])),
                                               int(load32(mem + fa[2])), int(load32(mem + fa[3])));
            col = blend4(bl, col, dst);
        }
        storeWords(mem, fa, _mm_or_si128(col, fbaV), pass);
    }
}

// fusedSpan eight pixels at a time on AVX2 (chosen at run time): the same arithmetic lane for lane, so the
// results are the same bit for bit. 256-bit unpacks and packs work within each 128-bit half; the orders
// below follow from that.
#define KV_AVX2 __attribute__((target("avx2")))

KV_AVX2 inline __m256i lerp16w(__m256i a, __m256i b, __m256i w) {
    return _mm256_add_epi16(a, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(b, a), w), 7));
}

KV_AVX2 inline __m256i toFixed8(__m256 x) {
    x = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(x, _mm256_set1_ps(128.0f)), _mm256_set1_ps(-4.0e8f)),
                      _mm256_set1_ps(4.0e8f));
    const __m256i i = _mm256_cvttps_epi32(x);
    return _mm256_add_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(x, _mm256_cvtepi32_ps(i), _CMP_LT_OQ)));
}

struct Wrap8 {
    bool rep;
    __m256i andm, orm, lo, hi;
    KV_AVX2 Wrap8(bool r, int a, int o, int l, int h)
        : rep(r), andm(_mm256_set1_epi32(a)), orm(_mm256_set1_epi32(o)), lo(_mm256_set1_epi32(l)),
          hi(_mm256_set1_epi32(h)) {}
    KV_AVX2 __m256i apply(__m256i x) const {
        if (rep) return _mm256_or_si256(_mm256_and_si256(x, andm), orm);
        return _mm256_min_epi32(_mm256_max_epi32(x, lo), hi); // lo <= hi
    }
};

KV_AVX2 inline __m256i halves(__m128i lo, __m128i hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

KV_AVX2 inline __m256i loadWords8(const uint8_t* mem, const uint32_t* a) {
    return halves(loadWords(mem, a), loadWords(mem, a + 4));
}

KV_AVX2 inline void storeWords8(uint8_t* mem, const uint32_t* a, __m256i v, int pass) {
    storeWords(mem, a, _mm256_castsi256_si128(v), pass & 15);
    storeWords(mem, a + 4, _mm256_extracti128_si256(v, 1), pass >> 4);
}

// Eight words at a[0..7] where a[2k + 1] == a[2k] + 4: four 64-bit loads.
KV_AVX2 inline __m256i loadPairs8(const uint8_t* mem, const uint32_t* a) {
    const auto ld = [mem](uint32_t x) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mem + x)); };
    return halves(_mm_unpacklo_epi64(ld(a[0]), ld(a[2])), _mm_unpacklo_epi64(ld(a[4]), ld(a[6])));
}

// The same from the addresses in a register (reading them back from memory just after storing them would
// wait for the store).
KV_AVX2 inline __m256i loadPairs8(const uint8_t* mem, __m256i a) {
    const auto ld = [mem](int x) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mem + uint32_t(x)));
    };
    const __m128i lo = _mm256_castsi256_si128(a), hi = _mm256_extracti128_si256(a, 1);
    return halves(_mm_unpacklo_epi64(ld(_mm_cvtsi128_si32(lo)), ld(_mm_extract_epi32(lo, 2))),
                  _mm_unpacklo_epi64(ld(_mm_cvtsi128_si32(hi)), ld(_mm_extract_epi32(hi, 2))));
}

// The lanes of v in pass to such words. Lanes outside pass keep what is there: their pair is read, merged
// and written back unchanged (they are pixels of the same buffer row), so every store is a whole pair.
KV_AVX2 inline void storePairs8(uint8_t* mem, const uint32_t* a, __m256i v, int pass) {
    if (pass != 255) {
        const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        const __m256i keep =
            _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(pass), bits), _mm256_setzero_si256());
        v = _mm256_blendv_epi8(v, loadPairs8(mem, a), keep);
    }
    const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(mem + a[0]), lo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(mem + a[2]), _mm_unpackhi_epi64(lo, lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(mem + a[4]), hi);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(mem + a[6]), _mm_unpackhi_epi64(hi, hi));
}

KV_AVX2 inline __m256i blend2w(const Blend& bl, __m256i cs, __m256i cd) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i A = bl.a == 0 ? cs : bl.a == 1 ? cd : zero;
    const __m256i Bv = bl.b == 0 ? cs : bl.b == 1 ? cd : zero;
    const __m256i D = bl.d == 0 ? cs : bl.d == 1 ? cd : zero;
    const __m256i C = bl.c == 2
                          ? _mm256_broadcastsi128_si256(bl.fix)
                          : _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(bl.c == 0 ? cs : cd, 0xFF), 0xFF);
    return _mm256_add_epi16(
        _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(A, Bv), 7), _mm256_slli_epi16(C, 2)), D);
}

KV_AVX2 inline __m256i blend8(const Blend& bl, __m256i col, __m256i dst) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = blend2w(bl, _mm256_unpacklo_epi8(col, zero), _mm256_unpacklo_epi8(dst, zero));
    const __m256i hi = blend2w(bl, _mm256_unpackhi_epi8(col, zero), _mm256_unpackhi_epi8(dst, zero));
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    return _mm256_or_si256(_mm256_andnot_si256(alpha, _mm256_packus_epi16(lo, hi)),
                           _mm256_and_si256(alpha, col));
}

// directRow's columns from j on, eight at a time: both rows' texels (in pairs where the eight columns
// are neighbours from an even one), blended down with weight fv into t0.
template <int F>
KV_AVX2 void copyColumns8(const Ctx& c, const int32_t* cu, int j, int m, uint32_t r0, uint32_t r1,
                          uint32_t v0, uint32_t v1, int fv, uint32_t* t0) {
    const __m256i zero = _mm256_setzero_si256(), w = _mm256_set1_epi16(short(fv)),
                  lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const uint8_t* const mem = c.mem;
    auto pair = [&](uint32_t row, uint32_t u) {
        if (F == kLinear) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.lin + row + u));
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mem + ((row + c.tcol[u & 2047]) & c.tmask)));
    };
    for (; j <= m; j += 8) {
        const int32_t* u = cu + j;
        const __m256i cols = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u));
        const bool run =
            _mm256_movemask_epi8(_mm256_cmpeq_epi32(cols, _mm256_add_epi32(_mm256_set1_epi32(u[0]), lane))) ==
                -1 &&
            (F == kLinear || !(u[0] & 1));
        __m256i t, b;
        if (run) {
            const uint32_t a = uint32_t(u[0]);
            t = halves(_mm_unpacklo_epi64(pair(r0, a), pair(r0, a + 2)),
                       _mm_unpacklo_epi64(pair(r0, a + 4), pair(r0, a + 6)));
            b = halves(_mm_unpacklo_epi64(pair(r1, a), pair(r1, a + 2)),
                       _mm_unpacklo_epi64(pair(r1, a + 4), pair(r1, a + 6)));
        } else {
            alignas(32) uint32_t tt[8], bb[8];
            for (int k = 0; k < 8; ++k) {
                tt[k] = texel<F>(c, r0, uint32_t(u[k]), v0);
                bb[k] = texel<F>(c, r1, uint32_t(u[k]), v1);
            }
            t = _mm256_load_si256(reinterpret_cast<const __m256i*>(tt));
            b = _mm256_load_si256(reinterpret_cast<const __m256i*>(bb));
        }
        const __m256i lo = lerp16w(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(b, zero), w);
        const __m256i hi = lerp16w(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(b, zero), w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(t0 + j), _mm256_packus_epi16(lo, hi));
    }
}

// directRow's pixels, eight at a time: columns k and k + 1 blended across with weight fu, stored at fa[k].
KV_AVX2 void copyAcross8(uint8_t* mem, const uint32_t* t0, const uint32_t* fa, int m, int fu, uint32_t fba) {
    const __m256i zero = _mm256_setzero_si256(), w = _mm256_set1_epi16(short(fu)),
                  fbaV = _mm256_set1_epi32(int(fba));
    for (int k = 0; k < m; k += 8) {
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t0 + k));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t0 + k + 1));
        const __m256i lo = lerp16w(_mm256_unpacklo_epi8(l, zero), _mm256_unpacklo_epi8(r, zero), w);
        const __m256i hi = lerp16w(_mm256_unpackhi_epi8(l, zero), _mm256_unpackhi_epi8(r, zero), w);
        storeWords8(mem, fa + k, _mm256_or_si256(_mm256_packus_epi16(lo, hi), fbaV),
                    m - k >= 8 ? 255 : (1 << (m - k)) - 1);
    }
}

// Per-channel (col * tex) >> 7 (MODULATE) and the alpha TCC keeps.
KV_AVX2 inline __m256i tfx8(__m256i col, __m256i tex, bool modulateTfx, __m256i keepCol) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i r = tex;
    if (modulateTfx) {
        const __m256i lo = _mm256_srli_epi16(
            _mm256_mullo_epi16(_mm256_unpacklo_epi8(col, zero), _mm256_unpacklo_epi8(tex, zero)), 7);
        const __m256i hi = _mm256_srli_epi16(
            _mm256_mullo_epi16(_mm256_unpackhi_epi8(col, zero), _mm256_unpackhi_epi8(tex, zero)), 7);
        r = _mm256_packus_epi16(lo, hi);
    }
    return _mm256_or_si256(_mm256_andnot_si256(keepCol, r), _mm256_and_si256(keepCol, col));
}

// The texel pairs at p + k[0..3] as [P0 P1 | P2 P3].
KV_AVX2 inline __m256i fourPairs(const uint32_t* p, const int32_t* k) {
    const auto ld = [p](int32_t j) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + j)); };
    return halves(_mm_unpacklo_epi64(ld(k[0]), ld(k[1])), _mm_unpacklo_epi64(ld(k[2]), ld(k[3])));
}

// Eight bilinear pixels: the texel pairs (two neighbouring texels each) at p + top[0..7] blended down to the
// pairs at p + bottom[0..7] with weights fv, then across with weights fu (eight 32-bit lanes each): eight
// RGBA8 pixels in order.
KV_AVX2 __attribute__((always_inline)) inline __m256i pairs8(const uint32_t* p, const int32_t* top,
                                                             const int32_t* bottom, __m256i fu, __m256i fv) {
    const __m256i zero = _mm256_setzero_si256();
    // Weights as 16-bit lanes: lane pair (w, w) per 32-bit lane, then spread to the pixels' lanes.
    const __m256i fu2 = _mm256_or_si256(fu, _mm256_slli_epi32(fu, 16)),
                  fv2 = _mm256_or_si256(fv, _mm256_slli_epi32(fv, 16));
    __m256i out[2];
    for (int h = 0; h < 2; ++h) {
        const int o = 4 * h;
        // [P0 P1 | P2 P3]: unpacklo gives [P0 | P2], unpackhi [P1 | P3] as 16-bit lanes (left texel, right
        // texel).
        const __m256i t = fourPairs(p, top + o), u = fourPairs(p, bottom + o);
        const __m256i a = lerp16w(
            _mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(u, zero),
            _mm256_permutevar8x32_epi32(fv2, _mm256_setr_epi32(o, o, o, o, o + 2, o + 2, o + 2, o + 2)));
        const __m256i b =
            lerp16w(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(u, zero),
                    _mm256_permutevar8x32_epi32(
                        fv2, _mm256_setr_epi32(o + 1, o + 1, o + 1, o + 1, o + 3, o + 3, o + 3, o + 3)));
        out[h] = lerp16w(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b),
                         _mm256_permutevar8x32_epi32(
                             fu2, _mm256_setr_epi32(o, o, o + 1, o + 1, o + 2, o + 2, o + 3, o + 3)));
    }
    // packus interleaves the halves' qwords: [p0p1 p4p5 | p2p3 p6p7].
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(out[0], out[1]), 0xD8);
}

// The per-primitive part of fusedSpan8: the values every span of the primitive shares.
template <int F, bool Stq, bool Bilinear> struct Wide {
    const Ctx& c;
    uint8_t* mem;
    bool zread, zwrite, zuse, greater, blend, iip, z32, modulateTfx;
    bool fpaired, zpaired; // the frame's and Z's words come in pixel pairs (Layout::pairs)
    bool zFlat;            // Z does not step across
    int zkind;
    alignas(16) float cg[4], tg[4];
    __m256 ds, dt, dq;
    __m256d dz, zmax;
    Wrap8 wu, wv;
    __m128i linShift;
    __m256i lane, flip, lowMask, k64, k127, one, fmask, zmask, keepCol, fbaV, flat;
    Blend bl;

    KV_AVX2 Wide(const Ctx& x, const Attr& d)
        : c(x), mem(x.mem), zread(x.zread), zwrite(x.zwrite), zuse(x.zread || x.zwrite), greater(x.ztst == 3),
          blend(x.blend), iip(x.iip), z32(x.zmax > 0x7FFFFFFF), modulateTfx(x.tfx == 0), zkind(x.zkind),
          wu(x.urep, x.uand, x.uor, x.ulo, x.uhi), wv(x.vrep, x.vand, x.vor, x.vlo, x.vhi), bl(x) {
        zFlat = d.z == 0.0;
        fpaired = x.frameLayout->pairs;
        zpaired = zuse && x.zLayout->pairs;
        _mm_store_ps(cg, d.c);
        _mm_store_ps(tg, d.stqf);
        ds = _mm256_set1_ps(tg[0]);
        dt = _mm256_set1_ps(tg[1]);
        dq = _mm256_set1_ps(tg[2]);
        dz = _mm256_set1_pd(d.z);
        zmax = _mm256_set1_pd(double(x.zmax));
        linShift = _mm_cvtsi32_si128(x.linShift);
        lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        flip = _mm256_set1_epi32(int(0x80000000u));
        lowMask = _mm256_set1_epi32(0xFFFFFF);
        k64 = _mm256_set1_epi32(64);
        k127 = _mm256_set1_epi32(127);
        one = _mm256_set1_epi32(1);
        fmask = _mm256_set1_epi32(int(x.fmask));
        zmask = _mm256_set1_epi32(int(x.zmask));
        keepCol = x.tcc ? _mm256_setzero_si256() : _mm256_set1_epi32(int(0xFF000000u));
        fbaV = _mm256_set1_epi32(int(x.fbaBits));
        flat = _mm256_set1_epi32(int(x.flat));
    }

    KV_AVX2 void span(int x0, int i0, int n, const Attr& a0, uint32_t frow, uint32_t zrow,
                      SpanBuffers& B) const;

    // z0 + i * dz of the eight pixels idx, clamped to the format (the stages' arithmetic, pixel by pixel).
    KV_AVX2 __m256i zValues(__m256d z0, __m256i idx) const {
        const __m256d zlo = _mm256_min_pd(
            _mm256_max_pd(
                _mm256_add_pd(z0, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(idx)), dz)),
                _mm256_setzero_pd()),
            zmax);
        const __m256d zhi = _mm256_min_pd(
            _mm256_max_pd(
                _mm256_add_pd(z0, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(idx, 1)), dz)),
                _mm256_setzero_pd()),
            zmax);
        if (!z32) return halves(_mm256_cvttpd_epi32(zlo), _mm256_cvttpd_epi32(zhi));
        alignas(32) double zd[8];
        alignas(32) uint32_t zi[8];
        _mm256_store_pd(zd, zlo);
        _mm256_store_pd(zd + 4, zhi);
        for (int j = 0; j < 8; ++j) zi[j] = uint32_t(_mm_cvttsd_si64(_mm_set_sd(zd[j])));
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(zi));
    }
};

template <int F, bool Stq, bool Bilinear>
KV_AVX2 void Wide<F, Stq, Bilinear>::span(int x0, int i0, int n, const Attr& a0, uint32_t frow, uint32_t zrow,
                                          SpanBuffers& B) const {
    alignas(16) float ca[4], ta[4];
    _mm_store_ps(ca, a0.c);
    _mm_store_ps(ta, a0.stqf);
    // Groups of eight start at a multiple of eight pixels of the buffer row: every pair of pixels 2k, 2k + 1
    // is then one doubleword of the frame and Z, and the loads and stores take the same branch every time.
    // Three short passes over the groups rather than one long one: the loads and divisions of many groups
    // are then in flight at once. Group g covers span pixels iStart + 8g .. + 7, at index 8g of B's arrays.
    const int iStart = i0 - ((x0 + i0) & 7);
    const int groups = (n - iStart + 7) >> 3;
    uint8_t* const passOf = B.flags;
    uint16_t* const scattered = B.idx;
    {
        const __m256d z0 = _mm256_set1_pd(a0.z);
        const __m256i frowV = _mm256_set1_epi32(int(frow)), zrowV = _mm256_set1_epi32(int(zrow));
        const __m256 s0 = _mm256_set1_ps(ta[0]), t0 = _mm256_set1_ps(ta[1]), q0 = _mm256_set1_ps(ta[2]);
        // 2D spans take shortcuts to the same values: q that neither steps nor differs from 1 (s / 1 is s),
        // t that does not step (t + 0 * i is t: every pixel has the first one's texel rows and weight), Z
        // that does not step (z0 + i * 0 is z0).
        const bool qOne = Stq && ta[2] == 1.0f && tg[2] == 0.0f,
                   tFlat = tg[1] == 0.0f && (!Stq || tg[2] == 0.0f);
        const __m256i idx0 = _mm256_set1_epi32(i0);
        const __m256 i80 = _mm256_cvtepi32_ps(idx0);
        __m256i zsFlat = _mm256_setzero_si256(), vFlat = _mm256_setzero_si256();
        if (zuse && zFlat) zsFlat = zValues(z0, idx0);
        if (F == kLinear && tFlat) {
            __m256 tv = _mm256_add_ps(t0, _mm256_mul_ps(dt, i80));
            if (Stq) tv = _mm256_div_ps(tv, _mm256_add_ps(q0, _mm256_mul_ps(dq, i80)));
            vFlat = toFixed8(tv);
        }
        // Addresses, depth test, texel positions.
        for (int g = 0; g < groups; ++g) {
            const int i = iStart + 8 * g, L = 8 * g, x = x0 + i; // x: 0 .. 2040
            // The frame and Z lines eight groups ahead (a 64-byte line holds eight pixels of two rows).
            if (x + 64 < 2048 && 8 * g + 64 < n - iStart) {
                _mm_prefetch(reinterpret_cast<const char*>(mem + ((frow + c.fcol[x + 64]) & c.fmask)),
                             _MM_HINT_T0);
                if (zuse)
                    _mm_prefetch(reinterpret_cast<const char*>(mem + ((zrow + c.zcol[x + 64]) & c.zmask)),
                                 _MM_HINT_T0);
            }
            const int lo = i0 - i > 0 ? i0 - i : 0, hi = n - i < 8 ? n - i : 8;
            int pass = ((1 << hi) - 1) & ~((1 << lo) - 1);
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(B.fa + L),
                _mm256_and_si256(
                    _mm256_add_epi32(frowV, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.fcol + x))),
                    fmask));
            const __m256i idx = _mm256_add_epi32(_mm256_set1_epi32(i), lane);
            if (zuse) {
                const __m256i za = _mm256_and_si256(
                    _mm256_add_epi32(zrowV, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.zcol + x))),
                    zmask);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.za + L), za);
                const __m256i zs = zFlat ? zsFlat : zValues(z0, idx);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.z + L), zs);
                if (zread) {
                    const uint32_t* a = B.za + L;
                    const __m256i zword =
                        zkind == 2 ? _mm256_setr_epi32(int(load16(mem + a[0])), int(load16(mem + a[1])),
                                                       int(load16(mem + a[2])), int(load16(mem + a[3])),
                                                       int(load16(mem + a[4])), int(load16(mem + a[5])),
                                                       int(load16(mem + a[6])), int(load16(mem + a[7])))
                        : zpaired  ? loadPairs8(mem, za)
                                   : loadWords8(mem, a);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.zold + L), zword);
                    const __m256i zb = zkind == 1 ? _mm256_and_si256(zword, lowMask) : zword;
                    __m256i fail = _mm256_cmpgt_epi32(_mm256_xor_si256(zb, flip), _mm256_xor_si256(zs, flip));
                    if (greater) fail = _mm256_or_si256(fail, _mm256_cmpeq_epi32(zb, zs));
                    pass &= ~_mm256_movemask_ps(_mm256_castsi256_ps(fail));
                }
            }
            passOf[g] = uint8_t(pass);
            if (F != kLinear || !pass) continue;
            const __m256 i8 = _mm256_cvtepi32_ps(idx);
            __m256 sv = _mm256_add_ps(s0, _mm256_mul_ps(ds, i8));
            __m256i V = vFlat;
            if (tFlat) {
                if (Stq && !qOne) sv = _mm256_div_ps(sv, _mm256_add_ps(q0, _mm256_mul_ps(dq, i8)));
            } else {
                __m256 tv = _mm256_add_ps(t0, _mm256_mul_ps(dt, i8));
                if (Stq && !qOne) {
                    const __m256 qv = _mm256_add_ps(q0, _mm256_mul_ps(dq, i8));
                    sv = _mm256_div_ps(sv, qv);
                    tv = _mm256_div_ps(tv, qv);
                }
                V = toFixed8(tv);
            }
            __m256i U = toFixed8(sv);
            if (Bilinear) {
                U = _mm256_sub_epi32(U, k64);
                V = _mm256_sub_epi32(V, k64);
                const __m256i iu = _mm256_srai_epi32(U, 7), iv = _mm256_srai_epi32(V, 7);
                const __m256i U0 = wu.apply(iu), U1 = wu.apply(_mm256_add_epi32(iu, one));
                const __m256i R0 = _mm256_sll_epi32(wv.apply(iv), linShift),
                              R1 = _mm256_sll_epi32(wv.apply(_mm256_add_epi32(iv, one)), linShift);
                // B.u, B.u1: the top and bottom left texels; B.v, B.v1: the right ones, kept when they are
                // not the left ones' neighbours (a wrapped or clamped edge: the group is scattered).
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.u + L), _mm256_add_epi32(R0, U0));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.u1 + L), _mm256_add_epi32(R1, U0));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.fu + L), _mm256_and_si256(U, k127));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.fv + L), _mm256_and_si256(V, k127));
                if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(U1, _mm256_add_epi32(U0, one))) != -1) {
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.v + L), _mm256_add_epi32(R0, U1));
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.v1 + L), _mm256_add_epi32(R1, U1));
                    scattered[g] = 1;
                } else {
                    scattered[g] = 0;
                }
            } else {
                _mm256_storeu_si256(
                    reinterpret_cast<__m256i*>(B.u + L),
                    _mm256_add_epi32(_mm256_sll_epi32(wv.apply(_mm256_srai_epi32(V, 7)), linShift),
                                     wu.apply(_mm256_srai_epi32(U, 7))));
            }
        }
    }
    // Texels.
    if (F == kLinear) {
        const uint32_t* const lin = c.lin;
        for (int g = 0; g < groups; ++g) {
            if (!passOf[g]) continue;
            const int L = 8 * g;
            __m256i tex;
            if (Bilinear) {
                const __m256i fu = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B.fu + L));
                const __m256i fv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B.fv + L));
                if (!scattered[g]) {
                    tex = pairs8(lin, B.u + L, B.u1 + L, fu, fv);
                } else {
                    alignas(32) uint32_t tx[8];
                    for (int h = 0; h < 8; ++h)
                        tx[h] = bilerp(lin[B.u[L + h]], lin[B.v[L + h]], lin[B.u1[L + h]], lin[B.v1[L + h]],
                                       B.fu[L + h], B.fv[L + h]);
                    tex = _mm256_load_si256(reinterpret_cast<const __m256i*>(tx));
                }
            } else {
                const int32_t* t8 = B.u + L;
                tex = _mm256_setr_epi32(int(lin[t8[0]]), int(lin[t8[1]]), int(lin[t8[2]]), int(lin[t8[3]]),
                                        int(lin[t8[4]]), int(lin[t8[5]]), int(lin[t8[6]]), int(lin[t8[7]]));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.tex + L), tex);
        }
    }
    // Colour, TFX, Z write, blend, store.
    for (int g = 0; g < groups; ++g) {
        const int pass = passOf[g];
        if (!pass) continue;
        const int L = 8 * g;
        __m256i col = flat;
        if (iip) {
            const __m256 i8 = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(iStart + L), lane));
            __m256i ch[4];
            for (int j = 0; j < 4; ++j)
                ch[j] = _mm256_cvttps_epi32(
                    _mm256_add_ps(_mm256_set1_ps(ca[j]), _mm256_mul_ps(_mm256_set1_ps(cg[j]), i8)));
            const __m256i px =
                _mm256_packus_epi16(_mm256_packs_epi32(ch[0], ch[1]), _mm256_packs_epi32(ch[2], ch[3]));
            const __m256i t = _mm256_unpacklo_epi8(px, _mm256_srli_si256(px, 8));
            col = _mm256_unpacklo_epi8(t, _mm256_srli_si256(t, 8));
        }
        if (F == kLinear)
            col = tfx8(col, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B.tex + L)), modulateTfx,
                       keepCol);
        if (zwrite) {
            const uint32_t* za = B.za + L;
            const __m256i zs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B.z + L));
            const __m256i zword = zkind != 1 ? zs
                                  : zread   ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B.zold + L))
                                  : zpaired ? loadPairs8(mem, za)
                                            : loadWords8(mem, za);
            const __m256i zw = zkind == 1 ? _mm256_or_si256(_mm256_andnot_si256(lowMask, zword), zs) : zs;
            if (zpaired) {
                storePairs8(mem, za, zw, pass);
            } else if (zkind != 2) {
                storeWords8(mem, za, zw, pass);
            } else {
                alignas(32) uint32_t w[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(w), zw);
                for (int j = 0; j < 8; ++j)
                    if (pass >> j & 1) store16(mem + za[j], w[j]);
            }
        }
        const uint32_t* fa = B.fa + L;
        if (blend) col = blend8(bl, col, fpaired ? loadPairs8(mem, fa) : loadWords8(mem, fa));
        if (fpaired)
            storePairs8(mem, fa, _mm256_or_si256(col, fbaV), pass);
        else
            storeWords8(mem, fa, _mm256_or_si256(col, fbaV), pass);
    }
}

template <int F, bool Stq, bool Bilinear>
KV_AVX2 void fusedSpan8(const Ctx& c, int x0, int i0, int n, const Attr& a0, const Attr& d, uint32_t frow,
                        uint32_t zrow, SpanBuffers& B) {
    Wide<F, Stq, Bilinear>(c, d).span(x0, i0, n, a0, frow, zrow, B);
}

// Calls fn(Stq, Bilinear) with the primitive's sampling as compile-time flags (both false without texture).
template <int F, class Fn> inline void bySampling(const Ctx& c, Fn&& fn) {
    using No = std::false_type;
    using Yes = std::true_type;
    if constexpr (F == kNone)
        fn(No{}, No{});
    else if (c.fst)
        c.bilinear ? fn(No{}, Yes{}) : fn(No{}, No{});
    else
        c.bilinear ? fn(Yes{}, Yes{}) : fn(Yes{}, No{});
}

// Pixels x0 + i0 .. x0 + n - 1 of row y; a0 holds the attributes at x0 (a span may be drawn in pieces: every
// pixel's values depend only on its offset from x0).
template <int F> void pixels(const Ctx& c, int y, int x0, int i0, int n, const Attr& a0, const Attr& d) {
    if (F == kNone && c.fill) return fillSpan(c, y, x0, i0, n, a0);
    SpanBuffers& B = g_span;
    uint8_t* const mem = c.mem;
    int m = 0;
    const uint32_t frow = rowAddress(*c.frameLayout, c.fbp, c.fbw, uint32_t(y));
    const uint32_t* fcol = c.fcol + x0;

    // Depth test.
    const uint32_t zrow = (c.zread || c.zwrite) ? rowAddress(*c.zLayout, c.zbp, c.fbw, uint32_t(y)) : 0;
    const uint32_t* zcol = c.zcol + x0;
    if ((F == kLinear || F == kNone) && c.fused && g_fast && g_wide && hasAvx2()) {
        if (c.ztst != 0)
            bySampling<F>(c, [&](auto stq, auto bil) {
                fusedSpan8<F, stq(), bil()>(c, x0, i0, n, a0, d, frow, zrow, B);
            });
        return;
    }
    // Every address of the span first: the stores below then never wait on a column-table load.
    spanAddresses(B.fa, fcol, frow, c.fmask, i0, n);
    if ((F == k32 || F == kLinear) && c.direct && g_fast && directRow<F>(c, a0, d, i0, n, B)) return;
    if (c.zread || c.zwrite) {
        spanAddresses(B.za, zcol, zrow, c.zmask, i0, n);
        // Clamped to the format's maximum (the hardware clamps rather than wraps). z0 + i * dz keeps the
        // pixels independent (no chain of additions through the loop).
        const __m128d zmax = _mm_set1_pd(double(c.zmax)), zero = _mm_setzero_pd();
        const __m128d z0 = _mm_set1_pd(a0.z), dz = _mm_set1_pd(d.z);
        if (d.z == 0.0) {
            // z0 + i * 0 is z0: one conversion for the span.
            const __m128d z = _mm_add_sd(z0, _mm_mul_sd(_mm_set_sd(double(i0)), dz));
            const __m128d zc = _mm_min_sd(_mm_max_sd(z, zero), zmax);
            const uint32_t v =
                c.zmax <= 0x7FFFFFFF ? uint32_t(_mm_cvttsd_si32(zc)) : uint32_t(_mm_cvttsd_si64(zc));
            const __m128i v4 = _mm_set1_epi32(int(v));
            for (int i = i0; i < n + 1; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(&B.z[i]), v4);
        } else if (c.zmax <= 0x7FFFFFFF) {
            // Two at a time (the converted value fits a signed 32-bit lane); B.z has room for n + 1.
            for (int i = i0; i < n; i += 2) {
                __m128d z = _mm_add_pd(z0, _mm_mul_pd(_mm_setr_pd(double(i), double(i + 1)), dz));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(&B.z[i]),
                                 _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(z, zero), zmax)));
            }
        } else {
            for (int i = i0; i < n; ++i) {
                __m128d z = _mm_add_sd(z0, _mm_mul_sd(_mm_set_sd(double(i)), dz));
                B.z[i] = uint32_t(_mm_cvttsd_si64(_mm_min_sd(_mm_max_sd(z, zero), zmax)));
            }
        }
    }
    if ((F == kLinear || F == kNone) && c.fused && g_fast) {
        if (c.ztst != 0)
            bySampling<F>(c, [&](auto stq, auto bil) { fusedSpan<F, stq(), bil()>(c, i0, n, a0, d, B); });
        return;
    }
    if (c.zread) {
        switch (c.zkind) {
        case 0: m = depthTest<0>(c, mem, i0, n, B); break;
        case 1: m = depthTest<1>(c, mem, i0, n, B); break;
        default: m = depthTest<2>(c, mem, i0, n, B); break;
        }
    } else {
        const __m128i step = _mm_setr_epi16(0, 1, 2, 3, 0, 0, 0, 0);
        for (int i = i0; i < n; i += 4) // idx has room for the rounding
            _mm_storel_epi64(reinterpret_cast<__m128i*>(B.idx + (i - i0)),
                             _mm_add_epi16(_mm_set1_epi16(short(i)), step));
        m = n - i0;
    }
    if (!m) return;

    // Destination read and destination alpha test.
    if (c.needDst)
        for (int k = 0; k < m; ++k) B.dst[k] = readDst(mem, c.fkind, B.fa[B.idx[k]]);
    if (c.date && c.fkind != 1) {
        int kept = 0;
        for (int k = 0; k < m; ++k) {
            uint32_t dst = B.dst[k];
            bool bit = c.fkind == 2 ? (dst >> 15) & 1 : dst >> 31;
            B.idx[kept] = B.idx[k];
            B.dst[kept] = dst;
            kept += bit == c.datm;
        }
        m = kept;
        if (!m) return;
    }

    // Colour, texture, TFX, fog.
    if (c.iip) {
        if (g_fast)
            gouraudSpan(a0, d, m, B);
        else
            for (int k = 0; k < m; ++k)
                B.col[k] = packColor(_mm_add_ps(a0.c, _mm_mul_ps(d.c, _mm_set1_ps(float(B.idx[k])))));
    } else {
        const __m128i flat = _mm_set1_epi32(int(c.flat));
        for (int k = 0; k < m; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(B.col + k), flat);
    }
    if (F != kNone) {
        if (c.fst)
            c.bilinear ? sampleSpan<F, false, true>(c, a0, d, m, B)
                       : sampleSpan<F, false, false>(c, a0, d, m, B);
        else
            c.bilinear ? sampleSpan<F, true, true>(c, a0, d, m, B)
                       : sampleSpan<F, true, false>(c, a0, d, m, B);
        tfxSpan(c, m, B);
    }
    if (c.fge) {
        const float f0 = _mm_cvtss_f32(_mm_shuffle_ps(a0.stqf, a0.stqf, _MM_SHUFFLE(3, 3, 3, 3)));
        const float df = _mm_cvtss_f32(_mm_shuffle_ps(d.stqf, d.stqf, _MM_SHUFFLE(3, 3, 3, 3)));
        for (int k = 0; k < m; ++k) {
            int f = int(f0 + df * float(B.idx[k]));
            f = f < 0 ? 0 : f > 255 ? 255 : f;
            uint32_t col = B.col[k], out = col & 0xFF000000u;
            for (int s = 0; s < 24; s += 8)
                out |= (((uint32_t(f) * ((col >> s) & 0xFF) + uint32_t(255 - f) * ((c.fogcol >> s) & 0xFF)) >>
                         8) &
                        0xFF)
                       << s;
            B.col[k] = out;
        }
    }

    // Alpha test and its fail modes.
    const uint8_t all = c.zwrite ? kFb | kZ : kFb;
    bool uniform = true;
    if (c.ate) {
        static const uint8_t kFail[4] = {0, kFb, kZ, kFb | kRgbOnly};
        uint8_t fail = kFail[c.afail] & (all | kRgbOnly);
        if (c.afail == 3 && c.fkind != 0) fail = kFb; // RGB_ONLY is FB_ONLY without a 32-bit alpha
        int kept = 0;
        for (int k = 0; k < m; ++k) {
            uint8_t f = alphaTest(c.atst, int(B.col[k] >> 24), c.aref) ? all : fail;
            B.idx[kept] = B.idx[k];
            B.col[kept] = B.col[k];
            B.dst[kept] = B.dst[k];
            B.flags[kept] = f;
            kept += f != 0;
            uniform &= f == all;
        }
        m = kept;
    }
    if (!m) return;

    // Z write: one loop per case, so that the pixel loop tests nothing but the pixel.
    if (c.zwrite) {
        auto write = [&](auto storeZ) {
            if (uniform)
                for (int k = 0; k < m; ++k) storeZ(B.idx[k]);
            else
                for (int k = 0; k < m; ++k)
                    if (B.flags[k] & kZ) storeZ(B.idx[k]);
        };
        if (c.zkind == 2)
            write([&](int i) { store16(mem + B.za[i], B.z[i]); });
        else if (c.zkind == 1 && c.zread) // the 24-bit formats keep the word's top byte
            write([&](int i) { store32(mem + B.za[i], (B.zold[i] & 0xFF000000u) | B.z[i]); });
        else if (c.zkind == 1)
            write([&](int i) { store32(mem + B.za[i], (load32(mem + B.za[i]) & 0xFF000000u) | B.z[i]); });
        else
            write([&](int i) { store32(mem + B.za[i], B.z[i]); });
    }

    // Blend and store.
    const int8_t* dither = c.dimx ? c.dimx + 4 * (y & 3) : nullptr;
    const bool plain = c.fkind == 0 && !c.fbmsk32 && uniform && !dither && c.colclamp && !c.pabe;
    if (plain && !c.blend) {
        // Neighbours that are neighbouring words go out as one 64-bit store (half the stores).
        const uint64_t fba2 = uint64_t(c.fbaBits) * 0x100000001ull;
        int k = 0;
        const bool dense = g_fast && m == n - i0; // every pixel survived: pixel k is span pixel i0 + k
        while (k < m) {
            const int i = dense ? i0 + k : B.idx[k];
            const uint32_t a = B.fa[i];
            if (k + 1 < m && (dense || B.idx[k + 1] == i + 1) && B.fa[i + 1] == a + 4) {
                uint64_t two;
                std::memcpy(&two, B.col + k, 8);
                two |= fba2;
                std::memcpy(mem + a, &two, 8);
                k += 2;
            } else {
                store32(mem + a, B.col[k] | c.fbaBits);
                ++k;
            }
        }
        return;
    }
    if (plain) {
        // 32-bit frame, clamped: two pixels per register on 16-bit lanes (see blendPair).
        int k = 0;
        for (; k + 1 < m; k += 2) {
            uint64_t two = blendPair(c, B.col + k, B.dst + k);
            store32(mem + B.fa[B.idx[k]], uint32_t(two) | c.fbaBits);
            store32(mem + B.fa[B.idx[k + 1]], uint32_t(two >> 32) | c.fbaBits);
        }
        if (k < m)
            store32(mem + B.fa[B.idx[k]], blendPixel(c, B.col[k], B.dst[k], true, nullptr, 0) | c.fbaBits);
        return;
    }
    for (int k = 0; k < m; ++k) {
        if (!uniform && !(B.flags[k] & kFb)) continue;
        const int i = B.idx[k], x = x0 + i;
        uint32_t col = B.col[k], dst = B.dst[k];
        bool blend = c.blend && !(c.pabe && !(col & 0x80000000u));
        uint32_t out = (blend || dither || !c.colclamp) ? blendPixel(c, col, dst, blend, dither, x) : col;
        out |= c.fbaBits;
        const uint32_t faddr = B.fa[i];
        if (c.fkind == 2) {
            uint32_t v16 =
                ((out >> 3) & 0x1F) | ((out >> 6) & 0x3E0) | ((out >> 9) & 0x7C00) | ((out >> 16) & 0x8000);
            store16(mem + faddr, (dst & c.fbmsk16) | (v16 & ~c.fbmsk16));
        } else {
            bool rgbOnly = !uniform && (B.flags[k] & kRgbOnly);
            uint32_t keep = c.fbmsk32 | (rgbOnly || c.fkind == 1 ? 0xFF000000u : 0u);
            store32(mem + faddr, keep ? (dst & keep) | (out & ~keep) : out);
        }
    }
}

int kindOf(uint32_t psm) {
    switch (psm) {
    case PSMCT32:
    case PSMZ32: return 0;
    case PSMCT24:
    case PSMZ24: return 1;
    case PSMCT16:
    case PSMCT16S:
    case PSMZ16:
    case PSMZ16S: return 2;
    default: return -1;
    }
}

void prepareTexture(const DrawState& st, Ctx& c) {
    const Layout& T = *st.texLayout;
    c.tcol = T.column;
    c.trow = T.row;
    c.tbase = T.nibbles ? st.tbp << 9 : st.tbp << 8;
    c.tstride = pagesPerRow(T, st.tbw) * T.pageUnits;
    c.tmask = T.mask;
    c.tphs = T.phShift;
    c.tphm = (1u << T.phShift) - 1;
    c.pal = st.palette;
    int W = 1 << st.tw, H = 1 << st.th;
    auto axis = [](int mode, int size, uint32_t mn, uint32_t mx, bool& rep, int& andm, int& orm, int& lo,
                   int& hi) {
        rep = mode == 0 || mode == 3;
        andm = mode == 0 ? size - 1 : int(mn);
        orm = mode == 0 ? 0 : int(mx);
        lo = mode == 2 ? int(mn) : 0;
        hi = mode == 2 ? int(mx) : size - 1;
    };
    axis(st.wms, W, st.minu, st.maxu, c.urep, c.uand, c.uor, c.ulo, c.uhi);
    axis(st.wmt, H, st.minv, st.maxv, c.vrep, c.vand, c.vor, c.vlo, c.vhi);
    c.lin = st.decoded;
    c.linShift = int(st.tw);
    c.ta0 = st.ta0;
    c.ta1 = st.ta1;
    c.aem = st.aem;
    c.mem = st.mem;
}

// Pages [first, first + count) modulo 512 that hold the pixels x0..x1, y0..y1 (inclusive) of a buffer.
struct Pages {
    uint32_t first, count;
};
Pages pagesOf(const Layout& L, uint32_t bp, uint32_t bw, int x0, int x1, int y0, int y1) {
    const uint32_t base = L.nibbles ? bp << 9 : bp << 8, ppr = pagesPerRow(L, bw);
    const uint32_t first = base / L.pageUnits + uint32_t(y0 >> L.phShift) * ppr + uint32_t(x0 >> L.pwShift);
    const uint32_t last =
        (base + L.pageUnits - 1) / L.pageUnits + uint32_t(y1 >> L.phShift) * ppr + uint32_t(x1 >> L.pwShift);
    return {first & 511, last - first + 1 < 512 ? last - first + 1 : 512};
}
bool overlap(Pages a, Pages b) {
    return ((b.first - a.first) & 511) < a.count || ((a.first - b.first) & 511) < b.count;
}

// True when the frame and Z pages inside the scissor may share memory.
bool framesMeetZ(const Ctx& c) {
    const DrawState& st = *c.st;
    if (!c.zread && !c.zwrite) return false;
    return overlap(pagesOf(*c.frameLayout, c.fbp, c.fbw, st.scx0, st.scx1, st.scy0, st.scy1),
                   pagesOf(*c.zLayout, c.zbp, c.fbw, st.scx0, st.scx1, st.scy0, st.scy1));
}

bool prepare(const DrawState& st, Ctx& c) {
    c.st = &st;
    c.fill = false;
    c.mem = st.mem;
    c.fkind = kindOf(st.fpsm);
    if (c.fkind < 0 || !st.frameLayout) return false;
    c.fcol = st.frameLayout->column;
    c.fmask = st.frameLayout->mask;
    c.fbmsk32 = st.fbmsk;
    c.fbmsk16 = ((st.fbmsk >> 3) & 0x1F) | ((st.fbmsk >> 11) & 0x1F) << 5 | ((st.fbmsk >> 19) & 0x1F) << 10 |
                ((st.fbmsk >> 31) & 1) << 15;
    c.zread = st.ztst != 1;
    c.zwrite = !st.zmsk && st.ztst != 0;
    c.zkind = kindOf(st.zpsm);
    if ((c.zread || c.zwrite) && (c.zkind < 0 || !st.zLayout)) return false;
    if (c.zkind >= 0 && st.zLayout) {
        c.zcol = st.zLayout->column;
        c.zmask = st.zLayout->mask;
        c.zmax = c.zkind == 0 ? 0xFFFFFFFFu : c.zkind == 1 ? 0xFFFFFFu : 0xFFFFu;
    }
    c.frameLayout = st.frameLayout;
    c.fbp = st.fbp;
    c.fbw = st.fbw;
    c.zLayout = st.zLayout;
    c.zbp = st.zbp;
    c.ztst = st.ztst;
    c.iip = st.iip;
    c.fst = st.fst;
    c.bilinear = st.bilinear;
    c.tcc = st.tcc;
    c.fge = st.fge;
    c.ate = st.ate;
    c.date = st.date;
    c.datm = st.datm;
    c.blend = st.abe;
    c.pabe = st.pabe;
    c.colclamp = st.colclamp;
    c.tfx = st.tfx;
    c.atst = st.atst;
    c.aref = st.aref;
    c.afail = st.afail;
    c.blendA = st.blendA;
    c.blendB = st.blendB;
    c.blendC = st.blendC;
    c.blendD = st.blendD;
    c.blendFix = st.blendFix;
    c.fogcol = st.fogcol;
    c.fbaBits = st.fba ? 0x80000000u : 0u;
    c.dimx = st.dthe && c.fkind == 2 ? &st.dimx[0][0] : nullptr;
    c.ta0 = st.ta0;
    c.ta1 = st.ta1;
    c.aem = st.aem;
    c.needDst = st.abe || st.date || c.fkind == 1 || (c.fkind == 2 ? c.fbmsk16 != 0 : st.fbmsk != 0) ||
                (st.ate && st.afail == 3);
    if (st.tme) prepareTexture(st, c);
    c.direct = st.tme && st.fst && st.bilinear && st.tfx == 1 && st.tcc && !st.fge && !st.abe &&
               (!st.ate || st.atst == 1) && !st.date && !c.zread && !c.zwrite && c.fkind == 0 && !st.fbmsk &&
               !c.needDst;
    c.fused = (!st.tme || (st.decoded && st.tfx <= 1)) && !st.fge && (!st.ate || st.atst == 1) && !st.date &&
              c.fkind == 0 && !st.fbmsk && st.colclamp && !st.pabe && !framesMeetZ(c);
    return true;
}

// Attribute values of a vertex in the rasterizer's units.
struct VA {
    double r, g, b, a, s, t, q, f, z;
};

VA attrOf(const DrawState& st, const Vertex& v) {
    VA o;
    o.r = v.rgba & 0xFF;
    o.g = (v.rgba >> 8) & 0xFF;
    o.b = (v.rgba >> 16) & 0xFF;
    o.a = v.rgba >> 24;
    if (st.fst) {
        o.s = v.u / 16.0;
        o.t = v.v / 16.0;
        o.q = 1.0;
    } else {
        o.s = double(v.s) * double(1 << st.tw);
        o.t = double(v.t) * double(1 << st.th);
        o.q = v.q;
    }
    o.f = v.fog;
    o.z = v.z;
    return o;
}

Attr toAttr(const VA& v) {
    Attr a;
    a.c = _mm_setr_ps(float(v.r), float(v.g), float(v.b), float(v.a));
    a.stqf = _mm_setr_ps(float(v.s), float(v.t), float(v.q), float(v.f));
    a.z = v.z;
    return a;
}

// Attributes as planes: the value at (ox, oy) and the steps per pixel in x and y.
struct Plane {
    Attr base, gx, gy;
    double ox, oy;
    Attr at(int x, int y) const {
        float dx = float(x - ox), dy = float(y - oy);
        __m128 fx = _mm_set1_ps(dx), fy = _mm_set1_ps(dy);
        Attr a;
        a.c = _mm_add_ps(base.c, _mm_add_ps(_mm_mul_ps(gx.c, fx), _mm_mul_ps(gy.c, fy)));
        a.stqf = _mm_add_ps(base.stqf, _mm_add_ps(_mm_mul_ps(gx.stqf, fx), _mm_mul_ps(gy.stqf, fy)));
        a.z = base.z + gx.z * (x - ox) + gy.z * (y - oy);
        return a;
    }
};

// The pixel boundary ceil(x / 16) of an edge a-b (a.y < b.y) at successive rows, stepped without division:
// x * 16 * dy = q * D + r with D = 16 * dy and 0 <= r < D.
struct EdgeStep {
    int64_t q = 0, r = 0, qs = 0, rs = 0, D = 1;
    void init(const Vertex& a, const Vertex& b, int y) {
        int64_t dy = int64_t(b.y) - a.y, dx = int64_t(b.x) - a.x;
        D = 16 * dy;
        int64_t num = int64_t(a.x) * dy + (int64_t(y) * 16 - a.y) * dx;
        q = floorDiv(num, D);
        r = num - q * D;
        qs = floorDiv(16 * dx, D);
        rs = 16 * dx - qs * D;
    }
    int ceil() const { return int(q + (r != 0)); }
    void next() {
        q += qs;
        r += rs;
        if (r >= D) {
            r -= D;
            ++q;
        }
    }
};

struct Bounds {
    int yMin = 1 << 30, yMax = -(1 << 30);
    void add(int y) {
        yMin = y < yMin ? y : yMin;
        yMax = y > yMax ? y : yMax;
    }
};

// The rows of one primitive: a triangle's edges or a rectangle's fixed span.
struct Rows {
    int y0 = 0, y1 = 0; // rows [y0, y1), scissored
    bool rect = false;
    int rx0 = 0, rx1 = 0;
    EdgeStep eLong, eTop, eBottom;
    int ySplit = 0; // rows from here on use eBottom
    Plane plane;
    bool orderFree = false; // rect only: may be drawn in any pixel order
};

inline bool skipRow(const DrawState& st, int y) {
    return (st.scanmsk == 2 && !(y & 1)) || (st.scanmsk == 3 && (y & 1));
}

// A rectangle in frame-page tiles (64 x 32 or 64 x 64 pixels, one contiguous 8 KiB each): the frame and Z
// lines stay in cache from one row to the next. Only when no pixel reads what another writes (see
// orderFree), so the order cannot change the result; each row keeps its start attributes.
template <int F> void rasterizeTiles(const Ctx& c, const Rows& R, Bounds& b) {
    const DrawState& st = *c.st;
    const Attr d = R.plane.gx;
    const int xl = R.rx0 > st.scx0 ? R.rx0 : st.scx0, xr = R.rx1 < st.scx1 + 1 ? R.rx1 : st.scx1 + 1;
    if (xl >= xr) return;
    const int tw = 1 << c.frameLayout->pwShift, th = 1 << c.frameLayout->phShift;
    for (int ty = R.y0; ty < R.y1; ty = (ty | (th - 1)) + 1) {
        const int tyEnd = (ty | (th - 1)) + 1 < R.y1 ? (ty | (th - 1)) + 1 : R.y1;
        for (int tx = xl; tx < xr; tx = (tx | (tw - 1)) + 1) {
            const int txEnd = (tx | (tw - 1)) + 1 < xr ? (tx | (tw - 1)) + 1 : xr;
            for (int y = ty; y < tyEnd; ++y)
                if (!skipRow(st, y)) pixels<F>(c, y, xl, tx - xl, txEnd - xl, R.plane.at(xl, y), d);
        }
        for (int y = ty; y < tyEnd; ++y)
            if (!skipRow(st, y)) b.add(y);
    }
}

// Asks for the frame and Z lines of pixels xl..xr - 1 of row y ahead of use. A 64-byte line holds one
// block column: 8 (32-bit) or 16 (16-bit) pixels of two rows, so rows y and y + 1 share lines and the
// swizzle hides the next ones from the hardware prefetcher.
inline void prefetchRow(const Ctx& c, int y, int xl, int xr) {
    const uint8_t* mem = c.mem;
    const uint32_t frow = rowAddress(*c.frameLayout, c.fbp, c.fbw, uint32_t(y));
    const int fstep = c.frameLayout->bitsPerPixel == 16 ? 16 : 8;
    for (int x = xl & ~(fstep - 1); x < xr; x += fstep)
        _mm_prefetch(reinterpret_cast<const char*>(mem + ((frow + c.fcol[x]) & c.fmask)), _MM_HINT_T0);
    if (!c.zread && !c.zwrite) return;
    const uint32_t zrow = rowAddress(*c.zLayout, c.zbp, c.fbw, uint32_t(y));
    const int zstep = c.zLayout->bitsPerPixel == 16 ? 16 : 8;
    for (int x = xl & ~(zstep - 1); x < xr; x += zstep)
        _mm_prefetch(reinterpret_cast<const char*>(mem + ((zrow + c.zcol[x]) & c.zmask)), _MM_HINT_T0);
}

// The rows of a primitive: fn(y, xl, xr) for each row's pixels [xl, xr) after the edges and the scissor;
// rows the scan mask skips are stepped over.
template <class Fn> inline void forEachRow(const DrawState& st, Rows& R, Bounds& b, Fn&& fn) {
    for (int y = R.y0; y < R.y1; ++y) {
        int xl, xr;
        if (R.rect) {
            xl = R.rx0;
            xr = R.rx1;
        } else {
            int xa = R.eLong.ceil(), xb = y < R.ySplit ? R.eTop.ceil() : R.eBottom.ceil();
            R.eLong.next();
            (y < R.ySplit ? R.eTop : R.eBottom).next();
            xl = xa < xb ? xa : xb;
            xr = xa < xb ? xb : xa;
        }
        if (skipRow(st, y)) continue;
        if (xl < st.scx0) xl = st.scx0;
        if (xr > st.scx1 + 1) xr = st.scx1 + 1;
        if (xl >= xr) continue;
        fn(y, xl, xr);
        b.add(y);
    }
}

// rasterize's rows with eight-pixel spans: the primitive's shared values are set up once.
template <int F, bool Stq, bool Bilinear> void wideRows(const Ctx& c, Rows& R, Bounds& b) {
    const Attr d = R.plane.gx;
    const Wide<F, Stq, Bilinear> w(c, d);
    forEachRow(*c.st, R, b, [&](int y, int xl, int xr) {
        if (!(y & 1) && y + 2 < R.y1) prefetchRow(c, y + 2, xl, xr);
        if (c.ztst == 0) return;
        const uint32_t frow = rowAddress(*c.frameLayout, c.fbp, c.fbw, uint32_t(y));
        const uint32_t zrow = w.zuse ? rowAddress(*c.zLayout, c.zbp, c.fbw, uint32_t(y)) : 0;
        w.span(xl, 0, xr - xl, R.plane.at(xl, y), frow, zrow, g_span);
    });
}

template <int F> void rasterize(const Ctx& ref, Rows R, Bounds& b) {
    const Ctx c = ref; // local: the frame stores cannot alias it
    const DrawState& st = *c.st;
    const Attr d = R.plane.gx;
    if (F == kNone && c.fill && R.orderFree && !st.scanmsk) {
        // Every pixel gets the same values, in any order: whole blocks at a time.
        const int xl = R.rx0 > st.scx0 ? R.rx0 : st.scx0, xr = R.rx1 < st.scx1 + 1 ? R.rx1 : st.scx1 + 1;
        if (xl >= xr || R.y0 >= R.y1) return;
        const Attr a = R.plane.at(xl, R.y0);
        if (c.zwrite)
            fillRect(c.mem, *c.zLayout, c.zbp, c.fbw, xl, xr, R.y0, R.y1, zAt(c, a.z),
                     c.zkind == 1 ? 0xFF000000u : 0);
        const uint32_t out = (c.iip ? packColor(a.c) : c.flat) | c.fbaBits;
        const uint32_t v16 =
            ((out >> 3) & 0x1F) | ((out >> 6) & 0x3E0) | ((out >> 9) & 0x7C00) | ((out >> 16) & 0x8000);
        fillRect(c.mem, *c.frameLayout, c.fbp, c.fbw, xl, xr, R.y0, R.y1, c.fkind == 2 ? v16 : out,
                 c.fkind == 1 ? 0xFF000000u : 0);
        b.add(R.y0);
        b.add(R.y1 - 1);
        return;
    }
    if (R.orderFree) return rasterizeTiles<F>(c, R, b);
    if ((F == kLinear || F == kNone) && c.fused && g_fast && g_wide && hasAvx2())
        return bySampling<F>(c, [&](auto stq, auto bil) { wideRows<F, stq(), bil()>(c, R, b); });
    forEachRow(st, R, b, [&](int y, int xl, int xr) {
        if (g_fast && !(y & 1) && y + 2 < R.y1) prefetchRow(c, y + 2, xl, xr);
        pixels<F>(c, y, xl, 0, xr - xl, R.plane.at(xl, y), d);
    });
}

using RasterFn = void (*)(const Ctx&, Rows, Bounds&);

RasterFn rasterFor(const DrawState& st) {
    if (!st.tme) return rasterize<kNone>;
    if (st.decoded) return rasterize<kLinear>;
    switch (st.tpsm) {
    case PSMCT32:
    case PSMZ32: return rasterize<k32>;
    case PSMCT24:
    case PSMZ24: return rasterize<k24>;
    case PSMCT16:
    case PSMCT16S:
    case PSMZ16:
    case PSMZ16S: return rasterize<k16>;
    case PSMT8: return rasterize<k8>;
    case PSMT4: return rasterize<k4>;
    case PSMT8H: return rasterize<k8H>;
    case PSMT4HL: return rasterize<k4HL>;
    case PSMT4HH: return rasterize<k4HH>;
    default: return nullptr;
    }
}

void clipRows(const DrawState& st, Rows& R) {
    if (R.y0 < st.scy0) R.y0 = st.scy0;
    if (R.y1 > st.scy1 + 1) R.y1 = st.scy1 + 1;
}

void triangle(const Ctx& c, RasterFn fn, const Vertex* in, Bounds& b) {
    const DrawState& st = *c.st;
    const Vertex* v[3] = {&in[0], &in[1], &in[2]};
    if (v[1]->y < v[0]->y) std::swap(v[0], v[1]);
    if (v[2]->y < v[1]->y) std::swap(v[1], v[2]);
    if (v[1]->y < v[0]->y) std::swap(v[0], v[1]);
    const Vertex &p0 = *v[0], &p1 = *v[1], &p2 = *v[2];
    double x0 = p0.x / 16.0, y0 = p0.y / 16.0, x1 = p1.x / 16.0, y1 = p1.y / 16.0, x2 = p2.x / 16.0,
           y2 = p2.y / 16.0;
    double det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (det == 0.0) return;
    VA a0 = attrOf(st, p0), a1 = attrOf(st, p1), a2 = attrOf(st, p2);
    VA gx, gy;
    const double inv = 1.0 / det;
    auto grad = [&](double A0, double A1, double A2, double& dx, double& dy) {
        dx = ((A1 - A0) * (y2 - y0) - (A2 - A0) * (y1 - y0)) * inv;
        dy = ((A2 - A0) * (x1 - x0) - (A1 - A0) * (x2 - x0)) * inv;
    };
    grad(a0.r, a1.r, a2.r, gx.r, gy.r);
    grad(a0.g, a1.g, a2.g, gx.g, gy.g);
    grad(a0.b, a1.b, a2.b, gx.b, gy.b);
    grad(a0.a, a1.a, a2.a, gx.a, gy.a);
    grad(a0.s, a1.s, a2.s, gx.s, gy.s);
    grad(a0.t, a1.t, a2.t, gx.t, gy.t);
    grad(a0.q, a1.q, a2.q, gx.q, gy.q);
    grad(a0.f, a1.f, a2.f, gx.f, gy.f);
    grad(a0.z, a1.z, a2.z, gx.z, gy.z);
    Rows R;
    R.plane = {toAttr(a0), toAttr(gx), toAttr(gy), x0, y0};
    R.y0 = int(ceilDiv(p0.y, 16));
    R.y1 = int(ceilDiv(p2.y, 16));
    clipRows(st, R);
    if (R.y0 >= R.y1) return;
    R.ySplit = int(ceilDiv(p1.y, 16));
    R.eLong.init(p0, p2, R.y0);
    if (R.y0 < R.ySplit) R.eTop.init(p0, p1, R.y0);
    if (p2.y > p1.y) R.eBottom.init(p1, p2, R.y0 > R.ySplit ? R.y0 : R.ySplit);
    fn(c, R, b);
}

// True when the frame, Z and texture pages a rectangle touches are disjoint: every pixel then reads only
// what no other pixel of it writes.
bool orderFree(const Ctx& c, int x0, int x1, int y0, int y1) {
    const DrawState& st = *c.st;
    if (!g_fast || x0 >= x1 || y0 >= y1) return false;
    const Pages frame = pagesOf(*c.frameLayout, c.fbp, c.fbw, x0, x1 - 1, y0, y1 - 1);
    const bool zUsed = c.zread || c.zwrite;
    Pages z{0, 0};
    if (zUsed) {
        z = pagesOf(*c.zLayout, c.zbp, c.fbw, x0, x1 - 1, y0, y1 - 1);
        if (overlap(frame, z)) return false;
    }
    if (st.tme && !st.decoded) {
        const uint32_t umax = ((1u << st.tw) - 1) | st.minu | st.maxu,
                       vmax = ((1u << st.th) - 1) | st.minv | st.maxv;
        const Pages tex = pagesOf(*st.texLayout, st.tbp, st.tbw, 0, int(umax), 0, int(vmax));
        if (overlap(frame, tex) || (c.zwrite && overlap(z, tex))) return false;
    }
    return true;
}

void sprite(const Ctx& c, RasterFn fn, const Vertex& p0, const Vertex& p1, Bounds& b) {
    const DrawState& st = *c.st;
    VA a0 = attrOf(st, p0), a1 = attrOf(st, p1);
    double x0 = p0.x / 16.0, y0 = p0.y / 16.0, x1 = p1.x / 16.0, y1 = p1.y / 16.0;
    if (x0 == x1 || y0 == y1) return;
    // Colour, Z and fog come from the second vertex; texture coordinates run from vertex 1 to vertex 2.
    VA base = a1, gx{}, gy{};
    base.s = a0.s;
    base.t = a0.t;
    gx.s = (a1.s - a0.s) / (x1 - x0);
    gy.t = (a1.t - a0.t) / (y1 - y0);
    Rows R;
    R.rect = true;
    R.plane = {toAttr(base), toAttr(gx), toAttr(gy), x0, y0};
    R.rx0 = int(ceilDiv(p0.x < p1.x ? p0.x : p1.x, 16));
    R.rx1 = int(ceilDiv(p0.x < p1.x ? p1.x : p0.x, 16));
    R.y0 = int(ceilDiv(p0.y < p1.y ? p0.y : p1.y, 16));
    R.y1 = int(ceilDiv(p0.y < p1.y ? p1.y : p0.y, 16));
    clipRows(st, R);
    R.orderFree = orderFree(c, R.rx0 > st.scx0 ? R.rx0 : st.scx0, R.rx1 < st.scx1 + 1 ? R.rx1 : st.scx1 + 1,
                            R.y0, R.y1);
    fn(c, R, b);
}

// One pixel with the given attributes (points and lines).
void dot(const Ctx& c, RasterFn fn, int px, int py, const VA& at, Bounds& b) {
    const DrawState& st = *c.st;
    if (px < st.scx0 || px > st.scx1 || py < st.scy0 || py > st.scy1) return;
    Rows R;
    R.rect = true;
    R.rx0 = px;
    R.rx1 = px + 1;
    R.y0 = py;
    R.y1 = py + 1;
    VA zero{};
    R.plane = {toAttr(at), toAttr(zero), toAttr(zero), double(px), double(py)};
    fn(c, R, b);
}

void line(const Ctx& c, RasterFn fn, const Vertex& p0, const Vertex& p1, Bounds& b) {
    const DrawState& st = *c.st;
    VA a0 = attrOf(st, p0), a1 = attrOf(st, p1);
    if (!st.iip) {
        a0.r = a1.r;
        a0.g = a1.g;
        a0.b = a1.b;
        a0.a = a1.a;
    }
    int64_t dx = int64_t(p1.x) - p0.x, dy = int64_t(p1.y) - p0.y;
    if (dx == 0 && dy == 0) return;
    bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    int64_t from = xMajor ? p0.x : p0.y, to = xMajor ? p1.x : p1.y;
    int64_t lo = from < to ? from : to, hi = from < to ? to : from;
    for (int64_t m = ceilDiv(lo, 16); m < ceilDiv(hi, 16); ++m) {
        double t = double(m * 16 - from) / double(to - from);
        double minor = xMajor ? (p0.y + t * double(dy)) / 16.0 : (p0.x + t * double(dx)) / 16.0;
        int n = floorToInt(float(minor + 0.5));
        VA at;
        at.r = a0.r + (a1.r - a0.r) * t;
        at.g = a0.g + (a1.g - a0.g) * t;
        at.b = a0.b + (a1.b - a0.b) * t;
        at.a = a0.a + (a1.a - a0.a) * t;
        at.s = a0.s + (a1.s - a0.s) * t;
        at.t = a0.t + (a1.t - a0.t) * t;
        at.q = a0.q + (a1.q - a0.q) * t;
        at.f = a0.f + (a1.f - a0.f) * t;
        at.z = a0.z + (a1.z - a0.z) * t;
        dot(c, fn, xMajor ? int(m) : n, xMajor ? n : int(m), at, b);
    }
}

template <int F> void decodeWith(const Ctx& c, uint32_t W, uint32_t H, uint32_t* out) {
    for (uint32_t v = 0; v < H; ++v) {
        uint32_t row = texRow(c, v);
        for (uint32_t u = 0; u < W; ++u) *out++ = texel<F>(c, row, u, v);
    }
}

} // namespace

void setFastPaths(bool on) { g_fast = on; }
void setWideSpans(bool on) { g_wide = on; }

void decodeTexture(const DrawState& st, uint32_t* out) {
    Ctx c;
    prepareTexture(st, c);
    uint32_t W = 1u << st.tw, H = 1u << st.th;
    switch (st.tpsm) {
    case PSMCT32:
    case PSMZ32: decodeWith<k32>(c, W, H, out); break;
    case PSMCT24:
    case PSMZ24: decodeWith<k24>(c, W, H, out); break;
    case PSMT8: decodeWith<k8>(c, W, H, out); break;
    case PSMT4: decodeWith<k4>(c, W, H, out); break;
    case PSMT8H: decodeWith<k8H>(c, W, H, out); break;
    case PSMT4HL: decodeWith<k4HL>(c, W, H, out); break;
    case PSMT4HH: decodeWith<k4HH>(c, W, H, out); break;
    default: decodeWith<k16>(c, W, H, out); break;
    }
}

bool drawPrimitive(const DrawState& st, const Vertex* v, int& yMin, int& yMax) {
    Ctx c;
    if (!prepare(st, c)) return false;
    RasterFn fn = rasterFor(st);
    if (!fn) return false;
    Bounds b;
    switch (st.type) {
    case 0:
        c.flat = v[0].rgba;
        dot(c, fn, int(floorDiv(v[0].x + 8, 16)), int(floorDiv(v[0].y + 8, 16)), attrOf(st, v[0]), b);
        break;
    case 1:
    case 2:
        c.flat = v[1].rgba;
        line(c, fn, v[0], v[1], b);
        break;
    case 3:
    case 4:
    case 5:
        c.flat = v[2].rgba;
        triangle(c, fn, v, b);
        break;
    case 6:
        c.flat = v[1].rgba;
        c.fill =
            g_fast && !st.tme && !st.fge && !st.abe && (!st.ate || st.atst == 1) && !st.date &&
            st.ztst == 1 && !c.dimx &&
            (c.fkind == 2 ? c.fbmsk16 == 0 : (c.fbmsk32 & (c.fkind == 1 ? 0xFFFFFFu : 0xFFFFFFFFu)) == 0);
        sprite(c, fn, v[0], v[1], b);
        break;
    default: return false;
    }
    yMin = b.yMin;
    yMax = b.yMax;
    return b.yMin <= b.yMax;
}

} // namespace gs
