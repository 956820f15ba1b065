#include "platform/gs/gs.h"

#include "platform/ee/ee_pump.h"
#include "platform/ee/kernel.h"
#include "platform/gs/gs_clut.h"
#include "platform/gs/gs_memory.h"
#include "platform/gs/gs_raster.h"
#include "platform/gs/gs_texcache.h"
#include "platform/host/window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace gs {
namespace {

// General-purpose register addresses with side effects or special layouts.
enum : uint32_t {
    R_PRIM = 0x00,
    R_RGBAQ = 0x01,
    R_ST = 0x02,
    R_UV = 0x03,
    R_XYZF2 = 0x04,
    R_XYZ2 = 0x05,
    R_TEX0_1 = 0x06,
    R_CLAMP_1 = 0x08,
    R_FOG = 0x0A,
    R_XYZF3 = 0x0C,
    R_XYZ3 = 0x0D,
    R_TEX1_1 = 0x14,
    R_TEX2_1 = 0x16,
    R_XYOFFSET_1 = 0x18,
    R_PRMODECONT = 0x1A,
    R_PRMODE = 0x1B,
    R_TEXCLUT = 0x1C,
    R_SCANMSK = 0x22,
    R_TEXA = 0x3B,
    R_FOGCOL = 0x3D,
    R_SCISSOR_1 = 0x40,
    R_ALPHA_1 = 0x42,
    R_DIMX = 0x44,
    R_DTHE = 0x45,
    R_COLCLAMP = 0x46,
    R_TEST_1 = 0x47,
    R_PABE = 0x49,
    R_FBA_1 = 0x4A,
    R_FRAME_1 = 0x4C,
    R_ZBUF_1 = 0x4E,
    R_BITBLTBUF = 0x50,
    R_TRXPOS = 0x51,
    R_TRXREG = 0x52,
    R_TRXDIR = 0x53,
    R_HWREG = 0x54,
    R_SIGNAL = 0x60,
    R_FINISH = 0x61,
    R_LABEL = 0x62,
};

bool knownRegister(uint32_t a) {
    return a <= 0x0A || a == 0x0C || a == 0x0D || (a >= 0x14 && a <= 0x1C) || a == 0x22 ||
           (a >= 0x34 && a <= 0x37) || a == 0x3B || a == 0x3D || a == 0x3F || (a >= 0x40 && a <= 0x54) ||
           (a >= 0x60 && a <= 0x62) || a == 0x7F;
}

// CSR bits.
constexpr uint64_t CSR_SIGNAL = 1, CSR_FINISH = 2, CSR_VSINT = 8, CSR_FIELD = 1u << 13;
constexpr uint32_t PRIV_BASE = 0x12000000;

struct Path {
    bool inTag = false;
    uint32_t flg = 0, nreg = 0, nloop = 0, regIdx = 0;
    uint64_t regs = 0;
    bool eop = false;
    bool reported = false; // one message per packet
};

struct Transfer {
    bool active = false;
    const Layout* layout = nullptr;
    uint32_t bp = 0, bw = 0, psm = 0, bpp = 0;
    uint32_t x0 = 0, y0 = 0, w = 0, h = 0, cx = 0, cy = 0;
    unsigned __int128 acc = 0;
    uint32_t accBits = 0;
};

struct State {
    uint8_t* mem = nullptr;
    uint64_t reg[0x80] = {};
    Clut clut;
    Path path[4];
    Path* cur = nullptr; // path being processed (for its message flag)
    float q = 1.0f;      // PACKED internal Q
    Vertex queue[3];
    int queued = 0;
    Transfer toLocal, toHost;
    bool uploadPending = false; // host-to-local pixels written since the texture cache last heard
    TexCache texCache;

    DrawState draw;
    bool drawDirty = true;
    uint64_t drawAttrs = ~0ull;

    uint64_t priv[16] = {}; // 0x12000000-0x120000F0 by (addr >> 4) & 15
    uint64_t csr = 0, imr = 0x7F00, busdir = 0, siglblid = 0;
    uint64_t lastVblankField = ~0ull;

    uint64_t displayGen = 0;
    bool displayDirty = false;
    uint32_t dispFirst[2] = {}, dispCount[2] = {};
    uint32_t dispCol[2][640] = {}; // read-out: each circuit's buffer column per output pixel
    uint32_t dispRow[640] = {};    // read-out: circuit 1's pixels of the row

    TransferObserver obs = nullptr;
    void* obsCtx = nullptr;
};

State* g = nullptr;

void onVblank(void*, uint64_t field);

void ensure() {
    if (g) return;
    g = host::make<State>();
    g->mem = static_cast<uint8_t*>(std::calloc(kMemBytes, 1));
    if (!g->mem) {
        std::fprintf(stderr, "gs: cannot allocate local memory\n");
        std::abort();
    }
    g->reg[R_PRMODECONT] = 1;
    g->reg[R_COLCLAMP] = 1;
    ee::addVblankObserver(onVblank, nullptr);
    host::presentationStart();
}

void report(const char* fmt, uint32_t a = 0, uint32_t b = 0) {
    if (g->cur) {
        if (g->cur->reported) return;
        g->cur->reported = true;
    }
    std::fprintf(stderr, "gs: ");
    std::fprintf(stderr, fmt, a, b);
    std::fprintf(stderr, "\n");
}

// ---- display bookkeeping

void displayedPages() {
    for (int c = 0; c < 2; ++c) {
        g->dispCount[c] = 0;
        if (!((g->priv[0] >> c) & 1)) continue;
        uint64_t fb = g->priv[c ? 9 : 7], dp = g->priv[c ? 10 : 8];
        const Layout* L = layoutOf((fb >> 15) & 0x1F);
        if (!L) continue;
        uint32_t dby = (fb >> 43) & 0x7FF, rows = uint32_t(((dp >> 44) & 0x7FF) / (((dp >> 27) & 3) + 1));
        pageSpan(*L, uint32_t(fb & 0x1FF) * 32, (fb >> 9) & 0x3F, dby, dby + rows, g->dispFirst[c],
                 g->dispCount[c]);
    }
}

void noteWrite(const Layout& L, uint32_t bp, uint32_t bw, uint32_t y0, uint32_t y1) {
    uint32_t first, count;
    pageSpan(L, bp, bw, y0, y1, first, count);
    g->texCache.written(first, count);
    for (int c = 0; c < 2; ++c)
        if (g->dispCount[c] && first < g->dispFirst[c] + g->dispCount[c] && g->dispFirst[c] < first + count)
            g->displayDirty = true;
}

// ---- drawing

void resetDrawing() {
    std::memset(g->reg, 0, sizeof g->reg);
    g->reg[R_PRMODECONT] = 1;
    g->reg[R_COLCLAMP] = 1;
    g->clut.reset();
    for (Path& p : g->path) p = Path{};
    g->q = 1.0f;
    g->queued = 0;
    g->toLocal = Transfer{};
    g->toHost = Transfer{};
    g->drawDirty = true;
}

void buildDrawState(uint64_t attrs) {
    DrawState& st = g->draw;
    const uint64_t* r = g->reg;
    int ctx = (attrs >> 9) & 1;
    st.mem = g->mem;
    st.iip = (attrs >> 3) & 1;
    st.tme = (attrs >> 4) & 1;
    st.fge = (attrs >> 5) & 1;
    st.abe = (attrs >> 6) & 1;
    st.fst = (attrs >> 8) & 1;

    uint64_t frame = r[R_FRAME_1 + ctx], zbuf = r[R_ZBUF_1 + ctx], test = r[R_TEST_1 + ctx];
    st.fbp = uint32_t(frame & 0x1FF) * 32;
    st.fbw = (frame >> 16) & 0x3F;
    st.fpsm = (frame >> 24) & 0x3F;
    st.fbmsk = uint32_t(frame >> 32);
    st.frameLayout = layoutOf(st.fpsm);
    st.zbp = uint32_t(zbuf & 0x1FF) * 32;
    st.zpsm = ((zbuf >> 24) & 0xF) | 0x30;
    st.zmsk = (zbuf >> 32) & 1;
    st.zLayout = layoutOf(st.zpsm);
    st.ate = test & 1;
    st.atst = (test >> 1) & 7;
    st.aref = (test >> 4) & 0xFF;
    st.afail = (test >> 12) & 3;
    st.date = (test >> 14) & 1;
    st.datm = (test >> 15) & 1;
    // ZTE = 0 behaves as ALWAYS; Z is still written unless ZMSK.
    st.ztst = ((test >> 16) & 1) ? int((test >> 17) & 3) : 1;

    uint64_t alpha = r[R_ALPHA_1 + ctx];
    auto sel = [](uint64_t v) { return int(v & 3) == 3 ? 2 : int(v & 3); };
    st.blendA = sel(alpha);
    st.blendB = sel(alpha >> 2);
    st.blendC = sel(alpha >> 4);
    st.blendD = sel(alpha >> 6);
    st.blendFix = int((alpha >> 32) & 0xFF);
    st.pabe = r[R_PABE] & 1;
    st.colclamp = r[R_COLCLAMP] & 1;
    st.fba = r[R_FBA_1 + ctx] & 1;

    uint64_t tex0 = r[R_TEX0_1 + ctx], clamp = r[R_CLAMP_1 + ctx], texa = r[R_TEXA];
    st.tbp = tex0 & 0x3FFF;
    st.tbw = (tex0 >> 14) & 0x3F;
    st.tpsm = (tex0 >> 20) & 0x3F;
    st.tw = (tex0 >> 26) & 0xF;
    st.th = (tex0 >> 30) & 0xF;
    if (st.tw > 10) st.tw = 10;
    if (st.th > 10) st.th = 10;
    st.tcc = (tex0 >> 34) & 1;
    st.tfx = (tex0 >> 35) & 3;
    st.texLayout = layoutOf(st.tpsm);
    st.wms = clamp & 3;
    st.wmt = (clamp >> 2) & 3;
    st.minu = (clamp >> 4) & 0x3FF;
    st.maxu = (clamp >> 14) & 0x3FF;
    st.minv = (clamp >> 24) & 0x3FF;
    st.maxv = (clamp >> 34) & 0x3FF;
    st.ta0 = texa & 0xFF;
    st.aem = (texa >> 15) & 1;
    st.ta1 = (texa >> 32) & 0xFF;
    st.paletteHash = 0;
    if (st.tme && isIndexed(st.tpsm)) {
        g->clut.expand(tex0, texa, st.palette);
        uint64_t h = 1469598103934665603ull; // FNV-1a over the entries in use
        for (uint32_t i = 0, n = (st.tpsm == PSMT8 || st.tpsm == PSMT8H) ? 256 : 16; i < n; ++i)
            h = (h ^ st.palette[i]) * 1099511628211ull;
        st.paletteHash = h;
    }

    uint64_t sc = r[R_SCISSOR_1 + ctx];
    st.scx0 = int(sc & 0x7FF);
    st.scx1 = int((sc >> 16) & 0x7FF);
    st.scy0 = int((sc >> 32) & 0x7FF);
    st.scy1 = int((sc >> 48) & 0x7FF);
    st.fogcol = uint32_t(r[R_FOGCOL] & 0xFFFFFF);
    st.scanmsk = int(r[R_SCANMSK] & 3);
    st.dthe = r[R_DTHE] & 1;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            int e = int((r[R_DIMX] >> (16 * y + 4 * x)) & 7);
            st.dimx[y][x] = int8_t(e >= 4 ? e - 8 : e);
        }
    g->drawAttrs = attrs;
    g->drawDirty = false;
}

// No mipmaps: level 0 always; the LOD only chooses between the magnification and minification filter.
bool bilinearFor(uint64_t attrs, const Vertex& kick) {
    uint64_t tex1 = g->reg[R_TEX1_1 + ((attrs >> 9) & 1)];
    int k = int((tex1 >> 32) & 0xFFF);
    if (k & 0x800) k -= 0x1000;
    float lod = k / 16.0f;
    if (!(tex1 & 1) && !((attrs >> 8) & 1)) {
        float q = kick.q < 0 ? -kick.q : kick.q;
        int l = int((tex1 >> 19) & 3);
        if (q > 0) {
            // log2(1/q) from the float's exponent and a linear mantissa step: enough to pick the filter.
            int e;
            float m = std::frexp(q, &e);
            lod += float(1 << l) * -(float(e - 1) + (m * 2.0f - 1.0f));
        }
    }
    uint32_t mmin = (tex1 >> 6) & 7;
    return lod < 0 ? ((tex1 >> 5) & 1) : (mmin == 1 || mmin == 4 || mmin == 5);
}

// Pages of an unfinished host-to-local transfer, reported before anything samples them.
void flushUpload() {
    if (!g->uploadPending) return;
    g->uploadPending = false;
    const Transfer& t = g->toLocal;
    if (t.layout && t.h) noteWrite(*t.layout, t.bp, t.bw, t.y0, t.y0 + t.h - 1);
}

void drawQueued(uint64_t attrs, uint32_t type, const Vertex* v) {
    if (g->drawDirty || attrs != g->drawAttrs) buildDrawState(attrs);
    DrawState& st = g->draw;
    st.type = type;
    if (!st.frameLayout || (st.tme && !st.texLayout)) {
        report("primitive with an unusable frame or texture format skipped (FRAME.PSM 0x%x, TEX0.PSM 0x%x)",
               st.fpsm, st.tpsm);
        return;
    }
    int n = type == 0 ? 1 : (type == 1 || type == 2 || type == 6) ? 2 : 3;
    flushUpload();
    st.decoded = nullptr;
    if (st.tme) {
        st.bilinear = bilinearFor(attrs, v[n - 1]);
        st.decoded = g->texCache.find(st);
    }
    int y0, y1;
    if (drawPrimitive(st, v, y0, y1)) {
        noteWrite(*st.frameLayout, st.fbp, st.fbw, uint32_t(y0), uint32_t(y1));
        if (!st.zmsk && st.ztst != 0 && st.zLayout)
            noteWrite(*st.zLayout, st.zbp, st.fbw, uint32_t(y0), uint32_t(y1));
    }
}

void vertexKick(uint32_t addr, uint64_t val) {
    const uint64_t* r = g->reg;
    uint64_t prim = r[R_PRIM];
    uint64_t attrs = (r[R_PRMODECONT] & 1) ? prim : r[R_PRMODE];
    uint32_t type = prim & 7;
    int ctx = (attrs >> 9) & 1;
    uint64_t off = r[R_XYOFFSET_1 + ctx];
    Vertex& v = g->queue[g->queued];
    v.x = int32_t(val & 0xFFFF) - int32_t(off & 0xFFFF);
    v.y = int32_t((val >> 16) & 0xFFFF) - int32_t((off >> 32) & 0xFFFF);
    if (addr == R_XYZF2 || addr == R_XYZF3) {
        v.z = uint32_t((val >> 32) & 0xFFFFFF);
        v.fog = uint32_t(val >> 56);
    } else {
        v.z = uint32_t(val >> 32);
        v.fog = uint32_t(r[R_FOG] >> 56);
    }
    v.rgba = uint32_t(r[R_RGBAQ]);
    uint32_t qb = uint32_t(r[R_RGBAQ] >> 32), sb = uint32_t(r[R_ST]), tb = uint32_t(r[R_ST] >> 32);
    std::memcpy(&v.q, &qb, 4);
    std::memcpy(&v.s, &sb, 4);
    std::memcpy(&v.t, &tb, 4);
    v.u = r[R_UV] & 0x3FFF;
    v.v = (r[R_UV] >> 16) & 0x3FFF;
    ++g->queued;
    static const int kNeed[8] = {1, 2, 2, 3, 3, 3, 2, 0};
    if (type == 7) {
        g->queued = 0;
        return;
    }
    if (g->queued < kNeed[type]) return;
    if (addr == R_XYZF2 || addr == R_XYZ2) drawQueued(attrs, type, g->queue);
    switch (type) {
    case 2:
        g->queue[0] = g->queue[1];
        g->queued = 1;
        break;
    case 4:
        g->queue[0] = g->queue[1];
        g->queue[1] = g->queue[2];
        g->queued = 2;
        break;
    case 5:
        g->queue[1] = g->queue[2];
        g->queued = 2;
        break;
    default: g->queued = 0; break;
    }
}

// ---- image transfers

bool setupTransfer(Transfer& t, uint32_t bp, uint32_t bw, uint32_t psm, uint32_t x0, uint32_t y0) {
    t = Transfer{};
    t.layout = layoutOf(psm);
    uint64_t trx = g->reg[R_TRXREG];
    t.w = trx & 0xFFF;
    t.h = (trx >> 32) & 0xFFF;
    if (!t.layout) {
        report("image transfer with unknown format 0x%x ignored", psm);
        return false;
    }
    t.bp = bp;
    t.bw = bw;
    t.psm = psm;
    t.bpp = transferBits(psm);
    t.x0 = x0;
    t.y0 = y0;
    t.active = t.w && t.h;
    return t.active;
}

uint32_t transferAddress(const Transfer& t) {
    return pixelAddress(*t.layout, t.bp, t.bw, (t.x0 + t.cx) & 2047, (t.y0 + t.cy) & 2047);
}

// Advances to the next pixel; false when the rectangle is done.
bool advance(Transfer& t) {
    if (++t.cx == t.w) {
        t.cx = 0;
        if (++t.cy == t.h) {
            t.active = false;
            return false;
        }
    }
    return true;
}

// The whole rectangle has arrived: its rows are reported written; bits left in the doubleword are dropped.
void finishUpload(Transfer& t) {
    g->uploadPending = false;
    noteWrite(*t.layout, t.bp, t.bw, t.y0, t.y0 + t.h - 1);
    t.acc = 0;
    t.accBits = 0;
}

void reportExcessImage() { report("image data without an active host-to-local transfer skipped"); }

// One doubleword, pixel by pixel: the reference, and the path for pixels that straddle calls or tags.
void hostToLocal(uint64_t data) {
    Transfer& t = g->toLocal;
    if (!t.active) return reportExcessImage();
    g->uploadPending = true;
    t.acc |= static_cast<unsigned __int128>(data) << t.accBits;
    t.accBits += 64;
    const uint32_t mask = t.bpp == 32 ? 0xFFFFFFFFu : (1u << t.bpp) - 1;
    while (t.accBits >= t.bpp) {
        writePixel(g->mem, t.psm, transferAddress(t), uint32_t(t.acc) & mask);
        t.acc >>= t.bpp;
        t.accBits -= t.bpp;
        if (!advance(t)) return finishUpload(t);
    }
}

// Stores pixel k of the byte stream s (4-bit formats: nibble k, low first) at address a of the format,
// keeping the bits the format does not own, as writePixel does.
template <uint32_t Psm> inline void storePixel(uint8_t* mem, uint32_t a, const uint8_t* s, uint32_t k) {
    if constexpr (Psm == PSMCT32) {
        std::memcpy(mem + (a & ~3u), s + 4 * k, 4);
    } else if constexpr (Psm == PSMCT24) {
        std::memcpy(mem + (a & ~3u), s + 3 * k, 3);
    } else if constexpr (Psm == PSMCT16) {
        std::memcpy(mem + (a & ~1u), s + 2 * k, 2);
    } else if constexpr (Psm == PSMT8) {
        mem[a] = s[k];
    } else if constexpr (Psm == PSMT8H) {
        mem[(a & ~3u) + 3] = s[k];
    } else {
        const uint32_t v = (s[k >> 1] >> ((k & 1) * 4)) & 15;
        uint8_t& b = Psm == PSMT4 ? mem[a >> 1] : mem[(a & ~3u) + 3];
        const bool high = Psm == PSMT4 ? (a & 1) : Psm == PSMT4HH;
        b = high ? uint8_t((b & 0x0F) | v << 4) : uint8_t((b & 0xF0) | v);
    }
}

// In every format the eight pixels of a row from a multiple of 8 lie in one block, at these byte
// offsets from the first (twice as many nibbles for PSMT4). Rows with xorMask 4 swap the two groups of
// four, so there the first pixel sits at the fifth one's place.
constexpr int32_t kGroup[8] = {0, 4, 16, 20, 32, 36, 48, 52};
constexpr int32_t groupOffset(bool swap, int j) { return swap ? kGroup[j ^ 4] - kGroup[4] : kGroup[j]; }

// Eight pixels k .. k+7 of s from the pixel at address a (of the format, already wrapped).
template <uint32_t Psm, bool Swap>
inline void storeGroup(uint8_t* mem, uint32_t a, const uint8_t* s, uint32_t k) {
    if constexpr (Psm == PSMT4 || Psm == PSMT4HL || Psm == PSMT4HH) {
        uint32_t nib; // pixels k .. k+7 as nibbles, k's lowest
        std::memcpy(&nib, s + (k >> 1), 4);
        if (k & 1) nib = nib >> 4 | uint32_t(s[(k >> 1) + 4]) << 28;
        uint8_t* p = Psm == PSMT4 ? mem + (a >> 1) : mem + (a & ~3u) + 3;
        const uint32_t shift = (Psm == PSMT4 ? (a & 1) : Psm == PSMT4HH) ? 4 : 0, keep = 0xF0u >> shift;
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) {
            uint8_t& b = p[groupOffset(Swap, j)];
            b = uint8_t((b & keep) | ((nib >> (4 * j)) & 15) << shift);
        }
    } else {
        uint8_t* p = mem + a;
        if constexpr (Psm != PSMT8) p = mem + (a & ~(Psm == PSMCT16 ? 1u : 3u));
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) {
            uint8_t* d = p + groupOffset(Swap, j);
            if constexpr (Psm == PSMCT32)
                std::memcpy(d, s + 4 * (k + j), 4);
            else if constexpr (Psm == PSMCT24)
                std::memcpy(d, s + 3 * (k + j), 3);
            else if constexpr (Psm == PSMT8)
                *d = s[k + j];
            else if constexpr (Psm == PSMT8H)
                d[3] = s[k + j];
            else
                std::memcpy(d, s + 2 * (k + j), 2);
        }
    }
}

template <uint32_t Psm, bool Swap>
void storeGroups(uint8_t* mem, const Layout& L, uint32_t base, uint32_t x, uint32_t groups, const uint8_t* s,
                 uint32_t k) {
    const uint32_t* col = L.column + (x ^ (Swap ? 4 : 0));
    for (uint32_t i = 0; i < groups; ++i, col += 8, k += 8)
        storeGroup<Psm, Swap>(mem, (base + *col) & L.mask, s, k);
}

// Stores pixels k .. k+n-1 of the byte stream s into one row: base = rowAddress of the row, xm its
// xorMask, x the first column (0-2047; the row wraps at 2048). Whole groups of eight from a multiple of
// 8 take one column lookup; the pixels around them one each.
template <uint32_t Psm>
void storeRow(uint8_t* mem, const Layout& L, uint32_t base, uint32_t xm, uint32_t x, uint32_t n,
              const uint8_t* s, uint32_t k) {
    while (n) {
        if (!(x & 7) && n >= 8) {
            const uint32_t groups = n / 8 < (2048 - x) / 8 ? n / 8 : (2048 - x) / 8;
            if (xm)
                storeGroups<Psm, true>(mem, L, base, x, groups, s, k);
            else
                storeGroups<Psm, false>(mem, L, base, x, groups, s, k);
            x = (x + 8 * groups) & 2047;
            n -= 8 * groups;
            k += 8 * groups;
            continue;
        }
        storePixel<Psm>(mem, (base + L.column[x ^ xm]) & L.mask, s, k);
        x = (x + 1) & 2047;
        --n;
        ++k;
    }
}

using StoreRow = void (*)(uint8_t*, const Layout&, uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t*,
                          uint32_t);

// The Z formats store as their colour namesakes (the layout tells them apart).
StoreRow storeRowFor(uint32_t psm) {
    switch (psm) {
    case PSMCT32:
    case PSMZ32: return storeRow<PSMCT32>;
    case PSMCT24:
    case PSMZ24: return storeRow<PSMCT24>;
    case PSMT8: return storeRow<PSMT8>;
    case PSMT8H: return storeRow<PSMT8H>;
    case PSMT4: return storeRow<PSMT4>;
    case PSMT4HL: return storeRow<PSMT4HL>;
    case PSMT4HH: return storeRow<PSMT4HH>;
    default: return storeRow<PSMCT16>;
    }
}

#ifdef __SSE2__
// Rows y .. y+3 (y a multiple of 4) of a PSMT8 transfer, w <= 2048 pixels each from column x0, the
// rows' pixels from k, k + w, k + 2w, k + 3w of s. A 32-bit word holds two pixels of row y + r and two
// of row y + r + 2, so each 16-pixel column of a row pair is interleaved in registers and stored eight
// bytes at a time; the pixels before the first and after the last whole column go one by one.
void storeBand8(uint8_t* mem, const Layout& L, uint32_t bp, uint32_t bw, uint32_t x0, uint32_t y, uint32_t w,
                const uint8_t* s, uint32_t k) {
    const uint32_t head = ((16 - (x0 & 15)) & 15) < w ? (16 - (x0 & 15)) & 15 : w;
    const uint32_t columns = (w - head) / 16, tailAt = head + 16 * columns;
    uint32_t base[4];
    for (uint32_t r = 0; r < 4; ++r) {
        base[r] = rowAddress(L, bp, bw, y + r);
        const uint32_t xm = xorMask(L, y + r), row = k + r * w;
        storeRow<PSMT8>(mem, L, base[r], xm, x0, head, s, row);
        storeRow<PSMT8>(mem, L, base[r], xm, (x0 + tailAt) & 2047, w - tailAt, s, row + tailAt);
    }
    // Word j of a column holds pixels j, j + 8 of row y + r and j ^ 4, (j ^ 4) + 8 of row y + r + 2; it
    // sits at kGroup[j ^ 4] on bands whose rows y, y + 1 have their groups of four swapped. Row y + 1's
    // words follow row y's eight bytes on: each 64-byte column is four 16-byte stores.
    const bool swap = (y >> 2) & 1;
    auto words = [w](const uint8_t* src, __m128i& w03, __m128i& w47) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b =
            _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * w)), 0xB1);
        const __m128i lo = _mm_unpacklo_epi8(a, b), hi = _mm_unpackhi_epi8(a, b);
        w03 = _mm_unpacklo_epi16(lo, hi);
        w47 = _mm_unpackhi_epi16(lo, hi);
    };
    const uint8_t* src = s + k + head;
    for (uint32_t c = 0; c < columns; ++c, src += 16) {
        __m128i a03, a47, b03, b47;
        words(src, a03, a47);
        words(src + w, b03, b47);
        uint8_t* p = mem + ((base[0] + L.column[(x0 + head + 16 * c) & 2047]) & L.mask);
        uint8_t* first = swap ? p + 32 : p;
        uint8_t* second = swap ? p : p + 32;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first), _mm_unpacklo_epi64(a03, b03));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first + 16), _mm_unpackhi_epi64(a03, b03));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(second), _mm_unpacklo_epi64(a47, b47));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(second + 16), _mm_unpackhi_epi64(a47, b47));
    }
}
#endif

// n doublewords of IMAGE data in a row (a run of an IMAGE tag's qwords): whole rows at a time, one row
// address per row and the column table per pixel. Leftover bits of a pixel that continues in the next
// doubleword wait in the accumulator, as hostToLocal keeps them.
void hostToLocalRun(const uint64_t* data, uint32_t n) {
    Transfer& t = g->toLocal;
    for (; n && t.active && t.accBits; --n) hostToLocal(*data++); // back on a pixel boundary in <= 2
    if (!n) return;
    if (!t.active) return reportExcessImage();
    g->uploadPending = true;
    const Layout& L = *t.layout;
    const StoreRow store = storeRowFor(t.psm);
    const uint8_t* s = reinterpret_cast<const uint8_t*>(data);
    const uint32_t bits = n * 64, pixels = bits / t.bpp; // n <= 2 * 0x7FFF
    for (uint32_t k = 0; k < pixels;) {
        const uint32_t y = (t.y0 + t.cy) & 2047, m = t.w - t.cx < pixels - k ? t.w - t.cx : pixels - k;
#ifdef __SSE2__
        if (t.psm == PSMT8 && !t.cx && !(y & 3) && t.h - t.cy >= 4 && t.w >= 16 && t.w <= 2048 &&
            pixels - k >= 4 * t.w) {
            storeBand8(g->mem, L, t.bp, t.bw, t.x0, y, t.w, s, k);
            k += 4 * t.w;
            t.cy += 4;
            if (t.cy < t.h) continue;
        } else
#endif
        {
            store(g->mem, L, rowAddress(L, t.bp, t.bw, y), xorMask(L, y), (t.x0 + t.cx) & 2047, m, s, k);
            k += m;
            t.cx += m;
            if (t.cx < t.w) continue;
            t.cx = 0;
            if (++t.cy < t.h) continue;
        }
        t.active = false;
        finishUpload(t);
        if ((k * t.bpp + 63) / 64 < n) reportExcessImage(); // whole doublewords past the rectangle
        return;
    }
    // Bits of a pixel that continues in the next doubleword (24-bit formats: 8 or 16).
    for (uint32_t b = pixels * t.bpp; b < bits; b += 8) {
        t.acc |= static_cast<unsigned __int128>(s[b / 8]) << t.accBits;
        t.accBits += 8;
    }
}

void localToLocal() {
    uint64_t bb = g->reg[R_BITBLTBUF], pos = g->reg[R_TRXPOS], trx = g->reg[R_TRXREG];
    uint32_t spsm = (bb >> 24) & 0x3F, dpsm = (bb >> 56) & 0x3F;
    const Layout *S = layoutOf(spsm), *D = layoutOf(dpsm);
    if (!S || !D) {
        report("local-to-local transfer with unknown format ignored");
        return;
    }
    uint32_t sbp = bb & 0x3FFF, sbw = (bb >> 16) & 0x3F, dbp = (bb >> 32) & 0x3FFF, dbw = (bb >> 48) & 0x3F;
    uint32_t sx = pos & 0x7FF, sy = (pos >> 16) & 0x7FF, dx = (pos >> 32) & 0x7FF, dy = (pos >> 48) & 0x7FF;
    uint32_t dir = (pos >> 59) & 3, w = trx & 0xFFF, h = (trx >> 32) & 0xFFF;
    for (uint32_t j = 0; j < h; ++j) {
        uint32_t row = (dir & 1) ? h - 1 - j : j;
        for (uint32_t i = 0; i < w; ++i) {
            uint32_t col = (dir & 2) ? w - 1 - i : i;
            uint32_t v =
                readPixel(g->mem, spsm, pixelAddress(*S, sbp, sbw, (sx + col) & 2047, (sy + row) & 2047));
            writePixel(g->mem, dpsm, pixelAddress(*D, dbp, dbw, (dx + col) & 2047, (dy + row) & 2047), v);
        }
    }
    if (w && h) noteWrite(*D, dbp, dbw, dy, dy + h - 1);
}

void startTransfer(uint32_t xdir) {
    uint64_t bb = g->reg[R_BITBLTBUF], pos = g->reg[R_TRXPOS];
    switch (xdir) {
    case 0:
        setupTransfer(g->toLocal, (bb >> 32) & 0x3FFF, (bb >> 48) & 0x3F, (bb >> 56) & 0x3F,
                      (pos >> 32) & 0x7FF, (pos >> 48) & 0x7FF);
        break;
    case 1:
        setupTransfer(g->toHost, bb & 0x3FFF, (bb >> 16) & 0x3F, (bb >> 24) & 0x3F, pos & 0x7FF,
                      (pos >> 16) & 0x7FF);
        break;
    case 2: localToLocal(); break;
    default:
        g->toLocal.active = false;
        g->toHost.active = false;
        break;
    }
}

// ---- register file

void writeRegister(uint32_t addr, uint64_t v) {
    uint64_t* r = g->reg;
    switch (addr) {
    case R_PRIM:
        r[R_PRIM] = v & 0x7FF;
        g->queued = 0;
        return;
    case R_RGBAQ:
    case R_ST:
    case R_UV:
    case R_FOG: r[addr] = v; return;
    case R_XYZF2:
    case R_XYZ2:
    case R_XYZF3:
    case R_XYZ3:
        r[addr] = v;
        vertexKick(addr, v);
        return;
    case R_TEX0_1:
    case R_TEX0_1 + 1:
        r[addr] = v;
        g->clut.onTex0(v, r[R_TEXCLUT], g->mem);
        break;
    case R_TEX2_1:
    case R_TEX2_1 + 1: {
        // TEX2 replaces PSM and the CLUT fields of TEX0 and makes the same CLUT-load decision.
        const uint64_t mask = 0xFFFFFFE003F00000ull;
        uint64_t& t0 = r[R_TEX0_1 + (addr - R_TEX2_1)];
        t0 = (t0 & ~mask) | (v & mask);
        r[addr] = v;
        g->clut.onTex0(t0, r[R_TEXCLUT], g->mem);
        break;
    }
    case R_TRXDIR:
        r[addr] = v;
        startTransfer(v & 3);
        return;
    case R_HWREG: hostToLocal(v); return;
    case R_SIGNAL: {
        uint64_t mask = v >> 32, id = v & 0xFFFFFFFF;
        uint64_t sig = g->siglblid & 0xFFFFFFFF;
        g->siglblid = (g->siglblid & ~0xFFFFFFFFull) | ((sig & ~mask) | (id & mask));
        g->csr |= CSR_SIGNAL;
        if (!(g->imr & 0x100)) ee::raiseIntc(INTC_GS);
        return;
    }
    case R_FINISH:
        // Drawing is synchronous, so everything before FINISH is complete now.
        g->csr |= CSR_FINISH;
        if (!(g->imr & 0x200)) ee::raiseIntc(INTC_GS);
        return;
    case R_LABEL: {
        uint64_t mask = v >> 32, id = v & 0xFFFFFFFF;
        uint64_t lbl = g->siglblid >> 32;
        g->siglblid = (g->siglblid & 0xFFFFFFFF) | (((lbl & ~mask) | (id & mask)) << 32);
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
}

// ---- GIF

void packedQword(uint32_t desc, uint64_t lo, uint64_t hi) {
    switch (desc) {
    case 0x0: writeRegister(R_PRIM, lo & 0x7FF); break;
    case 0x1: {
        uint32_t qb;
        std::memcpy(&qb, &g->q, 4);
        uint64_t rgba =
            (lo & 0xFF) | ((lo >> 32) & 0xFF) << 8 | (hi & 0xFF) << 16 | ((hi >> 32) & 0xFF) << 24;
        writeRegister(R_RGBAQ, rgba | uint64_t(qb) << 32);
        break;
    }
    case 0x2: {
        uint32_t qb = uint32_t(hi);
        std::memcpy(&g->q, &qb, 4);
        writeRegister(R_ST, lo);
        break;
    }
    case 0x3: writeRegister(R_UV, (lo & 0x3FFF) | ((lo >> 32) & 0x3FFF) << 16); break;
    case 0x4: {
        uint64_t v = (lo & 0xFFFF) | ((lo >> 32) & 0xFFFF) << 16 | ((hi >> 4) & 0xFFFFFF) << 32 |
                     ((hi >> 36) & 0xFF) << 56;
        writeRegister((hi >> 47) & 1 ? R_XYZF3 : R_XYZF2, v);
        break;
    }
    case 0x5: {
        uint64_t v = (lo & 0xFFFF) | ((lo >> 32) & 0xFFFF) << 16 | (hi & 0xFFFFFFFF) << 32;
        writeRegister((hi >> 47) & 1 ? R_XYZ3 : R_XYZ2, v);
        break;
    }
    case 0xA: writeRegister(R_FOG, ((hi >> 36) & 0xFF) << 56); break;
    case 0xB:
    case 0xF: break;
    case 0xE: writeRegister(uint32_t(hi & 0xFF), lo); break;
    default: writeRegister(desc, lo); break; // TEX0, CLAMP, XYZF3, XYZ3 in register layout
    }
}

// Processes one qword of a path. Returns true when it ended a packet (a tag with EOP completed).
bool gifQword(Path& p, const uint64_t* qw) {
    uint64_t lo = qw[0], hi = qw[1];
    if (!p.inTag) {
        p.nloop = lo & 0x7FFF;
        p.eop = (lo >> 15) & 1;
        p.flg = (lo >> 58) & 3;
        p.nreg = (lo >> 60) & 0xF;
        if (!p.nreg) p.nreg = 16;
        p.regs = hi;
        p.regIdx = 0;
        if (p.nloop) {
            g->q = 1.0f;
            if (p.flg == 0 && ((lo >> 46) & 1)) writeRegister(R_PRIM, (lo >> 47) & 0x7FF);
            p.inTag = true;
            return false;
        }
        return p.eop;
    }
    bool done = false;
    switch (p.flg) {
    case 0:
        packedQword((p.regs >> (4 * p.regIdx)) & 0xF, lo, hi);
        if (++p.regIdx == p.nreg) {
            p.regIdx = 0;
            done = --p.nloop == 0;
        }
        break;
    case 1:
        for (int half = 0; half < 2 && !done; ++half) {
            uint32_t desc = (p.regs >> (4 * p.regIdx)) & 0xF;
            uint64_t v = half ? hi : lo;
            if (desc == 0xE)
                report("A+D descriptor in a REGLIST tag skipped");
            else if (desc != 0xF)
                writeRegister(desc, v);
            if (++p.regIdx == p.nreg) {
                p.regIdx = 0;
                done = --p.nloop == 0; // an odd count leaves the upper half as padding
            }
        }
        break;
    default: // IMAGE: gifTransfer hands the data over in runs
        break;
    }
    if (!done) return false;
    p.inTag = false;
    return p.eop;
}

// The next n qwords of an open IMAGE tag (at most its NLOOP). Returns true when they ended a packet.
bool imageQwords(Path& p, const uint64_t* qw, uint32_t n) {
    hostToLocalRun(qw, 2 * n);
    p.nloop -= n;
    if (p.nloop) return false;
    p.inTag = false;
    return p.eop;
}

// ---- vertical blank

void onVblank(void*, uint64_t field) {
    if (!g || field == g->lastVblankField) return; // registered again after a reset: once per field
    g->lastVblankField = field;
    if (g->priv[2] & 1)
        g->csr ^= CSR_FIELD; // SMODE2.INT: the field alternates
    else
        g->csr |= CSR_FIELD;
    g->csr |= CSR_VSINT;
    if (!(g->imr & 0x800)) ee::raiseIntc(INTC_GS);
}

uint32_t displayPixel(uint32_t psm, uint32_t v) {
    switch (psm) {
    case PSMCT24:
    case PSMZ24: return v | 0x80000000u;
    case PSMCT16:
    case PSMCT16S:
    case PSMZ16:
    case PSMZ16S:
        return ((v & 0x1F) << 3) | ((v & 0x3E0) << 6) | ((v & 0x7C00) << 9) |
               ((v & 0x8000) ? 0x80000000u : 0);
    default: return v;
    }
}

} // namespace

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

void gifTransfer(int path, const void* qwords, uint32_t qwc) {
    ensure();
    if (g->obs) g->obs(g->obsCtx, path, qwords, qwc);
    if (path < 1 || path > 3) {
        std::fprintf(stderr, "gs: transfer on unknown path %d ignored\n", path);
        return;
    }
    Path& p = g->path[path];
    g->cur = &p;
    const uint64_t* q = static_cast<const uint64_t*>(qwords);
    bool open = p.inTag;
    for (uint32_t i = 0; i < qwc;) {
        uint32_t n = 1;
        bool ended;
        if (p.inTag && p.flg >= 2) {
            n = p.nloop < qwc - i ? p.nloop : qwc - i;
            ended = imageQwords(p, q + 2 * i, n);
        } else {
            ended = gifQword(p, q + 2 * i);
        }
        i += n;
        open = !ended;
        if (ended) {
            p.reported = false;
            if (path == 1) break;
        }
    }
    flushUpload();
    if (path == 1 && open && qwc) {
        report("path 1 packet runs past the end of its data; cut");
        p = Path{};
    }
    g->cur = nullptr;
}

void gifReset() {
    ensure();
    for (Path& p : g->path) p = Path{};
}

void writePrivileged(uint32_t addr, uint64_t v) {
    ensure();
    if (addr >= PRIV_BASE && addr < PRIV_BASE + 0x100 && !(addr & 0xF)) {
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
    case PRIV_BASE + 0x1000:
        g->csr &= ~(v & 0x1F);
        if (v & 0x200) {
            resetDrawing();
            g->csr &= CSR_FIELD;
        }
        return;
    case PRIV_BASE + 0x1010: g->imr = v; return;
    case PRIV_BASE + 0x1040: g->busdir = v & 1; return;
    case PRIV_BASE + 0x1080: g->siglblid = v; return;
    default: std::fprintf(stderr, "gs: write to unknown privileged register 0x%08x ignored\n", addr); return;
    }
}

uint64_t readPrivileged(uint32_t addr) {
    ensure();
    if (addr >= PRIV_BASE && addr < PRIV_BASE + 0x100 && !(addr & 0xF)) return g->priv[(addr >> 4) & 15];
    switch (addr) {
    case PRIV_BASE + 0x1000: {
        uint64_t nfield = (g->csr & CSR_FIELD) ? 0 : 1u << 12;
        // FIFO empty (bit 14), revision 0x1B, id 0x55.
        return (g->csr & (0x1F | CSR_FIELD)) | nfield | (1u << 14) | (0x1Bull << 16) | (0x55ull << 24);
    }
    case PRIV_BASE + 0x1010: return g->imr;
    case PRIV_BASE + 0x1040: return g->busdir;
    case PRIV_BASE + 0x1080: return g->siglblid;
    default: return 0;
    }
}

bool readDisplay(host::vector<uint32_t>& rgba, int& w, int& h) {
    ensure();
    uint64_t pmode = g->priv[0];
    if (!(pmode & 3)) {
        w = h = 0;
        rgba.clear();
        return false;
    }
    w = 640;
    h = 512;
    rgba.resize(size_t(w) * h); // every pixel is written below
    uint32_t bg = uint32_t(g->priv[14] & 0xFFFFFF) | 0xFF000000u;
    struct Circuit {
        bool on;
        const Layout* L;
        uint32_t bp, bw, psm, dbx, dby, magh, magv, dw, dh;
    } c[2];
    for (int i = 0; i < 2; ++i) {
        uint64_t fb = g->priv[i ? 9 : 7], dp = g->priv[i ? 10 : 8];
        c[i].psm = (fb >> 15) & 0x1F;
        c[i].L = layoutOf(c[i].psm);
        c[i].on = ((pmode >> i) & 1) && c[i].L;
        c[i].bp = uint32_t(fb & 0x1FF) * 32;
        c[i].bw = (fb >> 9) & 0x3F;
        c[i].dbx = (fb >> 32) & 0x7FF;
        c[i].dby = (fb >> 43) & 0x7FF;
        c[i].magh = ((dp >> 23) & 0xF) + 1;
        c[i].magv = ((dp >> 27) & 3) + 1;
        c[i].dw = (dp >> 32) & 0xFFF;
        c[i].dh = (dp >> 44) & 0x7FF;
    }
    bool mmod = (pmode >> 5) & 1, slbg = (pmode >> 7) & 1;
    uint32_t alp = (pmode >> 8) & 0xFF;
    // The magnification and DBX are the same on every row: each circuit's buffer column per output pixel,
    // and how many output pixels (4 video clocks each) fall inside DW, once per read-out.
    int xEnd[2];
    for (int i = 0; i < 2; ++i) {
        xEnd[i] = c[i].on ? int(c[i].dw / 4 + 1 < uint32_t(w) ? c[i].dw / 4 + 1 : uint32_t(w)) : 0;
        for (int x = 0; x < xEnd[i]; ++x)
            g->dispCol[i][x] = c[i].L->column[(c[i].dbx + uint32_t(x) * 4 / c[i].magh) & 2047];
    }
    // Circuit i's pixels of one row, as 32-bit colours.
    auto readRow = [&](int i, uint32_t rowAddr, uint32_t* px) {
        const uint32_t* col = g->dispCol[i];
        const uint32_t mask = c[i].L->mask, psm = c[i].psm;
        if (psm == PSMCT32) {
            for (int x = 0; x < xEnd[i]; ++x)
                std::memcpy(&px[x], g->mem + (((rowAddr + col[x]) & mask) & ~3u), 4);
        } else {
            for (int x = 0; x < xEnd[i]; ++x)
                px[x] = displayPixel(psm, readPixel(g->mem, psm, (rowAddr + col[x]) & mask));
        }
    };
    uint32_t* const top = g->dispRow;
    for (int y = 0; y < h; ++y) {
        bool rowOn[2];
        uint32_t rowAddr[2] = {};
        for (int i = 0; i < 2; ++i) {
            rowOn[i] = c[i].on && uint32_t(y) <= c[i].dh;
            if (rowOn[i])
                rowAddr[i] = rowAddress(*c[i].L, c[i].bp, c[i].bw, c[i].dby + uint32_t(y) / c[i].magv);
        }
        uint32_t* out = &rgba[size_t(y) * w];
        // Below: circuit 2 where it is on and not replaced by the background, else BGCOLOR.
        int below = 0;
        if (rowOn[1] && !slbg) {
            readRow(1, rowAddr[1], out);
            below = xEnd[1];
        }
        for (int x = below; x < w; ++x) out[x] = bg;
        if (rowOn[0]) {
            readRow(0, rowAddr[0], top);
            for (int x = 0; x < xEnd[0]; ++x) {
                const uint32_t p = top[x], b = out[x];
                const uint32_t a = mmod ? alp : ((p >> 24) >= 0x80 ? 255 : (p >> 24) * 2);
                uint32_t o;
                if (a == 255) { // (v * 255 + 127) / 255 is v
                    o = p & 0xFFFFFF;
                } else {
                    o = 0;
                    for (int k = 0; k < 24; k += 8)
                        o |= (((((p >> k) & 0xFF) * a + ((b >> k) & 0xFF) * (255 - a)) + 127) / 255) << k;
                }
                out[x] = o;
            }
        }
        for (int x = 0; x < w; ++x) out[x] |= 0xFF000000u;
    }
    return true;
}

uint64_t displayGeneration() {
    ensure();
    if (g->displayDirty) {
        ++g->displayGen;
        g->displayDirty = false;
    }
    return g->displayGen;
}

void readTransfer(void* dst, uint32_t qwc) {
    ensure();
    Transfer& t = g->toHost;
    uint64_t* out = static_cast<uint64_t*>(dst);
    uint32_t n = 0;
    while (n < qwc && (t.active || t.accBits)) {
        for (int half = 0; half < 2; ++half) {
            while (t.accBits < 64 && t.active) {
                t.acc |= static_cast<unsigned __int128>(readPixel(g->mem, t.psm, transferAddress(t)))
                         << t.accBits;
                t.accBits += t.bpp;
                advance(t);
            }
            out[2 * n + half] = uint64_t(t.acc);
            if (t.accBits >= 64) {
                t.acc >>= 64;
                t.accBits -= 64;
            } else {
                t.acc = 0;
                t.accBits = 0;
            }
        }
        ++n;
    }
    if (n < qwc) std::memset(out + 2 * n, 0, size_t(qwc - n) * 16);
}

uint8_t* localMemory() {
    ensure();
    g->texCache.dropAll(); // the caller may write through it
    return g->mem;
}

void setTransferObserver(TransferObserver fn, void* ctx) {
    ensure();
    g->obs = fn;
    g->obsCtx = ctx;
}

} // namespace gs
