#include "hal/hardware/vugeo.h"

#include "base/x_printf.h"
#include "hal/hardware/geostream.h"
#include "hal/hardware/hengine.h"
#include "platform/ee/vu1.h"

#include <cstring>

namespace {

using vu1::State;

enum class Cull { none, tcull, clip };

constexpr u32 kMaxVerts =
    GEO_MAX_PLAIN_VERTICES > GEO_MAX_SKINNED_VERTICES ? GEO_MAX_PLAIN_VERTICES : GEO_MAX_SKINNED_VERTICES;
constexpr u32 kInstanceOut = 271; // after 55 + 216 qwords of instance matrices
constexpr u32 kFanOut = 24;       // clip programs: 24-167

// Clip-space outcode bits: beyond +w / -w in x, y, z.
constexpr u32 kOutside = 0x3F;

struct Vtx {
    f32 sp[4]; // p x local-to-screen
    f32 cp[4]; // p x local-to-clip (cull and clip programs)
    f32 st[2];
    f32 col[4];
    f32 q;       // 1 / sp w when w > 0, else 0
    u32 out;     // outcode
    bool usable; // w > 0 and X, Y inside the GS range
    bool noKick;
};

// Row vector times the 4 x 4 matrix at VU address m.
inline void xform(State& vu, u32 m, const f32 p[4], f32 out[4]) {
    const f32* r0 = vu.vf(m);
    const f32* r1 = vu.vf(m + 1);
    const f32* r2 = vu.vf(m + 2);
    const f32* r3 = vu.vf(m + 3);
    for (int j = 0; j < 4; ++j) out[j] = p[0] * r0[j] + p[1] * r1[j] + p[2] * r2[j] + p[3] * r3[j];
}

u32 outcode(const f32 c[4]) {
    u32 o = 0;
    for (int k = 0; k < 3; ++k) {
        if (c[k] > c[3]) o |= 1u << (2 * k);
        if (c[k] < -c[3]) o |= 2u << (2 * k);
    }
    return o;
}

// Also leaves 1 / w in q (0 when w <= 0), which the vertex's output reuses.
bool screenUsable(const f32 sp[4], f32& q) {
    if (!(sp[3] > 0.0f)) {
        q = 0.0f;
        return false;
    }
    q = 1.0f / sp[3];
    const f32 x = sp[0] * q, y = sp[1] * q;
    return x >= 0.0f && x < 4096.0f && y >= 0.0f && y < 4096.0f;
}

inline u32 colourByte(f32 v) {
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255u : static_cast<u32>(v);
}

// The three output qwords of a vertex at screen position sp (before the divide); q is 1 / sp w, or 0
// when w <= 0.
void emitVertex(State& vu, u32 at, const f32 sp[4], f32 q, const f32 st[2], const f32 col[4], bool adc) {
    u32* o = vu.qw(at);
    f32 stq[4] = {st[0] * q, st[1] * q, q, 0.0f};
    std::memcpy(o, stq, 16);
    o = vu.qw(at + 1);
    for (int k = 0; k < 4; ++k) o[k] = colourByte(col[k]);
    o = vu.qw(at + 2);
    f32 x = sp[0] * q * 16.0f, y = sp[1] * q * 16.0f, z = sp[2] * q;
    o[0] = x > 0.0f && x < 65536.0f ? static_cast<u32>(x) : 0;
    o[1] = y > 0.0f && y < 65536.0f ? static_cast<u32>(y) : 0;
    o[2] = !(z > 0.0f) ? 0u : z >= 16777215.0f ? 16777215u : static_cast<u32>(z);
    o[3] = adc ? 0x8000u : 0u;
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

// Suppression of the triangle that ends at vertex i of the strip.
bool triangleDrawn(const Vtx* v, u32 i, Cull cull) {
    if (i < 2 || v[i].noKick) return false;
    const Vtx &a = v[i - 2], &b = v[i - 1], &c = v[i];
    if (cull == Cull::none) return a.usable && b.usable && c.usable;
    return (a.out | b.out | c.out) == 0 && a.usable && b.usable && c.usable;
}

// The strip at addr: its GIF tag and vertices; returns whether anything is drawn.
bool writeStrip(State& vu, u32 addr, const Vtx* v, u32 n, u32 prim, Cull cull) {
    bool any = false;
    writeTag(vu, addr, n, prim);
    for (u32 i = 0; i < n; ++i) {
        bool drawn = triangleDrawn(v, i, cull);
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
        std::memcpy(poly[i].c, src[i]->cp, 16);
        poly[i].a[0] = src[i]->st[0];
        poly[i].a[1] = src[i]->st[1];
        std::memcpy(poly[i].a + 2, src[i]->col, 16);
    }
    u32 n = clipPolygon(poly, 3);
    if (!n) return;
    std::memcpy(vu.qw(kFanOut), vu.qw(tagAddr), 16);
    u32* tag = vu.qw(kFanOut);
    tag[0] = (tag[0] & ~0x7FFFu) | n;
    for (u32 i = 0; i < n; ++i) {
        const f32* cc = poly[i].c;
        if (!(cc[3] > 0.0f)) return; // only the degenerate eye point can get here
        f32 ndc[4] = {cc[0] / cc[3], cc[1] / cc[3], cc[2] / cc[3], 1.0f}, sp[4];
        xform(vu, 8, ndc, sp);
        // Back to a homogeneous screen position whose divide gives q = 1 / w.
        f32 h[4] = {sp[0] * cc[3], sp[1] * cc[3], sp[2] * cc[3], cc[3]};
        emitVertex(vu, kFanOut + 1 + 3 * i, h, 1.0f / h[3], poly[i].a, poly[i].a + 2, false);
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
    const f32* ow = vu.vf(16);
    if (overwrite && ow[3] < 128.0f) prim |= GEO_PRIM_ABE;
    for (u32 i = 0; i < n; ++i) {
        const u32 a = top + GEO_PLAIN_HEADER + 1 + GEO_VERTEX_QWORDS * i;
        const f32* q0 = vu.vf(a);
        const f32 p[4] = {q0[0], q0[1], q0[2], 1.0f};
        Vtx& x = v[i];
        x.noKick = (vu.qw(a)[3] & GEO_VTX_NOKICK) != 0;
        xform(vu, 0, p, x.sp);
        x.usable = screenUsable(x.sp, x.q);
        x.out = 0;
        if (cull != Cull::none) {
            xform(vu, 4, p, x.cp);
            x.out = outcode(x.cp);
        }
        x.st[0] = vu.vf(a + 1)[0];
        x.st[1] = vu.vf(a + 1)[1];
        std::memcpy(x.col, overwrite ? ow : vu.vf(a + 2), 16);
    }
    if (writeStrip(vu, top + GEO_PLAIN_HEADER, v, n, prim, cull)) vu1::xgkick(top + GEO_PLAIN_HEADER);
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
        const f32* ic = vu.vf(1 + k);
        const u32 l2s = 55 + k * per;
        for (u32 i = 0; i < n; ++i) {
            const u32 a = GEO_INSTANCE_VERTICES + 1 + GEO_VERTEX_QWORDS * i;
            const f32* q0 = vu.vf(a);
            const f32 p[4] = {q0[0], q0[1], q0[2], 1.0f};
            Vtx& x = v[i];
            x.noKick = (vu.qw(a)[3] & GEO_VTX_NOKICK) != 0;
            xform(vu, l2s, p, x.sp);
            x.usable = screenUsable(x.sp, x.q);
            x.out = 0;
            if (cull == Cull::tcull) {
                xform(vu, l2s + 4, p, x.cp);
                x.out = outcode(x.cp);
            }
            x.st[0] = vu.vf(a + 1)[0];
            x.st[1] = vu.vf(a + 1)[1];
            const f32* vc = vu.vf(a + 2);
            for (int c = 0; c < 4; ++c) x.col[c] = vc[c] * ic[c] * (1.0f / 128.0f);
        }
        if (writeStrip(vu, kInstanceOut, v, n, prim | (ic[3] < 128.0f ? GEO_PRIM_ABE : 0), cull))
            vu1::xgkick(kInstanceOut);
    }
}

// ---- skinned (vertex-cache) programs

template <bool lit> void skinnedProgram(State& vu, u32 pc) {
    if (pc == 0) {
        vu.tpc = 1;
        return;
    }
    const u32 top = vu.top;
    if (vu.qw(top)[0] == 8) vu.qw(top)[0] = 0; // the clip cache: taken (the matrices need no clip test)
    u32 prim = 0;
    const u32 hdr = top + GEO_SKINNED_HEADER;
    const u32 n =
        streamCount(vu, hdr, (vu.ofst ? vu.ofst : 1024) - GEO_SKINNED_HEADER, GEO_MAX_SKINNED_VERTICES,
                    lit ? "vertexCacheLit16" : "vu1VertexCacheMicroCode", prim);
    vu.qw(hdr)[3] = 0;
    if (!n) return;
    const f32* scale = vu.vf(60);
    Vtx v[GEO_MAX_SKINNED_VERTICES];
    for (u32 i = 0; i < n; ++i) {
        const u32 a = hdr + 1 + GEO_VERTEX_QWORDS * i;
        const f32* q0 = vu.vf(a);
        const f32* q1 = vu.vf(a + 1);
        const f32* q2 = vu.vf(a + 2);
        const u32 bones = vu.qw(a + 1)[3];
        const u32 b0 = bones & 0xFF, b1 = (bones >> 8) & 0xFF;
        const f32 w0 = q1[2];
        if (b0 >= GEO_MAX_GROUP_BONES || b1 >= GEO_MAX_GROUP_BONES) {
            x_printf("%s: bone slot %u outside the group; stream not drawn\n",
                     lit ? "vertexCacheLit16" : "vu1VertexCacheMicroCode",
                     b0 >= GEO_MAX_GROUP_BONES ? b0 : b1);
            return;
        }
        const f32 p[4] = {q0[0], q0[1], q0[2], 1.0f};
        f32 pm[4], t[4];
        xform(vu, 12 + 4 * b0, p, pm);
        if (w0 != 1.0f) {
            xform(vu, 12 + 4 * b1, p, t);
            for (int k = 0; k < 4; ++k) pm[k] = w0 * pm[k] + (1.0f - w0) * t[k];
        }
        Vtx& x = v[i];
        x.noKick = (vu.qw(a)[3] & GEO_VTX_NOKICK) != 0;
        xform(vu, 0, pm, x.sp);
        x.usable = screenUsable(x.sp, x.q);
        x.out = 0;
        x.st[0] = q1[0];
        x.st[1] = q1[1];
        if (lit) {
            // The normal through the bones' rotations (w 0 drops the translation), renormalised.
            const f32 nv[4] = {q2[0], q2[1], q2[2], 0.0f};
            f32 nm[4];
            xform(vu, 12 + 4 * b0, nv, nm);
            if (w0 != 1.0f) {
                xform(vu, 12 + 4 * b1, nv, t);
                for (int k = 0; k < 3; ++k) nm[k] = w0 * nm[k] + (1.0f - w0) * t[k];
            }
            f32 len2 = nm[0] * nm[0] + nm[1] * nm[1] + nm[2] * nm[2];
            f32 inv = len2 > 0.0f ? 1.0f / __builtin_sqrtf(len2) : 0.0f;
            const f32 nn[4] = {nm[0] * inv, nm[1] * inv, nm[2] * inv, 1.0f};
            f32 d[4];
            xform(vu, 4, nn, d);
            for (int k = 0; k < 3; ++k) d[k] = d[k] > 0.0f ? d[k] : 0.0f;
            d[3] = 1.0f;
            xform(vu, 8, d, x.col);
            x.col[3] = 128.0f;
        } else {
            std::memcpy(x.col, q2, 16);
        }
        for (int k = 0; k < 4; ++k) x.col[k] *= scale[k];
    }
    if (writeStrip(vu, hdr, v, n, prim, Cull::none)) vu1::xgkick(hdr);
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
    vu1::registerProgram(KV_VU1_VERTEX_CACHE, "vu1VertexCacheMicroCode", skinnedProgram<false>);
    vu1::registerProgram(KV_VU1_VERTEX_CACHE_LIT16, "vertexCacheLit16", skinnedProgram<true>);
}
