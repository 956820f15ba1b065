// The terrain programs make their grid vertices eight at a time (AVX2) or four at a time: a table of
// awkward views and grounds, each drawn both ways by the full-detail, reduced-detail and stitching
// programs, gives the GS the same words.
#include "platform/ee/vu1_control.h"
#include "tests/code/world/terrain_vu_setup.h"
#include "tests/support/hal_fixture.h"
#include "world/TerrainMicroCode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

struct View {
    const char* name;
    f32 l2s[16], l2c[16]; // row k (the point's coordinate k), column j
    f32 scaleHeight;
    u32 (*height)(u32 row, u32 col);
};

u32 gentle(u32 r, u32 c) { return 100 + r + c; }
// Mostly small, every few columns near the top of the range.
u32 spiky(u32 r, u32 c) {
    return c % 9 == 4 ? 0xFFFFFFFFu : (c + r) % 9 == 7 ? 0x7FFFFFFFu : 3 * r + (c * 7) % 11;
}

constexpr f32 kInf = std::numeric_limits<f32>::infinity();

const View kViews[] = {
    // Top down, every point inside the clip volume; here and below the heights move Y or Z.
    {"topDown",
     {8, 0, 0, 0, 0, -2, 0.5f, 0, 0, 8, 0, 0, 1000, 1000, 100, 1},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
     1.0f,
     gentle},
    // The near plane across the subtile (clip z = 20 z - 290 against w = 100): clipped fans.
    {"nearPlane",
     {8, 0, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 1000, 1000, 100, 1},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, -290, 100},
     1.0f,
     gentle},
    // Perspective with the eye over the subtile (w = z - 18): rows behind it, X past the coordinate range,
    // Z past its top near the eye, the side, near and far planes crossed.
    {"perspective",
     {300, 0, 0, 0, 0, 3, 0, 0, 2048, 2048, 1e6f, 1, -2048 * 18, -2048 * 18, -1e6f * 17, -18},
     {1, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1, 1, -28, -5, -30, -18},
     0.02f,
     spiky},
    // Far ground: a fraction of a pixel a grid step at odd sub-pixel positions (triangles with no pixel).
    {"farGround",
     {0.37f, 0, 0, 0, 0, 0.013f, 0, 0, 0, 0.29f, 0, 0, 1700.3f, 1650.7f, 5e5f, 1},
     {0.01f, 0, 0, 0, 0, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0, 1},
     1.0f,
     gentle},
    // Heights that overflow to infinity: products of 0 and infinity, NaN in the lanes that take one.
    {"overflow",
     {8, 0, 0, 0, 0, 0, 1e-36f, 0, 0, 8, 0, 0, 1000, 1000, 100, 1},
     {0.01f, 0, 0, 0, 0, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0, 1},
     1e36f,
     spiky},
    // An infinite depth offset: Z clamped at its top.
    {"infiniteDepth",
     {8, 0, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 1000, 1000, kInf, 1},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
     1.0f,
     gentle},
};

class TerrainLanes : public HalTest {
  protected:
    static vu1::State& vu() { return vu1::state(); }
    void TearDown() override {
        setTerrainWideVertices(true);
        HalTest::TearDown();
    }
    static void setUp(const View& view, bool wide, u32 program) {
        setTerrainWideVertices(wide);
        registerTerrainMicroCode();
        vu1::reset();
        terrainvu::load(view.l2s, view.l2c, view.scaleHeight, program);
    }
    // Every word path 1 received since from.
    static std::vector<u32> since(size_t from) {
        std::vector<u32> words;
        for (size_t i = from; i < sent.size(); ++i)
            if (sent[i].path == 1) words.insert(words.end(), sent[i].words.begin(), sent[i].words.end());
        return words;
    }
    // A whole subtile of view at full detail, both passes; its origin x (the set-up's) and detail step when
    // given.
    static std::vector<u32> fullDetail(const View& view, bool wide, f32 originX = 0, f32 detailStep = 0) {
        setUp(view, wide, TERRAIN_VU1_LOD0_CLIP_NEW);
        if (originX != 0) vu().vf(0x021)[0] = originX;
        if (detailStep != 0) vu().vf(0x023)[2] = detailStep;
        const size_t from = sent.size();
        for (u32 r = 0; r < 56; ++r) {
            for (u32 c = 0; c < 56; ++c) vu().qw((r % 2 ? 0x1BE : 0x027) + c / 4)[c % 4] = view.height(r, c);
            r == 0 ? vu1::start(1) : vu1::resume();
        }
        return since(from);
    }
    // A reduced-detail batch of strips whose lengths cross the groups of four and eight by program lod1,
    // then a seam of two strips of different lengths by program seam (seam fixers' depth 0.75, clamped at
    // 50).
    static std::vector<u32> reducedAndSeam(const View& view, bool wide, u32 lod1, u32 seam) {
        setUp(view, wide, lod1);
        const u32 lengths[] = {13, 3, 9, 2, 17, 6, 11};
        const u32 top = 0x080, n = std::size(lengths);
        vu1::setBase(top), vu1::setOffset(0);
        vu().qw(top)[0] = n;
        for (u32 i = 0, k = 0; i < n; ++i) {
            const u32 tag[4] = {0x00008000 | lengths[i], 0x300A4000, 0x512, 0};
            std::memcpy(vu().qw(top + 1 + i), tag, 16);
            for (u32 j = 0; j < lengths[i]; ++j, ++k) {
                const u32 x = j / 2 + 3 * i, z = 10 + j % 2 + i, raw = view.height(z, x);
                const u32 q[4] = {k == 40 ? 4000000000u : x, raw & 0xFF, z, raw >> 8};
                std::memcpy(vu().qw(top + 1 + n + k), q, 16);
            }
        }
        const size_t from = sent.size();
        vu1::start(0);
        const u32 marker[4] = {vu1::kMarkerMagic, seam, ~seam, 0};
        vu1::upload(0, marker, 2);
        const f32 f = 0.75f;
        std::memcpy(vu().qw(0x022), &f, 4);
        vu().qw(0x022)[3] = 50;
        vu().qw(0x023)[1] = 1; // along x
        const u32 counts[2] = {37, 23};
        for (u32 e = 0; e < 2; ++e) {
            const u32 at = e ? 0x1B8 : 0x027;
            vu().qw(at)[0] = counts[e];
            for (u32 i = 0; i < counts[e]; ++i) {
                const u32 x = e ? 5 * i / 2 : 3 * i / 2, z = 55 + e, raw = view.height(z - 20, x);
                const u32 q[4] = {x, raw & 0xFF, z, raw >> 8};
                std::memcpy(vu().qw(at + 1 + i), q, 16);
            }
        }
        vu1::start(1);
        return since(from);
    }
};

TEST_F(TerrainLanes, EightAtATimeSendsTheWordsOfFourAtATime) {
    // The clipping programs (both passes of the seam), then those that only cull or test nothing.
    const u32 programs[][2] = {{TERRAIN_VU1_LOD1_CLIP, TERRAIN_VU1_STITCHING_MULTI_TEXTURE},
                               {TERRAIN_VU1_LOD1_NEW, TERRAIN_VU1_STITCHING_CULL},
                               {TERRAIN_VU1_LOD1_NEW, TERRAIN_VU1_STITCHING_0}};
    bool drew[std::size(programs)] = {}; // by some view (the programs that do not clip draw none of some)
    for (const View& view : kViews) {
        SCOPED_TRACE(view.name);
        const std::vector<u32> four = fullDetail(view, false), eight = fullDetail(view, true);
        ASSERT_EQ(eight.size(), four.size());
        EXPECT_TRUE(eight == four);
        EXPECT_FALSE(four.empty());
        for (size_t k = 0; k < std::size(programs); ++k) {
            const u32* p = programs[k];
            SCOPED_TRACE(testing::Message() << "programs " << std::hex << p[0] << ", " << p[1]);
            const std::vector<u32> four1 = reducedAndSeam(view, false, p[0], p[1]),
                                   eight1 = reducedAndSeam(view, true, p[0], p[1]);
            ASSERT_EQ(eight1.size(), four1.size());
            EXPECT_TRUE(eight1 == four1);
            if (k == 0) { EXPECT_FALSE(four1.empty()); }
            drew[k] |= !four1.empty();
        }
    }
    for (bool d : drew) EXPECT_TRUE(d);
}

// The rows of a subtile share what its matrices and set-up make of each column: the next subtile under the
// same matrices, at another origin or with another detail step, has its own.
TEST_F(TerrainLanes, SubtilesUnderTheSameMatricesKeepTheirOwnColumns) {
    const View& view = kViews[0]; // top down: every triangle in the strips
    const struct { f32 originX, detailStep; } next[] = {{53.0f, 0}, {0, 3.0f}, {53.0f, 3.0f}};
    for (const auto& n : next) {
        SCOPED_TRACE(testing::Message() << "origin " << n.originX << ", detail step " << n.detailStep);
        std::vector<u32> sides[2];
        for (bool wide : {false, true}) {
            fullDetail(view, wide);
            sides[wide] = fullDetail(view, wide, n.originX, n.detailStep);
        }
        EXPECT_FALSE(sides[0].empty());
        EXPECT_TRUE(sides[1] == sides[0]);
        EXPECT_FALSE(sides[1] == fullDetail(view, true));
    }
}

// A reduced-detail batch may run past the end of VU1 memory into its start: a strip of 60 from 0x3E4 on has
// vertices 28 .. 35 in the matrices' qwords (not usable) and 36 .. 59 at 0x008 .. 0x01F, ending before the
// set-up. Eight at a time reads them where four at a time does.
TEST_F(TerrainLanes, ABatchAcrossTheEndOfMemorySendsTheWordsOfFourAtATime) {
    const View& view = kViews[0];
    constexpr u32 kLength = 60, kTop = 0x420 - 2 - kLength;
    std::vector<u32> sides[2];
    for (bool wide : {false, true}) {
        setUp(view, wide, TERRAIN_VU1_LOD1_NEW);
        vu1::setBase(kTop), vu1::setOffset(0);
        vu().qw(kTop)[0] = 1;
        const u32 tag[4] = {0x00008000 | kLength, 0x300A4000, 0x512, 0};
        std::memcpy(vu().qw(kTop + 1), tag, 16);
        for (u32 k = 0; k < kLength; ++k) {
            if (k >= 28 && k < 36) continue; // the matrices
            const u32 x = k / 2, z = 10 + k % 2, raw = view.height(z, x);
            const u32 q[4] = {x, raw & 0xFF, z, raw >> 8};
            std::memcpy(vu().qw(kTop + 2 + k), q, 16);
        }
        const size_t from = sent.size();
        vu1::start(0);
        sides[wide] = since(from);
    }
    EXPECT_FALSE(sides[0].empty());
    EXPECT_TRUE(sides[1] == sides[0]);
}

} // namespace
