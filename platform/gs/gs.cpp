// GS stand-in: the register file, the draw state built from it, vertex kicks, the privileged registers,
// start-up and reset.
#include "platform/ee/ee_pump.h"
#include "platform/ee/kernel.h"
#include "platform/gs/gs_span.h"
#include "platform/gs/gs_span_ops.h"
#include "platform/gs/gs_state.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include <emmintrin.h>
#include <immintrin.h>

namespace gs::detail {

State* g = nullptr;

namespace {

// Installed once by the host; run when the GS first starts.
StartHook g_startHook = nullptr;

bool knownRegister(uint32_t a) {
    return a <= 0x0A || a == 0x0C || a == 0x0D || (a >= 0x14 && a <= 0x1C) || a == 0x22 ||
           (a >= 0x34 && a <= 0x37) || a == 0x3B || a == 0x3D || a == 0x3F || (a >= 0x40 && a <= 0x54) ||
           (a >= 0x60 && a <= 0x62) || a == 0x7F;
}

void onVblank(void*, uint64_t field);

// The registers a draw state is built from: those of the primitive's context (register + context) and
// the shared ones.
constexpr uint32_t kContextInputs[] = {reg::FRAME_1, reg::ZBUF_1, reg::TEST_1,  reg::ALPHA_1,
                                       reg::FBA_1,   reg::TEX0_1, reg::CLAMP_1, reg::SCISSOR_1};
constexpr uint32_t kSharedInputs[] = {reg::PABE,    reg::COLCLAMP, reg::TEXA, reg::FOGCOL,
                                      reg::SCANMSK, reg::DTHE,     reg::DIMX};
static_assert(2 + std::size(kContextInputs) + std::size(kSharedInputs) == sizeof State::Built::inputs / 8);
// Where each input sits in State::Built::inputs: the attribute bits, the CLUT's version, kContextInputs' and
// kSharedInputs' registers in their order.
enum Input : uint32_t {
    kAttrBits,
    kClutVersion,
    kFrame,
    kZbuf,
    kTest,
    kAlpha,
    kFba,
    kTex0,
    kClamp,
    kScissor,
    kPabe,
    kColclamp,
    kTexa,
    kFogcol,
    kScanmsk,
    kDthe,
    kDimx
};
static_assert(kContextInputs[kTex0 - 2] == reg::TEX0_1 && kContextInputs[kScissor - 2] == reg::SCISSOR_1 &&
              kSharedInputs[kTexa - kPabe] == reg::TEXA && kSharedInputs[kDimx - kPabe] == reg::DIMX);

// The filter choice of attrs and its context's TEX1, and that of a primitive of it from its kick vertex.
Filter filterOf(uint64_t attrs) {
    const reg::Prim pa = reg::Prim::of(attrs);
    const reg::Tex1 tex1 = reg::Tex1::of(g->reg[reg::TEX1_1 + pa.ctxt]);
    Filter f;
    f.min = tex1.mmin == 1 || tex1.mmin == 4 || tex1.mmin == 5;
    f.mag = tex1.mmag;
    f.bilinear = f.min; // both filters the same (most states): the LOD cannot matter
    if (f.mag == f.min) return f;
    f.lod = tex1.k / 16.0f;
    f.perQ = !tex1.lcm && !pa.fst;
    f.scale = float(1 << tex1.l);
    f.bilinear = f.lod < 0 ? f.mag : f.min;
    return f;
}
inline bool bilinearAt(const Filter& f, const Vertex& kick) {
    if (!f.perQ) return f.bilinear;
    float lod = f.lod;
    float q = kick.q < 0 ? -kick.q : kick.q;
    if (q > 0) {
        // log2(1/q) from the float's exponent and a linear mantissa step: enough to pick the filter.
        int e;
        float m = std::frexp(q, &e);
        lod += f.scale * -(float(e - 1) + (m * 2.0f - 1.0f));
    }
    return lod < 0 ? f.mag : f.min;
}

void buildDrawState(uint64_t attrs) {
    const uint64_t* r = g->reg;
    const reg::Prim pa = reg::Prim::of(attrs);
    const uint32_t ctx = pa.ctxt;
    // The state is made of these alone: when they are what it was built from (a register written again
    // with its value, another primitive type), it stays, serial included.
    uint64_t in[sizeof State::Built::inputs / 8];
    size_t k = 0;
    in[k++] = attrs & 0x7F8; // PRIM bits 3-10: IIP, TME, FGE, ABE, AA1, FST, CTXT, FIX
    in[k++] = g->clut.version();
    const uint64_t* const rc = r + ctx; // the context's registers at their first context's addresses
#pragma GCC unroll 8
    for (uint32_t a : kContextInputs) in[k++] = rc[a];
#pragma GCC unroll 8
    for (uint32_t a : kSharedInputs) in[k++] = r[a];
    g->drawAttrs = attrs;
    g->drawDirty = false;
    g->filter = filterOf(attrs);
    // Input by input, most often unequal at the first (the attribute bits): a block compare would load the
    // words just stored as pairs in one load and wait for those stores.
    const auto builtFrom = [&in](const State::Built& slot) {
        bool same = slot.built;
#pragma GCC unroll 17
        for (size_t i = 0; i < std::size(in) && same; ++i) same = in[i] == slot.inputs[i];
        return same;
    };
    State::Built* b = &g->built[g->live];
    if (raster::g_fast) {
        if (builtFrom(*b)) return;
        // Else the other one: the state before, when its inputs come back, is in use again as it was left
        // (serial included); else the new state is built over it.
        const int other = g->live ^ 1;
        b = &g->built[other];
        g->live = other;
        g->draw = &b->st;
        g->scissorLo = b->scissorLo;
        g->scissorHi = b->scissorHi;
        if (builtFrom(*b)) return;
    }
    // Another state, over the older one: only the fields of the inputs that changed since it was built are
    // made again (all of them at its first build and on the general path, which builds every primitive's
    // state afresh).
    DrawState& st = b->st;
    const bool afresh = !raster::g_fast || !b->built;
    const uint64_t* const was = b->inputs;
    const auto changed = [&](Input i) { return afresh || in[i] != was[i]; };
    st.mem = g->mem;
    if (changed(kAttrBits)) {
        st.iip = pa.iip;
        st.tme = pa.tme;
        st.fge = pa.fge;
        st.abe = pa.abe;
        st.fst = pa.fst;
    }

    // A format's layout never changes: the one of the last build stays while its format does.
    const auto layout = [](uint32_t psm, uint32_t& had, const Layout*& L) {
        if (psm != had || !L) L = layoutOf(psm);
        had = psm;
    };
    if (changed(kFrame)) {
        const reg::Frame frame = reg::Frame::of(in[kFrame]);
        st.fbp = frame.fbp * 32;
        st.fbw = frame.fbw;
        layout(frame.psm, st.fpsm, st.frameLayout);
        st.fbmsk = frame.fbmsk;
    }
    if (changed(kZbuf)) {
        const reg::Zbuf zbuf = reg::Zbuf::of(in[kZbuf]);
        st.zbp = zbuf.zbp * 32;
        layout(zbuf.psm | 0x30, st.zpsm, st.zLayout);
        st.zmsk = zbuf.zmsk;
    }
    if (changed(kTest)) {
        const reg::Test test = reg::Test::of(in[kTest]);
        st.ate = test.ate;
        st.atst = int(test.atst);
        st.aref = int(test.aref);
        st.afail = int(test.afail);
        st.date = test.date;
        st.datm = test.datm;
        // ZTE = 0 behaves as ALWAYS; Z is still written unless ZMSK.
        st.ztst = test.zte ? int(test.ztst) : 1;
    }
    if (changed(kAlpha)) {
        const reg::Alpha alpha = reg::Alpha::of(in[kAlpha]);
        auto sel = [](uint32_t v) { return v == 3 ? 2 : int(v); };
        st.blendA = sel(alpha.a);
        st.blendB = sel(alpha.b);
        st.blendC = sel(alpha.c);
        st.blendD = sel(alpha.d);
        st.blendFix = int(alpha.fix);
    }
    st.pabe = in[kPabe] & 1;
    st.colclamp = in[kColclamp] & 1;
    st.fba = in[kFba] & 1;

    const uint64_t tex0Bits = in[kTex0], texaBits = in[kTexa];
    const reg::Tex0 tex0 = reg::Tex0::of(tex0Bits);
    if (changed(kTex0)) {
        st.tbp = tex0.tbp0;
        st.tbw = tex0.tbw;
        layout(tex0.psm, st.tpsm, st.texLayout);
        st.tw = tex0.tw > 10 ? 10 : tex0.tw;
        st.th = tex0.th > 10 ? 10 : tex0.th;
        st.tcc = tex0.tcc;
        st.tfx = int(tex0.tfx);
    }
    if (changed(kClamp)) {
        const reg::Clamp clamp = reg::Clamp::of(in[kClamp]);
        st.wms = int(clamp.wms);
        st.wmt = int(clamp.wmt);
        st.minu = clamp.minu;
        st.maxu = clamp.maxu;
        st.minv = clamp.minv;
        st.maxv = clamp.maxv;
    }
    if (changed(kTexa)) {
        const reg::Texa texa = reg::Texa::of(texaBits);
        st.ta0 = texa.ta0;
        st.aem = texa.aem;
        st.ta1 = texa.ta1;
    }
    // The palette is made of TME, TEX0, TEXA and the CLUT alone.
    if (changed(kAttrBits) || changed(kTex0) || changed(kTexa) || changed(kClutVersion)) {
        if (st.tme && isIndexed(st.tpsm)) {
            // The palette (and its hash) stays while what it is expanded from does.
            const uint64_t key[3] = {uint64_t(tex0.psm) | uint64_t(tex0.cpsm) << 8 | uint64_t(tex0.csa) << 16,
                                     texaBits, g->clut.version()};
            if (!b->paletteBuilt || std::memcmp(key, b->paletteKey, sizeof key) != 0) {
                g->clut.expand(tex0Bits, texaBits, st.palette);
                uint64_t h = 1469598103934665603ull; // FNV-1a over the entries in use
                for (uint32_t i = 0, n = (st.tpsm == PSMT8 || st.tpsm == PSMT8H) ? 256 : 16; i < n; ++i)
                    h = (h ^ st.palette[i]) * 1099511628211ull;
                b->paletteHash = h;
                b->paletteBuilt = true;
                std::memcpy(b->paletteKey, key, sizeof key);
            }
            st.paletteHash = b->paletteHash;
        } else {
            st.paletteHash = 0;
        }
    }

    if (changed(kScissor)) {
        const reg::Scissor sc = reg::Scissor::of(in[kScissor]);
        st.scx0 = int(sc.x0);
        st.scx1 = int(sc.x1);
        st.scy0 = int(sc.y0);
        st.scy1 = int(sc.y1);
        g->scissorLo = b->scissorLo = sc.x0 | sc.y0 << 16;
        g->scissorHi = b->scissorHi = (sc.x1 + 1) | (sc.y1 + 1) << 16;
    }
    st.fogcol = reg::bitsAt(in[kFogcol], 0, 24);
    st.scanmsk = int(reg::bitsAt(in[kScanmsk], 0, 2));
    st.dthe = in[kDthe] & 1;
    if (changed(kDimx)) {
        // DIMX's sixteen 3-bit signed entries (row y, column x at bit 16y + 4x) as bytes in that order: the
        // even and odd nibbles interleaved, each sign-extended as (e ^ 4) - 4.
        static_assert(sizeof st.dimx == 16);
        const uint64_t dimx = in[kDimx], three = 0x0707070707070707ull;
        const __m128i entries = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(dimx & three)),
                                                  _mm_cvtsi64_si128(int64_t((dimx >> 4) & three)));
        const __m128i signedEntries =
            _mm_sub_epi8(_mm_xor_si128(entries, _mm_set1_epi8(4)), _mm_set1_epi8(4));
        std::memcpy(st.dimx, &signedEntries, 16);
    }
    b->built = true;
    std::memcpy(b->inputs, in, sizeof in);
    static uint64_t serials = 0;
    st.serial = ++serials;
}

// A strip run's triangles in a row after its first (see drawReady). warm: the last one drawn left its lookups
// standing: st.type and st.decoded set, no upload waiting, the drawn rows' serial st's, the texture
// cache's last answer for st unmarked and no rows drawn since it was given (so flushDrawnFor would do
// nothing and find would answer from its last result). again: those answers not yet counted as uses.
struct RunDraw {
    bool warm = false;
    uint64_t again = 0;
    void cool(State& s) {
        warm = false;
        if (again) s.texCache.foundAgain(again);
        again = 0;
    }
};

// The 32-row bands of State::Drawn::rows that rows y0 .. y1 (0-2047) reach.
inline uint64_t rowBands(int y0, int y1) { return (~0ull >> (63 - (y1 >> 5))) & (~0ull << (y0 >> 5)); }
// Rows y0 .. y1 (0-2047) drawn and rows holding their bands already: the rows of the bands around them
// that it holds too become d's band, which the next primitives test first.
__attribute__((noinline)) void noteBand(State::Drawn& d, int y0, int y1) {
    const uint64_t clear = ~d.rows;
    const uint64_t below = clear & ((1ull << (y0 >> 5)) - 1), above = clear & (~0ull << (y1 >> 5));
    d.bandLo = below ? (64 - __builtin_clzll(below)) * 32 : 0;
    d.bandHi = (above ? __builtin_ctzll(above) : 64) * 32 - 1;
}

// A primitive of a ready draw state (see State::kickReady; st: s.draw) that may keep a pixel: its filter,
// texture and drawing, and the rows it drew noted. Inline in the strip run, whose triangles mostly come
// here ready (run: theirs, else null).
__attribute__((always_inline)) inline void drawReady(State& s, DrawState& st, uint32_t type, const Vertex* v,
                                                     RunDraw* run = nullptr) {
    State::Drawn& d = s.drawn;
    const int n = type == 0 ? 1 : (type == 1 || type == 2 || type == 6) ? 2 : 3;
    int y0, y1;
    if (run && run->warm) {
        if (st.tme) {
            if (s.filter.perQ) st.bilinear = bilinearAt(s.filter, v[n - 1]);
            ++run->again;
        }
        if (!drawPrimitive(st, v, y0, y1)) return;
        if (y0 >= d.bandLo && y1 <= d.bandHi) return; // its bands drawn already (the band lies in 0-2047)
        if (y0 >= 0 && y1 <= 2047) {                  // raster::g_fast: the run is not on the general path
            const uint64_t rows = d.rows | rowBands(y0, y1);
            if (rows == d.rows) return noteBand(d, y0, y1);
            run->cool(s);
            d.rows = rows;
            return;
        }
        run->cool(s);
    } else {
        st.type = type;
        if (s.uploadPending) flushUpload();
        st.decoded = nullptr;
        if (st.tme) {
            st.bilinear = bilinearAt(s.filter, v[n - 1]);
            flushDrawnFor(st);
            st.decoded = s.texCache.find(st);
        }
        if (run) run->warm = d.serial == st.serial;
        if (!drawPrimitive(st, v, y0, y1)) return;
        if (raster::g_fast && y0 >= 0 && y1 <= 2047) {
            // noteDrawn, without startDrawn when the serial is the drawn rows' (else run->warm is false)
            if (d.serial != st.serial) return noteDrawn(st, y0, y1);
            if (y0 >= d.bandLo && y1 <= d.bandHi) return;
            const uint64_t rows = d.rows | rowBands(y0, y1);
            if (rows == d.rows) return noteBand(d, y0, y1);
            if (run) run->warm = false;
            d.rows = rows;
            return;
        }
        if (run) run->warm = false;
    }
    noteWrite(*st.frameLayout, st.fbp, st.fbw, uint32_t(y0), uint32_t(y1));
    if (!st.zmsk && st.ztst != 0 && st.zLayout)
        noteWrite(*st.zLayout, st.zbp, st.fbw, uint32_t(y0), uint32_t(y1));
}

// A vertex of a PACKED ST, RGBAQ, XYZ2 run (its three qwords) as vertexKick would queue it, written as the
// record's three parts: x, y, z, rgba from XYZ2 less XYOFFSET (off: ofx, ofy, 0, 0) and RGBAQ; s, t, q, u
// from ST and the UV register's U (u: in lane 3); v, fog from the UV and FOG registers (vFog: v in the low
// half), which the run does not write.
inline Vertex packedVertex(const uint64_t* w, __m128i off, __m128i u, uint64_t vFog) {
    static_assert(sizeof(Vertex) == 40 && offsetof(Vertex, rgba) == 12 && offsetof(Vertex, s) == 16 &&
                  offsetof(Vertex, q) == 24 && offsetof(Vertex, u) == 28 && offsetof(Vertex, fog) == 36);
    const __m128i xyz = _mm_sub_epi32(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4)),
                                                    _mm_setr_epi32(0xFFFF, 0xFFFF, -1, 0)),
                                      off);
    const __m128i xyzc = _mm_or_si128(xyz, _mm_slli_si128(packedRgbaLanes(w + 2), 12));
    const __m128i stqu = _mm_or_si128(
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)), _mm_setr_epi32(-1, -1, -1, 0)),
        u);
    Vertex out;
    char* const at = reinterpret_cast<char*>(&out);
    std::memcpy(at, &xyzc, 16);
    std::memcpy(at + 16, &stqu, 16);
    std::memcpy(at + 32, &vFog, 8);
    return out;
}

// The strip run's kept vertices into the queue (see State::keptPending).
__attribute__((noinline)) void buildKept() {
    State& s = *g;
    s.queue[0] = packedVertex(s.kept, s.keptOff, s.keptU, s.keptVFog);
    s.queue[1] = packedVertex(s.kept + 6, s.keptOff, s.keptU, s.keptVFog);
    s.keptPending = false;
}

// The draw state of a primitive of attrs and type, built again when a register changed; whether it is
// usable (then State::kickReady may be set).
__attribute__((always_inline)) inline bool drawStateFor(uint64_t attrs, uint32_t type) {
    if (g->drawDirty || attrs != g->drawAttrs) buildDrawState(attrs);
    DrawState& st = *g->draw;
    st.type = type;
    return st.frameLayout && (!st.tme || st.texLayout);
}

// Out of line: most triangles of a strip end at vertexKick's own no-pixel test (see State::kickReady).
// tested: the caller found kickReady and the triangle may keep a pixel (the test below would say so too).
__attribute__((noinline)) void drawQueued(uint64_t attrs, uint32_t type, const Vertex* v, bool tested) {
    if (!drawStateFor(attrs, type)) {
        const DrawState& st = *g->draw;
        report("primitive with an unusable frame or texture format skipped (FRAME.PSM 0x%x, TEX0.PSM 0x%x)",
               st.fpsm, st.tpsm);
        return;
    }
    DrawState& st = *g->draw;
    g->kickReady = true;
    // Most of a distant terrain's triangles cover no pixel centre: they need no filter or texture.
    if (!tested && type >= 3 && type <= 5 && triangleMissesEveryPixel(st, v)) return;
    drawReady(*g, st, type, v);
}

} // namespace

void vertexKick(uint32_t addr, uint64_t val) {
    if (g->keptPending) buildKept();
    const uint64_t* r = g->reg;
    uint64_t prim = r[reg::PRIM];
    uint64_t attrs = (r[reg::PRMODECONT] & 1) ? prim : r[reg::PRMODE];
    uint32_t type = reg::Prim::of(prim).type;
    const reg::XyOffset off = reg::XyOffset::of(r[reg::XYOFFSET_1 + reg::Prim::of(attrs).ctxt]);
    Vertex* const q = g->queue + g->head;
    Vertex& v = q[g->queued];
    if (addr == reg::XYZF2 || addr == reg::XYZF3) {
        const reg::Xyzf p = reg::Xyzf::of(val);
        v.x = int32_t(p.x) - int32_t(off.ofx);
        v.y = int32_t(p.y) - int32_t(off.ofy);
        v.z = p.z;
        v.fog = p.f;
    } else {
        const reg::Xyz p = reg::Xyz::of(val);
        v.x = int32_t(p.x) - int32_t(off.ofx);
        v.y = int32_t(p.y) - int32_t(off.ofy);
        v.z = p.z;
        v.fog = reg::Fog::of(r[reg::FOG]).f;
    }
    const reg::St st = reg::St::of(r[reg::ST]);
    const reg::Uv uv = reg::Uv::of(r[reg::UV]);
    v.rgba = uint32_t(r[reg::RGBAQ]);
    v.q = reg::Rgbaq::of(r[reg::RGBAQ]).q;
    v.s = st.s;
    v.t = st.t;
    v.u = uv.u;
    v.v = uv.v;
    ++g->queued;
    static const int kNeed[8] = {1, 2, 2, 3, 3, 3, 2, 0};
    if (type == 7) {
        g->head = g->queued = 0;
        return;
    }
    if (g->queued < kNeed[type]) return;
    // A triangle of a usable state no register has changed since keeps no pixel: nothing else to do.
    if (addr == reg::XYZF2 || addr == reg::XYZ2) {
        const bool ready = g->kickReady && type - 3 <= 2;
        if (!(ready && triangleMissesEveryPixel(*g->draw, q))) drawQueued(attrs, type, q, ready);
    }
    switch (type) {
    case 2:
    case 4: { // strips keep the last one or two vertices: the window moves on
        const int keep = type == 2 ? 1 : 2;
        if (g->head + g->queued + 1 > State::kQueue) {
            for (int i = 0; i < keep; ++i) g->queue[i] = q[g->queued - keep + i];
            g->head = 0;
        } else {
            g->head += g->queued - keep;
        }
        g->queued = keep;
        break;
    }
    case 5:
        q[1] = q[2];
        g->queued = 2;
        break;
    default: g->head = g->queued = 0; break;
    }
}

bool readyForStrip() {
    const uint64_t* r = g->reg;
    if (!drawStateFor((r[reg::PRMODECONT] & 1) ? r[reg::PRIM] : r[reg::PRMODE], 4)) return false;
    g->kickReady = true;
    return true;
}

namespace {

// A strip vertex's pixel-centre bounds as 16-bit lanes (-ceil x, -ceil y, ceil x, ceil y; ceil of a 12.4
// position as (p + 15) >> 4, from -4096 to 4096): a triangle's box is the lane-wise maximum of its three
// vertices' (ceil keeps the order, so the ceil of the least is the least ceil), and the lane-wise minimum
// with the scissor's (-x0, -y0, x1 + 1, y1 + 1) clamps it. -ceil(p / 16) is floor(-p / 16): (-p) >> 4.
// xy: positions as 32-bit lanes 0, 1 that are the window's plus an offset (ox, oy); shift:
// centreShift(ox, oy), which takes it off with the 15 of the ceil and the 1 of the negation (~p + 1).
inline __m128i centreShift(int32_t ox, int32_t oy) {
    return _mm_setr_epi32(1 + ox, 1 + oy, 15 - ox, 15 - oy);
}
inline __m128i centreBounds(__m128i xy, __m128i shift) {
    const __m128i negLow = _mm_setr_epi32(-1, -1, 0, 0);
    const __m128i p = _mm_add_epi32(_mm_xor_si128(_mm_unpacklo_epi64(xy, xy), negLow), shift);
    const __m128i c = _mm_srai_epi32(p, 4);
    return _mm_packs_epi32(c, c);
}
// Whether a clamped box holds a pixel centre: x1 - x0 > 0 and y1 - y0 > 0.
inline bool boxHoldsCentre(__m128i box) {
    const __m128i extent = _mm_add_epi16(box, _mm_shufflelo_epi16(box, 0x4E));
    return (_mm_movemask_epi8(_mm_cmpgt_epi16(extent, _mm_setzero_si128())) & 0xF) == 0xF;
}

// triangleMissesEveryPixel of a ready state's triangle (raster::g_fast) by the box test, the scissor as
// State::scissorLo, scissorHi keep it.
inline bool readyTriangleMisses(const State& s, const Vertex* t) {
    const __m128i shift = centreShift(0, 0);
    const auto bounds = [shift](const Vertex& v) {
        return centreBounds(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&v)), shift);
    };
    const __m128i scissor =
        _mm_unpacklo_epi32(_mm_sub_epi16(_mm_setzero_si128(), _mm_cvtsi32_si128(int(s.scissorLo))),
                           _mm_cvtsi32_si128(int(s.scissorHi)));
    const bool holds = boxHoldsCentre(
        _mm_min_epi16(_mm_max_epi16(_mm_max_epi16(bounds(t[0]), bounds(t[1])), bounds(t[2])), scissor));
    const bool flat = (int64_t(t[1].x) - t[0].x) * (int64_t(t[2].y) - t[0].y) ==
                      (int64_t(t[2].x) - t[0].x) * (int64_t(t[1].y) - t[0].y);
    raster::g_stats.triangles += !holds & !flat; // as the rasterizer counts a triangle it sets up
    return !holds | flat;
}

} // namespace

// As vertexKick takes the run's vertices one by one (its XYZ2 / XYZ3 kicks), the registers written once at
// the end: nothing the kicks call reads ST, RGBAQ or XYZ2 / XYZ3, and PRIM, XYOFFSET, UV and FOG stay.
bool triangleRun(const uint64_t* w, uint32_t count) {
    State& s = *g;
    uint64_t* r = s.reg;
    if (!raster::g_fast || !count || s.queued > 2) return false;
    if (s.keptPending) buildKept();
    const uint64_t attrs = (r[reg::PRMODECONT] & 1) ? r[reg::PRIM] : r[reg::PRMODE];
    const uint32_t type = reg::Prim::of(r[reg::PRIM]).type;
    const reg::XyOffset off = reg::XyOffset::of(r[reg::XYOFFSET_1 + reg::Prim::of(attrs).ctxt]);
    const reg::Uv uv = reg::Uv::of(r[reg::UV]);
    const __m128i xyOff = _mm_setr_epi32(int32_t(off.ofx), int32_t(off.ofy), 0, 0),
                  uLane = _mm_setr_epi32(0, 0, 0, int32_t(uv.u));
    const uint64_t vFog = uv.v | uint64_t(reg::Fog::of(r[reg::FOG]).f) << 32;
    const bool fan = type == 5;
    Vertex* q = s.queue + s.head;
    int queued = s.queued;
    const uint64_t *last2 = nullptr, *last3 = nullptr;
    for (const uint64_t *vw = w, *end = w + 6 * size_t(count); vw < end; vw += 6) {
        q[queued++] = packedVertex(vw, xyOff, uLane, vFog);
        const bool adc = (vw[5] >> 47) & 1;
        (adc ? last3 : last2) = vw;
        if (queued < 3) continue;
        if (!adc) {
            const bool ready = s.kickReady;
            if (!(ready && readyTriangleMisses(s, q))) drawQueued(attrs, type, q, ready);
        }
        if (fan) {
            q[1] = q[2];
            queued = 2;
        } else {
            q = s.queue;
            s.head = 0;
            queued = 0;
        }
    }
    s.queued = queued;
    const uint64_t* lw = w + 6 * (count - 1);
    r[reg::ST] = lw[0];
    const uint32_t qb = uint32_t(lw[1]);
    std::memcpy(&s.q, &qb, 4);
    r[reg::RGBAQ] = packedRgba(lw + 2) | uint64_t(qb) << 32;
    if (last2) r[reg::XYZ2] = packedXyz(last2[4], last2[5]);
    if (last3) r[reg::XYZ3] = packedXyz(last3[4], last3[5]);
    return true;
}

namespace {

// The set bits of each byte value: the triangles an eight-kick mask counts.
struct BitCounts {
    uint8_t n[256] = {};
    constexpr BitCounts() {
        for (int i = 1; i < 256; ++i) n[i] = uint8_t((i & 1) + n[i >> 1]);
    }
};
constexpr BitCounts kBitCounts;

// AVX2, like the eight-pixel spans: the three-operand forms, and four degenerate tests in one. Called only
// after the run-time check (stripRun), so a processor without AVX2 takes the one-by-one kicks.
// kFreshReady: stripRun found the commonest run (nothing queued, three vertices or more, the state ready
// on the fast path), which then takes only the eight-at-once kicks: a body with none of the rest.
template <bool kFreshReady>
__attribute__((target("avx2,bmi2"), always_inline)) inline bool stripRunAvx2(const uint64_t* w,
                                                                             uint32_t count) {
    State& s = *g;
    uint64_t* r = s.reg;
    if (!kFreshReady && (!raster::g_fast || !count)) return false; // PRIM's type (a strip) is stripRun's test
    const uint64_t attrs = (r[reg::PRMODECONT] & 1) ? r[reg::PRIM] : r[reg::PRMODE];
    const reg::XyOffset off = reg::XyOffset::of(r[reg::XYOFFSET_1 + reg::Prim::of(attrs).ctxt]);
    const int32_t ofx = int32_t(off.ofx), ofy = int32_t(off.ofy);
    const reg::Uv uv = reg::Uv::of(r[reg::UV]);
    const uint32_t fog = reg::Fog::of(r[reg::FOG]).f;
    // The strip's last two vertices (0 the older): positions, centre bounds, and their qwords in the run or
    // else the vertex in the queue. Plain values: copying a record just written field by field waits for
    // those stores. The positions are XYZ2's (the window's plus XYOFFSET): the degenerate test takes only
    // their differences.
    int have = kFreshReady ? 0 : g->queued;
    if (have > 2) return false;
    if (have > 0 && g->keptPending) buildKept();
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    __m128i b0 = _mm_setzero_si128(), b1 = b0;
    const uint64_t *w0 = nullptr, *w1 = nullptr;
    const Vertex *v0 = nullptr, *v1 = nullptr;
    if (have > 0) {
        v0 = &g->queue[g->head];
        x0 = int64_t(v0->x) + ofx;
        y0 = int64_t(v0->y) + ofy;
        b0 = centreBounds(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v0)), centreShift(0, 0));
    }
    if (have > 1) {
        v1 = &g->queue[g->head + 1];
        x1 = int64_t(v1->x) + ofx;
        y1 = int64_t(v1->y) + ofy;
        b1 = centreBounds(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v1)), centreShift(0, 0));
    }
    // The run's positions: XYZ2's X and Y (bits 0-15 and 32-47) as 32-bit lanes; xyOff, xyShift take
    // XYOFFSET off.
    const __m128i xyMask = _mm_set1_epi64x(0x0000FFFF0000FFFFll), xyOff = _mm_setr_epi32(ofx, ofy, 0, 0);
    const __m128i xyShift = centreShift(ofx, ofy);
    const auto bounds = [xyMask, xyShift](const uint64_t* vw) {
        const __m128i xy = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(vw + 4)), xyMask);
        return centreBounds(xy, xyShift);
    };
    const __m128i uLane = _mm_setr_epi32(0, 0, 0, int32_t(uv.u));
    const uint64_t vFog = uv.v | uint64_t(fog) << 32;
    // Part of what the kicks one by one leave, which nothing the kicks below call reads: written now, while
    // its values are at hand (after the run they would wait on the stack). The last two vertices of a run of
    // three or more kept as qwords (see State::keptPending); the last vertex's ST, Q and RGBAQ as packedRgba
    // makes it, by byte shuffles: the low bytes of the colour's words and Q (the ST qword's bytes 8-11).
    const auto load = [](const uint64_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const auto store = [](uint64_t& to, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(&to), v); };
    if (kFreshReady || count > 2) {
        // 96 bytes as three 32-byte moves (memcpy's are six of 16)
        static_assert(sizeof g->kept == 96);
        const __m256i* from = reinterpret_cast<const __m256i*>(w + 6 * (count - 2));
        __m256i* to = reinterpret_cast<__m256i*>(g->kept);
        const __m256i k0 = _mm256_loadu_si256(from), k1 = _mm256_loadu_si256(from + 1),
                      k2 = _mm256_loadu_si256(from + 2);
        _mm256_storeu_si256(to, k0);
        _mm256_storeu_si256(to + 1, k1);
        _mm256_storeu_si256(to + 2, k2);
        g->keptOff = xyOff;
        g->keptU = uLane;
        g->keptVFog = vFog;
        g->keptPending = true;
    }
    {
        const uint64_t* lw = w + 6 * (count - 1);
        r[reg::ST] = lw[0];
        const uint32_t qb = uint32_t(lw[1]);
        std::memcpy(&g->q, &qb, 4);
        store(r[reg::RGBAQ],
              _mm_or_si128(_mm_shuffle_epi8(load(lw + 2), _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1,
                                                                        -1, -1, -1, -1, -1, -1)),
                           _mm_shuffle_epi8(load(lw), _mm_setr_epi8(-1, -1, -1, -1, 8, 9, 10, 11, -1, -1, -1,
                                                                    -1, -1, -1, -1, -1))));
    }
    const auto full = [xyOff, uLane, vFog](const uint64_t* pw, const Vertex* pv) {
        return pw ? packedVertex(pw, xyOff, uLane, vFog) : *pv;
    };
    // As vertexKick: a drawing kick goes through drawQueued unless the state is ready (drawQueued finds the
    // state usable and makes it ready, or reports). Ready, a triangle that keeps no pixel ends here and one
    // that may is drawn as drawQueued would: the test is trianglePositionsMissEveryPixel's from the window's
    // bounds (pair: the lane-wise maximum of the first two vertices'); dropped: the triangles it counts.
    bool ready = kFreshReady || g->kickReady;
    DrawState* st = s.draw; // while ready
    RunDraw run;
    // The scissor's bounds: (-x0, -y0, x1 + 1, y1 + 1) for one kick, and (x0, y0), (x1 + 1, y1 + 1) in
    // every lane pair for eight at once.
    __m128i scissor;
    __m256i scLo, scHi;
    const auto scissorLanes = [&]() __attribute__((target("avx2"))) {
        const __m128i lo = _mm_cvtsi32_si128(int(s.scissorLo)), hi = _mm_cvtsi32_si128(int(s.scissorHi));
        scissor = _mm_unpacklo_epi32(_mm_sub_epi16(_mm_setzero_si128(), lo), hi);
        scLo = _mm256_broadcastd_epi32(lo);
        scHi = _mm256_broadcastd_epi32(hi);
    };
    scissorLanes();
    uint64_t dropped = 0;
    // triangle(): the triangle's three vertices, built when it may keep a pixel.
    const auto kick = [&](int64_t x, int64_t y, __m128i pair, __m128i b, const auto& triangle)
        __attribute__((always_inline)) {
        if (ready) {
            const bool flat = (x1 - x0) * (y - y0) == (x - x0) * (y1 - y0);
            const bool holds = boxHoldsCentre(_mm_min_epi16(_mm_max_epi16(pair, b), scissor));
            dropped += !holds & !flat;
            if (!holds | flat) return;
        }
        const Vertex* const tri = triangle();
        if (ready) return drawReady(s, *st, 4, tri, &run);
        run.cool(s);
        drawQueued(attrs, 4, tri, false);
        ready = g->kickReady;
        st = g->draw;
        scissorLanes();
    };
    // The first two vertices may make triangles with the queued ones. last3: the run's last XYZ3 (ADC)
    // vertex (its last XYZ2 one is looked for at the end).
    // A strip's first run (nothing queued, the commonest) with a triangle: its first two vertices make
    // none, and the loops below take their positions from the run (carried false).
    const bool fresh = kFreshReady || (have == 0 && count > 2);
    const uint32_t head = fresh ? 0 : count < 2 ? count : 2;
    const uint64_t* last3 = nullptr;
    if (fresh) {
        if ((w[5] >> 47) & 1) last3 = w;
        if ((w[11] >> 47) & 1) last3 = w + 6;
        have = 2;
    }
    for (uint32_t i = 0; i < head; ++i) {
        const uint64_t* vw = w + 6 * i;
        const bool adc = (vw[5] >> 47) & 1;
        if (adc) last3 = vw;
        const int64_t x = int64_t(vw[4] & 0xFFFF), y = int64_t((vw[4] >> 32) & 0xFFFF);
        const __m128i b = bounds(vw);
        if (have == 2) {
            if (!adc) {
                Vertex tri[3];
                kick(x, y, _mm_max_epi16(b0, b1), b, [&] {
                    tri[0] = full(w0, v0);
                    tri[1] = full(w1, v1);
                    tri[2] = full(vw, nullptr);
                    return tri;
                });
            }
            x0 = x1, y0 = y1, w0 = w1, v0 = v1, b0 = b1;
            x1 = x, y1 = y, w1 = vw, v1 = nullptr, b1 = b;
        } else if (have++ == 0) {
            x0 = x, y0 = y, w0 = vw, v0 = nullptr, b0 = b;
        } else {
            x1 = x, y1 = y, w1 = vw, v1 = nullptr, b1 = b;
        }
    }
    // From the third on, each triangle is three vertices of the run: only positions are carried, and the
    // vertices of the triangles that may keep a pixel are built into built[], each once while such
    // triangles follow each other: top[-3] .. top[-1] are the last one's, next the qwords after its last
    // vertex.
    constexpr int kBuilt = 64;
    Vertex built[kBuilt];
    Vertex* top = built;
    const uint64_t* next = nullptr;
    const auto shared = [&](const uint64_t* vw) __attribute__((always_inline)) {
        if (next == vw) { // the triangle before: its last two vertices are this one's first two
            if (top == built + kBuilt) {
                built[0] = top[-2];
                built[1] = top[-1];
                top = built + 2;
            }
            *top++ = full(vw, nullptr);
        } else if (next == vw - 6) { // the one before that (an ADC vertex between): its last is this first
            if (top > built + kBuilt - 2) {
                built[0] = top[-1];
                top = built + 1;
            }
            *top++ = full(vw - 6, nullptr);
            *top++ = full(vw, nullptr);
        } else {
            built[0] = full(vw - 12, nullptr);
            built[1] = full(vw - 6, nullptr);
            built[2] = full(vw, nullptr);
            top = built + 3;
        }
        next = vw + 6;
        return static_cast<const Vertex*>(top - 3);
    };
    __m128i pair = _mm_max_epi16(b0, b1);
    const uint64_t* const end = w + 6 * size_t(count);
    // Up to eight kicks at once while ready: the n (1-8) triangles ending at vw .. vw + 6 (n - 1), vertices
    // k = 0 .. 9 at vw + 6 (k - 2) (triangle j is vertices j, j + 1, j + 2; past the run's end the last one
    // stands in, its triangles masked off), tested as the one-by-one kicks test them: the bounds as 16-bit
    // (x, y) lane pairs, triangle j's in 32-bit lane j, and the degenerate test in 64-bit lanes (the
    // products of 17-bit differences are exact); those that may keep a pixel then drawn in order.
    const __m256i xyMask8 = _mm256_set1_epi64x(0x0000FFFF0000FFFFll),
                  ceilAdd = _mm256_setr_epi32(15 - ofx, 15 - ofy, 15 - ofx, 15 - ofy, 15 - ofx, 15 - ofy,
                                              15 - ofx, 15 - ofy);
    // What the kicks of triangles j (valid's bits) ending at vw + 6 j do, given the ADC bits of their last
    // vertices and the bounds (holds) and degenerate (flat) tests.
    const auto take = [&](const uint64_t* vw, uint32_t valid, uint32_t adcBits, uint32_t holds, uint32_t flat)
        __attribute__((always_inline)) {
        const uint32_t adc = adcBits & valid;
        const uint32_t kicked = ~adc & valid, draw = kicked & holds & ~flat, missed = kicked & ~holds & ~flat;
        dropped += kBitCounts.n[missed];
        if (adc) last3 = vw + 6 * (31 - __builtin_clz(adc));
        for (uint32_t d = draw; d; d &= d - 1) drawReady(s, *st, 4, shared(vw + 6 * __builtin_ctz(d)), &run);
    };
    const auto eight = [&](const uint64_t* vw, uint32_t n, bool partial)
        __attribute__((always_inline, target("avx2"))) {
        const auto vertex = [&](int k) {
            const uint64_t* p = vw + 6 * (k - 2);
            return !partial || k <= 2 || uint32_t(k - 2) < n ? p : vw + 6 * (n - 1);
        };
        const auto ld = [&](int k) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(vertex(k) + 4));
        };
        const __m128i q0 = ld(0), q1 = ld(1), q2 = ld(2), q3 = ld(3), q4 = ld(4), q5 = ld(5), q6 = ld(6),
                      q7 = ld(7), q8 = ld(8), q9 = ld(9);
        const auto pairs = [&](__m128i a, __m128i b, __m128i c, __m128i d) __attribute__((target("avx2"))) {
            return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(a, b)),
                                           _mm_unpacklo_epi64(c, d), 1);
        };
        // Vertices (0, 1, 4, 5), (2, 3, 6, 7), (1, 2, 5, 6), (3, 4, 7, 8), (4, 5, 8, 9) in 64-bit lanes.
        const __m256i A = _mm256_and_si256(pairs(q0, q1, q4, q5), xyMask8),
                      B = _mm256_and_si256(pairs(q2, q3, q6, q7), xyMask8),
                      C = _mm256_and_si256(pairs(q1, q2, q5, q6), xyMask8),
                      D = _mm256_and_si256(pairs(q3, q4, q7, q8), xyMask8),
                      E = _mm256_and_si256(pairs(q4, q5, q8, q9), xyMask8);
        const auto ceil = [&](__m256i v) __attribute__((target("avx2"))) {
            return _mm256_srai_epi32(_mm256_add_epi32(v, ceilAdd), 4);
        };
        const __m256i cB = ceil(B);
        const __m256i pa = _mm256_packs_epi32(ceil(A), cB), pb = _mm256_packs_epi32(ceil(C), ceil(D)),
                      pc = _mm256_packs_epi32(cB, ceil(E));
        const __m256i lo = _mm256_max_epi16(_mm256_min_epi16(_mm256_min_epi16(pa, pb), pc), scLo),
                      hi = _mm256_min_epi16(_mm256_max_epi16(_mm256_max_epi16(pa, pb), pc), scHi);
        const __m256i gt = _mm256_cmpgt_epi16(hi, lo);
        const uint32_t holds =
            uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(gt, _mm256_set1_epi32(-1)))));
        // Triangles (0, 1, 4, 5) from A, C, B and (2, 3, 6, 7) from B, D, E: ax * by == bx * ay.
        const auto flatOf = [&](__m256i p0, __m256i p1, __m256i p2) __attribute__((target("avx2"))) {
            const __m256i a = _mm256_sub_epi32(p1, p0), b = _mm256_sub_epi32(p2, p0);
            return _mm256_cmpeq_epi64(_mm256_mul_epi32(a, _mm256_srli_epi64(b, 32)),
                                      _mm256_mul_epi32(b, _mm256_srli_epi64(a, 32)));
        };
        const uint32_t flat = uint32_t(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_packs_epi32(flatOf(A, C, B), flatOf(B, D, E)))));
        // ADC (bit 47 of each vertex's upper doubleword) of vertices 2 .. 9, the triangles' last.
        const auto adcOf = [&](__m128i a, __m128i b, __m128i c, __m128i d) __attribute__((target("avx2"))) {
            return _mm256_slli_epi64(_mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpackhi_epi64(a, b)),
                                                             _mm_unpackhi_epi64(c, d), 1),
                                     16);
        };
        take(vw, partial ? (1u << n) - 1 : 0xFF,
             uint32_t(_mm256_movemask_pd(_mm256_castsi256_pd(adcOf(q2, q3, q4, q5)))) |
                 uint32_t(_mm256_movemask_pd(_mm256_castsi256_pd(adcOf(q6, q7, q8, q9)))) << 4,
             holds, flat);
    };
    // The short tails' 128-bit lanes (four(), two()): positions as centre bounds (ceil4); which of the boxes
    // of vertices in the 32-bit lanes of pa, pb, pc hold a pixel centre (holds4, a bit a lane); the
    // degenerate test of triangles (p0, p1, p2) in 64-bit lanes (flat4); the ADC bits of two vertices (adc4).
    const auto ceil4 = [&](__m128i v) __attribute__((always_inline, target("avx2"))) {
        return _mm_srai_epi32(_mm_add_epi32(v, _mm256_castsi256_si128(ceilAdd)), 4);
    };
    const auto holds4 = [&](__m128i pa, __m128i pb, __m128i pc)
        __attribute__((always_inline, target("avx2"))) {
        const __m128i lo = _mm_max_epi16(_mm_min_epi16(_mm_min_epi16(pa, pb), pc),
                                         _mm256_castsi256_si128(scLo)),
                      hi = _mm_min_epi16(_mm_max_epi16(_mm_max_epi16(pa, pb), pc),
                                         _mm256_castsi256_si128(scHi));
        return uint32_t(
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_cmpgt_epi16(hi, lo), _mm_set1_epi32(-1)))));
    };
    const auto flat4 = [](__m128i p0, __m128i p1, __m128i p2) __attribute__((always_inline, target("avx2"))) {
        const __m128i a = _mm_sub_epi32(p1, p0), b = _mm_sub_epi32(p2, p0);
        return _mm_cmpeq_epi64(_mm_mul_epi32(a, _mm_srli_epi64(b, 32)),
                               _mm_mul_epi32(b, _mm_srli_epi64(a, 32)));
    };
    const auto adc4 = [](__m128i a, __m128i b) __attribute__((always_inline, target("avx2"))) {
        return uint32_t(_mm_movemask_pd(_mm_castsi128_pd(_mm_slli_epi64(_mm_unpackhi_epi64(a, b), 16))));
    };
    // The same for a short tail (n 1-4; three in four of a world view frame's runs are quads or strips of up
    // to six vertices): vertices k = 0 .. 5, the lanes half as many.
    const auto four = [&](const uint64_t* vw, uint32_t n) __attribute__((always_inline, target("avx2"))) {
        const auto ld = [&](int k) __attribute__((target("avx2"))) {
            const uint64_t* p = k <= 2 || uint32_t(k - 2) < n ? vw + 6 * (k - 2) : vw + 6 * (n - 1);
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
        };
        const __m128i q0 = ld(0), q1 = ld(1), q2 = ld(2), q3 = ld(3), q4 = ld(4), q5 = ld(5);
        const __m128i xyMask4 = _mm256_castsi256_si128(xyMask8);
        // Vertices (0, 1), (2, 3), (1, 2), (3, 4), (4, 5) in 64-bit lanes.
        const __m128i A = _mm_and_si128(_mm_unpacklo_epi64(q0, q1), xyMask4),
                      B = _mm_and_si128(_mm_unpacklo_epi64(q2, q3), xyMask4),
                      C = _mm_and_si128(_mm_unpacklo_epi64(q1, q2), xyMask4),
                      D = _mm_and_si128(_mm_unpacklo_epi64(q3, q4), xyMask4),
                      E = _mm_and_si128(_mm_unpacklo_epi64(q4, q5), xyMask4);
        const __m128i cB = ceil4(B);
        const uint32_t holds = holds4(_mm_packs_epi32(ceil4(A), cB), _mm_packs_epi32(ceil4(C), ceil4(D)),
                                      _mm_packs_epi32(cB, ceil4(E)));
        // Triangles (0, 1) from A, C, B and (2, 3) from B, D, E.
        const uint32_t flat =
            uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_packs_epi32(flat4(A, C, B), flat4(B, D, E)))));
        take(vw, (1u << n) - 1, adc4(q2, q3) | adc4(q4, q5) << 2, holds, flat);
    };
    // A tail of two triangles (most often the whole run: a quad), vertices k = 0 .. 3 in the lanes of
    // four()'s first two triangles: pa holds vertices (0, 1, 2, 3), pb (1, 2), pc (2, 3).
    const auto two = [&](const uint64_t* vw) __attribute__((always_inline, target("avx2"))) {
        const auto ld = [&](int k) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(vw + 6 * k - 8));
        };
        const __m128i q0 = ld(0), q1 = ld(1), q2 = ld(2), q3 = ld(3);
        const __m128i xyMask4 = _mm256_castsi256_si128(xyMask8);
        // Vertices (0, 1), (2, 3), (1, 2) in 64-bit lanes.
        const __m128i A = _mm_and_si128(_mm_unpacklo_epi64(q0, q1), xyMask4),
                      B = _mm_and_si128(_mm_unpacklo_epi64(q2, q3), xyMask4),
                      C = _mm_and_si128(_mm_unpacklo_epi64(q1, q2), xyMask4);
        const __m128i cC = ceil4(C), pa = _mm_packs_epi32(ceil4(A), ceil4(B));
        const uint32_t holds = holds4(pa, _mm_packs_epi32(cC, cC), _mm_shuffle_epi32(pa, 0xEE));
        const uint32_t flat = uint32_t(_mm_movemask_pd(_mm_castsi128_pd(flat4(A, C, B))));
        take(vw, 3, adc4(q2, q3), holds, flat);
    };
    // One by one (not ready): pair, b1, x0 .. y1 are those of the two vertices before vw. left: the run's
    // vertices from vw on.
    bool carried = !fresh;
    uint32_t left = kFreshReady || count > 2 ? count - 2 : 0;
    for (const uint64_t* vw = w + 12; left;) {
        if (kFreshReady || ready) {
            if (left >= 8) {
                eight(vw, 8, false);
                vw += 48;
                left -= 8;
            } else {
                if (left > 4)
                    eight(vw, left, true);
                else if (left == 2)
                    two(vw);
                else if (left == 4) // a strip of six: every lane's vertex its own, no stand-ins to pick
                    four(vw, 4);
                else
                    four(vw, left);
                left = 0;
            }
            carried = false;
            continue;
        }
        if (!carried) {
            x0 = int64_t(vw[-8] & 0xFFFF), y0 = int64_t((vw[-8] >> 32) & 0xFFFF);
            x1 = int64_t(vw[-2] & 0xFFFF), y1 = int64_t((vw[-2] >> 32) & 0xFFFF);
            b1 = bounds(vw - 6);
            pair = _mm_max_epi16(bounds(vw - 12), b1);
            carried = true;
        }
        const int64_t x = int64_t(vw[4] & 0xFFFF), y = int64_t((vw[4] >> 32) & 0xFFFF);
        const __m128i b = bounds(vw);
        if ((vw[5] >> 47) & 1)
            last3 = vw;
        else
            kick(x, y, pair, b, [&] { return shared(vw); });
        pair = _mm_max_epi16(b1, b);
        b1 = b;
        x0 = x1, y0 = y1;
        x1 = x, y1 = y;
        vw += 6;
        --left;
    }
    run.cool(s);
    raster::g_stats.triangles += dropped;
    // What the kicks one by one leave (the rest written before the kicks): the kept vertices queued, the
    // registers of the last XYZ2 and XYZ3 vertex.
    if (!kFreshReady && count <= 2) {
        const Vertex keep0 = full(w0, v0), keep1 = have > 1 ? full(w1, v1) : Vertex{};
        g->queue[0] = keep0;
        if (have > 1) g->queue[1] = keep1;
        g->keptPending = false;
    }
    g->head = 0;
    g->queued = have;
    // ADC picks the register: one the run did not write stays. XYZ2 / XYZ3 as packedXyz makes them, from
    // bytes 0-1, 4-5 and 8-11.
    const uint64_t* last2 = end - 6;
    while (last2 && (last2[5] >> 47) & 1) last2 = last2 == w ? nullptr : last2 - 6;
    const __m128i xyz = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1);
    if (last2) store(r[reg::XYZ2], _mm_shuffle_epi8(load(last2 + 4), xyz));
    if (last3) store(r[reg::XYZ3], _mm_shuffle_epi8(load(last3 + 4), xyz));
    return true;
}

} // namespace

// Asked once at start-up: a plain load for each of the frame's thousands of runs. BMI2 (every processor
// with AVX2 we know of has it) for the drawn rows' variable shifts.
const bool g_stripRunAvx2 = (__builtin_cpu_init(), raster::hasAvx2() && __builtin_cpu_supports("bmi2"));

__attribute__((target("avx2,bmi2"))) bool stripRunFreshReady(const uint64_t* w, uint32_t count,
                                                             bool endsPacket) {
    stripRunAvx2<true>(w, count);
    if (endsPacket) endWholePacket();
    return true;
}
__attribute__((target("avx2,bmi2"))) bool stripRunAny(const uint64_t* w, uint32_t count) {
    return stripRunAvx2<false>(w, count);
}

namespace {

void onVblank(void*, uint64_t field) {
    if (!g || field == g->lastVblankField) return; // registered again after a reset: once per field
    g->lastVblankField = field;
    if (g->priv[2] & 1)
        g->csr ^= reg::CSR_FIELD; // SMODE2.INT: the field alternates
    else
        g->csr |= reg::CSR_FIELD;
    g->csr |= reg::CSR_VSINT;
    if (!(g->imr & 0x800)) ee::raiseIntc(INTC_GS);
}

} // namespace

void ensure() {
    if (g) return;
    g = host::make<State>();
    g->mem = static_cast<uint8_t*>(std::calloc(kMemBytes, 1));
    if (!g->mem) {
        std::fprintf(stderr, "gs: cannot allocate local memory\n");
        std::abort();
    }
    g->reg[reg::PRMODECONT] = 1;
    g->reg[reg::COLCLAMP] = 1;
    ee::addVblankObserver(onVblank, nullptr);
    if (g_startHook) g_startHook();
}

void report(const char* fmt, uint32_t a, uint32_t b) {
    if (g->cur) {
        if (g->cur->reported) return;
        g->cur->reported = true;
    }
    std::fprintf(stderr, "gs: ");
    std::fprintf(stderr, fmt, a, b);
    std::fprintf(stderr, "\n");
}

void resetDrawing() {
    std::memset(g->reg, 0, sizeof g->reg);
    g->reg[reg::PRMODECONT] = 1;
    g->reg[reg::COLCLAMP] = 1;
    g->clut.reset();
    for (Path& p : g->path) p = Path{};
    g->q = 1.0f;
    g->head = g->queued = 0;
    g->toLocal = Transfer{};
    g->toHost = Transfer{};
    g->drawDirty = true;
    g->kickReady = false;
}

void writeRegister(uint32_t addr, uint64_t v) {
    uint64_t* r = g->reg;
    switch (addr) {
    case reg::PRIM: writePrim(v); return;
    case reg::RGBAQ:
    case reg::ST:
    case reg::UV:
    case reg::FOG: r[addr] = v; return;
    case reg::XYZF2:
    case reg::XYZ2:
    case reg::XYZF3:
    case reg::XYZ3:
        r[addr] = v;
        vertexKick(addr, v);
        return;
    case reg::TEX0_1:
    case reg::TEX0_1 + 1:
        r[addr] = v;
        g->clut.onTex0(v, r[reg::TEXCLUT], g->mem);
        break;
    case reg::TEX2_1:
    case reg::TEX2_1 + 1: {
        // TEX2 replaces PSM and the CLUT fields of TEX0 and makes the same CLUT-load decision.
        uint64_t& t0 = r[reg::TEX0_1 + (addr - reg::TEX2_1)];
        t0 = (t0 & ~reg::kTex2Mask) | (v & reg::kTex2Mask);
        r[addr] = v;
        g->clut.onTex0(t0, r[reg::TEXCLUT], g->mem);
        break;
    }
    case reg::TRXDIR:
        r[addr] = v;
        startTransfer(v & 3);
        return;
    case reg::HWREG: hostToLocal(v); return;
    case reg::SIGNAL: {
        const reg::SigLbl s = reg::SigLbl::of(v);
        const uint64_t sig = uint32_t(g->siglblid);
        g->siglblid = (g->siglblid & ~0xFFFFFFFFull) | ((sig & ~uint64_t(s.mask)) | (s.id & s.mask));
        g->csr |= reg::CSR_SIGNAL;
        if (!(g->imr & 0x100)) ee::raiseIntc(INTC_GS);
        return;
    }
    case reg::FINISH:
        // Drawing is synchronous, so everything before FINISH is complete now.
        g->csr |= reg::CSR_FINISH;
        if (!(g->imr & 0x200)) ee::raiseIntc(INTC_GS);
        return;
    case reg::LABEL: {
        const reg::SigLbl s = reg::SigLbl::of(v);
        const uint64_t lbl = g->siglblid >> 32;
        g->siglblid = (g->siglblid & 0xFFFFFFFF) | (((lbl & ~uint64_t(s.mask)) | (s.id & s.mask)) << 32);
        return;
    }
    default:
        if (addr >= 0x80 || !knownRegister(addr)) {
            report("write to unknown register 0x%02x skipped", addr);
            return;
        }
        r[addr] = v;
        break;
    }
    g->drawDirty = true;
    g->kickReady = false;
}

} // namespace gs::detail

namespace gs {

using namespace detail;

void setStartHook(StartHook fn) { detail::g_startHook = fn; }

void reset() {
    bool fresh = !g;
    ensure();
    TransferObserver obs = g->obs;
    void* obsCtx = g->obsCtx;
    uint8_t* mem = g->mem;
    std::memset(mem, 0, kMemBytes);
    g->~State();
    new (g) State();
    g->mem = mem;
    g->obs = obs;
    g->obsCtx = obsCtx;
    resetDrawing();
    // The pump may have been reset since start-up; the field guard keeps a second registration harmless.
    if (!fresh) ee::addVblankObserver(onVblank, nullptr);
}

void writePrivileged(uint32_t addr, uint64_t v) {
    ensure();
    if (addr >= reg::PMODE && addr < reg::PMODE + 0x100 && !(addr & 0xF)) {
        uint32_t i = (addr >> 4) & 15;
        uint64_t old = g->priv[i];
        g->priv[i] = v;
        if (i == 0 || i == 7 || i == 8 || i == 9 || i == 10) {
            // A new buffer (base, width, format) or circuit enable is a flip; DBX/DBY alone is not.
            bool flip =
                (i == 0 && (old & 3) != (v & 3)) || ((i == 7 || i == 9) && (old & 0xFFFFF) != (v & 0xFFFFF));
            if (flip) g->displayDirty = true;
            displayedPages();
        }
        return;
    }
    switch (addr) {
    case reg::CSR:
        g->csr &= ~(v & 0x1F);
        if (v & 0x200) {
            resetDrawing();
            g->csr &= reg::CSR_FIELD;
        }
        return;
    case reg::IMR: g->imr = v; return;
    case reg::BUSDIR: g->busdir = v & 1; return;
    case reg::SIGLBLID: g->siglblid = v; return;
    default: std::fprintf(stderr, "gs: write to unknown privileged register 0x%08x ignored\n", addr); return;
    }
}

uint64_t readPrivileged(uint32_t addr) {
    ensure();
    if (addr >= reg::PMODE && addr < reg::PMODE + 0x100 && !(addr & 0xF)) return g->priv[(addr >> 4) & 15];
    switch (addr) {
    case reg::CSR: {
        uint64_t nfield = (g->csr & reg::CSR_FIELD) ? 0 : 1u << 12;
        // FIFO empty (bit 14), revision 0x1B, id 0x55.
        return (g->csr & (0x1F | reg::CSR_FIELD)) | nfield | (1u << 14) | (0x1Bull << 16) | (0x55ull << 24);
    }
    case reg::IMR: return g->imr;
    case reg::BUSDIR: return g->busdir;
    case reg::SIGLBLID: return g->siglblid;
    default: return 0;
    }
}

uint8_t* localMemory() {
    ensure();
    flushDrawn();
    g->texCache.dropAll(); // the caller may write through it
    return g->mem;
}

void releaseDecodedTextures() {
    ensure();
    g->texCache.releaseAll();
}

void setTransferObserver(TransferObserver fn, void* ctx) {
    ensure();
    g->obs = fn;
    g->obsCtx = ctx;
}

} // namespace gs
