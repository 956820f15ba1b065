// The full-detail programs make their grid vertices eight at a time (AVX2) or four at a time: a table of
// awkward views and grounds, each drawn both ways, gives the GS the same words.
#include "platform/ee/vu1_control.h"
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
    // Top down, every point inside the clip volume.
    {"topDown",
     {8, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 1000, 1000, 100, 1},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
     1.0f,
     gentle},
    // The near plane across the subtile (clip z = 20 z - 290 against w = 100): clipped fans.
    {"nearPlane",
     {8, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 1000, 1000, 100, 1},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, -290, 100},
     1.0f,
     gentle},
    // Perspective with the eye over the subtile (w = z - 18): rows behind it, X past the coordinate range,
    // Z past its top near the eye, the side, near and far planes crossed.
    {"perspective",
     {300, 0, 0, 0, 0, 3, 0, 0, 2048, 2048, 1e6f, 1, -2048 * 18, -2048 * 18, -1e6f * 17, -18},
     {1, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1, 1, -28, -5, -30, -18},
     1e-7f,
     spiky},
    // Far ground: a fraction of a pixel a grid step at odd sub-pixel positions (triangles with no pixel).
    {"farGround",
     {0.37f, 0, 0, 0, 0, 0, 0, 0, 0, 0.29f, 0, 0, 1700.3f, 1650.7f, 5e5f, 1},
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
     {8, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 1000, 1000, kInf, 1},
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
    // Every word path 1 received over a whole subtile of view, drawn with both passes.
    static std::vector<u32> drawn(const View& view, bool wide) {
        setTerrainWideVertices(wide);
        registerTerrainMicroCode();
        vu1::reset();
        std::memcpy(vu().vf(0), view.l2s, 64);
        std::memcpy(vu().vf(4), view.l2c, 64);
        const f32 setup[16] = {
            1, view.scaleHeight, 1, 256 * view.scaleHeight, -3, 128, 2, 1.0f / 56, 0, 0, 0, 0, 64, 0, 8, -4};
        std::memcpy(vu().vf(0x020), setup, sizeof setup);
        const u32 tags[8] = {0x00008070, 0x300A4000, 0x512, 0, 0x00008070, 0x312A4000, 0x512, 0};
        std::memcpy(vu().qw(0x024), tags, 32);
        const u32 fans[8] = {0x00008000, 0x302A8000, 0x512, 0, 0x00008000, 0x300A8000, 0x512, 0};
        std::memcpy(vu().qw(0x370), fans, 16);
        std::memcpy(vu().qw(0x393), fans + 4, 16);
        const u32 marker[4] = {vu1::kMarkerMagic, TERRAIN_VU1_LOD0_CLIP_NEW, ~u32(TERRAIN_VU1_LOD0_CLIP_NEW),
                               0};
        vu1::upload(0, marker, 2);
        const size_t from = sent.size();
        for (u32 r = 0; r < 56; ++r) {
            for (u32 c = 0; c < 56; ++c) vu().qw((r % 2 ? 0x1BE : 0x027) + c / 4)[c % 4] = view.height(r, c);
            r == 0 ? vu1::start(1) : vu1::resume();
        }
        std::vector<u32> words;
        for (size_t i = from; i < sent.size(); ++i)
            if (sent[i].path == 1) words.insert(words.end(), sent[i].words.begin(), sent[i].words.end());
        return words;
    }
};

TEST_F(TerrainLanes, EightAtATimeSendsTheWordsOfFourAtATime) {
    for (const View& view : kViews) {
        SCOPED_TRACE(view.name);
        const std::vector<u32> four = drawn(view, false), eight = drawn(view, true);
        ASSERT_EQ(eight.size(), four.size());
        EXPECT_TRUE(eight == four);
        if (std::strcmp(view.name, "infinite") != 0) { EXPECT_FALSE(four.empty()); }
    }
}

} // namespace
