#include "world/TerrainMicroCode.h"

#include "base/x_printf.h"
#include "platform/ee/dmac.h"
#include "platform/ee/vif1.h"
#include "platform/ee/vu1.h"

#include <cstring>
#include <immintrin.h>
#include <type_traits>
#include <utility>

u32* vu1TerrainLod0ClipNew;
u32* vu1TerrainLod0ClipNoMtex;
u32* vu1TerrainLod1New;
u32* vu1TerrainLod1Clip;
u32* vu1TerrainStitchingMultiTexture;
u32* vu1TerrainStitchingClip;
u32* vu1TerrainStitching0;
u32* vu1TerrainStitchingCull;

namespace {

using vu1::State;

// VU1 addresses (quadwords).
constexpr u32 kL2S = 0x000, kL2C = 0x004;
constexpr u32 kSetup = 0x020, kStripTag = 0x024, kDetailTag = 0x025;
constexpr u32 kEvenRow = 0x027, kOddRow = 0x1BE;
constexpr u32 kStripA = 0x027, kStripB = 0x1B8;
constexpr u32 kFanTag = 0x393, kDetailFanTag = 0x370, kDetailStripTag = 0x3FF;
constexpr u32 kFanOut = 0x1D0;                         // one clipped fan (at most 9 vertices)
constexpr u32 kBatchTmpl = 0x1CF;                      // the reduced-detail strip's own tag
constexpr u32 kRowOut = 0x035, kRowOutVerts = 129;     // full detail: between the two row buffers
constexpr u32 kBatchOut = 0x200, kBatchOutVerts = 122; // reduced detail and seams: up to 0x36F
constexpr u32 kRowStart = 0x100;                       // continuation address of row r: kRowStart + r
// A run's packet (its tag, then three qwords a vertex) goes to the GS in place: neither area may wrap.
static_assert(kRowOut + 1 + 3 * kRowOutVerts <= vu1::kMemQwords, "full-detail output wraps");
static_assert(kBatchOut + 1 + 3 * kBatchOutVerts <= vu1::kMemQwords, "reduced-detail output wraps");

enum class Mode { none, cull, clip };

// x and y in 12.4 pixels, GS Z and 1/w (0 behind the eye): what XYZ2 and the STQ divide get from a
// homogeneous screen position. x, y, z in the order of XYZ2's qword.
struct ScreenPos {
    u32 x, y, z;
    f32 q;
};

struct alignas(16) TVert {
    f32 c[4];      // local-to-clip
    f32 s[4];      // local-to-screen
    f32 tex[2][2]; // s, t: [0] terrain bitmap, [1] detail texture
    ScreenPos p;   // of s
    u32 out;       // beyond +w / -w in x, y, z
    u32 usable;    // 1: in front of the eye and inside the coordinate range
    u32 cx, cy;    // ceil(p.x / 16), ceil(p.y / 16): the first sample column and row at or after the vertex
};

struct Setup {
    f32 g, sh, sx, sz, colour, inv56, detailAlpha, detailStep;
};

Setup readSetup(State& vu) {
    const f32* q1 = vu.vf(kSetup);
    const f32* q2 = vu.vf(kSetup + 1);
    const f32* q4 = vu.vf(kSetup + 3);
    return Setup{q1[0], q1[1], q2[0], q2[2], q2[1], q2[3], q4[0], q4[2] != 0.0f ? q4[2] : 8.0f};
}

// Four lanes at once: each lane's products and sums in the same order as one at a time.
typedef f32 v4f __attribute__((vector_size(16)));

u32 toByte(f32 v) { return !(v > 0.0f) ? 0u : v >= 255.0f ? 255u : static_cast<u32>(v); }

typedef s32 v4i __attribute__((vector_size(16)));
typedef u32 v4u __attribute__((vector_size(16)));

v4f splat(f32 a) { return v4f{a, a, a, a}; }

// The rows of a, b, c, d as columns: lane l of the result k is lane k of the input l.
template <typename V> inline void transpose(V& a, V& b, V& c, V& d) {
    typedef s32 I __attribute__((vector_size(16)));
    const V t0 = __builtin_shuffle(a, b, I{0, 4, 1, 5}), t1 = __builtin_shuffle(a, b, I{2, 6, 3, 7});
    const V t2 = __builtin_shuffle(c, d, I{0, 4, 1, 5}), t3 = __builtin_shuffle(c, d, I{2, 6, 3, 7});
    a = __builtin_shuffle(t0, t2, I{0, 1, 4, 5}), b = __builtin_shuffle(t0, t2, I{2, 3, 6, 7});
    c = __builtin_shuffle(t1, t3, I{0, 1, 4, 5}), d = __builtin_shuffle(t1, t3, I{2, 3, 6, 7});
}

// The two matrices, each element in all four lanes: m[k][j] is row k (the point's k-th coordinate), column j.
struct Mats {
    v4f l2c[4][4], l2s[4][4];
};

Mats readMats(State& vu) {
    Mats m;
    for (u32 k = 0; k < 4; ++k)
        for (u32 j = 0; j < 4; ++j) {
            m.l2c[k][j] = splat(vu.vf(kL2C + k)[j]);
            m.l2s[k][j] = splat(vu.vf(kL2S + k)[j]);
        }
    return m;
}

// Eight lanes, for AVX2: the same operations lane by lane as four, so the same words.
typedef f32 v8f __attribute__((vector_size(32)));
typedef s32 v8i __attribute__((vector_size(32)));
typedef u32 v8u __attribute__((vector_size(32)));

// Lanes of a as floats. Where no lane is at 2^31 or above (as no sample or grid coordinate is; below: the top
// bits of a are all clear), the signed conversion rounds each lane once, as the unsigned one does (a sum of
// the two halves), in one instruction instead of six.
__attribute__((target("avx2"), always_inline)) inline bool topBitsClear(const v8u& a) {
    return _mm256_movemask_ps(__m256(a)) == 0;
}
__attribute__((target("avx2"), always_inline)) inline v8f toFloat(const v8u& a, bool below) {
    if (below) return __builtin_convertvector(v8i(a), v8f);
    return __builtin_convertvector(a, v8f);
}

// The two matrices, each element in all eight lanes (the products take them from memory as they are).
struct alignas(32) Mats8 {
    v8f l2c[4][4], l2s[4][4];
};

__attribute__((target("avx2"))) void readMats8(State& vu, Mats8& m) {
#pragma GCC unroll 4
    for (u32 k = 0; k < 4; ++k)
#pragma GCC unroll 4
        for (u32 j = 0; j < 4; ++j) {
            m.l2c[k][j] = (v8f)_mm256_set1_ps(vu.vf(kL2C + k)[j]);
            m.l2s[k][j] = (v8f)_mm256_set1_ps(vu.vf(kL2S + k)[j]);
        }
}

// Grid vertices lane by lane, before they are laid out as TVerts: c, s and tex as in TVert, p the
// ScreenPos words, f the words out, usable, cx, cy; each [word][lane].
template <typename F, typename I> struct VertexLanes {
    F c[4], s[4], t[4];
    I p[4], f[4];
};

// The rest of vertexLanes once o.c and o.s hold the products; t0 .. t3 become o.t. Without clips, o.c is
// not read and the clip outcodes o.f[0] are 0 (for the programs that never test them).
template <bool clips = true, typename F, typename I>
__attribute__((always_inline)) inline void vertexTail(f32 f, const F& t0, const F& t1, const F& t2,
                                                      const F& t3, VertexLanes<F, I>& o) {
    F* const c = o.c;
    F* const s = o.s;
    if (clips) {
        const F w = c[3], nw = -c[3];
        o.f[0] = ((c[0] > w) & 1) | ((c[0] < nw) & 2) | ((c[1] > w) & 4) | ((c[1] < nw) & 8) |
                 ((c[2] > w) & 16) | ((c[2] < nw) & 32);
    } else {
        o.f[0] = I{};
    }
    const F X = s[0] / s[3], Y = s[1] / s[3], iw = 1.0f / s[3];
    const I front = s[3] > 0.0f;
    o.f[1] = front & (X >= 0.0f) & (X < 4096.0f) & (Y >= 0.0f) & (Y < 4096.0f) & 1;
    s[2] *= f; // the stitching's seam fixers: after the tests, before the screen position
    const F q = front ? iw : 0.0f;
    const F sx = s[0] * q * 16.0f, sy = s[1] * q * 16.0f, sz = s[2] * q;
    // In range, truncation to signed and to unsigned integers agree.
    o.p[0] = sx > 0.0f && sx < 65536.0f ? __builtin_convertvector(sx, I) : 0;
    o.p[1] = sy > 0.0f && sy < 65536.0f ? __builtin_convertvector(sy, I) : 0;
    o.p[2] = !(sz > 0.0f) ? 0 : sz >= 16777215.0f ? 16777215 : __builtin_convertvector(sz, I);
    o.p[3] = (I)q;
    o.f[2] = (o.p[0] + 15) >> 4, o.f[3] = (o.p[1] + 15) >> 4;
    o.t[0] = t0, o.t[1] = t1, o.t[2] = t2, o.t[3] = t3;
}

// Vertex l at (x[l], z[l]) grid steps with height y[l] world units, zd[l] = z[l] / su.detailStep, its
// screen depth scaled by f (1 leaves it exactly as it is). l2c[k][j] and l2s[k][j] are the matrices' row k,
// column j: a scalar or the element in every lane. Each lane takes the same operations in the same order
// as one vertex at a time would: the matrix products as ((p0 m0 + p1 m1) + p2 m2) + p3 m3, X, Y and 1/w as
// quotients by w. Without clips, no clip position (vertexTail).
template <bool clips = true, typename F, typename I, typename M>
__attribute__((always_inline)) inline void vertexLanes(const M (&l2c)[4][4], const M (&l2s)[4][4],
                                                       const Setup& su, const F& x, const F& y, const F& z,
                                                       const F& zd, f32 f, VertexLanes<F, I>& o) {
    const F p0 = (su.sx + x) * su.g, p2 = (su.sz + z) * su.g;
#pragma GCC unroll 4
    for (u32 j = 0; j < 4; ++j) {
        if (clips) o.c[j] = ((p0 * l2c[0][j] + y * l2c[1][j]) + p2 * l2c[2][j]) + 1.0f * l2c[3][j];
        o.s[j] = ((p0 * l2s[0][j] + y * l2s[1][j]) + p2 * l2s[2][j]) + 1.0f * l2s[3][j];
    }
    vertexTail<clips>(f, x * su.inv56, z * su.inv56, x / su.detailStep, zd, o);
}

// The rows of a, b, c, d as columns within each half: half h of result k is lane 4 h + k of the inputs.
template <typename V> __attribute__((always_inline)) inline void transposeHalves(V& a, V& b, V& c, V& d) {
    const V t0 = __builtin_shuffle(a, b, v8i{0, 8, 1, 9, 4, 12, 5, 13});
    const V t1 = __builtin_shuffle(a, b, v8i{2, 10, 3, 11, 6, 14, 7, 15});
    const V t2 = __builtin_shuffle(c, d, v8i{0, 8, 1, 9, 4, 12, 5, 13});
    const V t3 = __builtin_shuffle(c, d, v8i{2, 10, 3, 11, 6, 14, 7, 15});
    a = __builtin_shuffle(t0, t2, v8i{0, 1, 8, 9, 4, 5, 12, 13});
    b = __builtin_shuffle(t0, t2, v8i{2, 3, 10, 11, 6, 7, 14, 15});
    c = __builtin_shuffle(t1, t3, v8i{0, 1, 8, 9, 4, 5, 12, 13});
    d = __builtin_shuffle(t1, t3, v8i{2, 3, 10, 11, 6, 7, 14, 15});
}

// Four words of four or eight vertices, lane-major to vertex-major (in halves for eight).
template <typename V> __attribute__((always_inline)) inline void transposeGroup(V (&g)[4]) {
    if constexpr (sizeof(V) == 16)
        transpose(g[0], g[1], g[2], g[3]);
    else
        transposeHalves(g[0], g[1], g[2], g[3]);
}

// The lanes of four or eight vertices written to v[l * stride]; out, usable, cx and cy only when flags (the
// eight-lane grid keeps them in lanes instead), c and s only when positions (only clipped fans read them).
template <bool flags = true, bool positions = true, typename F, typename I>
__attribute__((always_inline)) inline void storeLanes(VertexLanes<F, I>& o, TVert* v, u32 stride) {
    constexpr u32 lanes = sizeof(F) / 4;
    transposeGroup(o.t), transposeGroup(o.p);
    if (positions) transposeGroup(o.c), transposeGroup(o.s);
    if (flags) transposeGroup(o.f);
#pragma GCC unroll 8
    for (u32 l = 0; l < lanes; ++l) {
        TVert& t = v[l * stride];
        const u32 at = 16 * (l >> 2); // the half (eight lanes)
        if (positions) std::memcpy(t.c, reinterpret_cast<const char*>(&o.c[l & 3]) + at, 16);
        if (positions) std::memcpy(t.s, reinterpret_cast<const char*>(&o.s[l & 3]) + at, 16);
        std::memcpy(t.tex, reinterpret_cast<const char*>(&o.t[l & 3]) + at, 16);
        std::memcpy(&t.p, reinterpret_cast<const char*>(&o.p[l & 3]) + at, 16);
        if (flags) std::memcpy(&t.out, reinterpret_cast<const char*>(&o.f[l & 3]) + at, 16);
    }
}

// Four grid vertices at once (vertexLanes), written to v[l * stride]; returns their clip outcodes.
__attribute__((always_inline)) inline v4i vertices4(const Mats& m, const Setup& su, v4f x, v4f y, v4f z,
                                                    v4f zd, f32 f, TVert* v, u32 stride) {
    VertexLanes<v4f, v4i> o;
    vertexLanes(m.l2c, m.l2s, su, x, y, z, zd, f, o);
    const v4i outs = o.f[0];
    storeLanes(o, v, stride);
    return outs;
}

// Full-detail row z (z / su.detailStep = zd) of 56 columns with raw heights h[0..56) into v[2 c] (column c),
// four columns at a time; returns their clip outcodes, and-ed.
u32 rowVertices4(const Mats& m, const Setup& su, const u32* h, f32 z, f32 zd, TVert* v) {
    v4i all = ~v4i{};
    for (u32 k = 0; k < 14; ++k) {
        v4u raw;
        std::memcpy(&raw, h + 4 * k, 16);
        const v4f x = v4f{0.0f, 1.0f, 2.0f, 3.0f} + f32(4 * k);
        all &= vertices4(m, su, x, __builtin_convertvector(raw, v4f) * su.sh, splat(z), splat(zd), 1.0f,
                         v + 8 * k, 2);
    }
    return u32(all[0] & all[1] & all[2] & all[3]);
}

// A full-detail row's words for sorting its triangles, each [column]: the clip outcodes, drawable (1: usable
// and, where the program tests the clip volume, inside it), the first sample column and row, x and y of the
// screen position; and for clipping (rowFanVertex), each column's height, the row's z and z / detail step
// and the two matrices it was made with. Columns 56 .. 63 are room for whole loads.
struct RowLanes {
    alignas(32) u32 out[64], drawable[64], cx[64], cy[64], x[64], y[64];
    alignas(32) f32 h[64];
    f32 z, zd;
    f32 l2c[4][4], l2s[4][4];
};

// The words of grid vertices made eight at a time for sorting their triangles, each [vertex] as in RowLanes:
// up to 256 vertices, and room past them for whole loads.
struct GridLanes {
    alignas(32) u32 out[272], drawable[272], cx[272], cy[272], x[272], y[272];
};
GridLanes gridLanes; // of the last grid made

// A full-detail row vertex as the eight-lane rows leave it for the strip: the ST qword of each texture
// (s q, t q, q, 0; [0] the terrain bitmap, [1] the detail texture) and XYZ2 with its ADC word 0.
struct alignas(16) RowVert {
    f32 stq[2][4];
    u32 xyz[4];
};

// What the full-detail rows of a subtile share, made once for its matrices and setup: the matrices as
// readMats8 leaves them, and for column group k (columns 8 k .. 8 k + 7) the first products p0 m0[j] of
// both matrices and s, t before the divide (x / 56, x / detail step), each as vertexLanes makes them.
struct alignas(32) RowMats {
    Mats8 m;
    v8f p0c[7][4], p0s[7][4];
    v8f t0[7], t2[7];
    u32 words[8][4]; // the VU qwords of both matrices they were made from
    Setup su;
    bool made = false;
};

// The eight vertices of o as RowVerts at g[l * stride], with the products putStripVertex makes of a TVert
// lane by lane; the detail texture's ST only when detail.
template <bool detail>
__attribute__((target("avx2"), always_inline)) inline void storeRowVerts(const VertexLanes<v8f, v8i>& o,
                                                                         RowVert* g, u32 stride) {
    const v8f q = (v8f)o.p[3];
    v8f st[4] = {o.t[0] * q, o.t[1] * q, q, v8f{}}, dt[4] = {o.t[2] * q, o.t[3] * q, q, v8f{}};
    v8i xyz[4] = {o.p[0], o.p[1], o.p[2], v8i{}};
    transposeHalves(st[0], st[1], st[2], st[3]), transposeHalves(xyz[0], xyz[1], xyz[2], xyz[3]);
    if (detail) transposeHalves(dt[0], dt[1], dt[2], dt[3]);
#pragma GCC unroll 4
    for (u32 l = 0; l < 4; ++l) { // vertex l from the low halves, 4 + l from the high
        const __m256 a = (__m256)st[l], b = (__m256)dt[l];
        const __m256i c = (__m256i)xyz[l];
        RowVert &lo = g[l * stride], &hi = g[(4 + l) * stride];
        _mm_storeu_ps(lo.stq[0], _mm256_castps256_ps128(a));
        if (detail) _mm_storeu_ps(lo.stq[1], _mm256_castps256_ps128(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lo.xyz), _mm256_castsi256_si128(c));
        _mm_storeu_ps(hi.stq[0], _mm256_extractf128_ps(a, 1));
        if (detail) _mm_storeu_ps(hi.stq[1], _mm256_extractf128_ps(b, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(hi.xyz), _mm256_extracti128_si256(c, 1));
    }
}

// m made again unless its matrices and setup are those in VU1 memory and su.
__attribute__((target("avx2"))) void readRowMats(State& vu, const Setup& su, RowMats& m) {
    // The 128 bytes of the matrices compared 32 at a time, as memcmp would.
    const auto* kept = reinterpret_cast<const __m256i*>(m.words);
    const auto* now = reinterpret_cast<const __m256i*>(vu.qw(kL2S));
    __m256i diff = _mm256_setzero_si256();
    for (u32 k = 0; k < 4; ++k)
        diff = _mm256_or_si256(diff,
                               _mm256_xor_si256(_mm256_loadu_si256(kept + k), _mm256_loadu_si256(now + k)));
    if (m.made && _mm256_testz_si256(diff, diff) && std::memcmp(&m.su, &su, sizeof su) == 0) return;
    readMats8(vu, m.m);
    std::memcpy(m.words, vu.qw(kL2S), sizeof m.words);
    m.su = su, m.made = true;
    for (u32 k = 0; k < 7; ++k) {
        const v8f x = v8f{0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f} + f32(8 * k);
        const v8f p0 = (su.sx + x) * su.g;
        for (u32 j = 0; j < 4; ++j) m.p0c[k][j] = p0 * m.m.l2c[0][j], m.p0s[k][j] = p0 * m.m.l2s[0][j];
        m.t0[k] = x * su.inv56, m.t2[k] = x / su.detailStep;
    }
}

// The same eight at a time, keeping the row's words in lanes (the matrices apart) and its vertices as
// RowVerts at v[2 c]. The products as vertexLanes makes them: (p0 m0 + y m1) is (y m1 + p0 m0), p0 m0 taken
// from rm, then the row's p2 m2, then m3. The detail texture's ST (stq[1]) only when detail: the programs
// without the detail pass never read it.
template <bool detail>
__attribute__((target("avx2"))) u32 rowVertices8(const RowMats& rm, const Setup& setup, const u32* h, f32 z,
                                                 f32 zd, RowVert* v, RowLanes& lanes) {
    const Setup su = setup; // a copy: the loop's stores might reach the caller's, read again each group
    const Mats8& m = rm.m;
    const v8f zv = v8f{} + z, zdv = v8f{} + zd, p2 = (su.sz + zv) * su.g, t1 = zv * su.inv56;
    v8f p2c[4], p2s[4];
    for (u32 j = 0; j < 4; ++j) p2c[j] = p2 * m.l2c[2][j], p2s[j] = p2 * m.l2s[2][j];
    v8i all = ~v8i{};
    for (u32 k = 0; k < 7; ++k) {
        v8u raw;
        std::memcpy(&raw, h + 8 * k, 32);
        const v8f y = toFloat(raw, topBitsClear(raw)) * su.sh;
        VertexLanes<v8f, v8i> o;
#pragma GCC unroll 4
        for (u32 j = 0; j < 4; ++j) {
            o.c[j] = ((y * m.l2c[1][j] + rm.p0c[k][j]) + p2c[j]) + m.l2c[3][j];
            o.s[j] = ((y * m.l2s[1][j] + rm.p0s[k][j]) + p2s[j]) + m.l2s[3][j];
        }
        vertexTail(1.0f, rm.t0[k], t1, rm.t2[k], zdv, o);
        all &= o.f[0];
        const v8i drawable = o.f[1] & (o.f[0] == 0);
        std::memcpy(lanes.out + 8 * k, &o.f[0], 32), std::memcpy(lanes.drawable + 8 * k, &drawable, 32);
        std::memcpy(lanes.cx + 8 * k, &o.f[2], 32), std::memcpy(lanes.cy + 8 * k, &o.f[3], 32);
        std::memcpy(lanes.x + 8 * k, &o.p[0], 32), std::memcpy(lanes.y + 8 * k, &o.p[1], 32);
        _mm256_store_ps(lanes.h + 8 * k, y);
        storeRowVerts<detail>(o, v + 16 * k, 2);
    }
    lanes.z = z, lanes.zd = zd;
    // And-ed across the lanes in registers: indexing the lanes would keep all in memory, and every store
    // of the loop (any of them might reach it) would be made again after it.
    __m128i a =
        _mm_and_si128(_mm256_castsi256_si128(__m256i(all)), _mm256_extracti128_si256(__m256i(all), 1));
    a = _mm_and_si128(a, _mm_shuffle_epi32(a, 0x4E));
    return u32(_mm_cvtsi128_si32(_mm_and_si128(a, _mm_shuffle_epi32(a, 0xB1))));
}

// The clip and homogeneous screen positions and s, t of the terrain bitmap, then of the detail texture, of
// column c of a row made by rowVertices8, into p[0..12): made again with the same operations as
// vertexLanes, so the same values as the row's lanes had (only the clipped fans read them).
void rowFanVertex(const RowLanes& r, const Setup& su, u32 c, f32* p) {
    const f32 x = f32(c), y = r.h[c], z = r.z;
    const f32 p0 = (su.sx + x) * su.g, p2 = (su.sz + z) * su.g;
    for (u32 j = 0; j < 4; ++j) {
        p[j] = ((p0 * r.l2c[0][j] + y * r.l2c[1][j]) + p2 * r.l2c[2][j]) + 1.0f * r.l2c[3][j];
        p[4 + j] = ((p0 * r.l2s[0][j] + y * r.l2s[1][j]) + p2 * r.l2s[2][j]) + 1.0f * r.l2s[3][j];
    }
    p[8] = x * su.inv56, p[9] = z * su.inv56;
    p[10] = x / su.detailStep, p[11] = r.zd;
}

// Eight at a time where the processor has AVX2 (setTerrainWideVertices may turn it off), and with it the
// BMI shifts and masks the wide strips' bodies take.
bool wideProcessor() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}
bool wideVertices = wideProcessor();

// Grid vertices v[0..n) from VU qwords q[i] (x, yLow, z, yHi), the height (yLow + 256 yHi) scale height;
// when clamp, the coordinate along a seam (x when alongX, else z) clamped to last. The depth is scaled by f
// (1 leaves it exactly as it is). v has room for n rounded up to eight. Four at a time.
void gridVertices4(const Mats& m, const Setup& su, const u32* const* q, u32 n, f32 f, bool alongX, s32 last,
                   bool clamp, TVert* v) {
    for (u32 i = 0; i < n; i += 4) {
        v4u a, b, c, d;
        std::memcpy(&a, q[i], 16);
        std::memcpy(&b, q[i + 1 < n ? i + 1 : i], 16);
        std::memcpy(&c, q[i + 2 < n ? i + 2 : i], 16);
        std::memcpy(&d, q[i + 3 < n ? i + 3 : i], 16);
        transpose(a, b, c, d); // x, yLow, z, yHi
        v4f x = __builtin_convertvector(a, v4f), z = __builtin_convertvector(c, v4f);
        if (clamp) {
            const v4f lim = splat(f32(last));
            if (alongX)
                x = x > lim ? lim : x;
            else
                z = z > lim ? lim : z;
        }
        const v4f y = __builtin_convertvector(b + 256 * d, v4f) * su.sh;
        vertices4(m, su, x, y, z, z / su.detailStep, f, v + i, 1);
    }
}

// VU qwords one after another in memory, read as gridVertices8 reads an array of their addresses (q[i] and
// q + i), without one.
struct Consecutive {
    const u32* w;
    const u32* operator[](u32 i) const { return w + 4 * i; }
    Consecutive operator+(u32 i) const { return {w + 4 * i}; }
};

// Qwords p[l] and p[4 + l] in the halves of w[l].
template <typename P>
__attribute__((target("avx2"), always_inline)) inline void loadQwords8(const P p, v8u (&w)[4]) {
#pragma GCC unroll 4
    for (u32 l = 0; l < 4; ++l)
        w[l] = (v8u)_mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p[l]))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[4 + l])), 1);
}

// The same eight at a time, with AVX2; the clip and homogeneous screen positions only when fans (the
// programs that clip), the clip outcodes only when clips (the programs that test the clip volume). V is
// TVert, or RowVert (terrain bitmap's ST only) for the programs without fans. Q: the qwords' addresses, or
// Consecutive.
template <bool fans, bool clips, typename V, typename Q>
__attribute__((target("avx2"))) void gridVertices8(const Mats8& m, const Setup& setup, const Q q, u32 n,
                                                   f32 f, bool alongX, s32 last, bool clamp, V* v,
                                                   GridLanes& g) {
    const Setup su = setup; // a copy: the loop's stores might reach the caller's, read again each group
    for (u32 i = 0; i < n; i += 8) {
        // Qwords l and 4 + l of the group in the halves of w[l], then transposed: x, yLow, z, yHi. The
        // last group repeats its first qword past n.
        v8u w[4];
        if (i + 8 > n) {
            const u32* tail[8];
            for (u32 l = 0; l < 8; ++l) tail[l] = q[i + l < n ? i + l : i];
            loadQwords8(tail, w);
        } else {
            loadQwords8(q + i, w);
        }
        transposeHalves(w[0], w[1], w[2], w[3]);
        const v8u raw = w[1] + 256 * w[3];
        const bool inRange = topBitsClear(w[0] | w[2] | raw);
        v8f x = toFloat(w[0], inRange), z = toFloat(w[2], inRange);
        if (clamp) {
            const v8f lim = v8f{} + f32(last);
            if (alongX)
                x = x > lim ? lim : x;
            else
                z = z > lim ? lim : z;
        }
        const v8f y = toFloat(raw, inRange) * su.sh;
        const v8f zd = z / su.detailStep;
        VertexLanes<v8f, v8i> o;
        vertexLanes<clips>(m.l2c, m.l2s, su, x, y, z, zd, f, o);
        if (clips) std::memcpy(g.out + i, &o.f[0], 32);
        const v8i drawable = o.f[1] & (o.f[0] == 0); // without clips, o.f[0] is 0
        std::memcpy(g.drawable + i, &drawable, 32);
        std::memcpy(g.cx + i, &o.f[2], 32), std::memcpy(g.cy + i, &o.f[3], 32);
        std::memcpy(g.x + i, &o.p[0], 32), std::memcpy(g.y + i, &o.p[1], 32);
        if constexpr (std::is_same_v<V, RowVert>)
            storeRowVerts<false>(o, v + i, 1);
        else
            storeLanes<false, fans>(o, v + i, 1);
    }
}

// gridVertices4, or gridVertices8 with the sorting words in g, with the matrices in VU1 memory; mode: the
// program's test of the clip volume (Mode::clip: its vertices keep their positions for the fans; Mode::none:
// g has no clip outcodes).
void gridVertices(State& vu, const Setup& su, const u32* const* q, u32 n, f32 f, bool alongX, s32 last,
                  bool clamp, Mode mode, TVert* v, GridLanes& g) {
    if (!wideVertices) return gridVertices4(readMats(vu), su, q, n, f, alongX, last, clamp, v);
    Mats8 m;
    readMats8(vu, m);
    if (mode == Mode::clip)
        gridVertices8<true, true>(m, su, q, n, f, alongX, last, clamp, v, g);
    else if (mode == Mode::cull)
        gridVertices8<false, true>(m, su, q, n, f, alongX, last, clamp, v, g);
    else
        gridVertices8<false, false>(m, su, q, n, f, alongX, last, clamp, v, g);
}

// gridVertices8 of the programs without fans (mode none or cull) as RowVerts.
template <typename Q>
__attribute__((target("avx2"))) void gridRowVerts(State& vu, const Setup& su, const Q q, u32 n, f32 f,
                                                  bool alongX, s32 last, bool clamp, Mode mode, RowVert* v,
                                                  GridLanes& g) {
    Mats8 m;
    readMats8(vu, m);
    if (mode == Mode::cull)
        gridVertices8<false, true>(m, su, q, n, f, alongX, last, clamp, v, g);
    else
        gridVertices8<false, false>(m, su, q, n, f, alongX, last, clamp, v, g);
}

// The three GIF qwords (ST, RGBAQ, XYZ2) of a clipped fan's vertex v (homogeneous screen position at v + 4,
// its w > 0, s and t at v + 8) at o, with the colour qword rgba and ADC 0, four lanes at a time: q = 1 / w,
// s q, t q, q, 0; X = (x q) 16 and Y = (y q) 16 in 12.4, 0 unless inside (0, 65536), Z = z q, 0 for NaN and
// up to 0, 16777215 from 16777215 on, each truncated, and 0. The maxima take the second operand, 0, for NaN.
// With keep, the ST qword of the second s, t at v + 10 (and the XYZ2 qword) also go to keep[0] and keep[1].
__attribute__((always_inline)) inline void putFanVertex(u32* o, const f32* v, __m128i rgba,
                                                        u32 (*keep)[4] = nullptr) {
    const f32 q = 1.0f / v[7];
    const __m128 qv = _mm_set1_ps(q), zero = _mm_setzero_ps();
    const __m128 st = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + 8)));
    const __m128 p = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(v + 4), qv), _mm_setr_ps(16.0f, 16.0f, 1.0f, 0.0f));
    const __m128 c =
        _mm_min_ps(_mm_max_ps(p, zero), _mm_setr_ps(__builtin_inff(), __builtin_inff(), 16777215.0f, 0.0f));
    const __m128 in = _mm_cmplt_ps(c, _mm_setr_ps(65536.0f, 65536.0f, 16777216.0f, 1.0f));
    const __m128i xyz = _mm_and_si128(_mm_cvttps_epi32(c), _mm_castps_si128(in));
    _mm_storeu_ps(reinterpret_cast<f32*>(o), _mm_movelh_ps(_mm_mul_ps(st, qv), _mm_set_ss(q)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4), rgba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), xyz);
    if (!keep) return;
    const __m128 st2 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + 10)));
    _mm_storeu_ps(reinterpret_cast<f32*>(keep[0]), _mm_movelh_ps(_mm_mul_ps(st2, qv), _mm_set_ss(q)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keep[1]), xyz);
}

v4u colourQword(u32 rgb, u32 a) { return v4u{rgb, rgb, rgb, a}; }

// putQwords of strip vertex t with texture coordinates tex (0 or 1) and ADC 0, from registers: ST and Q
// as one product of (s, t) by q, then q and 0 beside it; XYZ2 as the screen position with its q word
// cleared.
inline void putStripVertex(u32* o, const TVert& t, int tex, __m128i rgba) {
    const __m128 p = _mm_load_ps(reinterpret_cast<const f32*>(&t.p));
    // (s, t) as 64 bits at any alignment; the lanes above are 0.
    const __m128 st = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.tex[tex])));
    const __m128 sq = _mm_mul_ps(st, _mm_shuffle_ps(p, p, 0xFF));
    const __m128 q0 = _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(p), 12)); // q, 0, 0, 0
    const __m128i xyz = _mm_and_si128(_mm_castps_si128(p), _mm_set_epi32(0, -1, -1, -1));
    _mm_storeu_ps(reinterpret_cast<f32*>(o), _mm_movelh_ps(sq, q0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4), rgba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), xyz);
}

// Packets' tags from template tag t (four words): t with NLOOP 0 and EOP, each packet's NLOOP or-ed in.
struct TagHead {
    __m128i words;
    u64 lo; // words' lower 64 bits: FLG and NREG, for the packet's length
    explicit TagHead(const u32* t) {
        u32 h[4];
        std::memcpy(h, t, 16);
        h[0] = (h[0] & ~0x7FFFu) | 0x8000u;
        words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h));
        lo = h[0] | u64{h[1]} << 32;
    }
    // The tag with NLOOP n, written at o; returns the qwords of the packet it begins (it ends it).
    u32 put(u32* o, u32 n) const {
        n &= 0x7FFF;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_or_si128(words, _mm_cvtsi32_si128(s32(n))));
        return 1 + vu1::gifTagDataQwords(n, lo);
    }
};

// The tag at tmpl with NLOOP n, written at at; returns the qwords of the packet it begins.
__attribute__((always_inline)) inline u32 putTag(State& vu, u32 at, u32 tmpl, u32 n) {
    return TagHead(vu.qw(tmpl)).put(vu.qw(at), n);
}

// One pass over a strip (the terrain bitmap, or the detail texture when detail): the strip through the
// template at tmpl, with the triangles that cross the clip volume drawn as clipped fans through fanTmpl.
struct Pass {
    u32 tmpl, fanTmpl;
    bool detail;
};

// Sutherland-Hodgman over the six planes of the clip volume. A vertex carries its clip position, its
// homogeneous screen position and s, t: both positions are linear in the point, so interpolating them
// together keeps every vertex the strip shares exactly where the strip puts it. kRowAttrs: s, t of both
// textures (the terrain bitmap's at 8, the detail texture's at 10), each lane interpolated as with one.
constexpr int kAttrs = 10, kRowAttrs = 12;

// The planes of clipFan that some vertex of poly[0..n) is not inside, bit p for plane p: plane 2 k is
// inside where w - c[k] >= 0 (the same as clipFan's w + -1 c[k]), plane 2 k + 1 where w + c[k] >= 0; a
// NaN is inside neither. Four sums at a time, the lanes and-ed over the vertices.
template <int A> __attribute__((always_inline)) inline u32 planesCrossed(const f32 (*poly)[A], u32 n) {
    __m128 lo = _mm_castsi128_ps(_mm_set1_epi32(-1)), hi = lo;
    for (u32 i = 0; i < n; ++i) {
        const __m128 c = _mm_loadu_ps(poly[i]), w = _mm_shuffle_ps(c, c, 0xFF), zero = _mm_setzero_ps();
        lo = _mm_and_ps(lo, _mm_cmpge_ps(_mm_sub_ps(w, c), zero));
        hi = _mm_and_ps(hi, _mm_cmpge_ps(_mm_add_ps(w, c), zero));
    }
    // Interleaved: planes 0 .. 3 from x and y, 4 and 5 from z.
    const u32 in =
        u32(_mm_movemask_ps(_mm_unpacklo_ps(lo, hi))) | u32(_mm_movemask_ps(_mm_unpackhi_ps(lo, hi))) << 4;
    return ~in & 0x3F;
}

// Clips polygon a[0..n) against the planes it crosses in turn, between a and the spare buffer b (12
// vertices each); returns the vertices left (0 below three) and sets out to the buffer holding them.
template <int A>
__attribute__((always_inline)) inline u32 clipFan(f32 (*a)[A], f32 (*b)[A], u32 n, f32 (**out)[A]) {
    f32(*poly)[A] = a;
    f32(*tmp)[A] = b;
    u32 crossed = planesCrossed(poly, n);
    while (crossed && n >= 3) {
        const u32 plane = u32(__builtin_ctz(crossed)), k = plane >> 1;
        const f32 sign = (plane & 1) ? 1.0f : -1.0f;
        f32 d[9]; // each vertex's distance inside the plane
        for (u32 i = 0; i < n; ++i) d[i] = poly[i][3] + sign * poly[i][k];
        u32 m = 0;
        for (u32 i = 0; i < n && m < 10; ++i) {
            const u32 j = i + 1 < n ? i + 1 : 0;
            const f32* p = poly[i];
            const f32* q = poly[j];
            const f32 dp = d[i], dq = d[j];
            if (dp >= 0.0f) std::memcpy(tmp[m++], p, sizeof tmp[0]);
            if ((dp >= 0.0f) != (dq >= 0.0f)) {
                // p + t (q - p) for each attribute, four (then the last two or four) at a time.
                const __m128 t = _mm_set1_ps(dp / (dp - dq));
                const auto lerp = [t](__m128 x, __m128 y) {
                    return _mm_add_ps(x, _mm_mul_ps(t, _mm_sub_ps(y, x)));
                };
                f32* const r = tmp[m++];
                _mm_storeu_ps(r, lerp(_mm_loadu_ps(p), _mm_loadu_ps(q)));
                _mm_storeu_ps(r + 4, lerp(_mm_loadu_ps(p + 4), _mm_loadu_ps(q + 4)));
                if constexpr (A == kRowAttrs) {
                    _mm_storeu_ps(r + 8, lerp(_mm_loadu_ps(p + 8), _mm_loadu_ps(q + 8)));
                } else {
                    const auto pair = [](const f32* x) {
                        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x)));
                    };
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(r + 8),
                                     _mm_castps_si128(lerp(pair(p + 8), pair(q + 8))));
                }
            }
        }
        n = m > 9 ? 9 : m;
        std::swap(poly, tmp); // the clipped polygon is the next pass's input
        // The planes after this one that the clipped polygon crosses.
        crossed = planesCrossed(poly, n) & (~1u << plane);
    }
    *out = poly;
    return n >= 3 ? n : 0;
}

// A clipped fan kept for a second pass over the same triangle: its n vertices, the first put of them
// written (put < n: not kicked), each vertex's ST qword of the second s, t and its XYZ2 qword.
struct KeptFan {
    u32 n, put;
    u32 qw[9][2][4];
};

// Triangle poly[0..3) (clip position, homogeneous screen position, s, t) clipped and kicked as a fan through
// the template at fanTmpl, with the colour qword rgba. With keep (A is kRowAttrs), kept for the second s, t.
template <int A = kAttrs>
__attribute__((always_inline)) inline void clipAndKick(State& vu, f32 (*tri)[A], u32 fanTmpl, __m128i rgba,
                                                       KeptFan* keep = nullptr) {
    f32 spare[12][A];
    f32(*poly)[A];
    const u32 n = clipFan(tri, spare, 3, &poly);
    if (keep) keep->n = n, keep->put = 0;
    if (!n) return;
    const u32 qwords = putTag(vu, kFanOut, fanTmpl, n);
    for (u32 i = 0; i < n; ++i) { // the three GIF qwords of each vertex at its homogeneous screen position
        if (!(poly[i][7] > 0.0f)) return; // only a degenerate eye point gets here
        putFanVertex(vu.qw(kFanOut + 1 + 3 * i), poly[i], rgba, keep ? keep->qw[i] : nullptr);
        if (keep) keep->put = i + 1;
    }
    vu1::xgkick(vu, kFanOut, qwords);
}

// The second pass's fan of kept through the template at fanTmpl with the colour qword rgba: the same packet
// clipAndKick makes of the triangle with the second s, t.
__attribute__((always_inline)) inline void kickKept(State& vu, const KeptFan& kept, u32 fanTmpl,
                                                    __m128i rgba) {
    if (!kept.n) return;
    const u32 qwords = putTag(vu, kFanOut, fanTmpl, kept.n);
    for (u32 i = 0; i < kept.put; ++i) {
        u32* const o = vu.qw(kFanOut + 1 + 3 * i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept.qw[i][0])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4), rgba);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept.qw[i][1])));
    }
    if (kept.put == kept.n) vu1::xgkick(vu, kFanOut, qwords);
}
void drawClipped(State& vu, f32 (*tri)[kAttrs], u32 fanTmpl, __m128i rgba) {
    clipAndKick(vu, tri, fanTmpl, rgba);
}
// The same for AVX2 (with wideVertices): the same operations in three-operand forms, fewer register copies.
__attribute__((target("avx2"))) void drawClipped8(State& vu, f32 (*tri)[kAttrs], u32 fanTmpl, __m128i rgba) {
    clipAndKick(vu, tri, fanTmpl, rgba);
}
// The same with both textures' s, t, the fan kept in keep for the second.
__attribute__((target("avx2"))) void drawClippedKept(State& vu, f32 (*tri)[kRowAttrs], u32 fanTmpl,
                                                     __m128i rgba, KeptFan& keep) {
    clipAndKick(vu, tri, fanTmpl, rgba, &keep);
}

// What becomes of the triangle ending at a strip vertex.
enum : u8 { kDrawn = 1, kFan = 2, kNoPixel = 4, kLit = 8 };

// True when the GS draws not one pixel of triangle a, b, c (XYZ2 fields): it has no area, or its bounding
// box holds no pixel's sample point (rows ceil(ymin) .. ceil(ymax) - 1, and the same in x), the GS's own
// rule before the scissor. The draw environments' offsets are whole pixels, so the rule holds on the
// positions before the offset is taken off.
inline bool coversNoPixel(const TVert& a, const TVert& b, const TVert& c) {
    // ceil(min) >= ceil(max) is all three ceilings equal.
    if ((a.cx == b.cx && a.cx == c.cx) || (a.cy == b.cy && a.cy == c.cy)) return true;
    const s64 ax = s64(b.p.x) - a.p.x, ay = s64(b.p.y) - a.p.y, bx = s64(c.p.x) - a.p.x,
              by = s64(c.p.y) - a.p.y;
    return ax * by - bx * ay == 0;
}

// Sorts the triangles of strip v[0..n) (flags kDrawn, kFan, kNoPixel for each last vertex). keep[i]
// false: the triangle ending at vertex i is never drawn (the stitching's parity vertices). Returns what the
// strip holds: kDrawn, kFan and kLit (a drawn triangle that covers a pixel) for any of its triangles.
template <Mode mode, bool withKeep> u8 classify(const TVert* v, const bool* keep, u32 n, u8* what) {
    what[0] = what[1] = 0;
    u8 any = 0;
    for (u32 i = 2; i < n; ++i) {
        u8 w = 0;
        const TVert &a = v[i - 2], &b = v[i - 1], &c = v[i];
        if (!withKeep || keep[i]) {
            const bool usable = a.usable && b.usable && c.usable;
            if (mode == Mode::none) {
                w = usable ? kDrawn : 0;
            } else if ((a.out | b.out | c.out) == 0 && usable) {
                w = kDrawn;
            } else if (mode == Mode::clip && (a.out & b.out & c.out) == 0) {
                w = kFan;
            }
            if ((w & kDrawn) && coversNoPixel(a, b, c)) w |= kNoPixel;
        }
        what[i] = w;
        any |= w == kDrawn ? kDrawn | kLit : w;
    }
    return any & (kDrawn | kFan | kLit);
}

// Eight lane words from column c on.
__attribute__((target("avx2"), always_inline)) inline __m256i lanesAt(const u32* w, u32 c) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + c));
}

// Lanes where a[ac], b[bc] and c[cc] are equal.
__attribute__((target("avx2"), always_inline)) inline __m256i same3(const u32* a, u32 ac, const u32* b,
                                                                    u32 bc, const u32* c, u32 cc) {
    const __m256i x = lanesAt(a, ac);
    return _mm256_and_si256(_mm256_cmpeq_epi32(x, lanesAt(b, bc)), _mm256_cmpeq_epi32(x, lanesAt(c, cc)));
}

// Lanes where u[uc] and v[vc] are equal.
__attribute__((target("avx2"), always_inline)) inline __m256i sameAt(const u32* u, u32 uc, const u32* v,
                                                                     u32 vc) {
    return _mm256_cmpeq_epi32(lanesAt(u, uc), lanesAt(v, vc));
}

// What classify gives the triangles of lanes drawn, fan and noPixel (each all ones or 0).
__attribute__((target("avx2"), always_inline)) inline __m256i
sortWord(const __m256i& drawn, const __m256i& fan, const __m256i& noPixel) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(drawn, _mm256_set1_epi32(kDrawn)),
                                           _mm256_and_si256(fan, _mm256_set1_epi32(kFan))),
                           _mm256_and_si256(noPixel, _mm256_set1_epi32(kNoPixel)));
}

// Lanes where the cross product of edges (ax, ay) and (bx, by) is 0, in 64 bits (each coordinate's
// difference below 65536 in size), even and odd lanes apart.
__attribute__((target("avx2"), always_inline)) inline __m256i noArea(const __m256i& ax, const __m256i& ay,
                                                                     const __m256i& bx, const __m256i& by) {
    const __m256i even = _mm256_cmpeq_epi64(_mm256_mul_epi32(ax, by), _mm256_mul_epi32(bx, ay));
    const __m256i odd =
        _mm256_cmpeq_epi64(_mm256_mul_epi32(_mm256_srli_epi64(ax, 32), _mm256_srli_epi64(by, 32)),
                           _mm256_mul_epi32(_mm256_srli_epi64(bx, 32), _mm256_srli_epi64(ay, 32)));
    return _mm256_blend_epi32(even, odd, 0xAA);
}

// Eight triangles p, q, r (lanes of p at pc, q at qc, r at rc; RowLanes or GridLanes): what classify<mode>
// gives each, in 32-bit lanes, only where valid; acc[0..2] gather the drawn, the fans and the drawn that
// cover a pixel.
template <Mode mode = Mode::clip, typename L>
__attribute__((target("avx2"), always_inline)) inline __m256i
sortLanes(const L& p, u32 pc, const L& q, u32 qc, const L& r, u32 rc, const __m256i& valid,
          __m256i (&acc)[3]) {
    const __m256i zero = _mm256_setzero_si256();
    // Drawable already holds the vertex's own clip test: all three drawable is usable with no outcode.
    const __m256i drawable = _mm256_and_si256(
        _mm256_and_si256(lanesAt(p.drawable, pc), lanesAt(q.drawable, qc)), lanesAt(r.drawable, rc));
    const __m256i drawn = _mm256_andnot_si256(_mm256_cmpeq_epi32(drawable, zero), valid);
    __m256i fan = zero;
    if (mode == Mode::clip) {
        const __m256i all =
            _mm256_and_si256(_mm256_and_si256(lanesAt(p.out, pc), lanesAt(q.out, qc)), lanesAt(r.out, rc));
        fan = _mm256_andnot_si256(drawn, _mm256_and_si256(_mm256_cmpeq_epi32(all, zero), valid));
    }
    // No area: the edges' cross product is 0 (x and y below 65536).
    const __m256i px = lanesAt(p.x, pc), py = lanesAt(p.y, pc);
    const __m256i ax = _mm256_sub_epi32(lanesAt(q.x, qc), px), ay = _mm256_sub_epi32(lanesAt(q.y, qc), py);
    const __m256i bx = _mm256_sub_epi32(lanesAt(r.x, rc), px), by = _mm256_sub_epi32(lanesAt(r.y, rc), py);
    const __m256i none = _mm256_or_si256(
        _mm256_or_si256(same3(p.cx, pc, q.cx, qc, r.cx, rc), same3(p.cy, pc, q.cy, qc, r.cy, rc)),
        noArea(ax, ay, bx, by));
    const __m256i noPixel = _mm256_and_si256(drawn, none);
    acc[0] = _mm256_or_si256(acc[0], drawn), acc[1] = _mm256_or_si256(acc[1], fan);
    acc[2] = _mm256_or_si256(acc[2], _mm256_andnot_si256(noPixel, drawn));
    return sortWord(drawn, fan, noPixel);
}

// Both kinds of triangle of columns c .. c + 7 of classifyRows8, where valid: sortLanes of a[c - 1],
// b[c - 1], a[c] and of b[c - 1], a[c], b[c], with the words of their shared edge b[c - 1], a[c] taken
// once. Three vertices are equal where two pairs in turn are. (q - p) x (r - p) is (q - p) x (r - q):
// the first kind's area is that of edges a[c - 1] b[c - 1] and b[c - 1] a[c], the second's of b[c - 1] a[c]
// and a[c] b[c].
__attribute__((target("avx2"), always_inline)) inline void
sortColumns8(const RowLanes& a, const RowLanes& b, u32 c, const __m256i& valid, __m256i (&acc)[3], u8* what) {
    const u32 p = c - 1;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i shared = _mm256_and_si256(lanesAt(b.drawable, p), lanesAt(a.drawable, c));
    const __m256i drawn0 = _mm256_andnot_si256(
        _mm256_cmpeq_epi32(_mm256_and_si256(shared, lanesAt(a.drawable, p)), zero), valid);
    const __m256i drawn1 = _mm256_andnot_si256(
        _mm256_cmpeq_epi32(_mm256_and_si256(shared, lanesAt(b.drawable, c)), zero), valid);
    const __m256i outs = _mm256_and_si256(lanesAt(b.out, p), lanesAt(a.out, c));
    const __m256i fan0 = _mm256_andnot_si256(
        drawn0, _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_and_si256(outs, lanesAt(a.out, p)), zero), valid));
    const __m256i fan1 = _mm256_andnot_si256(
        drawn1, _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_and_si256(outs, lanesAt(b.out, c)), zero), valid));
    // The edges a[c - 1] b[c - 1] (d), b[c - 1] a[c] (e), a[c] b[c] (f).
    const __m256i apx = lanesAt(a.x, p), apy = lanesAt(a.y, p), bpx = lanesAt(b.x, p), bpy = lanesAt(b.y, p);
    const __m256i acx = lanesAt(a.x, c), acy = lanesAt(a.y, c);
    const __m256i dx = _mm256_sub_epi32(bpx, apx), dy = _mm256_sub_epi32(bpy, apy);
    const __m256i ex = _mm256_sub_epi32(acx, bpx), ey = _mm256_sub_epi32(acy, bpy);
    const __m256i fx = _mm256_sub_epi32(lanesAt(b.x, c), acx), fy = _mm256_sub_epi32(lanesAt(b.y, c), acy);
    const __m256i dcx = sameAt(a.cx, p, b.cx, p), ecx = sameAt(b.cx, p, a.cx, c),
                  fcx = sameAt(a.cx, c, b.cx, c);
    const __m256i dcy = sameAt(a.cy, p, b.cy, p), ecy = sameAt(b.cy, p, a.cy, c),
                  fcy = sameAt(a.cy, c, b.cy, c);
    const __m256i none0 = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(dcx, ecx), _mm256_and_si256(dcy, ecy)), noArea(dx, dy, ex, ey));
    const __m256i none1 = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(ecx, fcx), _mm256_and_si256(ecy, fcy)), noArea(ex, ey, fx, fy));
    const __m256i noPixel0 = _mm256_and_si256(drawn0, none0), noPixel1 = _mm256_and_si256(drawn1, none1);
    acc[0] = _mm256_or_si256(acc[0], _mm256_or_si256(drawn0, drawn1));
    acc[1] = _mm256_or_si256(acc[1], _mm256_or_si256(fan0, fan1));
    acc[2] = _mm256_or_si256(acc[2], _mm256_or_si256(_mm256_andnot_si256(noPixel0, drawn0),
                                                     _mm256_andnot_si256(noPixel1, drawn1)));
    const __m256i w0 = sortWord(drawn0, fan0, noPixel0), w1 = sortWord(drawn1, fan1, noPixel1);
    // Interleaved: 2 c, 2 c + 1, ... as bytes.
    const __m256i w16 = _mm256_packs_epi32(_mm256_unpacklo_epi32(w0, w1), _mm256_unpackhi_epi32(w0, w1));
    const __m256i w8 = _mm256_permute4x64_epi64(_mm256_packus_epi16(w16, w16), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(what + 2 * c), _mm256_castsi256_si128(w8));
}

// classify<Mode::clip, false> of a full-detail row pair's strip of 112 vertices, eight columns of both
// kinds of triangle at a time: row a stands at the strip's even places (column c at 2 c), row b at the odd.
// The triangle ending at 2 c is a[c - 1], b[c - 1], a[c]; at 2 c + 1, b[c - 1], a[c], b[c]. what has room
// for 114.
__attribute__((target("avx2"))) u8 classifyRows8(const RowLanes& a, const RowLanes& b, u8* what) {
    what[0] = what[1] = 0;
    __m256i acc[3] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    // Every column of the first six groups is in the row; of the last, 49 .. 55 (56 is past the row).
    for (u32 c = 1; c < 49; c += 8) sortColumns8(a, b, c, _mm256_set1_epi32(-1), acc, what);
    sortColumns8(a, b, 49, _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0), acc, what);
    return u8((_mm256_testz_si256(acc[0], acc[0]) ? 0 : kDrawn) |
              (_mm256_testz_si256(acc[1], acc[1]) ? 0 : kFan) |
              (_mm256_testz_si256(acc[2], acc[2]) ? 0 : kLit));
}

// classify<mode, withKeep> of strip k .. k + n of grid vertices made eight at a time (their words in g),
// eight triangles at a time. keep and what have room for n + 7.
template <Mode mode, bool withKeep>
__attribute__((target("avx2"))) u8 classifyGrid8(const GridLanes& g, u32 k, const bool* keep, u32 n,
                                                 u8* what) {
    what[0] = what[1] = 0;
    __m256i acc[3] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (u32 i = 2; i < n; i += 8) { // the triangles ending at vertices i .. i + 7
        __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(s32(n - i)), lane);
        if (withKeep) {
            const __m256i kept =
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(keep + i)));
            valid = _mm256_andnot_si256(_mm256_cmpeq_epi32(kept, _mm256_setzero_si256()), valid);
        }
        const __m256i w = sortLanes<mode>(g, k + i - 2, g, k + i - 1, g, k + i, valid, acc);
        const __m128i w16 = _mm_packs_epi32(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(what + i), _mm_packus_epi16(w16, w16));
    }
    return u8((_mm256_testz_si256(acc[0], acc[0]) ? 0 : kDrawn) |
              (_mm256_testz_si256(acc[1], acc[1]) ? 0 : kFan) |
              (_mm256_testz_si256(acc[2], acc[2]) ? 0 : kLit));
}

// Every vertex of v[0..n) lies beyond one plane of the clip volume: the programs that test the clip volume
// draw nothing of the strip (no triangle in it, none across it).
bool beyondOnePlane(const TVert* v, u32 n) {
    u32 all = ~0u;
    for (u32 i = 0; i < n; ++i) all &= v[i].out;
    return all != 0;
}

// The same for vertices k .. k + n made eight at a time (their outcodes in g).
__attribute__((target("avx2"))) bool beyondOnePlane8(const GridLanes& g, u32 k, u32 n) {
    __m256i all = _mm256_set1_epi32(-1);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (u32 i = 0; i < n; i += 8) { // lanes past n count as all planes
        const __m256i past = _mm256_cmpgt_epi32(_mm256_set1_epi32(s32(n - i)), lane);
        all = _mm256_and_si256(
            all, _mm256_or_si256(lanesAt(g.out, k + i), _mm256_xor_si256(past, _mm256_set1_epi32(-1))));
    }
    all = _mm256_and_si256(all, _mm256_permute4x64_epi64(all, 0x4E));
    all = _mm256_and_si256(all, _mm256_shuffle_epi32(all, 0x4E));
    all = _mm256_and_si256(all, _mm256_shuffle_epi32(all, 0xB1));
    return _mm256_cvtsi256_si32(all) != 0;
}

// Tag w draws a triangle strip of ST, RGBAQ, XYZ2 (PACKED, PRE): only then may a triangle the GS would
// not draw be left out with ADC.
inline bool triangleStripTag(const u32 (&w)[4]) {
    u64 t[2];
    std::memcpy(t, w, 16);
    return (t[0] >> 46 & 1) && (t[0] >> 47 & 7) == 4 && (t[0] >> 58 & 3) == 0 && (t[0] >> 60) == 3 &&
           (t[1] & 0xFFF) == 0x512;
}

// The vertices of a strip as drawStrip reads them: put writes vertex k's GIF qwords (ST, RGBAQ, XYZ2) at o
// with ADC 0 (XYZ2's last word 0), fan draws the triangle ending at vertex i clipped (drawClipped) with the
// pass's colour qword.
// TVerts: the reduced-detail and stitching programs' vertices, and full-detail rows four at a time.
struct TVerts {
    const TVert* v;
    void put(u32* o, u32 k, int tex, __m128i rgba) const { putStripVertex(o, v[k], tex, rgba); }
    // Vertices first .. last at o on.
    void putRun(u32* o, u32 first, u32 last, int tex, __m128i rgba) const {
        for (u32 k = first; k <= last; ++k, o += 12) put(o, k, tex, rgba);
    }
    void fan(State& vu, const Setup&, u32 i, const Pass& pass, __m128i rgba) const {
        f32 poly[12][kAttrs];
        for (u32 m = 0; m < 3; ++m) {
            const TVert& t = v[i - 2 + m];
            std::memcpy(poly[m], t.c, 16);
            std::memcpy(poly[m] + 4, t.s, 16);
            const f32* tex = t.tex[pass.detail ? 1 : 0];
            poly[m][8] = tex[0];
            poly[m][9] = tex[1];
        }
        (wideVertices ? drawClipped8 : drawClipped)(vu, poly, pass.fanTmpl, rgba);
    }
};

// Vertices made eight at a time as RowVerts: vertex k is v[k].
struct RowVerts {
    const RowVert* v;
    void put(u32* o, u32 k, int tex, __m128i rgba) const {
        const RowVert& r = v[k];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(r.stq[tex])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4), rgba);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(r.xyz)));
    }
    // Vertices first .. last at o on, two at a time as three 32-byte stores (ST, RGBAQ; XYZ2, ST; RGBAQ,
    // XYZ2), the words put gives each.
    __attribute__((target("avx2"))) void putRun(u32* o, u32 first, u32 last, int tex, __m128i rgba) const {
        const auto at = [](const u32* w) { return _mm_load_si128(reinterpret_cast<const __m128i*>(w)); };
        const auto atf = [](const f32* w) { return _mm_load_si128(reinterpret_cast<const __m128i*>(w)); };
        // The colour in both halves: ST or XYZ2 goes into the other half straight from memory.
        const __m256i c = _mm256_broadcastsi128_si256(rgba);
        u32 k = first;
        // Two pairs a step: the loop's own add, compare and branch once for four vertices.
#pragma GCC unroll 2
        for (; k < last; k += 2, o += 24) {
            const RowVert &a = v[k], &b = v[k + 1];
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                                _mm256_inserti128_si256(c, atf(a.stq[tex]), 0));
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(o + 8),
                _mm256_inserti128_si256(_mm256_castsi128_si256(at(a.xyz)), atf(b.stq[tex]), 1));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 16), _mm256_inserti128_si256(c, at(b.xyz), 1));
        }
        if (k == last) put(o, k, tex, _mm256_castsi256_si128(c));
    }
};

// The grid vertices of the programs without fans (none is ever marked: they do not clip).
struct GridVerts : RowVerts {
    void fan(State&, const Setup&, u32, const Pass&, __m128i) const {}
};

// The fans of the triangles ending at each vertex of the last full-detail row pair's strip, kept by its
// first pass for the detail pass: the same triangles, clipped the same way.
KeptFan keptFans[112];

// A full-detail row pair made eight at a time: vertex k is column k / 2 of row even (k even) or odd. The
// first pass clips its fans with both textures' s, t; the detail pass kicks them as kept.
struct RowPair : RowVerts {
    const RowLanes *even, *odd;
    void fan(State& vu, const Setup& su, u32 i, const Pass& pass, __m128i rgba) const {
        if (pass.detail) return kickKept(vu, keptFans[i], pass.fanTmpl, rgba);
        f32 poly[12][kRowAttrs];
        for (u32 m = 0; m < 3; ++m) {
            const u32 k = i - 2 + m, c = k >> 1;
            rowFanVertex(k & 1 ? *odd : *even, su, c, poly[m]);
        }
        drawClippedKept(vu, poly, pass.fanTmpl, rgba, keptFans[i]); // eight at a time: the processor has AVX2
    }
};

// How drawStrip sends strip v[0..n), classified by classify, in a pass. The strip goes out in pieces of at
// most cap vertices at out; within a piece, each run from two vertices before a drawn triangle to the last
// drawn one before a gap of at least kGap vertices goes out by itself, so the GS never sees the gaps.
constexpr u32 kGap = 2;

// The runs of a strip piece by piece as drawStrip sends them: bit i of drawn, the triangle ending at vertex
// i is drawn; run r is vertices first[r] .. last[r]. A run and the gap after it take at least five vertices,
// and a strip of at most 256 has at most three pieces. A strip in one piece (not pieces: at most 129
// vertices) also has the vertices first + 2 .. last of its runs that end no drawn triangle, in order, in
// holes, then 255.
struct StripRuns {
    u64 drawn[5]; // [4] is 0: room for a window of 64 bits from any bit below 256
    u32 count;
    bool pieces;
    u8 first[96], last[96];
    u8 holes[132];
};
static_assert(kRowOutVerts < sizeof StripRuns::holes && kBatchOutVerts < sizeof StripRuns::holes,
              "a piece's holes and their end fit");

// what has room for n rounded up to 64 (read, not used, 64 at a time).
void findRuns(const u8* what, u32 n, u8 drawMask, u32 cap, StripRuns& r) {
    // Bit i: the triangle ending at vertex i is drawn in the strip.
    u64* const bits = r.drawn;
    bits[0] = bits[1] = bits[2] = bits[3] = bits[4] = 0; // n <= 256: a reduced-detail batch
    const __m128i mask = _mm_set1_epi8(char(drawMask)), drawn = _mm_set1_epi8(kDrawn);
    for (u32 b = 0; b < n; b += 64) { // what[0] and what[1] are 0; the bits past n are cleared
        u64 m = 0;
#pragma GCC unroll 4
        for (u32 h = 0; h < 64; h += 16) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(what + b + h));
            m |= u64(u32(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(w, mask), drawn)))) << h;
        }
        bits[b >> 6] = n - b >= 64 ? m : m & ((1ull << (n - b)) - 1);
    }
    // Within a piece (the bits from s0 + 2 below e), a run starts at a drawn bit with none in the kGap + 2
    // bits before it and ends at one with none in the kGap + 2 after it: the bits between two runs are a gap
    // of at least that many, and a run that the piece's end cuts ends at the piece's last drawn bit.
    static_assert(kGap == 2, "the gap masks take four bits on each side");
    u32 firsts = 0, lasts = 0; // the runs' starts and ends found so far
    // Each cluster of drawn bits has one start and one end: the starts and ends alternate, a run's end at or
    // after its start, so a piece's j-th start and its j-th end make a run, and each list is taken in bit
    // order by itself. up: bit j has a drawn bit among j - 3 .. j; down: among j .. j + 3. piece(k): word k
    // of the piece's bits k0 .. k1 - 1, next(k): word k + 1 (0 past the piece). With holes, the runs' bits
    // first + 2 .. last as (ends << 1) - starts, one subtraction across the words (a run that crosses into
    // the next word borrows from it), and their undrawn bits taken out.
    const auto up = [](u64 x) { return x |= x << 1, x | x << 2; };
    const auto down = [](u64 x) { return x |= x >> 1, x | x >> 2; };
    u32 holes = 0;
    const auto scan = [&](auto withHoles, u32 k0, u32 k1, auto piece, auto next) {
        u64 w = piece(k0), downP = 0, upW = up(w), endP = 0;
        unsigned char borrow = 0;
        for (u32 k = k0; k < k1; ++k) {
            const u64 q = next(k), downW = down(w), upQ = up(q);
            u64 starts = w & ~(upW << 1 | downP >> 60), ends = w & ~(downW >> 1 | upQ << 60);
            if (withHoles) {
                unsigned long long cover;
                borrow = _subborrow_u64(borrow, ends << 1 | endP >> 63, starts, &cover);
                endP = ends;
                for (u64 h = cover & ~w; h; h &= h - 1)
                    r.holes[holes++] = u8(64 * k + u32(__builtin_ctzll(h)));
            }
            for (; starts; starts &= starts - 1)
                r.first[firsts++] = u8(64 * k + u32(__builtin_ctzll(starts)) - 2);
            for (; ends; ends &= ends - 1) r.last[lasts++] = u8(64 * k + u32(__builtin_ctzll(ends)));
            w = q, downP = downW, upW = upQ;
        }
    };
    r.pieces = n > cap;
    if (!r.pieces) { // one piece: the strip's own bits (0, 1 and from n on are 0; the word past n's is 0)
        const auto word = [bits](u32 k) { return bits[k]; };
        scan(std::true_type{}, 0, (n + 63) >> 6, word, [bits](u32 k) { return bits[k + 1]; });
        r.count = lasts;
        r.holes[holes] = 255;
        return;
    }
    for (u32 s0 = 0; s0 + 2 < n;) {
        const u32 e = n - s0 > cap ? s0 + cap : n;
        const u32 lo = s0 + 2, k0 = lo >> 6, k1 = (e + 63) >> 6; // the piece's words k0 .. k1 - 1
        const auto piece = [&](u32 k) -> u64 {
            const u32 from = lo > 64 * k ? lo - 64 * k : 0, to = e - 64 * k; // from < 64 < to or to > 0
            return bits[k] & (to >= 64 ? ~0ull : (1ull << to) - 1) & (~0ull << from);
        };
        scan(std::false_type{}, k0, k1, piece, [&](u32 k) { return k + 1 < k1 ? piece(k + 1) : 0; });
        if (e == n) break;
        s0 = e - 2;
    }
    r.count = lasts;
}

// Draws strip v[0..n), classified by classify, in each of passes[0..count) in turn (the passes with the same
// kind of tag share one finding of the runs).
template <typename Verts>
__attribute__((always_inline)) inline void drawStripBody(State& vu, const Setup& su, const Verts v,
                                                         const u8* what, u8 any, u32 n, const Pass* passes,
                                                         u32 count, u32 out, u32 cap) {
    if (n < 3) return;
    StripRuns runs;
    u8 found = 0;              // the draw mask of the runs found, 0: none yet
    u32* const o = vu.qw(out); // runs end before the end of memory
    for (const Pass* pass = passes; pass != passes + count; ++pass) {
        u32 tmpl[4]; // the runs' template: no output reaches it
        std::memcpy(tmpl, vu.qw(pass->tmpl), 16);
        const bool strip = triangleStripTag(tmpl);
        if (!(any & (kFan | (strip ? kLit : kDrawn)))) continue; // nothing to draw
        const u8 drawMask = strip ? kDrawn | kNoPixel : kDrawn;
        if (found != drawMask) findRuns(what, n, drawMask, cap, runs), found = drawMask;
        const __m128i rgba =
            __m128i(colourQword(toByte(su.colour), toByte(pass->detail ? su.detailAlpha : 128.0f)));
        const int t = pass->detail ? 1 : 0;
        const u64* const bits = runs.drawn;
        const TagHead head(tmpl);    // made once a pass
        const u8* hole = runs.holes; // the next run's first, without pieces
        for (u32 r = 0; r < runs.count; ++r) {
            const u32 first = runs.first[r], last = runs.last[r];
            const u32 qwords = head.put(o, last + 1 - first);
            u32* q = o + 4;
            v.putRun(q, first, last, t, rgba);
            // ADC (XYZ2's last word 0x8000) on the first two vertices, which end no triangle of the run, and
            // where no drawn triangle ends: few in a run, found from the bits.
            u32* const adc = o + 4 + 11; // vertex first's; vertex k's lies 12 (k - first) words on
            adc[0] = adc[12] = 0x8000u;
            // The vertices from first + 2 to last (at least one: last ends a drawn triangle) end a triangle.
            // One piece (runs.pieces false, known when drawing a row pair): the run's holes, few.
            if (n <= cap)
                for (; *hole <= last; ++hole) adc[12 * (*hole - first)] = 0x8000u;
            else // their bits as windows of 64 at any bit, the window's first min(left, 64) taken
                for (u32 at = first + 2, left = last - first - 1, *mark = adc + 24;;
                     at += 64, left -= 64, mark += 12 * 64) {
                    const u32 sh = at & 63;
                    const u64 win = bits[at >> 6] >> sh | (bits[(at >> 6) + 1] << 1) << (63 - sh);
                    u64 none = left < 64 ? ~win & ((1ull << left) - 1) : ~win;
                    for (; none; none &= none - 1) mark[12 * u32(__builtin_ctzll(none))] = 0x8000u;
                    if (left <= 64) break;
                }
            gs::gifTransfer(1, o, qwords); // XGKICK of a packet that ends before the end of memory
        }
        if (any & kFan) // the fans in order, found sixteen places at a time (what[0] and what[1] are 0)
            for (u32 b = 0; b < n; b += 16) {
                const __m128i w = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(what + b)),
                                                _mm_set1_epi8(kFan));
                u32 m = u32(_mm_movemask_epi8(_mm_cmpeq_epi8(w, _mm_set1_epi8(kFan))));
                if (n - b < 16) m &= (1u << (n - b)) - 1;
                for (; m; m &= m - 1) v.fan(vu, su, b + u32(__builtin_ctz(m)), *pass, rgba);
            }
    }
}

template <typename Verts>
void drawStrip(State& vu, const Setup& su, const Verts v, const u8* what, u8 any, u32 n, const Pass* passes,
               u32 count, u32 out, u32 cap) {
    drawStripBody(vu, su, v, what, any, n, passes, count, out, cap);
}

// The same for a full-detail row pair made eight at a time (only where the processor has AVX2).
__attribute__((target("avx2,bmi,bmi2"))) void drawRowStrip(State& vu, const Setup& su, const RowPair v,
                                                           const u8* what, u8 any, u32 n, const Pass* passes,
                                                           u32 count, u32 out, u32 cap) {
    drawStripBody(vu, su, v, what, any, n, passes, count, out, cap);
}

// The same for grid vertices made eight at a time by the programs without fans.
__attribute__((target("avx2,bmi,bmi2"))) void drawGridStrip(State& vu, const Setup& su, const GridVerts v,
                                                            const u8* what, u8 any, u32 n, const Pass* passes,
                                                            u32 count, u32 out, u32 cap) {
    drawStripBody(vu, su, v, what, any, n, passes, count, out, cap);
}

// ---- full detail

// The strip of the last full-detail row pair: its lower row is the upper row of the next pair, at the
// places the next pair's upper row takes (the rows alternate which goes first), so it stays where it is.
// Rows of a subtile come in order after its MSCAL, under the same setup and matrices.
struct RowCache {
    u32 row = ~0u; // none
    Setup su;
    u32 lowerOut;      // the clip outcodes of the lower row's vertices, and-ed
    TVert v[112];      // four at a time
    RowVert rv[112];   // eight at a time, with
    RowLanes lanes[2]; // row r's at [r % 2]
} rowCache;
RowMats rowMats;

template <bool detail> void lod0Program(State& vu, u32 pc) {
    if (pc < kRowStart) { // MSCAL 1: row 0 is in; each MSCNT brings the next row
        vu.tpc = kRowStart + 1;
        rowCache.row = ~0u;
        return;
    }
    const u32 r = pc - kRowStart;
    vu.tpc = pc + 1;
    if (r == 0 || r > 55) return;
    const Setup su = readSetup(vu);
    Mats m;
    if (wideVertices)
        readRowMats(vu, su, rowMats);
    else
        m = readMats(vu);
    const u32 prev = (r - 1) % 2 ? kOddRow : kEvenRow, cur = r % 2 ? kOddRow : kEvenRow;
    // Even cells split from (x + 1, z) to (x, z + 1): the upper row first; odd cells the other way.
    const bool upperFirst = (r - 1) % 2 == 0;
    const bool cached = rowCache.row == r - 1 && std::memcmp(&rowCache.su, &su, sizeof su) == 0;
    TVert* const v = rowCache.v;
    RowVert* const rv = rowCache.rv;
    const u32 upAt = upperFirst ? 0 : 1, dnAt = 1 - upAt;
    const f32 zdUp = f32(r - 1) / su.detailStep, zdDn = f32(r) / su.detailStep;
    RowLanes &upLanes = rowCache.lanes[(r - 1) % 2], &dnLanes = rowCache.lanes[r % 2];
    const auto row = [&](u32 at, f32 z, f32 zd, u32 place, RowLanes& lanes) {
        if (!wideVertices) return rowVertices4(m, su, vu.qw(at), z, zd, v + place);
        std::memcpy(lanes.l2c, vu.qw(kL2C), sizeof lanes.l2c); // the matrices for the row's fans
        std::memcpy(lanes.l2s, vu.qw(kL2S), sizeof lanes.l2s);
        return rowVertices8<detail>(rowMats, su, vu.qw(at), z, zd, rv + place, lanes);
    };
    const u32 upperOut = cached ? rowCache.lowerOut : row(prev, f32(r - 1), zdUp, upAt, upLanes);
    rowCache.row = r, rowCache.su = su, rowCache.lowerOut = row(cur, f32(r), zdDn, dnAt, dnLanes);
    // Every vertex beyond one plane of the clip volume: no triangle in the strip, none across it.
    if (upperOut & rowCache.lowerOut) return;
    u8 what[128];
    const Pass passes[2] = {{kStripTag, kFanTag, false}, {kDetailTag, kDetailFanTag, true}};
    if (wideVertices) {
        const RowLanes &even = upperFirst ? upLanes : dnLanes, &odd = upperFirst ? dnLanes : upLanes;
        const u8 any = classifyRows8(even, odd, what);
        const RowPair pair{{rv}, &even, &odd};
        drawRowStrip(vu, su, pair, what, any, 112, passes, detail ? 2 : 1, kRowOut, kRowOutVerts);
        return;
    }
    const u8 any = classify<Mode::clip, false>(v, nullptr, 112, what);
    drawStrip(vu, su, TVerts{v}, what, any, 112, passes, detail ? 2 : 1, kRowOut, kRowOutVerts);
}

// ---- reduced detail: one batch at TOPS (count, n GIF tags, then the batch's vertices)

template <Mode mode> void lod1Program(State& vu, u32) {
    const char* name = mode == Mode::clip ? "vu1TerrainLod1Clip" : "vu1TerrainLod1New";
    const u32 top = vu.top;
    const u32 n = vu.qw(top)[0];
    u32 total = 0;
    for (u32 i = 0; i < n && i < 64; ++i) total += vu.qw(top + 1 + i)[0] & 0x7FFF;
    if (n > 64 || total > 256 || 1 + n + total > (vu.ofst ? vu.ofst : 1024)) {
        x_printf("%s: a batch of %u strips and %u vertices does not fit; not drawn\n", name, n, total);
        return;
    }
    const Setup su = readSetup(vu);
    const bool rows = mode != Mode::clip && wideVertices; // no fans: the vertices as RowVerts
    TVert v[256 + 7];
    RowVert rv[256 + 7];
    const u32* q[256];
    const u32 first = top + 1 + n;                  // the batch's first vertex
    if (rows && first + total <= vu1::kMemQwords) { // read in place: the batch does not wrap
        gridRowVerts(vu, su, Consecutive{vu.qw(first)}, total, 1.0f, false, 0, false, mode, rv, gridLanes);
    } else {
        for (u32 i = 0; i < total; ++i) q[i] = vu.qw(first + i);
        if (rows)
            gridRowVerts(vu, su, q, total, 1.0f, false, 0, false, mode, rv, gridLanes);
        else
            gridVertices(vu, su, q, total, 1.0f, false, 0, false, mode, v, gridLanes);
    }
    // The tags leave the batch before the output area may cover it; each becomes its strip's template.
    u32 tags[64][4];
    for (u32 i = 0; i < n; ++i) std::memcpy(tags[i], vu.qw(top + 1 + i), 16);
    for (u32 i = 0, k = 0; i < n; ++i) {
        const u32 count = tags[i][0] & 0x7FFF;
        std::memcpy(vu.qw(kBatchTmpl), tags[i], 16);
        if (mode != Mode::none &&
            (wideVertices ? beyondOnePlane8(gridLanes, k, count) : beyondOnePlane(v + k, count))) {
            k += count;
            continue;
        }
        u8 what[256 + 16];
        const u8 any = wideVertices ? classifyGrid8<mode, false>(gridLanes, k, nullptr, count, what)
                                    : classify<mode, false>(v + k, nullptr, count, what);
        const Pass pass{kBatchTmpl, kFanTag, false};
        if (rows)
            drawGridStrip(vu, su, GridVerts{{rv + k}}, what, any, count, &pass, 1, kBatchOut, kBatchOutVerts);
        else
            drawStrip(vu, su, TVerts{v + k}, what, any, count, &pass, 1, kBatchOut, kBatchOutVerts);
        k += count;
    }
}

// ---- stitching: strip A (this side, count at 0x027) and strip B (the neighbour's, count at 0x1B8)

// An edge strip: its vertices' qwords (vertex i at q + 4 i) and their coordinates along the seam (x when
// alongX, else z), with one past the last that is above every coordinate.
struct Edge {
    u32 n;
    const u32* q;
    s64 along[61];
};

// Both strips' 61 qwords lie inside VU1 memory: vertex i's qword is the one 4 i words after the first's.
static_assert(kStripA + 61 <= kStripB && kStripB + 61 <= vu1::kMemQwords, "edge strips wrap");

Edge readEdge(State& vu, u32 at, bool alongX, const char* name) {
    Edge e;
    e.n = vu.qw(at)[0];
    if (e.n > 60) {
        x_printf("%s: an edge strip of %u vertices is cut to 60\n", name, e.n);
        e.n = 60;
    }
    e.q = vu.qw(at + 1);
    const u32* const w = e.q + (alongX ? 0 : 2);
    for (u32 i = 0; i < e.n; ++i) e.along[i] = static_cast<s32>(w[4 * i]);
    e.along[e.n] = INT64_MAX;
    return e;
}

template <Mode mode, bool detail> void stitchProgram(State& vu, u32) {
    static const char* const names[] = {"vu1TerrainStitching0", "vu1TerrainStitchingCull",
                                        "vu1TerrainStitchingClip"};
    const char* name = detail ? "vu1TerrainStitchingMultiTexture" : names[static_cast<int>(mode)];
    const Setup su = readSetup(vu);
    const f32 f = vu.vf(kSetup + 2)[0];
    const s32 last = static_cast<s32>(vu.qw(kSetup + 2)[3]);
    const bool alongX = vu.qw(kSetup + 3)[1] != 0; // a bottom seam runs along x
    const Edge A = readEdge(vu, kStripA, alongX, name), B = readEdge(vu, kStripB, alongX, name);
    if (A.n == 0 || B.n == 0) return;
    // A strip's vertices have the coordinate along the seam clamped to its last. Their depth is scaled by f:
    // 1 for the seams; the seam fixers' 0.75 puts them behind the ground, so they only show through cracks.
    // Merge the two rows: each new vertex makes a triangle with the newest vertex of the other row; when
    // the row of the newest vertex advances again, the other row's newest is repeated first (that
    // triangle is not drawn). A row at its end takes nothing more (its next coordinate is above all).
    const u32* q[2 + 4 * 60]; // two starts, then each advance with at most one repeat
    bool keep[2 + 4 * 60 + 8];
    u32 n = 2;
    q[0] = A.q, keep[0] = false;
    q[1] = B.q, keep[1] = false;
    const u32 *newA = A.q, *newB = B.q;           // each row's newest vertex
    const s64 *a = A.along + 1, *b = B.along + 1; // and the coordinate of its next
    // Each step advances one row, until both are at their ends; the steps come as runs of one row, A's
    // (its next at or before B's) and B's by turns, each advance after a run's first repeating the other
    // row's newest. B's start is the newest at first: an opening run of B repeats A's start first.
    u32 steps = A.n + B.n - 2;
    if (steps && *a > *b) q[n] = newA, keep[n++] = false;
    while (steps) {
        if (*a <= *b)
            for (;;) {
                newA += 4, ++a, q[n] = newA, keep[n++] = true;
                if (!--steps || *a > *b) break;
                q[n] = newB, keep[n++] = false;
            }
        if (steps && *a > *b)
            for (;;) {
                newB += 4, ++b, q[n] = newB, keep[n++] = true;
                if (!--steps || *a <= *b) break;
                q[n] = newA, keep[n++] = false;
            }
    }
    static_assert(mode == Mode::clip || !detail, "the detail pass goes with the clipping program");
    const bool rows = mode != Mode::clip && wideVertices; // no fans: the vertices as RowVerts
    TVert v[2 + 4 * 60 + 7];
    RowVert rv[2 + 4 * 60 + 7];
    if (rows)
        gridRowVerts(vu, su, q, n, f, alongX, last, true, mode, rv, gridLanes);
    else
        gridVertices(vu, su, q, n, f, alongX, last, true, mode, v, gridLanes);
    if (mode != Mode::none && (wideVertices ? beyondOnePlane8(gridLanes, 0, n) : beyondOnePlane(v, n)))
        return;
    u8 what[2 + 4 * 60 + 16];
    std::memset(keep + n, 0, 7); // read, not used, eight at a time
    const u8 any = wideVertices ? classifyGrid8<mode, true>(gridLanes, 0, keep, n, what)
                                : classify<mode, true>(v, keep, n, what);
    const Pass passes[2] = {{kStripTag, kFanTag, false}, {kDetailStripTag, kDetailFanTag, true}};
    if (rows)
        drawGridStrip(vu, su, GridVerts{{rv}}, what, any, n, passes, 1, kBatchOut, kBatchOutVerts);
    else
        drawStrip(vu, su, TVerts{v}, what, any, n, passes, detail ? 2 : 1, kBatchOut, kBatchOutVerts);
}

// ---- chains

u64 gifTag(u32 nloop, u32 prim) {
    return (nloop & 0x7FFF) | 0x8000ull | (1ull << 46) | (u64{prim} << 47) | (3ull << 60);
}

struct TagAt {
    u32 addr;
    u32 nloop, prim;
};

constexpr u32 kMaxChainQwords = 16;
alignas(16) u32 chains[8][kMaxChainQwords][4];

void buildChain(u32 (*q)[4], u32 id, u32 offset, const TagAt* tags, u32 count) {
    using namespace vif1;
    std::memset(q, 0, sizeof(u32) * 4 * kMaxChainQwords);
    u32 k = 1;
    u32* d = q[k];
    d[0] = vifCode(VIF_STCYCL, 0, 0x0404), d[1] = vifCode(VIF_STMASK), d[2] = 0, d[3] = vifCode(VIF_STMOD);
    d = q[++k];
    d[0] = vifCode(VIF_STROW), d[1] = d[2] = d[3] = 0x3F800000;
    d = q[++k];
    d[0] = 0x3F800000, d[1] = vifCode(VIF_BASE, 0, 0x024), d[2] = vifCode(VIF_OFFSET, 0, offset),
    d[3] = vifCode(VIF_NOP);
    for (u32 t = 0; t < count;) {
        // Consecutive addresses go in one unpack.
        u32 run = 1;
        while (t + run < count && tags[t + run].addr == tags[t].addr + run) ++run;
        q[++k][3] = unpackCode(0x0C, run, tags[t].addr);
        for (u32 r = 0; r < run; ++r, ++t) {
            const u64 lo = gifTag(tags[t].nloop, tags[t].prim);
            u32* g = q[++k];
            g[0] = static_cast<u32>(lo), g[1] = static_cast<u32>(lo >> 32), g[2] = 0x512, g[3] = 0;
        }
    }
    q[0][0] = static_cast<u32>(dmaTag(DMA_TAG_CNT, k, 0)); // the quadwords after it
    u32* end = q[++k];
    end[0] = static_cast<u32>(dmaTag(DMA_TAG_END, 1, 0));
    end[3] = vifCode(VIF_MPG, 2, 0);
    u32* marker = q[++k];
    marker[0] = vu1::kMarkerMagic, marker[1] = id, marker[2] = ~id, marker[3] = 0;
}

} // namespace

void setTerrainWideVertices(bool on) {
    wideVertices = on && wideProcessor();
    rowCache.row = ~0u; // its lanes are kept eight at a time only
}

void registerTerrainMicroCode() {
    static bool done = false;
    if (done) return;
    done = true;
    vu1::registerProgram(TERRAIN_VU1_LOD0_CLIP_NEW, "vu1TerrainLod0ClipNew", lod0Program<true>);
    vu1::registerProgram(TERRAIN_VU1_LOD0_CLIP_NO_MTEX, "vu1TerrainLod0ClipNoMtex", lod0Program<false>);
    vu1::registerProgram(TERRAIN_VU1_LOD1_NEW, "vu1TerrainLod1New", lod1Program<Mode::none>);
    vu1::registerProgram(TERRAIN_VU1_LOD1_CLIP, "vu1TerrainLod1Clip", lod1Program<Mode::clip>);
    vu1::registerProgram(TERRAIN_VU1_STITCHING_MULTI_TEXTURE, "vu1TerrainStitchingMultiTexture",
                         stitchProgram<Mode::clip, true>);
    vu1::registerProgram(TERRAIN_VU1_STITCHING_CLIP, "vu1TerrainStitchingClip",
                         stitchProgram<Mode::clip, false>);
    vu1::registerProgram(TERRAIN_VU1_STITCHING_0, "vu1TerrainStitching0", stitchProgram<Mode::none, false>);
    vu1::registerProgram(TERRAIN_VU1_STITCHING_CULL, "vu1TerrainStitchingCull",
                         stitchProgram<Mode::cull, false>);

    const TagAt lod0[] = {{0x370, 0, 0x255}, {0x392, 1, 0x14}, {0x393, 0, 0x15}, {0x3FF, 0, 0x14}};
    const TagAt lod1Clip[] = {{0x392, 1, 0x14}, {0x393, 0, 0x15}, {0x3FF, 0, 0x14}};
    const TagAt multi[] = {{0x370, 0, 0x255}, {0x392, 1, 0x15}, {0x393, 0, 0x15}, {0x3FF, 0, 0x254}};
    const TagAt plain[] = {{0x392, 0, 0x15}, {0x393, 0, 0x15}};
    struct Program {
        u32** chain;
        u32 id, offset;
        const TagAt* tags;
        u32 count;
    };
    const Program programs[8] = {
        {&vu1TerrainLod0ClipNew, TERRAIN_VU1_LOD0_CLIP_NEW, 0x1F4, lod0, 4},
        {&vu1TerrainLod0ClipNoMtex, TERRAIN_VU1_LOD0_CLIP_NO_MTEX, 0x1F4, lod0, 4},
        {&vu1TerrainLod1New, TERRAIN_VU1_LOD1_NEW, 0x212, nullptr, 0},
        {&vu1TerrainLod1Clip, TERRAIN_VU1_LOD1_CLIP, 0x1F4, lod1Clip, 3},
        {&vu1TerrainStitchingMultiTexture, TERRAIN_VU1_STITCHING_MULTI_TEXTURE, 0x212, multi, 4},
        {&vu1TerrainStitchingClip, TERRAIN_VU1_STITCHING_CLIP, 0x212, plain, 2},
        {&vu1TerrainStitching0, TERRAIN_VU1_STITCHING_0, 0x212, plain, 2},
        {&vu1TerrainStitchingCull, TERRAIN_VU1_STITCHING_CULL, 0x212, nullptr, 0},
    };
    for (u32 i = 0; i < 8; ++i) {
        buildChain(chains[i], programs[i].id, programs[i].offset, programs[i].tags, programs[i].count);
        *programs[i].chain = chains[i][0];
    }
}
