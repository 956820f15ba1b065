// The rasterizer's set-up and clipping: the per-primitive context from the draw state, attribute
// planes, edges and rows after the scissor, the order of the rows (tiles, eight-pixel rows, row by row),
// whole-block fills; points, lines, triangles and sprites.
#include "platform/gs/gs_raster.h"

#include "platform/gs/gs.h"

#include "platform/gs/gs_span_ops.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace gs::raster {

SpanBuffers g_span;
bool g_fast = true;
bool g_wide = true;
RasterStats g_stats;
PreparedRows g_preparedRows{~uint64_t(0), false, nullptr}; // no context's serial
WideStep g_step;

namespace {

inline int64_t floorDiv(int64_t a, int64_t b) { // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
inline int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }
// ceilDiv(a, 16) without a branch: the shift of a signed value floors.
inline int64_t ceil16(int64_t a) { return (a + 15) >> 4; }

// floor(a / b) for an edge's terms (|a| below 2^40, b > 0) from a * rb, rb the double reciprocal of b: the
// estimate is off by less than 2^-52 |a| / b < 1 / b, so its truncation is within one of the floor, and the
// remainder puts it right: the result is exact. A multiply instead of a divide, and one divide serves both
// of an edge's quotients.
inline int64_t floorDivEdge(int64_t a, int64_t b, double rb) { // b > 0
    int64_t q = int64_t(double(a) * rb);
    const int64_t r = a - q * b;
    q -= r < 0;
    q += r >= b;
    return q;
}

// float -> int, floor, saturating well inside the int range (NaN goes to the low bound).
inline int floorToInt(float f) {
    if (!(f > -4.0e8f)) f = -4.0e8f;
    if (f > 4.0e8f) f = 4.0e8f;
    int i = int(f);
    return i - (f < float(i));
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
    c.texColumns = T.column;
    c.texRows = T.row;
    c.texBase = T.nibbles ? st.tbp << 9 : st.tbp << 8;
    c.texPageRowStride = pagesPerRow(T, st.tbw) * T.pageUnits;
    c.texWrap = T.mask;
    c.texPageHeightShift = T.phShift;
    c.texPageRowMask = (1u << T.phShift) - 1;
    c.palette = st.palette;
    int W = 1 << st.tw, H = 1 << st.th;
    auto axis = [](int mode, int size, uint32_t mn, uint32_t mx, bool& rep, int& andm, int& orm, int& lo,
                   int& hi) {
        rep = mode == 0 || mode == 3;
        andm = mode == 0 ? size - 1 : int(mn);
        orm = mode == 0 ? 0 : int(mx);
        lo = mode == 2 ? int(mn) : 0;
        hi = mode == 2 ? int(mx) : size - 1;
    };
    axis(st.wms, W, st.minu, st.maxu, c.uRepeat, c.uAnd, c.uOr, c.uMin, c.uMax);
    axis(st.wmt, H, st.minv, st.maxv, c.vRepeat, c.vAnd, c.vOr, c.vMin, c.vMax);
    c.decoded = st.decoded;
    c.decodedShift = int(st.tw);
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

// framesMeetZ's inputs and answer the last time it worked one out: a new state nearly always keeps the
// frame, Z and scissor of the one before.
struct FrameMeetsZ {
    const Layout *frame = nullptr, *z = nullptr; // null: none worked out yet
    uint32_t fbp, zbp, fbw;
    int scx0, scx1, scy0, scy1;
    bool meets;
};
FrameMeetsZ g_frameMeetsZ;

// True when the frame and Z pages inside the scissor may share memory.
bool framesMeetZ(const Ctx& c) {
    const DrawState& st = *c.st;
    if (!c.zread && !c.zwrite) return false;
    FrameMeetsZ& m = g_frameMeetsZ;
    if (m.frame != c.frameLayout || m.z != c.zLayout || m.fbp != c.fbp || m.zbp != c.zbp || m.fbw != c.fbw ||
        m.scx0 != st.scx0 || m.scx1 != st.scx1 || m.scy0 != st.scy0 || m.scy1 != st.scy1) {
        m = {c.frameLayout, c.zLayout, c.fbp, c.zbp, c.fbw, st.scx0, st.scx1, st.scy0, st.scy1, false};
        m.meets = overlap(pagesOf(*c.frameLayout, c.fbp, c.fbw, st.scx0, st.scx1, st.scy0, st.scy1),
                          pagesOf(*c.zLayout, c.zbp, c.fbw, st.scx0, st.scx1, st.scy0, st.scy1));
    }
    return m.meets;
}

// Sets every field of c but flatColour (each primitive sets its own) when it returns true.
bool prepare(const DrawState& st, Ctx& c) {
    static uint64_t serials = 0;
    c.serial = g_fast ? ++serials : 0;
    c.st = &st;
    c.fill = false;
    c.mem = st.mem;
    c.frameKind = kindOf(st.fpsm);
    if (c.frameKind < 0 || !st.frameLayout) return false;
    c.frameColumns = st.frameLayout->column;
    c.frameWrap = st.frameLayout->mask;
    c.fbmsk = st.fbmsk;
    c.fbmsk16 = ((st.fbmsk >> 3) & 0x1F) | ((st.fbmsk >> 11) & 0x1F) << 5 | ((st.fbmsk >> 19) & 0x1F) << 10 |
                ((st.fbmsk >> 31) & 1) << 15;
    c.zread = st.ztst != 1;
    c.zwrite = !st.zmsk && st.ztst != 0;
    c.zKind = kindOf(st.zpsm);
    if ((c.zread || c.zwrite) && (c.zKind < 0 || !st.zLayout)) return false;
    if (c.zKind >= 0 && st.zLayout) {
        c.zColumns = st.zLayout->column;
        c.zWrap = st.zLayout->mask;
        c.zmax = c.zKind == 0 ? 0xFFFFFFFFu : c.zKind == 1 ? 0xFFFFFFu : 0xFFFFu;
    } else {
        c.zColumns = nullptr;
        c.zWrap = c.zmax = 0;
    }
    c.frameLayout = st.frameLayout;
    c.framePairs = st.frameLayout->pairs;
    c.zPairs = (c.zread || c.zwrite) && st.zLayout->pairs;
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
    c.dither = st.dthe && c.frameKind == 2 ? &st.dimx[0][0] : nullptr;
    c.ta0 = st.ta0;
    c.ta1 = st.ta1;
    c.aem = st.aem;
    c.needDst = st.abe || st.date || c.frameKind == 1 ||
                (c.frameKind == 2 ? c.fbmsk16 != 0 : st.fbmsk != 0) || (st.ate && st.afail == 3);
    if (st.tme) {
        prepareTexture(st, c);
    } else {
        // The span set-up copies the texture's fields of an untextured state too.
        c.texColumns = c.texRows = c.decoded = c.palette = nullptr;
        c.texBase = c.texPageRowStride = c.texWrap = c.texPageRowMask = 0;
        c.texPageHeightShift = c.decodedShift = 0;
        c.uRepeat = c.vRepeat = false;
        c.uAnd = c.uOr = c.uMin = c.uMax = c.vAnd = c.vOr = c.vMin = c.vMax = 0;
    }
    c.direct = st.tme && st.fst && st.bilinear && st.tfx == 1 && st.tcc && !st.fge && !st.abe &&
               (!st.ate || st.atst == 1) && !st.date && !c.zread && !c.zwrite && c.frameKind == 0 &&
               !st.fbmsk && !c.needDst;
    // The eight-pixel spans clamp as min(max(x, lo), hi): a clamp region whose minimum lies above its
    // maximum (a position up to the maximum takes the minimum) takes the general spans.
    const bool regionsInOrder =
        !st.tme || ((c.uRepeat || c.uMin <= c.uMax) && (c.vRepeat || c.vMin <= c.vMax));
    c.wide = (!st.tme || (st.decoded && st.tfx <= 1)) && (!st.ate || st.atst == 1 || st.afail != 3) &&
             !st.date && c.frameKind == 0 && !st.fbmsk && st.colclamp && !st.pabe && !framesMeetZ(c) &&
             regionsInOrder;
    c.fused = c.wide && !st.fge && (!st.ate || st.atst == 1);
    return true;
}

// A vertex's attribute values in the rasterizer's units as pairs: (r, g), (b, a), (s, t), (q, fog); and z.
struct VA2 {
    __m128d rg, ba, st, qf;
    double z;
};

// (2^TW, 2^TH) in double: STQ's scale to texels.
inline __m128d texScaleOf(const DrawState& st) { return _mm_setr_pd(double(1 << st.tw), double(1 << st.th)); }

// fst: st.fst, scale: texScaleOf(st) (values the caller may keep for a state).
inline VA2 attrPairs(bool fst, __m128d scale, const Vertex& v) {
    VA2 o;
    const __m128i zero = _mm_setzero_si128();
    const __m128i c = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v.rgba)), zero), zero);
    o.rg = _mm_cvtepi32_pd(c);
    o.ba = _mm_cvtepi32_pd(_mm_unpackhi_epi64(c, c));
    if (fst) {
        o.st = _mm_mul_pd(_mm_setr_pd(double(v.u), double(v.v)), _mm_set1_pd(1.0 / 16.0)); // exact: / 16
        o.qf = _mm_setr_pd(1.0, double(v.fog));
    } else {
        // (s, t) as one load; fog (0-255) converted as a signed word.
        const __m128 st = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&v.s)));
        o.st = _mm_mul_pd(_mm_cvtps_pd(st), scale);
        o.qf =
            _mm_unpacklo_pd(_mm_cvtps_pd(_mm_load_ss(&v.q)), _mm_cvtepi32_pd(_mm_cvtsi32_si128(int(v.fog))));
    }
    o.z = v.z;
    return o;
}

// The same one by one.
struct VA {
    double r, g, b, a, s, t, q, f, z;
};

VA attrOf(const DrawState& st, const Vertex& v) {
    const VA2 p = attrPairs(st.fst, texScaleOf(st), v);
    const auto hi = [](__m128d x) { return _mm_cvtsd_f64(_mm_unpackhi_pd(x, x)); };
    return {_mm_cvtsd_f64(p.rg),
            hi(p.rg),
            _mm_cvtsd_f64(p.ba),
            hi(p.ba),
            _mm_cvtsd_f64(p.st),
            hi(p.st),
            _mm_cvtsd_f64(p.qf),
            hi(p.qf),
            p.z};
}

Attr toAttr(const VA& v) {
    Attr a;
    a.c = _mm_setr_ps(float(v.r), float(v.g), float(v.b), float(v.a));
    a.stqf = _mm_setr_ps(float(v.s), float(v.t), float(v.q), float(v.f));
    a.z = v.z;
    return a;
}

// Attributes as planes: the value at o = (ox, oy) and the steps per pixel in x and y.
struct Plane {
    Attr base, gx, gy;
    __m128d o; // as a pair: a triangle's is its first vertex's position, already one
    // Flat: the colour planes are all +0 (a flat-shaded triangle's, see planesOf), so the colour is +0 too.
    template <bool Flat = false> Attr at(int x, int y) const {
        // x - ox and y - oy in double as one pair, and as floats.
        const __m128d d = _mm_sub_pd(_mm_cvtepi32_pd(_mm_setr_epi32(x, y, 0, 0)), o);
        const __m128 f = _mm_cvtpd_ps(d);
        const __m128 fx = _mm_shuffle_ps(f, f, 0x00), fy = _mm_shuffle_ps(f, f, 0x55);
        Attr a;
        a.c = Flat ? _mm_setzero_ps()
                   : _mm_add_ps(base.c, _mm_add_ps(_mm_mul_ps(gx.c, fx), _mm_mul_ps(gy.c, fy)));
        a.stqf = _mm_add_ps(base.stqf, _mm_add_ps(_mm_mul_ps(gx.stqf, fx), _mm_mul_ps(gy.stqf, fy)));
        a.z = base.z + gx.z * _mm_cvtsd_f64(d) + gy.z * _mm_cvtsd_f64(_mm_unpackhi_pd(d, d));
        return a;
    }
};

// The pixel boundary ceil(x / 16) of an edge a-b (a.y < b.y) at successive rows, stepped without division:
// x * 16 * dy = c * D - f with D = 16 * dy and 0 <= f < D, so c is the boundary itself. No initial values: a
// triangle of one row sets up none of its edges (EdgeStep{} is zero).
struct EdgeStep {
    // c, qs as two's complement; qs, rs: a row's step 16 * dx = qs * D + rs, 0 <= rs < D.
    unsigned long long c, f, qs, rs, D;
    // rD: 1 / (16 * (b.y - a.y)) in double.
    void init(const Vertex& a, const Vertex& b, int y, double rD) {
        const int64_t dy = int64_t(b.y) - a.y, dx = int64_t(b.x) - a.x, d = 16 * dy;
        const int64_t num = int64_t(a.x) * dy + (int64_t(y) * 16 - a.y) * dx;
        const int64_t q = floorDivEdge(num, d, rD), r = num - q * d, up = -int64_t(r != 0);
        c = uint64_t(q - up);
        f = uint64_t((d & up) - r);
        const int64_t s = floorDivEdge(16 * dx, d, rD);
        qs = uint64_t(s);
        rs = uint64_t(16 * dx - s * d);
        D = uint64_t(d);
    }
    int ceil() const { return int(c); }
    void next() {
        // f - rs is in (-D, D): the carry into the next column is the subtraction's borrow, taken without a
        // branch (it comes and goes with the edge's slope, beyond prediction) into c's add. Written out, as
        // the compiler makes ten instructions of the four.
        unsigned long long t;
        asm("sub %[rs], %[f]\n\t"
            "lea (%[f], %[D]), %[t]\n\t"
            "cmovc %[t], %[f]\n\t"
            "adc %[qs], %[c]"
            : [f] "+r"(f), [c] "+r"(c), [t] "=&r"(t)
            : [rs] "rm"(rs), [D] "r"(D), [qs] "rm"(qs)
            : "cc");
    }
};

// A triangle's three edges' steppers side by side, lane k edge k (long, top, bottom; lane 3 unused): each
// field in 32 bits (the values of 12.4 positions below 2^20 are: |c| below 2^17, |qs| below 2^21, f, rs and
// D below 2^25), widened as they are read.
typedef int32_t I4 __attribute__((vector_size(16)));
struct EdgeLanes {
    I4 c, f, qs, rs, D;
    EdgeStep lane(int k) const {
        return {uint64_t(int64_t(c[k])), uint64_t(int64_t(f[k])), uint64_t(int64_t(qs[k])),
                uint64_t(int64_t(rs[k])), uint64_t(int64_t(D[k]))};
    }
    void set(int k, const EdgeStep& e) {
        c[k] = int32_t(e.c);
        f[k] = int32_t(e.f);
        qs[k] = int32_t(e.qs);
        rs[k] = int32_t(e.rs);
        D[k] = int32_t(e.D);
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
    EdgeLanes edges;       // long, top, bottom (EdgeStep); unset when rect
    int ySplit = 0;        // rows from here on use the bottom edge
    bool longLeft = false; // the long edge is every row's left one (the middle vertex lies right of it)
    Plane plane;
    bool orderFree = false; // rect only: may be drawn in any pixel order
    bool inScissor = false; // triangle only: no row's pixels reach past the scissor's columns
};

// SCANMSK 2 skips the even rows, 3 the odd ones: for those two, the rows whose low bit is the mask's. In
// one compare: y's low bit flips the mask's bit 0 only, so the result is 2 just for those (whatever the
// mask).
inline bool skipRow(const DrawState& st, int y) { return (st.scanmsk ^ (y & 1)) == 2; }

// A rectangle's columns [xl, xr) inside the scissor (xl >= xr: none).
inline int rectLeft(const Rows& R, const DrawState& st) { return R.rx0 > st.scx0 ? R.rx0 : st.scx0; }
inline int rectRight(const Rows& R, const DrawState& st) { return R.rx1 < st.scx1 + 1 ? R.rx1 : st.scx1 + 1; }

// A rectangle in frame-page tiles (64 x 32 or 64 x 64 pixels, one contiguous 8 KiB each): the frame and Z
// lines stay in cache from one row to the next. Only when no pixel reads what another writes (see
// orderFree), so the order cannot change the result; each row keeps its start attributes.
template <int F> void rasterizeTiles(const Ctx& c, const Rows& R, Bounds& b) {
    const DrawState& st = *c.st;
    const Attr d = R.plane.gx;
    const int xl = rectLeft(R, st), xr = rectRight(R, st);
    if (xl >= xr) return;
    for (int y = R.y0; y < R.y1; ++y) g_stats.pixels += skipRow(st, y) ? 0 : uint64_t(xr - xl);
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

// Which of a triangle's edges bounds its rows on the left (forEachRow's Side): the one further left on
// each row, or the long edge (Rows::longLeft) or the other. The ceilings of the edges' crossings keep the
// order of the crossings, so all three give the same rows.
enum RowSide { kEitherSide, kLongLeft, kLongRight };

// The rows of a primitive: fn(y, xl, xr) for each row's pixels [xl, xr) after the edges and the scissor;
// rows the scan mask skips are stepped over (Masked false: the caller knows it skips none). A triangle's rows
// above ySplit and from there on are two loops (no choice of edge per row), its edges stepped in locals; the
// counts and bounds are added once. Clip false: the caller knows no row reaches past the scissor's columns
// (Rows::inScissor), so the rows are not cut.
template <bool Masked = true, int Side = kEitherSide, bool Clip = true, class Fn>
inline __attribute__((always_inline)) void forEachRow(const DrawState& st, const Rows& R, Bounds& b,
                                                      Fn&& fn) {
    const int sx0 = st.scx0, sx1 = st.scx1 + 1;
    int first = 1 << 30, last = -(1 << 30);
    uint32_t pixels = 0; // at most 2048 rows of 2048 pixels
    const auto one = [&](int y, int xl, int xr) __attribute__((always_inline)) {
        if (Masked && skipRow(st, y)) return;
        if (Clip) {
            xl = xl < sx0 ? sx0 : xl;
            xr = xr > sx1 ? sx1 : xr;
        }
        if (xl >= xr) return;
        pixels += uint32_t(xr - xl);
        fn(y, xl, xr);
        first = last == -(1 << 30) ? y : first; // the rows come in order: the first drawn is the least
        last = y;
    };
    if (R.rect) {
        for (int y = R.y0; y < R.y1; ++y) one(y, R.rx0, R.rx1);
    } else {
        EdgeStep eLong = R.edges.lane(0);
        int y = R.y0;
        const auto edges = [&](int end, EdgeStep e) __attribute__((always_inline)) {
            for (; y < end; ++y) {
                const int xa = eLong.ceil(), xb = e.ceil();
                eLong.next();
                e.next();
                if (Side == kLongLeft)
                    one(y, xa, xb);
                else if (Side == kLongRight)
                    one(y, xb, xa);
                else
                    one(y, xa < xb ? xa : xb, xa < xb ? xb : xa);
            }
        };
        if (y < R.ySplit) edges(R.ySplit < R.y1 ? R.ySplit : R.y1, R.edges.lane(1));
        if (y < R.y1) edges(R.y1, R.edges.lane(2));
    }
    g_stats.pixels += pixels;
    if (first <= last) {
        b.add(first);
        b.add(last);
    }
}

// forEachRow with its Side from the rows: a rectangle's, or the long edge's side (Rows::longLeft); Clip
// false for a triangle's rows only (a rectangle's are cut).
template <bool Masked, bool Clip = true, class Fn>
inline __attribute__((always_inline)) void forEachRowBySide(const DrawState& st, const Rows& R, Bounds& b,
                                                            Fn&& fn) {
    if (R.rect)
        forEachRow<Masked>(st, R, b, fn);
    else if (R.longLeft)
        forEachRow<Masked, kLongLeft, Clip>(st, R, b, fn);
    else
        forEachRow<Masked, kLongRight, Clip>(st, R, b, fn);
}

// A buffer's row starts (RowAddresses::at) of rows 0-2047, one load a row instead of a shift, a multiply
// and two adds. Kept for the last few buffers drawn into (a race frame draws into two, the frame and Z).
struct RowTable {
    const Layout* layout; // null: unfilled
    uint32_t bp, bw;
    alignas(16) uint32_t at[2048];
    bool holds(const Layout& L, uint32_t p, uint32_t w) const { return layout == &L && bp == p && bw == w; }
};
constexpr int kRowTables = 8;
RowTable g_rowTables[kRowTables];
int g_rowTableNext = 0; // the one to fill next, oldest first

// The table of the buffer at block bp, width bw, of layout L, filled afresh into the oldest one but keep
// (the frame's while Z's is looked up).
const RowTable* rowTableOf(const Layout& L, uint32_t bp, uint32_t bw, const RowTable* keep) {
    for (const RowTable& t : g_rowTables)
        if (t.holds(L, bp, bw)) return &t;
    if (&g_rowTables[g_rowTableNext] == keep) g_rowTableNext = (g_rowTableNext + 1) % kRowTables;
    RowTable& t = g_rowTables[g_rowTableNext];
    g_rowTableNext = (g_rowTableNext + 1) % kRowTables;
    t.layout = &L;
    t.bp = bp;
    t.bw = bw;
    // A page's rows four at a time: pages are 32 to 128 rows high.
    const RowAddresses r(L, bp, bw);
    for (uint32_t y = 0; y < 2048; y += r.rowMask + 1) {
        const __m128i start = _mm_set1_epi32(int(r.base + (y >> r.shift) * r.stride));
        for (uint32_t j = 0; j <= r.rowMask; j += 4)
            _mm_store_si128(
                reinterpret_cast<__m128i*>(t.at + y + j),
                _mm_add_epi32(start, _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.rows + j))));
    }
    return &t;
}

// The frame's and Z's row starts of a context (Z: the frame's when Z is neither read nor written), renewed
// when a state the eight-pixel rows take is set up (the layouts' values are read once per state, not per
// primitive); frameAt(y) and zAt(y) are RowAddresses::at(y).
struct RowStarts {
    const uint32_t *frame, *z;
    uint32_t frameAt(int y) const { return frame[y & 2047]; }
    uint32_t zAt(int y) const { return z[y & 2047]; }
};
RowStarts g_rowStarts;
const RowTable *g_frameTable, *g_zTable; // the last ones found (null: none yet)

// Out of line: a new state nearly always draws into the same frame and Z as the one before.
__attribute__((noinline)) void renewRowStarts(const Ctx& c) {
    if (!g_frameTable || !g_frameTable->holds(*c.frameLayout, c.fbp, c.fbw))
        g_frameTable = rowTableOf(*c.frameLayout, c.fbp, c.fbw, nullptr);
    if (c.zread || c.zwrite) {
        if (!g_zTable || !g_zTable->holds(*c.zLayout, c.zbp, c.fbw))
            g_zTable = rowTableOf(*c.zLayout, c.zbp, c.fbw, g_frameTable);
        g_rowStarts = {g_frameTable->at, g_zTable->at};
    } else {
        g_rowStarts = {g_frameTable->at, g_frameTable->at};
    }
}
// The row starts of the eight-pixel rows' context: setUp renews them for each state those rows take (the
// wide routes' and rasterize's, under the same tests), and only it does.
inline const RowStarts& rowStartsOf(const Ctx&) { return g_rowStarts; }

// setStep inline, in vector extensions rather than AVX intrinsics, so that both clones of its callers take
// it (a 256-bit value one store where the processor has AVX2).
inline __attribute__((always_inline)) void stepOf(const Ctx& c, const Attr& d) {
    WideStep& s = g_step;
    s.ctx = &c;
    // d.z == 0.0: +0 or -0, no other bits than the sign's (in fewer instructions than the compare)
    uint64_t zBits;
    std::memcpy(&zBits, &d.z, sizeof zBits);
    s.zFlat = !(zBits << 1);
    s.cg = __builtin_shufflevector(d.c, d.c, 0, 1, 2, 3, 0, 1, 2, 3);
    _mm_store_ps(s.tg, d.stqf);
    // s, t and q each from both halves of one (in-lane permutes)
    const __m256 t = __builtin_shufflevector(d.stqf, d.stqf, 0, 1, 2, 3, 4, 5, 6, 7);
    s.ds = __builtin_shufflevector(t, t, 0, 0, 0, 0, 4, 4, 4, 4);
    s.dt = __builtin_shufflevector(t, t, 1, 1, 1, 1, 5, 5, 5, 5);
    s.dq = __builtin_shufflevector(t, t, 2, 2, 2, 2, 6, 6, 6, 6);
    s.dz = __m256d{d.z, d.z, d.z, d.z};
}

// wideRowsFor's call for a context other than the last one (its first primitive). Only called where the
// processor has AVX2, as every eight-pixel row.
__attribute__((noinline, target("avx2"))) WideRowFn wideRowsAfresh(const Ctx& c, bool textured,
                                                                   const Attr& d) {
    const WideRowFn row = prepareWideRows(c, textured);
    stepOf(c, d);
    return row;
}

// The eight-pixel row function for a primitive of context c (textured: kLinear, else kNone) with steps d
// across: the last context's kept one (most primitives), else prepareWideRows's; g_step set to d.
inline __attribute__((always_inline)) WideRowFn wideRowsFor(const Ctx& c, bool textured, const Attr& d) {
    const PreparedRows& p = g_preparedRows;
    if (__builtin_expect(c.serial != p.serial || textured != p.textured, 0))
        return wideRowsAfresh(c, textured, d);
    stepOf(c, d);
    return p.row;
}

// wideRowsFor out of line, for the rows of several: their loops keep more registers without it.
__attribute__((noinline, target("avx2"))) WideRowFn wideRowsCalled(const Ctx& c, bool textured,
                                                                   const Attr& d) {
    return wideRowsFor(c, textured, d);
}

// One row's pixels [xl, xr) of a primitive through its eight-pixel row (ZTST 0 draws none), counted and
// added to the bounds: a one-row primitive's whole drawing.
// a0: the attributes at (xl, y). Added false: b holds no row yet (a triangle's own), so it becomes y alone
// (b's address has escaped: added to, it would be read back after the row's call). Wide: a wide route's
// textured row (see setUp): ZTST is not 0, and Z's row start is passed whether Z is used or not (the frame's
// then), as the textured rows read it only where Z is read or written.
template <bool Added = true, bool Wide = false>
inline __attribute__((always_inline)) void wideRow(const Ctx& c, WideRowFn row, const RowStarts& starts,
                                                   const Attr& a0, int y, int xl, int xr, Bounds& b) {
    g_stats.pixels += uint64_t(xr - xl);
    if (Wide)
        row(xl, 0, xr - xl, a0, starts.frameAt(y), starts.zAt(y));
    else if (c.ztst != 0)
        row(xl, 0, xr - xl, a0, starts.frameAt(y), c.zread || c.zwrite ? starts.zAt(y) : 0);
    if (Added)
        b.add(y);
    else
        b.yMin = b.yMax = y;
}

// wideRows's rows of several, drawn (ZTST is not 0): Masked when the scan mask may skip some, Zuse when Z is
// read or written (each row then starts Z too); Clip false: a triangle's rows inside the scissor's columns.
template <bool Masked, bool Zuse, bool Flat, bool Clip = true>
inline __attribute__((always_inline)) void drawWideRows(const Ctx& c, WideRowFn row, const RowStarts starts,
                                                        const Rows& R, Bounds& b) {
    // Flat: the colour (+0) stored once, not at every row.
    Attr a;
    if (Flat) a.c = _mm_setzero_ps();
    const auto one = [&](int y, int xl, int xr) __attribute__((always_inline)) {
        const Attr at = R.plane.at<Flat>(xl, y);
        if (!Flat) a.c = at.c;
        a.stqf = at.stqf;
        a.z = at.z;
        row(xl, 0, xr - xl, a, starts.frameAt(y), Zuse ? starts.zAt(y) : 0);
    };
    forEachRowBySide<Masked, Clip>(*c.st, R, b, one);
}

// drawWideRows for an untextured primitive in the dust's states (draw: plainRowsOf its row) with no scan
// mask: the rows gathered up to 64 at a time, each batch drawn by one call (the row's set-up once a batch).
// ZFlat (flat colour, Z not stepping across): a row's Z is Plane::at's without its x part, base.z + 0 * (x -
// ox) being base.z (or +0 for -0, a zero Z either way: the rows clamp Z to +0 and above), and no colour
// (PlainRow::c is read for Gouraud only). Clip false: a triangle's rows inside the scissor's columns.
template <bool Gouraud, bool Clip, bool ZFlat = false>
void plainWideRows(const Ctx& c, PlainRowsFn draw, const RowStarts starts, const Rows& R, Bounds& b) {
    if constexpr (!Gouraud && !ZFlat)
        if (R.plane.gx.z == 0.0) return plainWideRows<false, Clip, true>(c, draw, starts, R, b);
    constexpr int kBatch = 64;
    PlainRow rows[kBatch];
    PlainRow* next = rows;
    const double z0 = R.plane.base.z, dzy = R.plane.gy.z,
                 oy = _mm_cvtsd_f64(_mm_unpackhi_pd(R.plane.o, R.plane.o));
    const auto one = [&](int y, int xl, int xr) __attribute__((always_inline)) {
        if (ZFlat) {
            next->z = z0 + dzy * (double(y) - oy);
        } else {
            const Attr at = R.plane.at<!Gouraud>(xl, y);
            next->c = at.c;
            next->z = at.z;
        }
        next->x = xl;
        next->n = xr - xl;
        next->frow = starts.frameAt(y);
        next->zrow = starts.zAt(y);
        if (++next == rows + kBatch) {
            draw(rows, kBatch);
            next = rows;
        }
    };
    forEachRowBySide<false, Clip>(*c.st, R, b, one);
    if (next != rows) draw(rows, int(next - rows));
}

// rasterize's rows with eight-pixel spans: the primitive's shared values are set up once. Textured: the
// primitive's Fetch is kLinear, else kNone. Flat: a flat-shaded triangle's planes (see Plane::at).
template <bool Textured, bool Flat = false>
inline __attribute__((always_inline)) void wideRowsIn(const Ctx& c, Rows& R, Bounds& b) {
    const WideRowFn row = wideRowsCalled(c, Textured, R.plane.gx);
    const bool zuse = c.zread || c.zwrite;
    const RowStarts& starts = rowStartsOf(c);
    if (R.rect && R.y1 - R.y0 == 1) {
        // One row (most drawn triangles): forEachRow's steps once, with no look-ahead.
        const DrawState& st = *c.st;
        const int y = R.y0, xl = rectLeft(R, st), xr = rectRight(R, st);
        if (skipRow(st, y) || xl >= xr) return;
        wideRow(c, row, starts, R.plane.at(xl, y), y, xl, xr, b);
        return;
    }
    // A copy: the row's call may change g_rowStarts, for all the compiler knows.
    const RowStarts local = starts;
    if (c.ztst == 0) return forEachRow(*c.st, R, b, [](int, int, int) {}); // counted, none drawn
    // The state's choices once, not at every row (the row's call may change what c and st hold, for all the
    // compiler knows).
    if (unsigned(c.st->scanmsk - 2) < 2u)
        zuse ? drawWideRows<true, true, Flat>(c, row, local, R, b)
             : drawWideRows<true, false, Flat>(c, row, local, R, b);
    else if (const PlainRowsFn draw = Textured ? nullptr : plainRowsOf(row))
        R.inScissor ? (c.iip ? plainWideRows<true, false>(c, draw, local, R, b)
                             : plainWideRows<false, false>(c, draw, local, R, b))
                    : (c.iip ? plainWideRows<true, true>(c, draw, local, R, b)
                             : plainWideRows<false, true>(c, draw, local, R, b));
    else if (Textured && R.inScissor) // most of them: no scissor compares at each row
        zuse ? drawWideRows<false, true, Flat, false>(c, row, local, R, b)
             : drawWideRows<false, false, Flat, false>(c, row, local, R, b);
    else
        zuse ? drawWideRows<false, true, Flat>(c, row, local, R, b)
             : drawWideRows<false, false, Flat>(c, row, local, R, b);
}

// wideRowsIn of an untextured primitive (the dust's), and of a textured one, that also compiled for AVX2
// (the three-operand forms need fewer register copies) and chosen at load time.
template <bool Textured> void wideRows(const Ctx& c, Rows& R, Bounds& b) { wideRowsIn<Textured>(c, R, b); }
template <bool Flat = false>
__attribute__((target_clones("avx2", "default"))) void texturedRows(const Ctx& c, Rows& R, Bounds& b) {
    wideRowsIn<true, Flat>(c, R, b);
}

template <int F> void rasterize(const Ctx& ref, Rows& R, Bounds& b) {
    // The eight-pixel rows keep the values they share in gs_span8.cpp: no local copy of the context needed.
    if ((F == kLinear || F == kNone) && !R.orderFree && ref.wide && g_fast && g_wide && hasAvx2())
        return F == kLinear ? texturedRows(ref, R, b) : wideRows<false>(ref, R, b);
    const Ctx c = ref; // local: the frame stores cannot alias it
    const DrawState& st = *c.st;
    const Attr d = R.plane.gx;
    if (F == kNone && c.fill && R.orderFree && !st.scanmsk) {
        // Every pixel gets the same values, in any order: whole blocks at a time.
        const int xl = rectLeft(R, st), xr = rectRight(R, st);
        if (xl >= xr || R.y0 >= R.y1) return;
        g_stats.pixels += uint64_t(xr - xl) * uint64_t(R.y1 - R.y0);
        const Attr a = R.plane.at(xl, R.y0);
        if (c.zwrite)
            fillRect(c.mem, *c.zLayout, c.zbp, c.fbw, xl, xr, R.y0, R.y1, zAt(c, a.z),
                     c.zKind == 1 ? 0xFF000000u : 0);
        const uint32_t out = (c.iip ? packColor(a.c) : c.flatColour) | c.fbaBits;
        const uint32_t v16 =
            ((out >> 3) & 0x1F) | ((out >> 6) & 0x3E0) | ((out >> 9) & 0x7C00) | ((out >> 16) & 0x8000);
        fillRect(c.mem, *c.frameLayout, c.fbp, c.fbw, xl, xr, R.y0, R.y1, c.frameKind == 2 ? v16 : out,
                 c.frameKind == 1 ? 0xFF000000u : 0);
        b.add(R.y0);
        b.add(R.y1 - 1);
        return;
    }
    if (R.orderFree) return rasterizeTiles<F>(c, R, b);
    forEachRow(st, R, b,
               [&](int y, int xl, int xr) { pixels<F>(c, y, xl, 0, xr - xl, R.plane.at(xl, y), d); });
}

using RasterFn = void (*)(const Ctx&, Rows&, Bounds&); // the rows are used up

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

// Whether any of rows y0 .. y1 - 1 keeps a pixel after the edges (eTop above ySplit, eBottom from there
// on), the scan mask and the scissor. Most of a distant terrain's triangles keep none: they fall between
// two rows or two columns of pixel centres. The edges come by value: stepped in registers.
inline __attribute__((always_inline)) bool coversAPixel(const DrawState& st, int y0, int y1, int ySplit,
                                                        EdgeStep eLong, EdgeStep eTop, EdgeStep eBottom) {
    const auto rows = [&](int& y, int end, EdgeStep& e) {
        for (; y < end; ++y) {
            const int xa = eLong.ceil(), xb = e.ceil();
            eLong.next();
            e.next();
            if (skipRow(st, y)) continue;
            int xl = xa < xb ? xa : xb, xr = xa < xb ? xb : xa;
            if (xl < st.scx0) xl = st.scx0;
            if (xr > st.scx1 + 1) xr = st.scx1 + 1;
            if (xl < xr) return true;
        }
        return false;
    };
    int y = y0;
    return rows(y, ySplit < y1 ? ySplit : y1, eTop) || rows(y, y1, eBottom);
}

// The pixel boundaries ceil(x) on row y of the edges a0-b0 (low lane) and a1-b1 (high lane), as (x, y)
// pairs in pixels with a.y <= y < b.y: x = (a.x * dy + (y - a.y) * dx) / dy. For 12.4 positions below 2^20
// (the kick's are 16-bit) the numerator and dy are exact in double and x, the rounded quotient, is off by
// far less than 1 / (16 dy), the least amount by which a true quotient can lie above an integer: so its
// ceiling is the exact boundary (EdgeStep's in integers). Lanes 0 and 1 of the result.
inline __m128i rowCrossings(__m128d a0, __m128d b0, __m128d a1, __m128d b1, int y) {
    const __m128d ax = _mm_unpacklo_pd(a0, a1), ay = _mm_unpackhi_pd(a0, a1);
    const __m128d dx = _mm_sub_pd(_mm_unpacklo_pd(b0, b1), ax), dy = _mm_sub_pd(_mm_unpackhi_pd(b0, b1), ay);
    const __m128d x = _mm_div_pd(
        _mm_add_pd(_mm_mul_pd(ax, dy), _mm_mul_pd(_mm_sub_pd(_mm_set1_pd(double(y)), ay), dx)), dy);
    // Truncation is the ceiling but for a positive x that is no integer.
    const __m128i t = _mm_cvttpd_epi32(x);
    const __m128i up = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(x, _mm_cvtepi32_pd(t))), 0x08);
    return _mm_sub_epi32(t, up);
}

// Four doubles and four floats as generic vectors: one instruction a lane quad where the processor has
// 256-bit registers (drawPrimitive's AVX2 clone), two where it has 128-bit ones (its default clone).
typedef double D4 __attribute__((vector_size(32)));
typedef float F4 __attribute__((vector_size(16)));
typedef int64_t L4 __attribute__((vector_size(32)));

// A vertex's attributes in the rasterizer's units, four a vector, for the wide routes (STQ, no fog): (r, g,
// b, a), (s, t, q, z) (attrPairs's values, Z in the fog's lane: no span of those states reads fog); and z.
// scale4: (2^TW, 2^TH, 1, 1) (q times 1 is exact).
struct VA4 {
    D4 c, stqz;
    double z;
};
inline __attribute__((always_inline)) VA4 attrQuad(bool iip, D4 scale4, const Vertex& v) {
    VA4 o;
    if (iip) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i c = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v.rgba)), zero), zero);
        const I4 i = reinterpret_cast<I4>(c);
        o.c = D4{double(i[0]), double(i[1]), double(i[2]), double(i[3])};
    } else {
        o.c = D4{};
    }
    // (s, t, q, u) as one load, as the kick stores them (a load across two of its stores would wait for
    // both), u's lane cleared before the conversion (its bits as a float may be a denormal, slow to
    // convert) and then taking Z; converted lane by lane as one conversion (GCC makes two of
    // __builtin_convertvector).
    static_assert(offsetof(Vertex, s) % 16 == 0 && offsetof(Vertex, t) == offsetof(Vertex, s) + 4 &&
                  offsetof(Vertex, q) == offsetof(Vertex, s) + 8);
    __m128 stqu = _mm_loadu_ps(&v.s);
    asm("" : "+x"(stqu)); // one load: GCC would split it into three, as u's lane is not used
    const F4 f = reinterpret_cast<F4>(_mm_and_ps(stqu, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))));
    o.z = v.z;
    const D4 stq = D4{f[0], f[1], f[2], f[3]} * scale4;
    o.stqz = D4{stq[0], stq[1], stq[2], o.z};
    return o;
}

// EdgeStep::init's values of a triangle's three edges at once (out's lanes 0-2): the long edge p0-p2 and the
// top one p0-p1 from row y0, the bottom one p1-p2 from yBottom; an edge not drawn (top, bottom false) takes
// the long one's values, which keep every lane in range. P0, P1, P2: the positions in pixels (x, y). In
// doubles, in pixels: for 12.4 positions below 2^20 the products and sums are multiples of 1 / 256 below
// 2^41, exact; each quotient (a crossing in pixels, a slope in pixels a row), rounded once, is off by less
// than 2^-30, and a true one that is no integer lies at least 1 / (16 dy) >= 2^-25 from one, so the ceiling
// or floor of the rounded one is exact. The 12.4 values (f, rs, D) are the pixel ones times 256. Returns
// 1 / det, divided beside the slopes (the same division as one by one).
inline __attribute__((always_inline)) double edgesAtOnce(__m128d P0, __m128d P1, __m128d P2, int y0,
                                                         int yBottom, bool top, bool bottom, double det,
                                                         EdgeLanes& out) {
    typedef double D2 __attribute__((vector_size(16)));
    const D2 a0 = reinterpret_cast<D2>(P0), a2 = reinterpret_cast<D2>(P2),
             bTop = reinterpret_cast<D2>(top ? P1 : P2), aBottom = reinterpret_cast<D2>(bottom ? P1 : P0);
    const D4 ax = __builtin_shufflevector(a0, aBottom, 0, 0, 2, 0),
             ay = __builtin_shufflevector(a0, aBottom, 1, 1, 3, 1),
             bx = __builtin_shufflevector(a2, bTop, 0, 2, 0, 0),
             by = __builtin_shufflevector(a2, bTop, 1, 3, 1, 1);
    const double fy0 = y0;
    const D4 yv = {fy0, fy0, bottom ? double(yBottom) : fy0, fy0};
    const D4 dy = by - ay, dx = bx - ax;
    const D4 num = ax * dy + (yv - ay) * dx;
    D4 sn = dx, sd = dy;
    sn[3] = 1.0;
    sd[3] = det;
    const D4 q = num / dy, sq = sn / sd; // sq: lanes 0-2 dx / dy, lane 3 1 / det
    // The nearest integers (adding and taking away 1.5 * 2^52 rounds below 2^51), then one up where that
    // lies below (the ceiling) or down where above (the floor).
    const D4 big = {0x1.8p52, 0x1.8p52, 0x1.8p52, 0x1.8p52};
    const D4 qn = (q + big) - big, sqn = (sq + big) - big;
    const L4 one = reinterpret_cast<L4>(D4{1, 1, 1, 1});
    const D4 c = qn + reinterpret_cast<D4>((qn < q) & one), s = sqn - reinterpret_cast<D4>((sqn > sq) & one);
    out.c = __builtin_convertvector(c, I4);
    out.f = __builtin_convertvector((c * dy - num) * 256.0, I4);
    out.qs = __builtin_convertvector(s, I4);
    out.rs = __builtin_convertvector((dx - s * dy) * 256.0, I4);
    out.D = __builtin_convertvector(dy * 256.0, I4);
    return sq[3];
}

// The last set-up's (setUp) texScaleOf as attrQuad's scale4, (2^TW, 2^TH, 1, 1): kept for the state, so
// the wide routes read it whole instead of widening the pair at every triangle.
D4 g_texScale4;

// The attribute planes of a triangle p0, p1, p2 sorted by y: P0 p0's position in pixels (x, y), D1 and D2
// p1's and p2's less P0; inv 1 / the determinant. iip, fst: the state's (constants where the caller knows
// them); scale: texScaleOf(the state). Quad: four attributes a vector (VA4), for the routes only the
// AVX2 clone takes (on 128-bit registers the vectors go through the stack; their states have no fog, see
// attrQuad), else two (VA2); Quad takes the set-up's g_texScale4 for scale. Both do the same operations in
// the same order as one by one, so they make the same values.
template <bool Quad>
inline __attribute__((always_inline)) Plane planesOf(bool iip, bool fst, __m128d scale, const Vertex& p0,
                                                     const Vertex& p1, const Vertex& p2, __m128d P0,
                                                     __m128d D1, __m128d D2, double inv) {
    const auto lo = [](__m128d v) { return _mm_cvtsd_f64(v); };
    const auto hi = [](__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); };
    if constexpr (Quad) {
        const D4 scale4 = g_texScale4;
        const VA4 a0 = attrQuad(iip, scale4, p0), a1 = attrQuad(iip, scale4, p1),
                  a2 = attrQuad(iip, scale4, p2);
        const double e1x = lo(D1), e1y = hi(D1), e2x = lo(D2), e2y = hi(D2);
        // Z's planes in lane 3 beside s, t and q, by the pairs' zPlanes's operations in their order.
        const auto grad = [&](D4 A0, D4 A1, D4 A2, D4 & dx, D4 & dy) __attribute__((always_inline)) {
            const D4 d1 = A1 - A0, d2 = A2 - A0;
            dx = (d1 * e2y - d2 * e1y) * inv;
            dy = (d2 * e1x - d1 * e2x) * inv;
        };
        // Flat shading takes the kick vertex's colour (Ctx::flatColour): no pixel reads its plane then.
        D4 cx{}, cy{}, stx, sty;
        if (iip) grad(a0.c, a1.c, a2.c, cx, cy);
        grad(a0.stqz, a1.stqz, a2.stqz, stx, sty);
        // The fog lane takes Z as a float, which no span of these states reads (finite: Z lies below 2^32 and
        // its steps far below float's range).
        const auto plane = [iip](D4 c, D4 stqz, double z) __attribute__((always_inline)) {
            Attr a;
            a.c = iip ? reinterpret_cast<__m128>(__builtin_convertvector(c, F4)) : _mm_setzero_ps();
            a.stqf = reinterpret_cast<__m128>(__builtin_convertvector(stqz, F4));
            a.z = z;
            return a;
        };
        return {plane(a0.c, a0.stqz, a0.z), plane(cx, stx, stx[3]), plane(cy, sty, sty[3]), P0};
    } else {
        const auto zPlanes = [&](double z0, double z1, double z2, double& dzx, double& dzy) {
            dzx = ((z1 - z0) * hi(D2) - (z2 - z0) * hi(D1)) * inv;
            dzy = ((z2 - z0) * lo(D1) - (z1 - z0) * lo(D2)) * inv;
        };
        const VA2 a0 = attrPairs(fst, scale, p0), a1 = attrPairs(fst, scale, p1),
                  a2 = attrPairs(fst, scale, p2);
        const __m128d e1x = _mm_unpacklo_pd(D1, D1), e1y = _mm_unpackhi_pd(D1, D1),
                      e2x = _mm_unpacklo_pd(D2, D2), e2y = _mm_unpackhi_pd(D2, D2), vinv = _mm_set1_pd(inv);
        const auto grad = [&](__m128d A0, __m128d A1, __m128d A2, __m128d& dx, __m128d& dy) {
            const __m128d d1 = _mm_sub_pd(A1, A0), d2 = _mm_sub_pd(A2, A0);
            dx = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d1, e2y), _mm_mul_pd(d2, e1y)), vinv);
            dy = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d2, e1x), _mm_mul_pd(d1, e2x)), vinv);
        };
        __m128d rg0 = _mm_setzero_pd(), ba0 = rg0, rgx = rg0, rgy = rg0, bax = rg0, bay = rg0, stx, sty, qfx,
                qfy;
        if (iip) {
            rg0 = a0.rg;
            ba0 = a0.ba;
            grad(a0.rg, a1.rg, a2.rg, rgx, rgy);
            grad(a0.ba, a1.ba, a2.ba, bax, bay);
        }
        grad(a0.st, a1.st, a2.st, stx, sty);
        grad(a0.qf, a1.qf, a2.qf, qfx, qfy);
        const auto plane = [iip](__m128d rg, __m128d ba, __m128d stv, __m128d qf, double z) {
            Attr a;
            a.c = iip ? _mm_movelh_ps(_mm_cvtpd_ps(rg), _mm_cvtpd_ps(ba))
                      : _mm_setzero_ps(); // zeros as converted
            a.stqf = _mm_movelh_ps(_mm_cvtpd_ps(stv), _mm_cvtpd_ps(qf));
            a.z = z;
            return a;
        };
        double dzx, dzy;
        zPlanes(a0.z, a1.z, a2.z, dzx, dzy);
        return {plane(rg0, ba0, a0.st, a0.qf, a0.z), plane(rgx, bax, stx, qfx, dzx),
                plane(rgy, bay, sty, qfy, dzy), P0};
    }
}

// Where triangle sends its rows: to fn (any state), or straight to the eight-pixel rows of a perspective-
// textured state without fog they take (rasterize's tests answered; a one-row triangle then goes to its span
// without the rows), flat or Gouraud shaded: its planes then set up for that state alone.
enum TriangleRoute { kViaFn, kWideFlat, kWideGouraud };

// The order by y of three vertices (equal ones in their order) from which pairs are out of order: bit 0
// v1.y < v0.y, bit 1 v2.y < v0.y, bit 2 v2.y < v1.y. Each entry holds the first, second and third vertex's
// byte offset in bits 0-7, 8-15 and 16-23; codes 2 and 5 (no order) cannot occur.
constexpr unsigned byY(unsigned first, unsigned second, unsigned third) {
    return unsigned(first * sizeof(Vertex)) | unsigned(second * sizeof(Vertex)) << 8 |
           unsigned(third * sizeof(Vertex)) << 16;
}
static_assert(2 * sizeof(Vertex) < 256);
constexpr unsigned kByY[8] = {byY(0, 1, 2), byY(1, 0, 2), byY(0, 1, 2), byY(1, 2, 0),
                              byY(0, 2, 1), byY(0, 1, 2), byY(2, 0, 1), byY(2, 1, 0)};

// The last set-up's scissor columns [scx0, scx1 + 1) as the bounds a row's (least, greatest) pair is cut to:
// lane 0 raised to g_colsLow's, lane 1 lowered to g_colsHigh's, the one of the row's parity (the other lanes
// leave it as it is); a parity the scan mask skips has INT32_MIN there, which leaves no pixel. Its rows
// [scy0, scy1 + 1) likewise, for a triangle's (top, middle, bottom) rows: lane 0 raised, lane 2 lowered.
// g_fifteens: 15 in every lane, set with them (ceil16's term): a load folds into the add, where the constant
// is built in a register by three instructions at every triangle.
I4 g_colsLow, g_colsHigh[2], g_rowsLow, g_rowsHigh, g_fifteens;
// The last set-up's least and greatest 12.4 x whose ceiling lies inside its scissor's columns
// (Rows::inScissor).
int g_xInScissor[2];

// A triangle's set-up and rows (triangle, or inline where drawPrimitive takes the commonest route).
template <int Route>
inline __attribute__((always_inline)) void triangleBody(const Ctx& c, RasterFn fn, const Vertex* in,
                                                        Bounds& b) {
    const DrawState& st = *c.st;
    constexpr bool wide = Route != kViaFn;
    const bool iip = wide ? Route == kWideGouraud : st.iip, fst = wide ? false : st.fst;
    const __m128d scale = wide ? _mm_setzero_pd() : texScaleOf(st); // the wide routes' is g_texScale4
    // Sorted by y, equal ones in their order: the three pairs' comparisons, side by side ((y0, y0, y1) above
    // (y1, y2, y2), lane 3 y1 against itself), pick the order from kByY (no branches), as byte offsets of
    // the vertices.
    const __m128i ys = __m128i(I4{in[0].y, in[1].y, in[2].y, 0});
    const unsigned order = kByY[_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(
        _mm_shuffle_epi32(ys, _MM_SHUFFLE(1, 1, 0, 0)), _mm_shuffle_epi32(ys, _MM_SHUFFLE(1, 2, 2, 1)))))];
    const auto at = [in](unsigned offset) {
        return reinterpret_cast<const Vertex*>(reinterpret_cast<const char*>(in) + offset);
    };
    const Vertex *v0 = at(order & 0xFF), *v1 = at((order >> 8) & 0xFF), *v2 = at(order >> 16);
    const Vertex &p0 = *v0, &p1 = *v1, &p2 = *v2;
    // Positions in pixels as (x, y) pairs (each coordinate converted and scaled exactly), and the two edges
    // from p0.
    const auto xy = [](const Vertex& p) {
        return reinterpret_cast<I4>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p.x)));
    };
    const I4 q0 = xy(p0), q1 = xy(p1), q2 = xy(p2); // (x, y, 0, 0) in 12.4
    const auto pos = [](I4 q) { return _mm_mul_pd(_mm_cvtepi32_pd(__m128i(q)), _mm_set1_pd(1.0 / 16.0)); };
    const __m128d P0 = pos(q0), P1 = pos(q1), P2 = pos(q2), D1 = _mm_sub_pd(P1, P0), D2 = _mm_sub_pd(P2, P0);
    // (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
    const __m128d cross = _mm_mul_pd(D1, _mm_shuffle_pd(D2, D2, 1)),
                  crossHigh = _mm_unpackhi_pd(cross, cross);
    // The difference of two finite doubles is 0 just when they are equal.
    if (_mm_cvtsd_f64(cross) == _mm_cvtsd_f64(crossHigh)) return;
    const double det = _mm_cvtsd_f64(_mm_sub_sd(cross, crossHigh));
    ++g_stats.triangles;
    // The rows and edges first: a triangle that keeps no pixel needs no attribute planes. The first rows on
    // or below the vertices, ceil16 of each y (in 32 bits: 12.4 positions lie below 2^20), in their order by
    // y, the top one raised to the scissor's first row and the bottom one lowered to its end, as one vector.
    const I4 y01 = __builtin_shufflevector(q0, q1, 1, 5, 1, 5),
             rows = (__builtin_shufflevector(y01, q2, 0, 1, 5, 5) + g_fifteens) >> 4,
             rowsRaised = rows < g_rowsLow ? g_rowsLow : rows,
             rowsCut = rowsRaised < g_rowsHigh ? rowsRaised : g_rowsHigh;
    const int y0 = rowsCut[0], ySplit = rowsCut[1], y1 = rowsCut[2];
    if (y0 >= y1) return;
    // The edges stay in registers until the triangle is known to keep a pixel: copies of what was just
    // stored field by field would wait for those stores.
    if (y1 - y0 == 1) {
        // One row (most of a distant terrain's triangles): the pixel boundaries of its two edges there, the
        // row then drawn as a rectangle's (the same pixels, with no edges to step).
        const int y = y0;
        // The short edge is the one above the middle vertex or the one below it: no pattern, so masks (a
        // blend where the processor has one). y < ySplit, the ceiling of p1.y / 16, for y < p1.y / 16: in
        // doubles (exact), as one compare in both lanes (y's pair is rowCrossings's).
        typedef double V2 __attribute__((vector_size(16)));
        const V2 rowY = V2(_mm_set1_pd(double(y))), middleY = V2(_mm_unpackhi_pd(P1, P1));
        const auto pick = [rowY, middleY](__m128d ifAbove, __m128d ifBelow) {
            return __m128d(rowY < middleY ? V2(ifAbove) : V2(ifBelow));
        };
        // The two crossings as (least, greatest), then cut to the scissor (rectLeft and rectRight of that
        // row) and the scan mask, as vectors.
        const I4 x = reinterpret_cast<I4>(rowCrossings(P0, P2, pick(P0, P1), pick(P1, P2), y));
        const I4 swapped = __builtin_shufflevector(x, x, 1, 0, 3, 2), least = x < swapped ? x : swapped,
                 greatest = x < swapped ? swapped : x,
                 r = __builtin_shufflevector(least, greatest, 0, 5, 2, 7),
                 raised = r < g_colsLow ? g_colsLow : r, high = g_colsHigh[y & 1],
                 cut = raised < high ? raised : high;
        const int rx0 = r[0], rx1 = r[1], xl = cut[0], xr = cut[1];
        if ((wide || g_fast) && xl >= xr) return; // skipRow's rows too; the wide routes are fast paths
        const double inv = 1.0 / det;
        if constexpr (wide) {
            // wideRows's one row (its tests answered above), with the planes in locals; the start values
            // before the call, so that only they and the steps are kept across it. The step across copied
            // field by field: the plane's address is not taken, so its other values are not stored.
            const Plane plane = planesOf<wide>(iip, fst, scale, p0, p1, p2, P0, D1, D2, inv);
            const Attr a0 = plane.at<Route == kWideFlat>(xl, y);
            Attr d;
            d.c = plane.gx.c;
            d.stqf = plane.gx.stqf;
            d.z = plane.gx.z;
            const WideRowFn row = wideRowsFor(c, true, d);
            const RowStarts& starts = rowStartsOf(c);
            wideRow<false, true>(c, row, starts, a0, y, xl, xr, b);
            return;
        }
        Rows R;
        R.y0 = y0;
        R.y1 = y1;
        R.ySplit = ySplit;
        R.rect = true;
        R.rx0 = rx0;
        R.rx1 = rx1;
        R.plane = planesOf<wide>(iip, fst, scale, p0, p1, p2, P0, D1, D2, inv);
        return fn(c, R, b);
    }
    Rows R;
    R.y0 = y0;
    R.y1 = y1;
    R.ySplit = ySplit;
    // Only the edges of the rows drawn: the top one above ySplit, the bottom one from there on.
    const int yBottom = R.y0 > R.ySplit ? R.y0 : R.ySplit;
    const bool hasTop = R.y0 < R.ySplit, hasBottom = yBottom < R.y1;
    double inv;
    if (wide || g_fast) {
        inv = edgesAtOnce(P0, P1, P2, R.y0, yBottom, hasTop, hasBottom, det, R.edges);
    } else {
        // The general path edge by edge. The edges' reciprocals and the determinant's in two packed divides.
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d rLongTop = _mm_div_pd(one, _mm_setr_pd(16.0 * (p2.y - p0.y), 16.0 * (p1.y - p0.y)));
        const __m128d rBottomDet = _mm_div_pd(one, _mm_setr_pd(16.0 * (p2.y - p1.y), det));
        EdgeStep eLong, eTop{}, eBottom{};
        eLong.init(p0, p2, R.y0, _mm_cvtsd_f64(rLongTop));
        if (hasTop) eTop.init(p0, p1, R.y0, _mm_cvtsd_f64(_mm_unpackhi_pd(rLongTop, rLongTop)));
        if (hasBottom) eBottom.init(p1, p2, yBottom, _mm_cvtsd_f64(rBottomDet));
        R.edges.set(0, eLong);
        R.edges.set(1, eTop);
        R.edges.set(2, eBottom);
        inv = _mm_cvtsd_f64(_mm_unpackhi_pd(rBottomDet, rBottomDet));
    }
    // The eight-pixel rows test each row themselves: nearly every triangle of several rows keeps a pixel, so
    // the wide routes leave out the test first (the planes of the few that keep none are set up for nothing).
    if (!wide && g_fast &&
        !coversAPixel(st, R.y0, R.y1, R.ySplit, R.edges.lane(0), R.edges.lane(1), R.edges.lane(2)))
        return;
    R.longLeft = det > 0.0;
    // Each row's bounds are the ceilings of its edges' crossings, which lie between the vertices' least and
    // greatest x: ceil(x / 16) >= scx0 for x >= 16 scx0 - 15, <= scx1 + 1 for x <= 16 scx1 + 16 (12.4).
    {
        const I4 m = q0 < q1 ? q0 : q1, n = q0 < q1 ? q1 : q0;
        const I4 lo = m < q2 ? m : q2, hi = n < q2 ? q2 : n;
        const int xMin = lo[0], xMax = hi[0];
        R.inScissor = xMin >= g_xInScissor[0] && xMax <= g_xInScissor[1];
    }
    R.plane = planesOf<wide>(iip, fst, scale, p0, p1, p2, P0, D1, D2, inv);
    if constexpr (wide)
        texturedRows<Route == kWideFlat>(c, R, b);
    else
        fn(c, R, b);
}

// Also compiled for AVX2 (the three-operand forms need fewer register copies), chosen at load time.
template <int Route>
__attribute__((target_clones("avx2", "default"))) void triangle(const Ctx& c, RasterFn fn, const Vertex* in,
                                                                Bounds& b) {
    triangleBody<Route>(c, fn, in, b);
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
    R.plane = {toAttr(base), toAttr(gx), toAttr(gy), _mm_setr_pd(x0, y0)};
    R.rx0 = int(ceilDiv(p0.x < p1.x ? p0.x : p1.x, 16));
    R.rx1 = int(ceilDiv(p0.x < p1.x ? p1.x : p0.x, 16));
    R.y0 = int(ceilDiv(p0.y < p1.y ? p0.y : p1.y, 16));
    R.y1 = int(ceilDiv(p0.y < p1.y ? p1.y : p0.y, 16));
    clipRows(st, R);
    R.orderFree = orderFree(c, rectLeft(R, st), rectRight(R, st), R.y0, R.y1);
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
    R.plane = {toAttr(at), toAttr(zero), toAttr(zero), _mm_setr_pd(double(px), double(py))};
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

template <int F> void decodeWith(const Ctx& ref, uint32_t W, uint32_t H, uint32_t* out) {
    const Ctx c = ref; // local: the stores into out cannot alias it, so its fields stay in registers
    for (uint32_t v = 0; v < H; ++v, out += W) {
        const uint32_t row = texRow(c, v);
        for (uint32_t u = 0; u < W; ++u) out[u] = texel<F>(c, row, u, v);
    }
}

// decodeWith for the 32-bit formats (k32) and PSMT8 (k8), eight texels at a time: the eight of a row from a
// multiple of 8 lie in one block at kGroupOffsets from the first (PSMT8 swaps the groups of four on the
// rows of xorMask 4), so one column lookup and one wrap (the block never straddles it) serve the eight.
// W >= 8.
template <int F> void decodeGroups(const Ctx& ref, uint32_t W, uint32_t H, uint32_t* out) {
    const Ctx c = ref; // local: the stores into out cannot alias it
    const auto rows = [&](uint32_t v, auto swap) __attribute__((always_inline)) {
        constexpr int s = decltype(swap)::value ? 4 : 0;
        const uint32_t row = texRow(c, v);
        for (uint32_t u = 0; u < W; u += 8) {
            const uint8_t* p = c.mem + ((row + c.texColumns[u]) & c.texWrap);
            if constexpr (F == k32) {
                const auto pair = [p](int j) {
                    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + j));
                };
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + u),
                                 _mm_unpacklo_epi64(pair(kGroupOffsets[0]), pair(kGroupOffsets[2])));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + u + 4),
                                 _mm_unpacklo_epi64(pair(kGroupOffsets[4]), pair(kGroupOffsets[6])));
            } else {
#pragma GCC unroll 8
                for (int j = 0; j < 8; ++j) out[u + j] = c.palette[p[kGroupOffsets[j ^ s]]];
            }
        }
    };
    for (uint32_t v = 0; v < H; ++v, out += W) {
        if (F == k8 && ((v >> 1) ^ (v >> 2)) & 1)
            rows(v, std::true_type{});
        else
            rows(v, std::false_type{});
    }
}

} // namespace
} // namespace gs::raster

namespace gs {

using namespace raster;

RasterStats& rasterStats() { return g_stats; }

void decodeTexture(const DrawState& st, uint32_t* out) {
    Ctx c;
    prepareTexture(st, c);
    uint32_t W = 1u << st.tw, H = 1u << st.th;
    switch (st.tpsm) {
    case PSMCT32:
    case PSMZ32: W >= 8 ? decodeGroups<k32>(c, W, H, out) : decodeWith<k32>(c, W, H, out); break;
    case PSMCT24:
    case PSMZ24: decodeWith<k24>(c, W, H, out); break;
    case PSMT8: W >= 8 ? decodeGroups<k8>(c, W, H, out) : decodeWith<k8>(c, W, H, out); break;
    case PSMT4: decodeWith<k4>(c, W, H, out); break;
    case PSMT8H: decodeWith<k8H>(c, W, H, out); break;
    case PSMT4HL: decodeWith<k4HL>(c, W, H, out); break;
    case PSMT4HH: decodeWith<k4HH>(c, W, H, out); break;
    default: decodeWith<k16>(c, W, H, out); break;
    }
}

namespace raster {

void setStep(const Ctx& c, const Attr& d) { stepOf(c, d); }

namespace {

// LastSetUp's serial for a set-up not to be shared; the GS's serials count up from 1 and never reach it.
constexpr uint64_t kNoSerial = ~uint64_t(0);

// The last primitive's set-up, reused while the state is the same (see DrawState::serial); the general
// path (the tests' reference) prepares every primitive afresh.
struct LastSetUp {
    Ctx c;
    RasterFn fn;
    // A triangle's route and function: a state the eight-pixel spans take goes to them directly (rasterize's
    // tests answered), inline for a perspective-textured one (TriangleRoute), else through triFn.
    RasterFn triFn;
    int route;
    // The state's serial, or kNoSerial (serial 0, the general path).
    uint64_t serial = kNoSerial;
    const uint32_t* decoded;
    bool bilinear;
};
LastSetUp g_last;

// Out of line: most primitives reuse the last set-up, and their path keeps fewer registers without it.
__attribute__((noinline)) void setUp(const DrawState& st) {
    LastSetUp& l = g_last;
    l.fn = prepare(st, l.c) ? rasterFor(st) : nullptr;
    const RasterFn wideFn = l.fn && g_fast && l.c.wide && (!st.tme || st.decoded) && hasAvx2() && g_wide
                                ? (st.tme ? texturedRows<> : wideRows<false>)
                                : nullptr;
    l.triFn = wideFn ? wideFn : l.fn;
    if (wideFn) renewRowStarts(l.c);
    // The wide routes draw their rows: ZTST 0 (NEVER) goes through texturedRows, which only counts them, and
    // so does fog (the routes' planes carry Z in its lane).
    l.route = wideFn == texturedRows<> && !st.fst && !st.fge && st.ztst != 0
                  ? (st.iip ? kWideGouraud : kWideFlat)
                  : kViaFn;
    // A state that draws nothing (bad registers, rare) is set up again at each primitive, so that the
    // primitives of a kept set-up need not test for it.
    l.serial = g_fast && st.serial && l.fn ? st.serial : kNoSerial;
    g_texScale4 = D4{double(1 << st.tw), double(1 << st.th), 1.0, 1.0};
    g_colsLow = I4{st.scx0, INT32_MIN, INT32_MIN, INT32_MIN};
    for (int parity = 0; parity < 2; ++parity)
        g_colsHigh[parity] =
            I4{INT32_MAX, skipRow(st, parity) ? INT32_MIN : st.scx1 + 1, INT32_MAX, INT32_MAX};
    g_rowsLow = I4{st.scy0, INT32_MIN, INT32_MIN, INT32_MIN};
    g_rowsHigh = I4{INT32_MAX, INT32_MAX, st.scy1 + 1, INT32_MAX};
    g_fifteens = I4{15, 15, 15, 15};
    g_xInScissor[0] = 16 * st.scx0 - 15;
    g_xInScissor[1] = 16 * st.scx1 + 16;
    l.decoded = st.decoded;
    l.bilinear = st.bilinear;
}

// Points, lines and sprites (drawPrimitive's triangles stay inline); an unknown type draws nothing.
__attribute__((noinline)) void drawOther(const DrawState& st, Ctx& c, RasterFn fn, const Vertex* v,
                                         Bounds& b) {
    switch (st.type) {
    case 0:
        c.flatColour = v[0].rgba;
        dot(c, fn, int(floorDiv(v[0].x + 8, 16)), int(floorDiv(v[0].y + 8, 16)), attrOf(st, v[0]), b);
        break;
    case 1:
    case 2:
        c.flatColour = v[1].rgba;
        line(c, fn, v[0], v[1], b);
        break;
    case 6:
        c.flatColour = v[1].rgba;
        c.fill = g_fast && !st.tme && !st.fge && !st.abe && (!st.ate || st.atst == 1) && !st.date &&
                 st.ztst == 1 && !c.dither &&
                 (c.frameKind == 2 ? c.fbmsk16 == 0
                                   : (c.fbmsk & (c.frameKind == 1 ? 0xFFFFFFu : 0xFFFFFFFFu)) == 0);
        sprite(c, fn, v[0], v[1], b);
        c.fill = false; // the set-up's other primitives draw no fills
        break;
    default: break;
    }
}

} // namespace
} // namespace raster

// Both choose among the set-ups: the last one is not kept.
void setFastPaths(bool on) {
    g_fast = on;
    g_last.serial = kNoSerial;
}
void setWideSpans(bool on) {
    g_wide = on;
    g_last.serial = kNoSerial;
}

// Also compiled for AVX2, chosen at load time where the processor has it: the three-operand forms need
// fewer register copies.
__attribute__((target_clones("avx2", "default"))) DrawnRows drawPrimitiveRows(const DrawState& st,
                                                                              const Vertex* v) {
    LastSetUp& l = g_last;
    // Rare (a new state's first primitive): kept off the straight path.
    if (__builtin_expect(st.serial != l.serial || st.decoded != l.decoded || st.bilinear != l.bilinear ||
                             l.c.st != &st,
                         0)) {
        setUp(st);
        if (!l.fn) return {1 << 30, -(1 << 30)}; // none
    }
    Ctx& c = l.c; // only the kick vertex's colour (and a sprite's fill flag) differ between its primitives
    Bounds b;
    if (st.type - 3u < 3u) {
        c.flatColour = v[2].rgba;
        // The wide routes (the terrain's flat triangles, most of them, and the Gouraud ones) inline: no
        // second call's registers saved, and their planes in the AVX2 clone's 256-bit registers. They draw
        // their rows themselves (no function: l.fn is read only where used).
        if (l.route == kWideFlat)
            triangleBody<kWideFlat>(c, nullptr, v, b);
        else if (l.route == kWideGouraud)
            triangleBody<kWideGouraud>(c, nullptr, v, b);
        else
            triangle<kViaFn>(c, l.triFn, v, b);
    } else {
        drawOther(st, c, l.fn, v, b); // l.fn not null: a set-up without one keeps no serial
    }
    return {b.yMin, b.yMax};
}

} // namespace gs
