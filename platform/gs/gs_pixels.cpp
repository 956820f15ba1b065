// The rasterizer's general pixel pipeline: a span in stages (depth and destination alpha, colour,
// texture, TFX, fog, alpha test, Z write, blend and store), each a tight loop over the pixels still alive;
// the one-pass spans (gs_span4.cpp, gs_span8.cpp) where they apply, and fills.
#include "platform/gs/gs_memory.h"
#include "platform/gs/gs_span_ops.h"

#include <cstring>
#include <type_traits>

namespace gs::raster {
namespace {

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
    uint32_t* const t0 = B.blendedColumns;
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
    const Wrap4 wu(c.uRepeat, c.uAnd, c.uOr, c.uMin, c.uMax), wv(c.vRepeat, c.vAnd, c.vOr, c.vMin, c.vMax);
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
                B.tex[k] = bilerpPairs(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.decoded + r0 + u0)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.decoded + r1 + u0)),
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
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.decoded + j)), zero);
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
        uint32_t cd32 = dstColour(c.frameKind, dst);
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
            const uint32_t* za = B.zAddr + i;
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
        const uint32_t za = B.zAddr[i];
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

// A sprite without texture, fog, blend, tests that can fail, dither or frame mask: every pixel of the row
// gets the same colour and Z. Z first, then the frame, as the general path stores them.
void fillSpan(const Ctx& c, int y, int x0, int i0, int n, const Attr& a0) {
    uint8_t* const mem = c.mem;
    if (c.zwrite) {
        const uint32_t z = zAt(c, a0.z), zrow = rowAddress(*c.zLayout, c.zbp, c.fbw, uint32_t(y)),
                       zm = c.zWrap;
        const uint32_t* zcol = c.zColumns + x0;
        if (c.zKind == 2)
            for (int i = i0; i < n; ++i) store16(mem + ((zrow + zcol[i]) & zm), z);
        else if (c.zKind == 1)
            for (int i = i0; i < n; ++i) {
                uint8_t* p = mem + ((zrow + zcol[i]) & zm);
                store32(p, (load32(p) & 0xFF000000u) | z);
            }
        else
            for (int i = i0; i < n; ++i) store32(mem + ((zrow + zcol[i]) & zm), z);
    }
    const uint32_t out = (c.iip ? packColor(a0.c) : c.flatColour) | c.fbaBits;
    const uint32_t frow = rowAddress(*c.frameLayout, c.fbp, c.fbw, uint32_t(y)), fm = c.frameWrap;
    const uint32_t* fcol = c.frameColumns + x0;
    if (c.frameKind == 2) {
        const uint32_t v16 =
            ((out >> 3) & 0x1F) | ((out >> 6) & 0x3E0) | ((out >> 9) & 0x7C00) | ((out >> 16) & 0x8000);
        for (int i = i0; i < n; ++i) store16(mem + ((frow + fcol[i]) & fm), v16);
    } else if (c.frameKind == 1) {
        for (int i = i0; i < n; ++i) {
            uint8_t* p = mem + ((frow + fcol[i]) & fm);
            store32(p, (load32(p) & 0xFF000000u) | (out & 0xFFFFFF));
        }
    } else {
        for (int i = i0; i < n; ++i) store32(mem + ((frow + fcol[i]) & fm), out);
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

// fillGroups's stores for whole 256-byte blocks [p, p + 256 * blocks), 32 bytes a store: an eighth of the
// stores and loop steps of the 16-byte groups one by one.
__attribute__((target("avx2"))) void fillBlocks(uint8_t* p, int blocks, __m128i v, __m128i km, bool keep) {
    const __m256i v2 = _mm256_broadcastsi128_si256(v), km2 = _mm256_broadcastsi128_si256(km);
    uint8_t* const end = p + 256 * blocks;
    const auto at = [](uint8_t* q) { return reinterpret_cast<__m256i*>(q); };
    if (keep)
        for (; p != end; p += 256)
#pragma GCC unroll 8
            for (int k = 0; k < 256; k += 32)
                _mm256_storeu_si256(
                    at(p + k), _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(at(p + k)), km2), v2));
    else
        for (; p != end; p += 256)
#pragma GCC unroll 8
            for (int k = 0; k < 256; k += 32) _mm256_storeu_si256(at(p + k), v2);
}

// Stores v (keeping the bits of km) into the 16-byte groups [p, p + n).
inline void fillGroups(__m128i* p, int n, __m128i v, __m128i km, bool keep) {
    if ((n & 15) == 0 && hasAvx2()) return fillBlocks(reinterpret_cast<uint8_t*>(p), n >> 4, v, km, keep);
    if (keep)
        for (int k = 0; k < n; ++k)
            _mm_storeu_si128(p + k, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(p + k), km), v));
    else
        for (int k = 0; k < n; ++k) _mm_storeu_si128(p + k, v);
}

} // namespace

// Stores value (keeping the bits of keep) into pixels [x0, x1) x [y0, y1) of a 32- or 16-bit buffer. A page
// (64 x 32 or 64 x 64 pixels) is 8 KiB of contiguous memory and a block (8 x 8 or 16 x 8 pixels) 256 bytes:
// whole pages are written front to back and whole blocks with vector stores (per-pixel stores through the
// column table are slowed by false store-to-load dependencies), the partly covered blocks pixel by pixel.
// Every word gets the same value from its own old bits, so the order of the stores cannot matter.
void fillRect(uint8_t* mem, const Layout& L, uint32_t bp, uint32_t bw, int x0, int x1, int y0, int y1,
              uint32_t value, uint32_t keep) {
    const bool wide = L.bitsPerPixel == 32;
    const int bwid = wide ? 8 : 16, bh = 8, pw = 1 << L.pwShift, ph = 1 << L.phShift;
    const __m128i val = wide ? _mm_set1_epi32(int(value & ~keep)) : _mm_set1_epi16(short(value & ~keep));
    const __m128i km = wide ? _mm_set1_epi32(int(keep)) : _mm_set1_epi16(short(keep));
    const RowAddresses rows(L, bp, bw);
    // A buffer that starts on a page boundary (as FRAME and ZBUF place them) has its pages whole in memory.
    const bool pages = (bp & 31) == 0;
    for (int py = y0 & ~(ph - 1); py < y1; py += ph)
        for (int px = x0 & ~(pw - 1); px < x1; px += pw) {
            if (pages && px >= x0 && px + pw <= x1 && py >= y0 && py + ph <= y1) {
                // The page's first byte: its row of pages, then pages across (column[px] - column[0]).
                const uint32_t start = (rows.at(uint32_t(py)) + L.column[px & 2047] - L.column[0]) & L.mask;
                fillGroups(reinterpret_cast<__m128i*>(mem + start), int(L.pageUnits / 16), val, km,
                           keep != 0);
                continue;
            }
            const int pyEnd = py + ph < y1 ? py + ph : y1, pxEnd = px + pw < x1 ? px + pw : x1;
            const int ys = py > y0 ? py : y0, xs = px > x0 ? px : x0;
            for (int by = ys & ~(bh - 1); by < pyEnd; by += bh)
                for (int bx = xs & ~(bwid - 1); bx < pxEnd; bx += bwid) {
                    if (bx >= x0 && bx + bwid <= x1 && by >= y0 && by + bh <= y1) {
                        fillGroups(reinterpret_cast<__m128i*>(
                                       mem + pixelAddress(L, bp, bw, uint32_t(bx), uint32_t(by))),
                                   16, val, km, keep != 0);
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
}

template <int F> void pixels(const Ctx& c, int y, int x0, int i0, int n, const Attr& a0, const Attr& d) {
    if (F == kNone && c.fill) return fillSpan(c, y, x0, i0, n, a0);
    SpanBuffers& B = g_span;
    uint8_t* const mem = c.mem;
    int m = 0;
    const uint32_t frow = rowAddress(*c.frameLayout, c.fbp, c.fbw, uint32_t(y));
    const uint32_t* fcol = c.frameColumns + x0;

    // Depth test.
    const uint32_t zrow = (c.zread || c.zwrite) ? rowAddress(*c.zLayout, c.zbp, c.fbw, uint32_t(y)) : 0;
    const uint32_t* zcol = c.zColumns + x0;
    if constexpr (F == kLinear || F == kNone) {
        if (c.wide && g_fast && g_wide && hasAvx2()) {
            if (c.ztst != 0) fusedSpan8(c, F == kLinear, x0, i0, n, a0, d, frow, zrow);
            return;
        }
    }
    if constexpr (F == k32 || F == kLinear)
        if (c.direct && g_fast && directRow<F>(c, a0, d, i0, n, frow, fcol)) return;
    // Every address of the span first: the stores below then never wait on a column-table load.
    spanAddresses(B.frameAddr, fcol, frow, c.frameWrap, i0, n);
    if (c.zread || c.zwrite) {
        spanAddresses(B.zAddr, zcol, zrow, c.zWrap, i0, n);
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
    if constexpr (F == kLinear || F == kNone) {
        if (c.fused && g_fast) {
            if (c.ztst != 0)
                bySampling<F>(c, [&](auto stq, auto bil) { fusedSpan<F, stq(), bil()>(c, i0, n, a0, d); });
            return;
        }
    }
    if (c.zread) {
        switch (c.zKind) {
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
        for (int k = 0; k < m; ++k) B.dst[k] = readDst(mem, c.frameKind, B.frameAddr[B.idx[k]]);
    if (c.date && c.frameKind != 1) {
        int kept = 0;
        for (int k = 0; k < m; ++k) {
            uint32_t dst = B.dst[k];
            bool bit = c.frameKind == 2 ? (dst >> 15) & 1 : dst >> 31;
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
        const __m128i flat = _mm_set1_epi32(int(c.flatColour));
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
        if (c.afail == 3 && c.frameKind != 0) fail = kFb; // RGB_ONLY is FB_ONLY without a 32-bit alpha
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
        if (c.zKind == 2)
            write([&](int i) { store16(mem + B.zAddr[i], B.z[i]); });
        else if (c.zKind == 1 && c.zread) // the 24-bit formats keep the word's top byte
            write([&](int i) { store32(mem + B.zAddr[i], (B.zold[i] & 0xFF000000u) | B.z[i]); });
        else if (c.zKind == 1)
            write(
                [&](int i) { store32(mem + B.zAddr[i], (load32(mem + B.zAddr[i]) & 0xFF000000u) | B.z[i]); });
        else
            write([&](int i) { store32(mem + B.zAddr[i], B.z[i]); });
    }

    // Blend and store.
    const int8_t* dither = c.dither ? c.dither + 4 * (y & 3) : nullptr;
    const bool plain = c.frameKind == 0 && !c.fbmsk && uniform && !dither && c.colclamp && !c.pabe;
    if (plain && !c.blend) {
        // Neighbours that are neighbouring words go out as one 64-bit store (half the stores).
        const uint64_t fba2 = uint64_t(c.fbaBits) * 0x100000001ull;
        int k = 0;
        const bool dense = g_fast && m == n - i0; // every pixel survived: pixel k is span pixel i0 + k
        while (k < m) {
            const int i = dense ? i0 + k : B.idx[k];
            const uint32_t a = B.frameAddr[i];
            if (k + 1 < m && (dense || B.idx[k + 1] == i + 1) && B.frameAddr[i + 1] == a + 4) {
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
            store32(mem + B.frameAddr[B.idx[k]], uint32_t(two) | c.fbaBits);
            store32(mem + B.frameAddr[B.idx[k + 1]], uint32_t(two >> 32) | c.fbaBits);
        }
        if (k < m)
            store32(mem + B.frameAddr[B.idx[k]],
                    blendPixel(c, B.col[k], B.dst[k], true, nullptr, 0) | c.fbaBits);
        return;
    }
    for (int k = 0; k < m; ++k) {
        if (!uniform && !(B.flags[k] & kFb)) continue;
        const int i = B.idx[k], x = x0 + i;
        uint32_t col = B.col[k], dst = B.dst[k];
        bool blend = c.blend && !(c.pabe && !(col & 0x80000000u));
        uint32_t out = (blend || dither || !c.colclamp) ? blendPixel(c, col, dst, blend, dither, x) : col;
        out |= c.fbaBits;
        const uint32_t faddr = B.frameAddr[i];
        if (c.frameKind == 2) {
            uint32_t v16 =
                ((out >> 3) & 0x1F) | ((out >> 6) & 0x3E0) | ((out >> 9) & 0x7C00) | ((out >> 16) & 0x8000);
            store16(mem + faddr, (dst & c.fbmsk16) | (v16 & ~c.fbmsk16));
        } else {
            bool rgbOnly = !uniform && (B.flags[k] & kRgbOnly);
            uint32_t keep = c.fbmsk | (rgbOnly || c.frameKind == 1 ? 0xFF000000u : 0u);
            store32(mem + faddr, keep ? (dst & keep) | (out & ~keep) : out);
        }
    }
}

template void pixels<kNone>(const Ctx&, int, int, int, int, const Attr&, const Attr&);
template void pixels<k32>(const Ctx&, int, int, int, int, const Attr&, const Attr&);
template void pixels<k24>(const Ctx&, int, int, int, int, const Attr&, const Attr&);
template void pixels<k16>(const Ctx&, int, int, int, int, const Attr&, const Attr&);
template void pixels<k8>(const Ctx&, int, int, int, int, const Attr&, const Attr&);
template void pixels<k4>(const Ctx&, int, int, int, int, const Attr&, const Attr&);
template void pixels<k8H>(const Ctx&, int, int, int, int, const Attr&, const Attr&);
template void pixels<k4HL>(const Ctx&, int, int, int, int, const Attr&, const Attr&);
template void pixels<k4HH>(const Ctx&, int, int, int, int, const Attr&, const Attr&);
template void pixels<kLinear>(const Ctx&, int, int, int, int, const Attr&, const Attr&);

} // namespace gs::raster
