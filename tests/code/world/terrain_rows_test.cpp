// The full-detail programs sort a row pair's triangles eight columns at a time where the processor has
// AVX2, else one triangle at a time: a table of views whose triangles fall on both sides of every test
// (no area with pixels spanned, one sample column or row only, outside one clip plane or across it, out
// of the coordinate range, behind the eye), drawn both ways, gives the GS the same packets. A set-up that
// changes between two rows of a subtile makes both ways make the upper row again.
#include "platform/ee/vu1_control.h"
#include "tests/code/world/terrain_vu_setup.h"
#include "tests/support/hal_fixture.h"
#include "world/TerrainMicroCode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct View {
    const char* name;
    f32 l2s[16], l2c[16]; // row k (the point's coordinate k), column j
    u32 (*height)(u32 row, u32 col);
};

u32 bumpy(u32 r, u32 c) { return (r * c) % 7 + (c * c) % 5; }
u32 flat(u32, u32) { return 0; }

const View kViews[] = {
    // x and z along one screen line: only the heights give a triangle area; the line spans many pixels.
    {"edgeOn",
     {8, 4, 0, 0, 0, 0.5f, 0, 0, 8, 4, 0, 0, 1000, 1000, 100, 1},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
     bumpy},
    // All of it flat on that line: no triangle has area.
    {"edgeOnFlat",
     {8, 4, 0, 0, 0, 0.5f, 0, 0, 8, 4, 0, 0, 1000, 1000, 100, 1},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
     flat},
    // About a pixel across in x, straddling one sample column; many rows in y.
    {"thinColumns",
     {0.02f, 0, 0, 0, 0, 0.3f, 0, 0, 0, 6, 0, 0, 1000.5f, 900, 100, 1},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
     bumpy},
    // The same turned: one sample row straddled.
    {"thinRows",
     {6, 0, 0, 0, 0.3f, 0, 0, 0, 0, 0.02f, 0, 0, 900, 1000.5f, 100, 1},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
     bumpy},
    // Both side planes in x and one in y crossed, the screen x past both ends of the coordinate range.
    {"sidePlanes",
     {80, 0, 0, 0, 0, 2, 0, 0, 0, 60, 0, 0, 100, 50, 100, 1},
     {0.05f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0.05f, 0, 0, -1.2f, -1.5f, 0, 1},
     bumpy},
    // The eye over the middle rows (w = 0.1 z - 2): rows behind it, the near and far planes crossed.
    {"eyeOver",
     {300, 0, 0, 0, 0, 3, 0, 0, 2048, 2048, 1e5f, 0.1f, -4096, -4096, -2e5f, -2},
     {0.02f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.1f, 0.1f, -0.5f, 0, -2.5f, -2},
     bumpy},
};

class TerrainRows : public HalTest {
  protected:
    static vu1::State& vu() { return vu1::state(); }
    void TearDown() override {
        setTerrainWideVertices(true);
        HalTest::TearDown();
    }
    // A whole subtile of view at full detail, both passes; from row changeAt on, the set-up's start x is
    // one grid step further. Every packet path 1 received.
    static std::vector<std::vector<u32>> subtile(const View& view, bool wide, u32 changeAt) {
        setTerrainWideVertices(wide);
        registerTerrainMicroCode();
        vu1::reset();
        terrainvu::load(view.l2s, view.l2c, 1, TERRAIN_VU1_LOD0_CLIP_NEW);
        const size_t from = sent.size();
        for (u32 r = 0; r < 56; ++r) {
            if (r == changeAt) vu().vf(0x021)[0] = -2;
            for (u32 c = 0; c < 56; ++c) vu().qw((r % 2 ? 0x1BE : 0x027) + c / 4)[c % 4] = view.height(r, c);
            r == 0 ? vu1::start(1) : vu1::resume();
        }
        std::vector<std::vector<u32>> packets;
        for (size_t i = from; i < sent.size(); ++i)
            if (sent[i].path == 1) packets.push_back(sent[i].words);
        return packets;
    }
};

TEST_F(TerrainRows, EightColumnsAtATimeSortAsOneTriangleAtATime) {
    for (const View& view : kViews) {
        for (const u32 changeAt : {99u, 31u}) {
            SCOPED_TRACE(std::string(view.name) + (changeAt < 56 ? ", set-up changed" : ""));
            const auto one = subtile(view, false, changeAt), eight = subtile(view, true, changeAt);
            ASSERT_EQ(eight.size(), one.size());
            for (size_t i = 0; i < one.size(); ++i) { ASSERT_EQ(eight[i], one[i]) << "packet " << i; }
            if (view.height != flat) { EXPECT_FALSE(one.empty()); }
        }
    }
}

} // namespace
