// The eight-pixel spans of perspective bilinear drawings, in the states the race draws nearly all its
// textured triangles with (each compiled apart) and in states one switch away from them, against the
// general pipeline: small triangles (spans of 1 to 9 pixels, partial groups at any column) and larger ones
// whose texels wrap or clamp at the texture's edges, and triangles of one row at every start column and
// width up to three groups (one group takes a path of its own), over random memory, so the depth and alpha
// tests pass and fail within one group.
#include "tests/support/gif_builder.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_memory.h"
#include "platform/gs/gs_raster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <vector>

using namespace gs;
using namespace gstest;

namespace {

struct StateCase {
    const char* name;
    uint32_t tpsm, tw, th; // texture format, log2 of its size
    uint32_t wrap; // CLAMP's wms and wmt: 0 repeat, 1 clamp, 2 region clamp, 3 region repeat (4: one by
                   // a mask that is not a run of low bits, with an or)
    bool abe;
    uint32_t abcd; // ALPHA's A, B, C, D, two bits each
    bool ate;
    uint32_t atst, afail;
    bool iip;
    uint32_t ztst, zpsm;
    bool tcc;
    uint32_t tfx;
    bool fge;
    bool zmsk = false;
    uint32_t aref = 0x60;
    int wrapT = -1; // CLAMP's wmt when not wrap's
};

void PrintTo(const StateCase& k, std::ostream* os) { *os << k.name; }

constexpr uint32_t kBlendOver = 0 | 1 << 2 | 0 << 4 | 1 << 6; // (Cs - Cd) * As + Cd

// name, tpsm, tw, th, wrap, abe, abcd, ate, atst, afail, iip, ztst, zpsm, tcc, tfx, fge, zmsk, aref
const StateCase kCases[] = {
    // The common states: blend, alpha test GREATER keeping neither write, Gouraud, in all eight mixes.
    {"sky", PSMCT32, 4, 4, 1, false, kBlendOver, true, 6, 0, true, 2, 1, true, 0, false},
    // Its alpha test at the ends of AREF: any alpha but 0 passes; only 255 (or more, saturated) passes.
    {"skyRef0", PSMCT32, 4, 4, 1, false, kBlendOver, true, 6, 0, true, 2, 1, true, 0, false, false, 0},
    {"skyRefFE", PSMCT32, 5, 4, 0, false, kBlendOver, true, 6, 0, true, 2, 1, true, 0, false, false, 0xFE},
    {"base", PSMCT32, 5, 5, 0, false, kBlendOver, false, 1, 0, false, 2, 1, true, 0, false},
    {"blended", PSMT8, 6, 6, 0, true, kBlendOver, true, 6, 0, false, 2, 1, true, 0, false},
    {"blendedOpaque", PSMCT16, 7, 7, 1, true, kBlendOver, false, 6, 0, false, 2, 1, true, 0, false},
    {"blendedGouraud", PSMCT32, 6, 5, 3, true, kBlendOver, false, 1, 0, true, 2, 1, true, 0, false},
    {"blendedTestedGouraud", PSMCT32, 5, 6, 2, true, kBlendOver, true, 6, 0, true, 2, 1, true, 0, false},
    {"gouraud", PSMT8, 8, 4, 0, false, kBlendOver, false, 0, 0, true, 2, 1, true, 0, false},
    {"tested", PSMCT16, 4, 8, 1, false, kBlendOver, true, 6, 0, false, 2, 1, true, 0, false},
    // The same without Z (tested ALWAYS, not written).
    {"gouraudNoZ", PSMCT32, 5, 5, 0, false, kBlendOver, false, 1, 0, true, 1, 1, true, 0, false, true},
    {"blendedTestedNoZ", PSMT8, 6, 6, 1, true, kBlendOver, true, 6, 0, false, 1, 1, true, 0, false, true},
    // One switch away.
    {"greater", PSMCT32, 5, 5, 0, true, kBlendOver, true, 6, 0, true, 3, 1, true, 0, false},
    {"z32", PSMCT32, 5, 5, 0, true, kBlendOver, true, 6, 0, true, 2, 0, true, 0, false},
    {"z16", PSMCT32, 5, 5, 1, false, kBlendOver, false, 1, 0, true, 2, 2, true, 0, false},
    {"testGequal", PSMCT32, 4, 4, 1, false, kBlendOver, true, 5, 0, true, 2, 1, true, 0, false},
    {"failFrameOnly", PSMCT32, 4, 4, 0, true, kBlendOver, true, 6, 1, false, 2, 1, true, 0, false},
    {"failZOnly", PSMCT32, 4, 4, 0, false, kBlendOver, true, 6, 2, true, 2, 1, true, 0, false},
    {"blendFix", PSMCT32, 6, 6, 0, true, 0 | 1 << 2 | 2 << 4 | 1 << 6, true, 6, 0, false, 2, 1, true, 0,
     false},
    {"blendAdd", PSMCT32, 6, 6, 0, true, 0 | 2 << 2 | 0 << 4 | 1 << 6, false, 1, 0, true, 2, 1, true, 0,
     false},
    {"noTextureAlpha", PSMCT32, 5, 5, 0, true, kBlendOver, true, 6, 0, true, 2, 1, false, 0, false},
    {"decal", PSMCT32, 5, 5, 1, true, kBlendOver, true, 6, 0, true, 2, 1, true, 1, false},
    {"fog", PSMCT32, 5, 5, 0, true, kBlendOver, true, 6, 0, true, 2, 1, true, 0, true},
    {"zWrittenOnly", PSMCT32, 5, 5, 0, false, kBlendOver, true, 6, 0, true, 1, 1, true, 0, false},
    {"zTestedOnly", PSMCT32, 5, 5, 0, true, kBlendOver, false, 1, 0, true, 2, 1, true, 0, false, true},
    {"noZFog", PSMCT32, 5, 5, 0, false, kBlendOver, false, 1, 0, true, 1, 1, true, 0, true, true},
};

constexpr uint64_t FBA_1 = 0x4A;

// A vertex: colour, Q q, ST at texel position (s, t) in texture widths, then its position (Z z, or with z
// negative a random 24-bit one).
void vertexQ(Packet& d, std::mt19937& rng, float s, float t, float q, uint32_t x, uint32_t y, bool end,
             int64_t z = -1) {
    reg::Rgbaq col = reg::Rgbaq::of(rgba(rng() % 256, rng() % 256, rng() % 256, rng() % 256));
    col.q = q;
    d.ad(RGBAQ, col.bits());
    d.ad(ST, reg::St{s * col.q, t * col.q}.bits());
    d.ad(XYZ2, reg::Xyz{x, y, z < 0 ? uint32_t(rng() & 0xFFFFFF) : uint32_t(z)}.bits(), end);
}
// A perspective vertex: the same with any Q.
void vertex(Packet& d, std::mt19937& rng, float s, float t, uint32_t x, uint32_t y, bool end) {
    const float q = 0.25f + float(rng() % 1000) / 500.0f;
    vertexQ(d, rng, s, t, q, x, y, end);
}

// The state of case k.
Packet stateOf(const StateCase& k) {
    Packet p;
    p.ad(FRAME_1, frame(0, 10, PSMCT32));
    p.ad(ZBUF_1, reg::Zbuf{300, k.zpsm, k.zmsk}.bits());
    p.ad(XYOFFSET_1, reg::XyOffset{0, 0}.bits());
    p.ad(SCISSOR_1, scissor(3, 300, 2, 200));
    p.ad(TEST_1, reg::Test{k.ate, k.atst, k.aref, k.afail, false, false, true, k.ztst}.bits());
    p.ad(ALPHA_1, reg::Alpha{k.abcd & 3, k.abcd >> 2 & 3, k.abcd >> 4 & 3, k.abcd >> 6, 0x50}.bits());
    p.ad(COLCLAMP, 1);
    p.ad(FBA_1, 0);
    p.ad(reg::FOGCOL, 0x4080C0);
    p.ad(TEXA, reg::Texa{.ta0 = 0x40, .ta1 = 0xA0}.bits()); // 16-bit texels: alpha below and above AREF
    reg::Tex0 tex0{.tbp0 = 6000, .tbw = 4, .psm = k.tpsm, .tw = k.tw, .th = k.th, .tcc = k.tcc, .tfx = k.tfx};
    if (k.tpsm == PSMT8) {
        tex0.cbp = 15000;
        tex0.cld = 1;
    }
    p.ad(TEX0_1, tex0.bits());
    p.ad(TEX1_1, reg::Tex1{.mmag = true, .mmin = 1}.bits());
    // Region bounds inside the texture (region repeat: the mask and offset of a part of it; wrap 4: mask 5,
    // or 2, texels 2 .. 7), by wrap mode 0-4.
    const uint32_t size = 1u << k.tw, rows = 1u << k.th, wms = k.wrap,
                   wmt = k.wrapT < 0 ? k.wrap : uint32_t(k.wrapT);
    const uint32_t minu[5] = {size / 4, size / 4, size / 4, size / 2 - 1, 5},
                   maxu[5] = {size - 3, size - 3, size - 3, 0, 2};
    const uint32_t minv[5] = {2, 2, 2, 3, 5}, maxv[5] = {rows - 2, rows - 2, rows - 2, 0, 2};
    p.ad(CLAMP_1,
         reg::Clamp{wms == 4 ? 3 : wms, wmt == 4 ? 3 : wmt, minu[wms], maxu[wms], minv[wmt], maxv[wmt]}
             .bits());
    return p;
}

Packet drawing(const StateCase& k, std::mt19937& rng) {
    Packet p = stateOf(k);
    const reg::Prim prim{.type = 4, .iip = k.iip, .tme = true, .fge = k.fge, .abe = k.abe};
    // A strip of triangles of a few pixels each at any sub-pixel position (12.4), texels around the edges.
    p.ad(PRIM, prim.bits());
    int32_t px = 40 * 16, py = 20 * 16;
    for (int i = 0; i < 120; ++i) {
        px += int32_t(rng() % 49) - 16;
        py += int32_t(rng() % 33) - 15;
        const uint32_t x = uint32_t(px + int32_t(rng() % 97) - 48),
                       y = uint32_t(py + int32_t(rng() % 97) - 48);
        vertex(p, rng, float(rng() % 3000) / 1000.0f - 1.0f, float(rng() % 3000) / 1000.0f - 1.0f, x, y,
               false);
    }
    // Larger triangles: long spans over several repeats (or the clamped border) of the texture.
    for (int i = 0; i < 4; ++i) {
        p.ad(PRIM, reg::Prim{.type = 3, .iip = k.iip, .tme = true, .fge = k.fge, .abe = k.abe}.bits());
        for (int v = 0; v < 3; ++v)
            vertex(p, rng, float(rng() % 6000) / 1000.0f - 2.5f, float(rng() % 6000) / 1000.0f - 2.5f,
                   uint32_t(rng() % 300) * 16 + rng() % 16, uint32_t(rng() % 200) * 16 + rng() % 16,
                   i == 3 && v == 2);
    }
    return p;
}

// Triangles of one row (the rows the eight-pixel spans take as one piece): every start column of a group
// of eight and the next, widths of 1 to 17 pixels (one, two and three groups), texels across the
// texture's left or top edge (a wrapped or clamped seam inside the span).
Packet oneRowDrawing(const StateCase& k, std::mt19937& rng) {
    Packet p = stateOf(k);
    p.ad(PRIM, reg::Prim{.type = 3, .iip = k.iip, .tme = true, .fge = k.fge, .abe = k.abe}.bits());
    const auto near = [&rng](float edge) { return edge + float(int(rng() % 81) - 40) / 1000.0f; };
    int idx = 0;
    for (uint32_t c = 0; c < 16; ++c)
        for (uint32_t w = 1; w <= 17; ++w, ++idx) {
            const uint32_t x = 64 + 128 * uint32_t(idx / 196) + c, y = 3 + uint32_t(idx % 196);
            const float e = float(idx & 1); // the left or right edge of the texture
            const float s0 = near(e) - 0.05f, s1 = near(e) + 0.05f, t = near(float(idx >> 1 & 1));
            vertex(p, rng, s0, t, x * 16, y * 16, false);
            vertex(p, rng, s1, near(t), (x + w) * 16, y * 16, false);
            vertex(p, rng, (s0 + s1) / 2, t + 0.01f, x * 16 + w * 8, y * 16 + 8, idx == 16 * 17 - 1);
        }
    return p;
}

// Upright triangles of one Q (1 or another), s along x and t along y only: t and q do not step across
// a row, the spans' 2D case, from 1 to 40 pixels wide at any column.
Packet flatStepDrawing(const StateCase& k, std::mt19937& rng) {
    Packet p = stateOf(k);
    for (int i = 0; i < 48; ++i) {
        p.ad(PRIM, reg::Prim{.type = 3, .iip = k.iip, .tme = true, .fge = k.fge, .abe = k.abe}.bits());
        const float q = i % 2 ? 1.0f : 0.25f + float(rng() % 1000) / 500.0f;
        const uint32_t x0 = uint32_t(rng() % 250) * 16 + rng() % 16,
                       y0 = uint32_t(rng() % 180) * 16 + rng() % 16;
        const uint32_t x1 = x0 + 16 + uint32_t(rng() % 40) * 16, y1 = y0 + 16 + uint32_t(rng() % 12) * 16;
        const float s0 = float(rng() % 3000) / 1000.0f - 1.0f, t0 = float(rng() % 3000) / 1000.0f - 1.0f;
        const float s1 = s0 + float(rng() % 1000) / 500.0f, t1 = t0 + float(rng() % 1000) / 500.0f;
        vertexQ(p, rng, s0, t0, q, x0, y0, false);
        vertexQ(p, rng, s1, t0, q, x1, y0, false);
        vertexQ(p, rng, s0, t1, q, x0, y1, i == 47);
    }
    return p;
}

// Triangles 1 to 40 pixels wide whose Z runs from 0 past the format's largest value (where it is clamped)
// or up to it, one in three of a single Z (it does not step across).
Packet depthEdgeDrawing(const StateCase& k, std::mt19937& rng) {
    Packet p = stateOf(k);
    p.ad(PRIM, reg::Prim{.type = 3, .iip = k.iip, .tme = true, .fge = k.fge, .abe = k.abe}.bits());
    for (int i = 0; i < 90; ++i) {
        const uint32_t x = uint32_t(rng() % 250) * 16 + rng() % 16,
                       y = uint32_t(rng() % 180) * 16 + rng() % 16;
        const uint32_t w = 16 + uint32_t(rng() % 40) * 16, h = 16 + uint32_t(rng() % 6) * 16, one = rng();
        const uint32_t xs[3] = {x, x + w, x}, ys[3] = {y, y, y + h};
        for (int v = 0; v < 3; ++v) {
            const int64_t z = i % 3 == 0   ? one
                              : i % 3 == 1 ? (v == 1 ? 0 : 0xFFFFFF + rng() % 0x2000000)
                                           : 0xFF0000 + rng() % 0x20000;
            const float q = 0.25f + float(rng() % 1000) / 500.0f;
            vertexQ(p, rng, float(rng() % 3000) / 1000.0f - 1.0f, float(rng() % 3000) / 1000.0f - 1.0f, q,
                    xs[v], ys[v], i == 89 && v == 2, z);
        }
    }
    return p;
}

std::vector<uint8_t> drawn(const Packet& p, const std::vector<uint8_t>& start, bool fast) {
    gs::reset();
    std::memcpy(localMemory(), start.data(), kMemBytes);
    setFastPaths(fast);
    p.send();
    setFastPaths(true);
    const uint8_t* m = localMemory();
    return std::vector<uint8_t>(m, m + kMemBytes);
}

// Rounds of drawings of case k made by make (from one random stream), each drawn over the same random
// memory on the fast paths and on the general path: every byte the same, and the frame drawn into.
void expectTheGeneralPath(const StateCase& k, uint32_t seed, int rounds,
                          Packet (*make)(const StateCase&, std::mt19937&)) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    for (int round = 0; round < rounds; ++round) {
        const Packet p = make(k, rng);
        const std::vector<uint8_t> fast = drawn(p, start, true), general = drawn(p, start, false);
        size_t diff = 0;
        while (diff < fast.size() && fast[diff] == general[diff]) ++diff;
        ASSERT_EQ(diff, fast.size()) << "round " << round << ": first differing byte at 0x" << std::hex
                                     << diff;
        // The drawing reached the frame (its pixels are not all rejected).
        EXPECT_NE(std::memcmp(fast.data(), start.data(), 640 * 4 * 200), 0);
    }
}

class GsSpanStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(GsSpanStates, MatchTheGeneralPath) { expectTheGeneralPath(GetParam(), 777, 3, drawing); }

TEST_P(GsSpanStates, SpansWithoutTOrQStepsMatchTheGeneralPath) {
    expectTheGeneralPath(GetParam(), 99, 2, flatStepDrawing);
}

TEST_P(GsSpanStates, OneRowSpansMatchTheGeneralPath) {
    expectTheGeneralPath(GetParam(), 4242, 2, oneRowDrawing);
}

TEST_P(GsSpanStates, DepthAtTheFormatsEndsMatchesTheGeneralPath) {
    expectTheGeneralPath(GetParam(), 515, 2, depthEdgeDrawing);
}

// Each state with every pair of wrap modes across and down (repeat, clamp, region clamp, region repeat by
// low bits and by another mask): the spans of a state are compiled for the clamped or repeated axes it has,
// and a repeat by low bits finds the texels' neighbours by the mask alone.
TEST_P(GsSpanStates, EveryWrapOnEachAxisMatchesTheGeneralPath) {
    for (uint32_t wms = 0; wms < 5; ++wms)
        for (int wmt = 0; wmt < 5; ++wmt) {
            StateCase k = GetParam();
            k.wrap = wms;
            k.wrapT = wmt;
            SCOPED_TRACE(::testing::Message() << "wms " << wms << ", wmt " << wmt);
            expectTheGeneralPath(k, 31 + wms * 4 + uint32_t(wmt), 1, drawing);
        }
}

INSTANTIATE_TEST_SUITE_P(GsSpanStates, GsSpanStates, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StateCase>& i) { return i.param.name; });

} // namespace
