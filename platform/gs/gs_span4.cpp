// The rasterizer's one-pass spans, four pixels at a time in registers: the common case (see
// Ctx::fused) and the display copy's rows (see Ctx::direct). Every value comes from the general
// pipeline's arithmetic, so the results are the same bit for bit.
#include "platform/gs/gs_span_ops.h"

#include <cstring>

namespace gs::raster {
namespace {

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
// left column and weight of span pixel i, with the same arithmetic as its other paths; B.blendedColumns[j]
// column colBase + j blended down. False when the columns reached are too many for the table (a minified
// texture).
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
    const Wrap4 wu(c.uRepeat, c.uAnd, c.uOr, c.uMin, c.uMax), wv(c.vRepeat, c.vAnd, c.vOr, c.vMin, c.vMax);
    const uint32_t* const r0 = c.decoded + (uint32_t(_mm_cvtsi128_si32(wv.apply(iv))) << c.decodedShift);
    const uint32_t* const r1 =
        c.decoded +
        (uint32_t(_mm_cvtsi128_si32(wv.apply(_mm_add_epi32(iv, _mm_set1_epi32(1))))) << c.decodedShift);
    const __m128i zero = _mm_setzero_si128(), w = _mm_set1_epi16(short(_mm_cvtsi128_si32(V) & 127));
    for (int j = 0; j < cols; j += 4) {
        alignas(16) int32_t u[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(u),
                        wu.apply(_mm_add_epi32(_mm_set1_epi32(first + j), lane)));
        const __m128i t = _mm_setr_epi32(int(r0[u[0]]), int(r0[u[1]]), int(r0[u[2]]), int(r0[u[3]]));
        const __m128i b = _mm_setr_epi32(int(r1[u[0]]), int(r1[u[1]]), int(r1[u[2]]), int(r1[u[3]]));
        const __m128i l = lerp16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero), w);
        const __m128i h = lerp16(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero), w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(B.blendedColumns + j), _mm_packus_epi16(l, h));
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

} // namespace

// The common case in one pass, four pixels at a time in registers: a decoded texture (or none) with
// MODULATE or DECAL, flat or Gouraud colour, any depth test and Z write, any blend with clamping, a
// 32-bit frame without mask, no fog, no alpha or destination alpha test (see Ctx::fused). Frame and Z
// pages are disjoint, so doing each group of four to the end before the next gives the same memory as the
// stages. Every value is computed with the stages' arithmetic, so the results are the same bit for bit.
// Addresses (B.frameAddr, B.zAddr) and Z values (B.z) of span pixels i0 .. n - 1 are ready.
template <int F, bool Stq, bool Bilinear>
void fusedSpan(const Ctx& c, int i0, int n, const Attr& a0, const Attr& d) {
    SpanBuffers& B = g_span;
    uint8_t* const mem = c.mem;
    const bool zread = c.zread, zwrite = c.zwrite, greater = c.ztst == 3, blend = c.blend;
    const int zkind = c.zKind;
    const uint32_t fba = c.fbaBits, flat = c.flatColour;
    const bool iip = c.iip;
    alignas(16) float ca[4], cg[4], ta[4], tg[4];
    _mm_store_ps(ca, a0.c);
    _mm_store_ps(cg, d.c);
    _mm_store_ps(ta, a0.stqf);
    _mm_store_ps(tg, d.stqf);
    const __m128 s0 = _mm_set1_ps(ta[0]), t0 = _mm_set1_ps(ta[1]), q0 = _mm_set1_ps(ta[2]);
    const __m128 ds = _mm_set1_ps(tg[0]), dt = _mm_set1_ps(tg[1]), dq = _mm_set1_ps(tg[2]);
    const Wrap4 wu(c.uRepeat, c.uAnd, c.uOr, c.uMin, c.uMax), wv(c.vRepeat, c.vAnd, c.vOr, c.vMin, c.vMax);
    const uint32_t* const lin = c.decoded;
    const int linShift = c.decodedShift;
    const bool modulateTfx = c.tfx == 0;
    const __m128i keepCol = c.tcc ? _mm_setzero_si128() : _mm_set1_epi32(int(0xFF000000u));
    const __m128i zero = _mm_setzero_si128(), flip = _mm_set1_epi32(int(0x80000000u)),
                  lowMask = _mm_set1_epi32(0xFFFFFF);
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3), fbaV = _mm_set1_epi32(int(fba));
    const Blend bl(c);
    // Lanes past the span read the first pixel's Z and colour (valid addresses) and are dropped.
    for (int j = n; j < n + 3; ++j) {
        B.zAddr[j] = B.zAddr[i0];
        B.frameAddr[j] = B.frameAddr[i0];
    }
    // When t and q do not step across, every pixel samples the same two texel rows with the same weight:
    // each column the span reaches is blended down once (B.blendedColumns from column colBase), then each
    // pixel only across, from its columns' two neighbouring entries. B.u and B.fu hold each pixel's left
    // column and weight.
    int colBase = 0;
    const bool table = F == kLinear && Bilinear && rowTableFits(c, a0, d, n - i0) &&
                       rowTable<Stq>(c, i0, n, s0, t0, q0, ds, dt, dq, B, colBase);
    for (int i = i0; i < n; i += 4) {
        const int live = n - i >= 4 ? 15 : (1 << (n - i)) - 1;
        int pass = live;
        const uint32_t* const za = B.zAddr + i;
        const uint32_t* const fa = B.frameAddr + i;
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
                const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(
                                                        B.blendedColumns + (B.u[k + h] - colBase))),
                                                    zero);
                const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(
                                                        B.blendedColumns + (B.u[k + h + 1] - colBase))),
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

template void fusedSpan<kNone, false, false>(const Ctx&, int, int, const Attr&, const Attr&);
template void fusedSpan<kLinear, false, false>(const Ctx&, int, int, const Attr&, const Attr&);
template void fusedSpan<kLinear, false, true>(const Ctx&, int, int, const Attr&, const Attr&);
template void fusedSpan<kLinear, true, false>(const Ctx&, int, int, const Attr&, const Attr&);
template void fusedSpan<kLinear, true, true>(const Ctx&, int, int, const Attr&, const Attr&);

// The display copy's rows (see Ctx::direct) at exactly one texel per pixel across: s steps by 1.0 from a
// multiple of 1/16 (so s0 + i is exact and U = S + 128 i), t does not step. Every pixel then has the same
// weights and its right column is the next pixel's left one: both rows' texels are fetched once (in pairs
// where two columns are neighbours in memory), blended down, then across four pixels at a time, and
// stored. The lane arithmetic is bilerpPairs's, so the results are the same bit for bit. False (nothing
// done) when the row is not of that shape.
template <int F>
bool directRow(const Ctx& c, const Attr& a0, const Attr& d, int i0, int n, uint32_t frow,
               const uint32_t* fcol) {
    SpanBuffers& B = g_span;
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
    const Wrap4 wu(c.uRepeat, c.uAnd, c.uOr, c.uMin, c.uMax), wv(c.vRepeat, c.vAnd, c.vOr, c.vMin, c.vMax);
    const __m128i iv = _mm_srai_epi32(V, 7);
    const uint32_t v0 = uint32_t(_mm_cvtsi128_si32(wv.apply(iv))),
                   v1 = uint32_t(_mm_cvtsi128_si32(wv.apply(_mm_add_epi32(iv, _mm_set1_epi32(1)))));
    const int fv = _mm_cvtsi128_si32(V) & 127;
    const bool wide = g_wide && hasAvx2();
    // Columns 0..m (pixel k samples columns k and k + 1), and three more repeating the last one. The eight-
    // pixel columns need none where column k is iu0 + k clamped to [cmin, cmax]: every row of a clamped
    // texture, and a repeated one's rows that stay inside one repeat of a power of two; a 32-bit texture's
    // also from one column before it (iu0 -1, the left edge's sample), whose first column, alone below, is
    // the repeat's last.
    const bool noTable = wide && (!c.uRepeat || (c.uOr == 0 && !((c.uAnd + 1) & c.uAnd) &&
                                                 iu0 >= (F == kLinear ? 0 : -1) && iu0 + m <= c.uAnd));
    const int cmin = c.uRepeat ? 0 : c.uMin, cmax = c.uRepeat ? c.uAnd : c.uMax;
    int32_t* const cu = B.u;
    const __m128i step = _mm_setr_epi32(0, 1, 2, 3);
    if (!noTable) {
        for (int j = 0; j <= m; j += 4) store4(cu, j, wu.apply(_mm_add_epi32(_mm_set1_epi32(iu0 + j), step)));
        for (int j = m + 1; j < m + 9; ++j) cu[j] = cu[m];
    }
    const uint32_t r0 = rowOf<F>(c, v0), r1 = rowOf<F>(c, v1);
    const uint8_t* const mem = c.mem;
    const uint32_t* const tcol = c.texColumns;
    const uint32_t tmask = c.texWrap;
    auto pair = [&](uint32_t row, uint32_t u) {
        if (F == kLinear) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.decoded + row + u));
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mem + ((row + tcol[u & 2047]) & tmask)));
    };
    uint32_t* const t0 = B.blendedColumns;
    const __m128i zero = _mm_setzero_si128(), wv16 = _mm_set1_epi16(short(fv));
    // Four columns from an even one on (pairs are even-odd): a first column that is odd or not followed by
    // its neighbour (the clamped or wrapped edge) alone.
    int j = 0;
    if (F != kLinear && (noTable ? iu0 & 1 : (cu[0] & 1) || cu[1] != cu[0] + 1)) {
        const uint32_t u = uint32_t(!noTable     ? cu[0]
                                    : c.uRepeat  ? iu0 & c.uAnd // as Wrap4 repeats (uOr 0)
                                    : iu0 > cmax ? cmax
                                    : iu0 < cmin ? cmin
                                                 : iu0); // as Wrap4 clamps
        const __m128i t = _mm_cvtsi32_si128(int(texel<F>(c, r0, u, v0))),
                      b = _mm_cvtsi32_si128(int(texel<F>(c, r1, u, v1)));
        t0[0] = uint32_t(_mm_cvtsi128_si32(
            _mm_packus_epi16(lerp16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero), wv16), zero)));
        j = 1;
    }
    if (wide) {
        copyColumns8(c, F == kLinear, noTable ? nullptr : cu, iu0, cmin, cmax, j, m, r0, r1, fv, t0);
        // A pair's first word is 8-byte aligned: the row's groups of eight are then all pairs, whose
        // addresses the eight-pixel stores work out from the columns themselves.
        if (c.framePairs && !(((frow + fcol[i0]) & c.frameWrap) & 7)) {
            copyAcross8(c.mem, t0, nullptr, m, fu, c.fbaBits, fcol + i0, frow, c.frameWrap);
        } else {
            spanAddresses(B.frameAddr, fcol, frow, c.frameWrap, i0, n);
            copyAcross8(c.mem, t0, B.frameAddr + i0, m, fu, c.fbaBits, nullptr, 0, 0);
        }
        return true;
    }
    spanAddresses(B.frameAddr, fcol, frow, c.frameWrap, i0, n);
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
    const uint32_t* const fa = B.frameAddr + i0;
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

template bool directRow<k32>(const Ctx&, const Attr&, const Attr&, int, int, uint32_t, const uint32_t*);
template bool directRow<kLinear>(const Ctx&, const Attr&, const Attr&, int, int, uint32_t, const uint32_t*);

} // namespace gs::raster
