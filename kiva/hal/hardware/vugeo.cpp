#include "hal/hardware/vugeo.h"

#include "base/x_printf.h"
#include "hal/hardware/geostream.h"
#include "hal/hardware/hengine.h"
#include "platform/ee/vu1.h"

#include <cstring>
#include <immintrin.h>

namespace {

using vu1::State;

enum class Cull { none, tcull, clip };

constexpr u32 kMaxVerts =
    GEO_MAX_PLAIN_VERTICES > GEO_MAX_SKINNED_VERTICES ? GEO_MAX_PLAIN_VERTICES : GEO_MAX_SKINNED_VERTICES;
constexpr u32 kInstanceOut = 271; // after 55 + 216 qwords of instance matrices
constexpr u32 kFanOut = 24;       // clip programs: 24-167

// Clip-space outcode bits: beyond +w / -w in x, y, z.
constexpr u32 kOutside = 0x3F;

// Four floats of a VU qword, lane by lane the same operations as one float at a time.
typedef f32 v4f __attribute__((vector_size(16)));

v4f loadQword(const f32* q) {
    v4f v;
    std::memcpy(&v, q, 16);
    return v;
}

// s, t of a qword; the lanes above them 0.
v4f loadST(const f32* q) {
    return v4f(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q))));
}

struct Vtx {
    v4f sp;      // p x local-to-screen
    v4f cp;      // p x local-to-clip (cull and clip programs)
    v4f st;      // s, t, 0, 0
    v4f col;     // r, g, b, a
    f32 q;       // 1 / sp w when w > 0, else 0
    u32 out;     // outcode
    bool usable; // w > 0 and X, Y inside the GS range
    bool noKick;
};

// Two qwords side by side (a the low half), for the skinned programs' wide form.
typedef f32 v8f __attribute__((vector_size(32)));
__attribute__((always_inline)) inline void join(v4f a, v4f b, v8f& out) {
    out = __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}

// A 4 x 4 matrix of VU memory, row k at m[k].
struct Mat {
    v4f r[4];
};

Mat readMat(State& vu, u32 m) {
    return Mat{
        {loadQword(vu.vf(m)), loadQword(vu.vf(m + 1)), loadQword(vu.vf(m + 2)), loadQword(vu.vf(m + 3))}};
}

// Row vector p times matrix m: lane j is ((p0 m0j + p1 m1j) + p2 m2j) + p3 m3j.
inline v4f xform(const Mat& m, v4f p) {
    return ((p[0] * m.r[0] + p[1] * m.r[1]) + p[2] * m.r[2]) + p[3] * m.r[3];
}

// Row vector p times the 4 x 4 matrix at VU address m.
inline v4f xform(State& vu, u32 m, v4f p) { return xform(readMat(vu, m), p); }

u32 outcode(v4f c) {
    // Lanes x, y, z beyond +w (bits 0, 2, 4) and -w (bits 1, 3, 5).
    const u32 gt = u32(_mm_movemask_ps(_mm_cmpgt_ps(c, v4f{} + c[3]))) & 7;
    const u32 lt = u32(_mm_movemask_ps(_mm_cmplt_ps(c, v4f{} - c[3]))) & 7;
    const auto spread = [](u32 b) { return (b & 1) | (b & 2) << 1 | (b & 4) << 2; };
    return spread(gt) | spread(lt) << 1;
}

// Also leaves 1 / w in q (0 when w <= 0), which the vertex's output reuses.
bool screenUsable(v4f sp, f32& q) {
    if (!(sp[3] > 0.0f)) {
        q = 0.0f;
        return false;
    }
    q = 1.0f / sp[3];
    const v4f xy = sp * q;
    const __m128 in = _mm_and_ps(_mm_cmpge_ps(xy, v4f{}), _mm_cmplt_ps(xy, v4f{} + 4096.0f));
    return (_mm_movemask_ps(in) & 3) == 3;
}

// The three output qwords of a vertex at screen position sp (before the divide); q is 1 / sp w, or 0
// when w <= 0; st is s, t, 0, 0; col r, g, b, a. Each lane as one at a time: colours 0 for NaN and up to
// 0, 255 from 255 on, else truncated; X, Y (x q and y q in 12.4) 0 outside (0, 65536); Z (z q) 0 for NaN
// and up to 0, 16777215 from 16777215 on.
__attribute__((always_inline)) inline void emitVertex(u32* o0, u32* o1, u32* o2, v4f sp, f32 q, v4f st,
                                                      v4f col, bool adc) {
    const v4f zero = {};
    const v4f qv = zero + q;
    _mm_store_ps(reinterpret_cast<f32*>(o0), _mm_movelh_ps(st * qv, _mm_set_ss(q))); // s q, t q, q, 0
    const __m128 c = _mm_min_ps(_mm_max_ps(col, zero), v4f{} + 255.0f); // NaN -> 0 (max takes the second)
    _mm_store_si128(reinterpret_cast<__m128i*>(o1), _mm_cvttps_epi32(c));
    const f32 inf = __builtin_inff();
    const v4f p = sp * qv * v4f{16.0f, 16.0f, 1.0f, 0.0f};
    const __m128 w = _mm_min_ps(_mm_max_ps(p, zero), v4f{inf, inf, 16777215.0f, 0.0f});
    const __m128 keep = _mm_cmplt_ps(w, v4f{65536.0f, 65536.0f, 16777216.0f, 1.0f});
    const __m128i xyz = _mm_and_si128(_mm_cvttps_epi32(w), _mm_castps_si128(keep)); // word 3 is 0
    _mm_store_si128(reinterpret_cast<__m128i*>(o2), _mm_insert_epi16(xyz, adc ? 0x8000 : 0, 6));
}

// The same at VU qword at (each of the three qwords wraps at the end of data memory).
void emitVertex(State& vu, u32 at, v4f sp, f32 q, v4f st, v4f col, bool adc) {
    emitVertex(vu.qw(at), vu.qw(at + 1), vu.qw(at + 2), sp, q, st, col, adc);
}

void writeTag(State& vu, u32 at, u32 nloop, u32 prim) {
    u64 lo = (nloop & 0x7FFF) | 0x8000ull | (1ull << 46) | (u64{prim & 0x7FF} << 47) | (3ull << 60);
    u32* o = vu.qw(at);
    o[0] = static_cast<u32>(lo);
    o[1] = static_cast<u32>(lo >> 32);
    o[2] = 0x512;
    o[3] = 0;
}

// Reads the stream header at addr; 0 vertices when there is nothing fresh or it does not fit.
u32 streamCount(State& vu, u32 addr, u32 room, u32 limit, const char* program, u32& prim) {
    const u32* h = vu.qw(addr);
    if (h[3] != GEO_STREAM_MAGIC) return 0;
    u32 n = h[0];
    prim = h[1];
    if (n > limit || 1 + GEO_VERTEX_QWORDS * n > room) {
        x_printf("%s: a stream of %u vertices does not fit; not drawn\n", program, n);
        return 0;
    }
    return n;
}

// The triangles of a strip vertex by vertex: the one ending at vertex i is drawn when i >= 2, it is not
// marked no-kick and vertices i - 2 .. i are all good (usable, and inside the clip volume where tested).
struct Drawn {
    u32 good = 0; // bit k: vertex i - k is good
    bool next(bool g, bool noKick) {
        good = (good << 1 | u32(g)) & 7;
        return good == 7 && !noKick; // the first two vertices leave fewer than three bits
    }
};

// The strip at addr: its GIF tag and vertices; returns whether anything is drawn.
bool writeStrip(State& vu, u32 addr, const Vtx* v, u32 n, u32 prim, Cull cull) {
    bool any = false;
    writeTag(vu, addr, n, prim);
    Drawn d;
    for (u32 i = 0; i < n; ++i) {
        const bool drawn = d.next(v[i].usable && (cull == Cull::none || v[i].out == 0), v[i].noKick);
        any |= drawn;
        emitVertex(vu, addr + 1 + GEO_VERTEX_QWORDS * i, v[i].sp, v[i].q, v[i].st, v[i].col, !drawn);
    }
    return any;
}

// ---- clipping (clip programs)

struct CVtx {
    f32 c[4];
    f32 a[6]; // s, t, r, g, b, a
};

f32 planeDist(const f32 c[4], int plane) {
    int k = plane >> 1;
    return (plane & 1) ? c[3] + c[k] : c[3] - c[k]; // >= 0 inside
}

// Sutherland-Hodgman against the six planes; returns the vertex count (at most 9).
u32 clipPolygon(CVtx* poly, u32 n) {
    CVtx tmp[12];
    for (int plane = 0; plane < 6 && n >= 3; ++plane) {
        u32 m = 0;
        for (u32 i = 0; i < n; ++i) {
            const CVtx &p = poly[i], &q = poly[(i + 1) % n];
            f32 dp = planeDist(p.c, plane), dq = planeDist(q.c, plane);
            if (dp >= 0.0f) tmp[m++] = p;
            if ((dp >= 0.0f) != (dq >= 0.0f) && m < 12) {
                f32 t = dp / (dp - dq);
                CVtx& r = tmp[m++];
                for (int k = 0; k < 4; ++k) r.c[k] = p.c[k] + t * (q.c[k] - p.c[k]);
                for (int k = 0; k < 6; ++k) r.a[k] = p.a[k] + t * (q.a[k] - p.a[k]);
            }
            if (m >= 10) break;
        }
        n = m > 9 ? 9 : m;
        std::memcpy(poly, tmp, n * sizeof(CVtx));
    }
    return n >= 3 ? n : 0;
}

// Clips triangle (a, b, c) and kicks it as a fan through the template tag at tagAddr.
void clipTriangle(State& vu, const Vtx& a, const Vtx& b, const Vtx& c, u32 tagAddr) {
    CVtx poly[12];
    const Vtx* src[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        std::memcpy(poly[i].c, &src[i]->cp, 16);
        std::memcpy(poly[i].a, &src[i]->st, 8);
        std::memcpy(poly[i].a + 2, &src[i]->col, 16);
    }
    u32 n = clipPolygon(poly, 3);
    if (!n) return;
    std::memcpy(vu.qw(kFanOut), vu.qw(tagAddr), 16);
    u32* tag = vu.qw(kFanOut);
    tag[0] = (tag[0] & ~0x7FFFu) | n;
    const Mat c2s = readMat(vu, 8);
    for (u32 i = 0; i < n; ++i) {
        const f32* cc = poly[i].c;
        if (!(cc[3] > 0.0f)) return; // only the degenerate eye point can get here
        const v4f ndc = {cc[0] / cc[3], cc[1] / cc[3], cc[2] / cc[3], 1.0f};
        // Back to a homogeneous screen position whose divide gives q = 1 / w.
        v4f h = xform(c2s, ndc) * cc[3];
        h[3] = cc[3];
        emitVertex(vu, kFanOut + 1 + 3 * i, h, 1.0f / h[3], loadST(poly[i].a), loadQword(poly[i].a + 2),
                   false);
    }
    vu1::xgkick(kFanOut);
}

// ---- plain programs

template <Cull cull, bool overwrite> void plainProgram(State& vu, u32 pc) {
    static const char* const names[] = {"vuPreLit16", "vuPreLitTCull16", "vuTristripClip16"};
    if (pc == 0) { // MSCAL 0: the view matrices are in; the next MSCNT draws
        vu.tpc = 1;
        return;
    }
    const u32 top = vu.top;
    u32 prim = 0;
    const u32 n =
        streamCount(vu, top + GEO_PLAIN_HEADER, vu.ofst ? vu.ofst : 1024, GEO_MAX_PLAIN_VERTICES,
                    overwrite ? "vuRGBAOverWriteTristripClip16" : names[static_cast<int>(cull)], prim);
    vu.qw(top + GEO_PLAIN_HEADER)[3] = 0; // consumed
    if (!n) return;
    Vtx v[kMaxVerts];
    const v4f ow = loadQword(vu.vf(16));
    if (overwrite && ow[3] < 128.0f) prim |= GEO_PRIM_ABE;
    const Mat l2s = readMat(vu, 0), l2c = readMat(vu, 4);
    for (u32 i = 0; i < n; ++i) {
        const u32 a = top + GEO_PLAIN_HEADER + 1 + GEO_VERTEX_QWORDS * i;
        v4f p = loadQword(vu.vf(a));
        p[3] = 1.0f;
        Vtx& x = v[i];
        x.noKick = (vu.qw(a)[3] & GEO_VTX_NOKICK) != 0;
        x.sp = xform(l2s, p);
        x.usable = screenUsable(x.sp, x.q);
        x.out = 0;
        if (cull != Cull::none) {
            x.cp = xform(l2c, p);
            x.out = outcode(x.cp);
        }
        x.st = loadST(vu.vf(a + 1));
        x.col = overwrite ? ow : loadQword(vu.vf(a + 2));
    }
    if (writeStrip(vu, top + GEO_PLAIN_HEADER, v, n, prim, cull))
        vu1::xgkick(top + GEO_PLAIN_HEADER, 1 + GEO_VERTEX_QWORDS * n);
    if (cull != Cull::clip) return;
    // Template: context 2, else blended context 1 (the over-write colour's own when it fades), else opaque.
    const u32 tag = (prim & GEO_PRIM_CTXT2) ? 22 : (prim & GEO_PRIM_ABE) ? (overwrite ? 23 : 21) : 20;
    for (u32 i = 2; i < n; ++i) {
        if (v[i].noKick) continue;
        const Vtx &a = v[i - 2], &b = v[i - 1], &c = v[i];
        if ((a.out | b.out | c.out) == 0 && a.usable && b.usable && c.usable) continue; // in the strip
        if (a.out & b.out & c.out) continue;                                            // wholly outside
        clipTriangle(vu, a, b, c, tag);
    }
}

// ---- instanced program

void instancedProgram(State& vu, u32 pc) {
    if (pc == 0) {
        vu.tpc = 1;
        return;
    }
    u32 prim = 0;
    const u32 n = streamCount(vu, GEO_INSTANCE_VERTICES, 1024 - GEO_INSTANCE_VERTICES, GEO_MAX_PLAIN_VERTICES,
                              "vuIPreLitTCull16", prim);
    if (!n) return;
    const u32* head = vu.qw(0);
    const u32 per = head[1] == 8 ? 8 : 4;
    u32 count = head[0];
    if (count > 54 || 55 + count * per > kInstanceOut) {
        x_printf("vuIPreLitTCull16: %u instances do not fit the packet; not drawn\n", count);
        return;
    }
    const Cull cull = per == 8 ? Cull::tcull : Cull::none;
    Vtx v[GEO_MAX_PLAIN_VERTICES];
    for (u32 k = 0; k < count; ++k) {
        const v4f ic = loadQword(vu.vf(1 + k));
        const u32 l2s = 55 + k * per;
        const Mat ms = readMat(vu, l2s), mc = readMat(vu, l2s + 4); // mc read only when per is 8
        for (u32 i = 0; i < n; ++i) {
            const u32 a = GEO_INSTANCE_VERTICES + 1 + GEO_VERTEX_QWORDS * i;
            v4f p = loadQword(vu.vf(a));
            p[3] = 1.0f;
            Vtx& x = v[i];
            x.noKick = (vu.qw(a)[3] & GEO_VTX_NOKICK) != 0;
            x.sp = xform(ms, p);
            x.usable = screenUsable(x.sp, x.q);
            x.out = 0;
            if (cull == Cull::tcull) {
                x.cp = xform(mc, p);
                x.out = outcode(x.cp);
            }
            x.st = loadST(vu.vf(a + 1));
            x.col = loadQword(vu.vf(a + 2)) * ic * (1.0f / 128.0f);
        }
        if (writeStrip(vu, kInstanceOut, v, n, prim | (ic[3] < 128.0f ? GEO_PRIM_ABE : 0), cull))
            vu1::xgkick(kInstanceOut, 1 + GEO_VERTEX_QWORDS * n);
    }
}

// ---- skinned (vertex-cache) programs

// The matrices the skinned programs read (qwords 0-60: local-to-screen, light, colour matrix, bones,
// colour scale), from VU memory, or from a copy when the strip written in place would cover them.
constexpr u32 kSkinnedConstants = 61;

// wide (lit only, compiled for AVX2): the position and the normal go through a bone as one row of eight
// lanes, and the skinned position and the normal through local-to-screen and light side by side; each lane
// takes the same products and sums in the same order as one vector at a time.
template <bool lit, bool wide> __attribute__((always_inline)) inline void skinnedBody(State& vu, u32 pc) {
    if (pc == 0) {
        vu.tpc = 1;
        return;
    }
    const char* name = lit ? "vertexCacheLit16" : "vu1VertexCacheMicroCode";
    const u32 top = vu.top;
    if (vu.qw(top)[0] == 8) vu.qw(top)[0] = 0; // the clip cache: taken (the matrices need no clip test)
    u32 prim = 0;
    const u32 hdr = top + GEO_SKINNED_HEADER;
    const u32 n = streamCount(vu, hdr, (vu.ofst ? vu.ofst : 1024) - GEO_SKINNED_HEADER,
                              GEO_MAX_SKINNED_VERTICES, name, prim);
    vu.qw(hdr)[3] = 0;
    if (!n) return;
    // Every vertex's two slot bytes b at once: b | (b + 128 - the group's size) has bit 7 set exactly
    // when b lies outside the group (a carry out of the low byte needs a low b past 127, set already).
    static_assert(GEO_MAX_GROUP_BONES <= 128);
    constexpr u32 kSlotBias = (128 - GEO_MAX_GROUP_BONES) * 0x0101;
    u32 slots = 0;
    for (u32 i = 0; i < n; ++i) {
        const u32 b = vu.qw(hdr + 2 + GEO_VERTEX_QWORDS * i)[3] & 0xFFFF;
        slots |= b | (b + kSlotBias);
    }
    for (u32 i = 0; (slots & 0x8080) && i < n; ++i) { // the first one outside, for the message
        const u32 bones = vu.qw(hdr + 2 + GEO_VERTEX_QWORDS * i)[3];
        const u32 b0 = bones & 0xFF, b1 = (bones >> 8) & 0xFF;
        if (b0 >= GEO_MAX_GROUP_BONES || b1 >= GEO_MAX_GROUP_BONES) {
            x_printf("%s: bone slot %u outside the group; stream not drawn\n", name,
                     b0 >= GEO_MAX_GROUP_BONES ? b0 : b1);
            return;
        }
    }
    // Each vertex's output goes where its input was, once it is read.
    alignas(16) u32 copy[kSkinnedConstants][4];
    const u32 first = (hdr + 1) & (vu1::kMemQwords - 1);
    const u32(*k)[4] = vu.mem;
    if (first < kSkinnedConstants || first + GEO_VERTEX_QWORDS * n > vu1::kMemQwords) {
        std::memcpy(copy, vu.mem, sizeof copy);
        k = copy;
    }
    // The rows from one pointer: their indices in 32 bits would each be widened apart.
    const auto mat = [k](u32 at) {
        const u32(*const m)[4] = k + at;
        return Mat{
            {loadQword(reinterpret_cast<const f32*>(m[0])), loadQword(reinterpret_cast<const f32*>(m[1])),
             loadQword(reinterpret_cast<const f32*>(m[2])), loadQword(reinterpret_cast<const f32*>(m[3]))}};
    };
    const Mat l2s = mat(0), light = mat(4), colour = mat(8);
    const v4f scale = loadQword(reinterpret_cast<const f32*>(k[60]));
    Drawn d;
    bool any = false;
    // wide: row r of local-to-screen in the low half, of light in the high half.
    v8f screenLight[4];
    if constexpr (wide)
        for (int r = 0; r < 4; ++r) join(l2s.r[r], light.r[r], screenLight[r]);
    // Row vector x's halves times the 4 x 4 rows m (each row a half), into out.
    const auto xform8 = [](const v8f& x, const v8f* m, v8f& out) __attribute__((always_inline)) {
        out = ((__builtin_shufflevector(x, x, 0, 0, 0, 0, 4, 4, 4, 4) * m[0] +
                __builtin_shufflevector(x, x, 1, 1, 1, 1, 5, 5, 5, 5) * m[1]) +
               __builtin_shufflevector(x, x, 2, 2, 2, 2, 6, 6, 6, 6) * m[2]) +
              __builtin_shufflevector(x, x, 3, 3, 3, 3, 7, 7, 7, 7) * m[3];
    };
    const auto bone8 = [k](u32 at, v8f * m) __attribute__((always_inline)) {
        const u32(*const rows)[4] = k + at; // four rows written out: a loop would keep them in memory
        const v4f r0 = loadQword(reinterpret_cast<const f32*>(rows[0])),
                  r1 = loadQword(reinterpret_cast<const f32*>(rows[1])),
                  r2 = loadQword(reinterpret_cast<const f32*>(rows[2])),
                  r3 = loadQword(reinterpret_cast<const f32*>(rows[3]));
        join(r0, r0, m[0]);
        join(r1, r1, m[1]);
        join(r2, r2, m[2]);
        join(r3, r3, m[3]);
    };
    // Vertex i from its three qwords, written back over them.
    const auto vertex = [&](u32 * in0, u32 * in1, u32 * in2) __attribute__((always_inline)) {
        v4f p = loadQword(reinterpret_cast<const f32*>(in0));
        const bool noKick = (in0[3] & GEO_VTX_NOKICK) != 0;
        p[3] = 1.0f;
        const v4f q1 = loadQword(reinterpret_cast<const f32*>(in1));
        const v4f q2 = loadQword(reinterpret_cast<const f32*>(in2));
        const u32 bones = in1[3];
        const f32 w0 = q1[2];
        // lit: the normal through the bones' rotations (w 0 drops the translation), renormalised.
        v4f nv = q2;
        nv[3] = 0.0f;
        v4f pm, nm; // nm: lane 3 is not read
        if constexpr (lit && wide) {
            v8f pn, m[4], skinned, other;
            join(p, nv, pn);
            bone8(12 + 4 * (bones & 0xFF), m);
            xform8(pn, m, skinned);
            if (w0 != 1.0f) {
                bone8(12 + 4 * ((bones >> 8) & 0xFF), m);
                xform8(pn, m, other);
                skinned = w0 * skinned + (1.0f - w0) * other;
            }
            pm = __builtin_shufflevector(skinned, skinned, 0, 1, 2, 3);
            nm = __builtin_shufflevector(skinned, skinned, 4, 5, 6, 7);
        } else {
            const Mat m0 = mat(12 + 4 * (bones & 0xFF));
            pm = xform(m0, p);
            if (lit) nm = xform(m0, nv);
            if (w0 != 1.0f) {
                const Mat m1 = mat(12 + 4 * ((bones >> 8) & 0xFF));
                pm = w0 * pm + (1.0f - w0) * xform(m1, p);
                if (lit) nm = w0 * nm + (1.0f - w0) * xform(m1, nv);
            }
        }
        v4f nn = {}, sp, dl = {}, col = q2;
        if (lit) {
            const f32 len2 = nm[0] * nm[0] + nm[1] * nm[1] + nm[2] * nm[2];
            const f32 inv = len2 > 0.0f ? 1.0f / __builtin_sqrtf(len2) : 0.0f;
            nn = nm * inv;
            nn[3] = 1.0f;
        }
        if constexpr (lit && wide) {
            v8f pmNn, both;
            join(pm, nn, pmNn);
            xform8(pmNn, screenLight, both);
            sp = __builtin_shufflevector(both, both, 0, 1, 2, 3);
            dl = __builtin_shufflevector(both, both, 4, 5, 6, 7);
        } else {
            sp = xform(l2s, pm);
            if (lit) dl = xform(light, nn);
        }
        f32 q;
        const bool usable = screenUsable(sp, q);
        if (lit) {
            dl = _mm_max_ps(dl, v4f{}); // NaN and -0 -> 0 (max takes the second)
            dl[3] = 1.0f;
            col = xform(colour, dl);
            col[3] = 128.0f;
        }
        const bool drawn = d.next(usable, noKick);
        any |= drawn;
        emitVertex(in0, in1, in2, sp, q, loadST(reinterpret_cast<const f32*>(in1)), col * scale, !drawn);
    };
    if (first + GEO_VERTEX_QWORDS * n <= vu1::kMemQwords) {
        u32(*const s)[4] = vu.mem + first;
        for (u32 i = 0; i < GEO_VERTEX_QWORDS * n; i += GEO_VERTEX_QWORDS) vertex(s[i], s[i + 1], s[i + 2]);
    } else {
        for (u32 a = first; a < first + GEO_VERTEX_QWORDS * n; a += GEO_VERTEX_QWORDS)
            vertex(vu.qw(a), vu.qw(a + 1), vu.qw(a + 2));
    }
    writeTag(vu, hdr, n, prim);
    if (any) vu1::xgkick(hdr, 1 + GEO_VERTEX_QWORDS * n);
}

// The skinned programs as they are, and compiled for AVX2 where the processor has it (the same IEEE
// operations: the three-operand forms only save register copies).
template <bool lit> void skinnedProgram(State& vu, u32 pc) { skinnedBody<lit, false>(vu, pc); }
template <bool lit> __attribute__((target("avx2"))) void skinnedProgramAvx2(State& vu, u32 pc) {
    skinnedBody<lit, lit>(vu, pc);
}
template <bool lit> vu1::Entry skinnedEntry() {
    return __builtin_cpu_supports("avx2") ? skinnedProgramAvx2<lit> : skinnedProgram<lit>;
}

} // namespace

void kvEngineRegisterGeoMicroCode() {
    static bool done = false;
    if (done) return;
    done = true;
    vu1::registerProgram(KV_VU1_PRELIT16, "vuPreLit16", plainProgram<Cull::none, false>);
    vu1::registerProgram(KV_VU1_PRELIT_TCULL16, "vuPreLitTCull16", plainProgram<Cull::tcull, false>);
    vu1::registerProgram(KV_VU1_TRISTRIP_CLIP16, "vuTristripClip16", plainProgram<Cull::clip, false>);
    vu1::registerProgram(KV_VU1_RGBA_OVERWRITE_TRISTRIP_CLIP16, "vuRGBAOverWriteTristripClip16",
                         plainProgram<Cull::clip, true>);
    vu1::registerProgram(KV_VU1_IPRELIT_TCULL16, "vuIPreLitTCull16", instancedProgram);
    vu1::registerProgram(KV_VU1_VERTEX_CACHE, "vu1VertexCacheMicroCode", skinnedEntry<false>());
    vu1::registerProgram(KV_VU1_VERTEX_CACHE_LIT16, "vertexCacheLit16", skinnedEntry<true>());
}
