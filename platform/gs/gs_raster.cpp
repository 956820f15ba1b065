#include "platform/gs/gs_raster.h"

#include "platform/gs/gs_clut.h"

#include <emmintrin.h>

#include <cstring>
#include <utility>

namespace gs {
namespace {

// Texel fetchers, one span routine each; chosen once per primitive.
enum Fetch { kNone, k32, k24, k16, k8, k4, k8H, k4HL, k4HH };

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
    __m128 c;         // r, g, b, a (0-255)
    float s, t, q, f; // s, t prescaled to texels (STQ) or texels (UV); f fog 0-255
    double z;
};

inline void step(Attr& a, const Attr& d) {
    a.c = _mm_add_ps(a.c, d.c);
    a.s += d.s;
    a.t += d.t;
    a.q += d.q;
    a.f += d.f;
    a.z += d.z;
}

inline uint32_t packColor(__m128 c) {
    __m128i i = _mm_cvttps_epi32(c);
    i = _mm_packs_epi32(i, i);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(i, i)));
}

// Per-primitive prepared state.
struct Ctx {
    const DrawState* st;
    uint8_t* mem;
    int fkind; // 0 32-bit, 1 24-bit, 2 16-bit
    const uint32_t* fcol;
    uint32_t fmask;
    uint32_t fbmsk32, fbmsk16;
    bool needDst;

    int zkind; // 0 32, 1 24, 2 16
    const uint32_t* zcol;
    uint32_t zmask, zmax;
    bool zread, zwrite;

    const uint32_t* tcol;
    const uint32_t* trow;
    uint32_t tbase, tstride, tmask, tphm;
    int tphs;
    const uint32_t* pal;
    bool urep, vrep;
    int uand, uor, ulo, uhi, vand, vor, vlo, vhi;

    uint32_t flat; // colour of the kick vertex (flat shading)
};

inline int wrapU(const Ctx& c, int u) { return c.urep ? ((u & c.uand) | c.uor) : u < c.ulo ? c.ulo : u > c.uhi ? c.uhi : u; }
inline int wrapV(const Ctx& c, int v) { return c.vrep ? ((v & c.vand) | c.vor) : v < c.vlo ? c.vlo : v > c.vhi ? c.vhi : v; }

template <int F> inline uint32_t texel(const Ctx& c, uint32_t u, uint32_t v) {
    uint32_t rb = c.tbase + (v >> c.tphs) * c.tstride + c.trow[v & c.tphm];
    if (F == k8 || F == k4) u ^= (((v >> 1) ^ (v >> 2)) & 1) << 2;
    uint32_t a = (rb + c.tcol[u & 2047]) & c.tmask;
    const uint8_t* m = c.mem;
    const DrawState& st = *c.st;
    switch (F) {
    case k32: return load32(m + a);
    case k24: {
        uint32_t w = load32(m + a) & 0xFFFFFF;
        return w | ((st.aem && !w) ? 0 : st.ta0 << 24);
    }
    case k16: return expand16(load16(m + a), st.ta0, st.ta1, st.aem);
    case k8: return c.pal[m[a]];
    case k4: return c.pal[(m[a >> 1] >> ((a & 1) << 2)) & 15];
    case k8H: return c.pal[m[a + 3]];
    case k4HL: return c.pal[m[a + 3] & 15];
    case k4HH: return c.pal[m[a + 3] >> 4];
    default: return 0;
    }
}

// Bilinear weights are 7-bit (1/128 texel).
inline uint32_t bilerp(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, int fu, int fv) {
    const __m128i zero = _mm_setzero_si128();
    __m128i t = _mm_setr_epi32(int(c00), int(c10), int(c01), int(c11));
    __m128i top = _mm_unpacklo_epi8(t, zero);
    __m128i bot = _mm_unpackhi_epi8(t, zero);
    __m128i m = _mm_add_epi16(top, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(bot, top), _mm_set1_epi16(short(fv))), 7));
    __m128i h = _mm_unpackhi_epi64(m, m);
    __m128i r = _mm_add_epi16(m, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(h, m), _mm_set1_epi16(short(fu))), 7));
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
}

// Per channel (a * b) >> 7, saturated to 255 (0x80 = 1.0).
inline uint32_t modulate(uint32_t a, uint32_t b) {
    const __m128i zero = _mm_setzero_si128();
    __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(a)), zero);
    __m128i y = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(b)), zero);
    __m128i p = _mm_srli_epi16(_mm_mullo_epi16(x, y), 7);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(p, p)));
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

template <int F> void span(const Ctx& c, int y, int x0, int x1, Attr a, const Attr& d) {
    const DrawState& st = *c.st;
    uint8_t* mem = c.mem;
    const uint32_t frow = rowAddress(*st.frameLayout, st.fbp, st.fbw, uint32_t(y));
    const uint32_t zrow = (c.zread || c.zwrite) ? rowAddress(*st.zLayout, st.zbp, st.fbw, uint32_t(y)) : 0;
    const int8_t* dither = st.dthe && c.fkind == 2 ? st.dimx[y & 3] : nullptr;
    for (int x = x0; x < x1; ++x, step(a, d)) {
        // Depth and destination alpha first: they reject without any colour work and do not depend on it.
        uint32_t zs = 0, zaddr = 0;
        if (c.zread || c.zwrite) {
            double z = a.z;
            zs = z <= 0.0 ? 0u : z >= double(c.zmax) ? c.zmax : uint32_t(z);
            zaddr = (zrow + c.zcol[x]) & c.zmask;
            if (c.zread) {
                uint32_t zb = c.zkind == 2 ? load16(mem + zaddr) : load32(mem + zaddr);
                if (c.zkind == 1) zb &= 0xFFFFFF;
                bool pass = st.ztst == 2 ? zs >= zb : st.ztst == 3 ? zs > zb : false;
                if (!pass) continue;
            }
        }
        const uint32_t faddr = (frow + c.fcol[x]) & c.fmask;
        uint32_t dst = 0;
        if (c.needDst) dst = c.fkind == 2 ? load16(mem + faddr) : load32(mem + faddr);
        if (st.date && c.fkind != 1) {
            bool bit = c.fkind == 2 ? (dst >> 15) & 1 : dst >> 31;
            if (bit != st.datm) continue;
        }

        uint32_t col = st.iip ? packColor(a.c) : c.flat;
        if (F != kNone) {
            float uu = a.s, vv = a.t;
            if (!st.fst) {
                float iq = 1.0f / a.q;
                uu *= iq;
                vv *= iq;
            }
            int U = floorToInt(uu * 128.0f), V = floorToInt(vv * 128.0f);
            uint32_t tex;
            if (st.bilinear) {
                U -= 64;
                V -= 64;
                int iu = U >> 7, iv = V >> 7;
                uint32_t u0 = uint32_t(wrapU(c, iu)), u1 = uint32_t(wrapU(c, iu + 1));
                uint32_t v0 = uint32_t(wrapV(c, iv)), v1 = uint32_t(wrapV(c, iv + 1));
                tex = bilerp(texel<F>(c, u0, v0), texel<F>(c, u1, v0), texel<F>(c, u0, v1), texel<F>(c, u1, v1),
                             U & 127, V & 127);
            } else {
                tex = texel<F>(c, uint32_t(wrapU(c, U >> 7)), uint32_t(wrapV(c, V >> 7)));
            }
            uint32_t af = col >> 24, at = tex >> 24;
            switch (st.tfx) {
            case 0: {
                uint32_t m = modulate(col, tex);
                col = st.tcc ? m : (m & 0xFFFFFF) | (af << 24);
                break;
            }
            case 1: col = st.tcc ? tex : (tex & 0xFFFFFF) | (af << 24); break;
            default: {
                uint32_t m = modulate(col, tex);
                uint32_t r = (m & 0xFF) + af, g = ((m >> 8) & 0xFF) + af, b = ((m >> 16) & 0xFF) + af;
                uint32_t aa = !st.tcc ? af : st.tfx == 2 ? at + af : at;
                r = r > 255 ? 255 : r;
                g = g > 255 ? 255 : g;
                b = b > 255 ? 255 : b;
                aa = aa > 255 ? 255 : aa;
                col = r | (g << 8) | (b << 16) | (aa << 24);
                break;
            }
            }
        }
        if (st.fge) {
            int f = int(a.f);
            f = f < 0 ? 0 : f > 255 ? 255 : f;
            uint32_t fc = st.fogcol, out = col & 0xFF000000u;
            for (int k = 0; k < 24; k += 8)
                out |= (((uint32_t(f) * ((col >> k) & 0xFF) + uint32_t(255 - f) * ((fc >> k) & 0xFF)) >> 8) & 0xFF) << k;
            col = out;
        }

        const int as = int(col >> 24);
        bool writeZ = c.zwrite, writeFb = true, rgbOnly = false;
        if (st.ate && !alphaTest(st.atst, as, st.aref)) {
            switch (st.afail) {
            case 0: continue;
            case 1: writeZ = false; break;
            case 2: writeFb = false; break;
            default:
                writeZ = false;
                rgbOnly = c.fkind == 0;
                break;
            }
        }
        if (writeZ) {
            if (c.zkind == 2) store16(mem + zaddr, zs);
            else if (c.zkind == 1) store32(mem + zaddr, (load32(mem + zaddr) & 0xFF000000u) | zs);
            else store32(mem + zaddr, zs);
        }
        if (!writeFb) continue;

        int rgb[3] = {int(col & 0xFF), int((col >> 8) & 0xFF), int((col >> 16) & 0xFF)};
        if (st.abe && !(st.pabe && !(as & 0x80))) {
            int cd[3], ad;
            if (c.fkind == 2) {
                cd[0] = int((dst & 0x1F) << 3);
                cd[1] = int(((dst >> 5) & 0x1F) << 3);
                cd[2] = int(((dst >> 10) & 0x1F) << 3);
                ad = (dst & 0x8000) ? 0x80 : 0;
            } else {
                cd[0] = int(dst & 0xFF);
                cd[1] = int((dst >> 8) & 0xFF);
                cd[2] = int((dst >> 16) & 0xFF);
                ad = c.fkind == 1 ? 0x80 : int(dst >> 24);
            }
            const int cc = st.blendC == 0 ? as : st.blendC == 1 ? ad : st.blendFix;
            for (int k = 0; k < 3; ++k) {
                int A = st.blendA == 0 ? rgb[k] : st.blendA == 1 ? cd[k] : 0;
                int B = st.blendB == 0 ? rgb[k] : st.blendB == 1 ? cd[k] : 0;
                int D = st.blendD == 0 ? rgb[k] : st.blendD == 1 ? cd[k] : 0;
                rgb[k] = (((A - B) * cc) >> 7) + D;
            }
        }
        if (dither)
            for (int k = 0; k < 3; ++k) rgb[k] += dither[x & 3];
        if (st.colclamp) {
            for (int k = 0; k < 3; ++k) rgb[k] = rgb[k] < 0 ? 0 : rgb[k] > 255 ? 255 : rgb[k];
        } else {
            for (int k = 0; k < 3; ++k) rgb[k] &= 0xFF;
        }
        uint32_t outA = uint32_t(as) | (st.fba ? 0x80u : 0u);
        if (c.fkind == 2) {
            uint32_t v = uint32_t(rgb[0] >> 3) | uint32_t(rgb[1] >> 3) << 5 | uint32_t(rgb[2] >> 3) << 10 |
                         ((outA >> 7) & 1) << 15;
            store16(mem + faddr, (dst & c.fbmsk16) | (v & ~c.fbmsk16));
        } else {
            uint32_t v = uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16 | (outA & 0xFF) << 24;
            uint32_t keep = c.fbmsk32 | (rgbOnly || c.fkind == 1 ? 0xFF000000u : 0u);
            store32(mem + faddr, keep ? (dst & keep) | (v & ~keep) : v);
        }
    }
}

using SpanFn = void (*)(const Ctx&, int, int, int, Attr, const Attr&);

SpanFn spanFor(const DrawState& st) {
    if (!st.tme) return span<kNone>;
    switch (st.tpsm) {
    case PSMCT32:
    case PSMZ32: return span<k32>;
    case PSMCT24:
    case PSMZ24: return span<k24>;
    case PSMCT16:
    case PSMCT16S:
    case PSMZ16:
    case PSMZ16S: return span<k16>;
    case PSMT8: return span<k8>;
    case PSMT4: return span<k4>;
    case PSMT8H: return span<k8H>;
    case PSMT4HL: return span<k4HL>;
    case PSMT4HH: return span<k4HH>;
    default: return nullptr;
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

bool prepare(const DrawState& st, Ctx& c) {
    c.st = &st;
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
    c.needDst = st.abe || st.date || c.fkind == 1 || (c.fkind == 2 ? c.fbmsk16 != 0 : st.fbmsk != 0) ||
                (st.ate && st.afail == 3);
    if (st.tme) {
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
        auto axis = [](int mode, int size, uint32_t mn, uint32_t mx, bool& rep, int& andm, int& orm, int& lo, int& hi) {
            rep = mode == 0 || mode == 3;
            andm = mode == 0 ? size - 1 : int(mn);
            orm = mode == 0 ? 0 : int(mx);
            lo = mode == 2 ? int(mn) : 0;
            hi = mode == 2 ? int(mx) : size - 1;
        };
        axis(st.wms, W, st.minu, st.maxu, c.urep, c.uand, c.uor, c.ulo, c.uhi);
        axis(st.wmt, H, st.minv, st.maxv, c.vrep, c.vand, c.vor, c.vlo, c.vhi);
    }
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
    a.s = float(v.s);
    a.t = float(v.t);
    a.q = float(v.q);
    a.f = float(v.f);
    a.z = v.z;
    return a;
}

// base + gx * dx + gy * dy for every field.
VA planeAt(const VA& base, const VA& gx, const VA& gy, double dx, double dy) {
    VA o;
    o.r = base.r + gx.r * dx + gy.r * dy;
    o.g = base.g + gx.g * dx + gy.g * dy;
    o.b = base.b + gx.b * dx + gy.b * dy;
    o.a = base.a + gx.a * dx + gy.a * dy;
    o.s = base.s + gx.s * dx + gy.s * dy;
    o.t = base.t + gx.t * dx + gy.t * dy;
    o.q = base.q + gx.q * dx + gy.q * dy;
    o.f = base.f + gx.f * dx + gy.f * dy;
    o.z = base.z + gx.z * dx + gy.z * dy;
    return o;
}

bool rowVisible(const DrawState& st, int y) { return !((st.scanmsk == 2 && !(y & 1)) || (st.scanmsk == 3 && (y & 1))); }

// Pixel boundary ceil(x / 16) of edge a-b (ya < yb) at row Y (12.4).
inline int edgeCeil(const Vertex& a, const Vertex& b, int64_t Y) {
    int64_t dy = int64_t(b.y) - a.y;
    int64_t num = int64_t(a.x) * dy + (Y - a.y) * (int64_t(b.x) - a.x);
    return int(ceilDiv(num, 16 * dy));
}

struct Bounds {
    int yMin = 1 << 30, yMax = -(1 << 30);
    void add(int y) {
        yMin = y < yMin ? y : yMin;
        yMax = y > yMax ? y : yMax;
    }
};

void emit(const Ctx& c, SpanFn fn, int y, int x0, int x1, const VA& base, const VA& gx, const VA& gy, double ox,
          double oy, const Attr& d, Bounds& b) {
    const DrawState& st = *c.st;
    if (x0 < st.scx0) x0 = st.scx0;
    if (x1 > st.scx1 + 1) x1 = st.scx1 + 1;
    if (x0 >= x1) return;
    fn(c, y, x0, x1, toAttr(planeAt(base, gx, gy, x0 - ox, y - oy)), d);
    b.add(y);
}

void triangle(const Ctx& c, SpanFn fn, const Vertex* in, Bounds& b) {
    const DrawState& st = *c.st;
    const Vertex* v[3] = {&in[0], &in[1], &in[2]};
    if (v[1]->y < v[0]->y) std::swap(v[0], v[1]);
    if (v[2]->y < v[1]->y) std::swap(v[1], v[2]);
    if (v[1]->y < v[0]->y) std::swap(v[0], v[1]);
    const Vertex &p0 = *v[0], &p1 = *v[1], &p2 = *v[2];
    double x0 = p0.x / 16.0, y0 = p0.y / 16.0, x1 = p1.x / 16.0, y1 = p1.y / 16.0, x2 = p2.x / 16.0, y2 = p2.y / 16.0;
    double det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (det == 0.0) return;
    VA a0 = attrOf(st, p0), a1 = attrOf(st, p1), a2 = attrOf(st, p2);
    VA gx, gy;
    auto grad = [&](double A0, double A1, double A2, double& dx, double& dy) {
        dx = ((A1 - A0) * (y2 - y0) - (A2 - A0) * (y1 - y0)) / det;
        dy = ((A2 - A0) * (x1 - x0) - (A1 - A0) * (x2 - x0)) / det;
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
    Attr d = toAttr(gx);
    int yTop = int(ceilDiv(p0.y, 16)), yBot = int(ceilDiv(p2.y, 16));
    if (yTop < st.scy0) yTop = st.scy0;
    if (yBot > st.scy1 + 1) yBot = st.scy1 + 1;
    for (int y = yTop; y < yBot; ++y) {
        if (!rowVisible(st, y)) continue;
        int64_t Y = int64_t(y) * 16;
        int xa = edgeCeil(p0, p2, Y);
        int xb = Y < p1.y ? edgeCeil(p0, p1, Y) : edgeCeil(p1, p2, Y);
        int xl = xa < xb ? xa : xb, xr = xa < xb ? xb : xa;
        emit(c, fn, y, xl, xr, a0, gx, gy, x0, y0, d, b);
    }
}

void sprite(const Ctx& c, SpanFn fn, const Vertex& p0, const Vertex& p1, Bounds& b) {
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
    Attr d = toAttr(gx);
    int xs = int(ceilDiv(p0.x < p1.x ? p0.x : p1.x, 16)), xe = int(ceilDiv(p0.x < p1.x ? p1.x : p0.x, 16));
    int ys = int(ceilDiv(p0.y < p1.y ? p0.y : p1.y, 16)), ye = int(ceilDiv(p0.y < p1.y ? p1.y : p0.y, 16));
    if (ys < st.scy0) ys = st.scy0;
    if (ye > st.scy1 + 1) ye = st.scy1 + 1;
    for (int y = ys; y < ye; ++y)
        if (rowVisible(st, y)) emit(c, fn, y, xs, xe, base, gx, gy, x0, y0, d, b);
}

void line(const Ctx& c, SpanFn fn, const Vertex& p0, const Vertex& p1, Bounds& b) {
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
    VA g{}; // per unit of the parameter t (0 at p0, 1 at p1)
    g.r = a1.r - a0.r;
    g.g = a1.g - a0.g;
    g.b = a1.b - a0.b;
    g.a = a1.a - a0.a;
    g.s = a1.s - a0.s;
    g.t = a1.t - a0.t;
    g.q = a1.q - a0.q;
    g.f = a1.f - a0.f;
    g.z = a1.z - a0.z;
    VA zero{};
    Attr none = toAttr(zero);
    for (int64_t m = ceilDiv(lo, 16); m < ceilDiv(hi, 16); ++m) {
        double t = double(m * 16 - from) / double(to - from);
        double minor = xMajor ? (p0.y + t * double(dy)) / 16.0 : (p0.x + t * double(dx)) / 16.0;
        int n = floorToInt(float(minor + 0.5));
        int px = xMajor ? int(m) : n, py = xMajor ? n : int(m);
        if (py < st.scy0 || py > st.scy1 || !rowVisible(st, py)) continue;
        if (px < st.scx0 || px > st.scx1) continue;
        fn(c, py, px, px + 1, toAttr(planeAt(a0, g, zero, t, 0)), none);
        b.add(py);
    }
}

} // namespace

bool drawPrimitive(const DrawState& st, const Vertex* v, int& yMin, int& yMax) {
    Ctx c;
    if (!prepare(st, c)) return false;
    SpanFn fn = spanFor(st);
    if (!fn) return false;
    Bounds b;
    switch (st.type) {
    case 0: {
        c.flat = v[0].rgba;
        int px = int(floorDiv(v[0].x + 8, 16)), py = int(floorDiv(v[0].y + 8, 16));
        if (px >= st.scx0 && px <= st.scx1 && py >= st.scy0 && py <= st.scy1 && rowVisible(st, py)) {
            VA zero{};
            fn(c, py, px, px + 1, toAttr(attrOf(st, v[0])), toAttr(zero));
            b.add(py);
        }
        break;
    }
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
        sprite(c, fn, v[0], v[1], b);
        break;
    default: return false;
    }
    yMin = b.yMin;
    yMax = b.yMax;
    return b.yMin <= b.yMax;
}

} // namespace gs
