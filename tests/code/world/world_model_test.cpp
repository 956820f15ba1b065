// Terrain queries of the world model over a world built in memory; the terrain-type map; the colour
// conversions the ground colour uses.
#include "Common/rqTexture.h"
#include "Models/ColorHSV.h"
#include "Physics/TerrainType.h"
#include "tests/code/world/world_fixture.h"

#include "bitmap_writer.h"

#include "base/x_memmap.h"
#include "base/x_memory.h"

#include <cstring>

namespace {

class Terrain : public WorldFixture {
  protected:
    void SetUp() override { build(2, 1); }
    f32 h(s32 x, s32 z) const { return static_cast<f32>(raw(x, z)) * CWorldModel::scaleHeight; }
    void expectCorner(const rqVector3d& v, s32 x, s32 z) const {
        EXPECT_EQ(v.x, static_cast<f32>(x * kGrid)) << x << "," << z;
        EXPECT_FLOAT_EQ(v.y, h(x, z)) << x << "," << z;
        EXPECT_EQ(v.z, static_cast<f32>(z * kGrid)) << x << "," << z;
    }
};

TEST_F(Terrain, TwoByOneWorldHasThirtyTwoSubtiles) {
    EXPECT_EQ(world->stmList.size(), 32u);
    EXPECT_FLOAT_EQ(CWorldModel::scaleHeight, -0.1f);
    CSubtileModel* s = world->stmList[17]; // tile 1, row 0, column 1
    EXPECT_EQ(s->tx, 1);
    EXPECT_EQ(s->subX, 1);
    EXPECT_EQ(s->getBounds()->minX, 11200.0f + 2800.0f);
    EXPECT_EQ(s->getBounds()->maxX, 11200.0f + 5600.0f);
}

TEST_F(Terrain, FlatSubtileBoxes) {
    _SubtileHeightData flat;
    std::memset(&flat, 0, sizeof flat);
    for (auto& r : flat.row)
        for (u16& c : r.col) c = 1000;
    CSubtileModel s(0, 0, 0, 0, &flat, 65.535f, 0, 0);
    EXPECT_FLOAT_EQ(s.terrainBBox.maxY - s.terrainBBox.minY, 20.0f);
    EXPECT_FLOAT_EQ(s.bBox.maxY - s.bBox.minY, 2510.0f);
    EXPECT_FLOAT_EQ(s.bBox.minY, -100.0f - 2500.0f); // raw 1000 is 100 units up (y down)
}

TEST_F(Terrain, SubtileBoxesReachTheLowestAndHighestSample) {
    // The lowest and highest raw samples anywhere in the 56 x 56, on both sides of 0x8000.
    struct Case {
        u16 fill, low, high;
        int lowAt, highAt; // sample index, row * 56 + column
    } cases[] = {{1000, 3, 60000, 0, 56 * 56 - 1},
                 {1000, 999, 1001, 56 * 56 - 1, 0},
                 {0x8000, 0x7FFF, 0x8001, 55, 56 * 7 + 48},
                 {500, 0, 0xFFFF, 56 * 30 + 17, 56 * 30 + 18},
                 {0xFFFF, 0xFFFF, 0xFFFF, 0, 0},
                 {0, 0, 0x7FFF, 7, 8}};
    for (const Case& c : cases) {
        _SubtileHeightData d;
        std::memset(&d, 0, sizeof d);
        for (auto& r : d.row)
            for (u16& v : r.col) v = c.fill;
        d.row[c.lowAt / 56].col[c.lowAt % 56] = c.low;
        d.row[c.highAt / 56].col[c.highAt % 56] = c.high;
        CSubtileModel s(0, 0, 0, 0, &d, 65.535f, 0, 0); // y = raw * -0.1
        const f32 up = static_cast<f32>(c.high) * CWorldModel::scaleHeight,
                  down = static_cast<f32>(c.low) * CWorldModel::scaleHeight;
        EXPECT_EQ(s.terrainBBox.minY, up - 10) << c.low << " " << c.high;
        EXPECT_EQ(s.terrainBBox.maxY, down + 10) << c.low << " " << c.high;
    }
}

TEST_F(Terrain, LocationCornersByCellAndTriangle) {
    struct Case {
        s32 x, z;    // point, world units
        s32 c[3][2]; // corners, samples
    } cases[] = {
        {kGrid * 10 + 1, kGrid * 20 + 1, {{10, 20}, {11, 20}, {10, 21}}},   // even row, lower left
        {kGrid * 10 + 40, kGrid * 20 + 30, {{11, 21}, {10, 21}, {11, 20}}}, // even row, upper right
        {kGrid * 10 + 30, kGrid * 21 + 10, {{10, 21}, {11, 21}, {11, 22}}}, // odd row, below the diagonal
        {kGrid * 10 + 10, kGrid * 21 + 30, {{10, 21}, {11, 22}, {10, 22}}}, // odd row, above it
        {kGrid * 10 + 10, kGrid * 55 + 30, {{10, 55}, {11, 56}, {10, 56}}}, // last row: corners from below
        {kGrid * 55 + 1, kGrid * 10 + 1, {{55, 10}, {56, 10}, {55, 11}}},   // last column: from the right
        {kGrid * 223 + 40, kGrid * 54 + 30, {{224, 55}, {223, 55}, {224, 54}}}, // across the tile edge
    };
    for (const Case& c : cases) {
        rqVector3d v[3];
        ASSERT_EQ(world->getLocation(v, c.x, c.z), 1) << c.x << "," << c.z;
        for (int i = 0; i < 3; ++i) expectCorner(v[i], c.c[i][0], c.c[i][1]);
    }
}

TEST_F(Terrain, NoTerrainOffTheWorldAndNegativeCoordinatesMissBeforeTheCache) {
    rqVector3d v[3];
    const s32 misses[][2] = {{kGrid * 10, kGrid * 223 + 10},  // last row of the world: no row below
                             {kGrid * 447 + 10, kGrid * 10},  // last column of the world
                             {kGrid * 448 + 10, kGrid * 10},  // beyond it
                             {kGrid * 10, kGrid * 224 + 10}}; // the missing tile row
    for (const auto& m : misses) EXPECT_EQ(world->getLocation(v, m[0], m[1]), 0) << m[0] << "," << m[1];
    ASSERT_EQ(world->getLocation(v, 100, 100), 1); // caches subtile (0, 0)
    EXPECT_EQ(world->lastSubtileX, 0);
    EXPECT_EQ(world->getLocation(v, -10, 100), 0);
    EXPECT_EQ(world->getLocation(v, 100, -2799), 0);
    EXPECT_EQ(world->lastSubtileX, 0);
    EXPECT_EQ(world->getLocation(v, 100, 100), 1);
}

TEST_F(Terrain, CacheFollowsTheSubtile) {
    rqVector3d v[3];
    ASSERT_EQ(world->getLocation(v, 100, 100), 1);
    EXPECT_EQ(CWorldModel::lastSubtileModel, world->stmList[0]);
    ASSERT_EQ(world->getLocation(v, 11200 + 2800 + 5, 2800 * 2 + 5), 1); // tile 1, row 2, column 1
    EXPECT_EQ(world->lastSubtileX, 5);
    EXPECT_EQ(world->lastSubtileZ, 2);
    EXPECT_EQ(world->lastXTile, 1);
    EXPECT_EQ(world->lastXSubtile, 1);
    EXPECT_EQ(CWorldModel::lastSubtileModel, world->stmList[16 + 8 + 1]);
    expectCorner(v[0], 224 + 56, 112);
}

TEST_F(Terrain, AreaHeightsAcrossSubtileEdgesAndTheirFailures) {
    f32 out[10 * 3];
    ASSERT_EQ(world->getAreaHeights(50, 54, 10, 3, out), 1); // 6 + 4 columns, 2 + 1 rows
    for (s32 i = 0; i < 3; ++i)
        for (s32 j = 0; j < 10; ++j) EXPECT_FLOAT_EQ(out[i * 10 + j], h(50 + j, 54 + i)) << i << "," << j;
    // A block whose later part lies off the world fails as a whole.
    EXPECT_EQ(world->getAreaHeights(440, 10, 10, 2, out), 0);
    EXPECT_EQ(world->getAreaHeights(10, 220, 2, 10, out), 0);
    EXPECT_EQ(world->getAreaHeights(-1, 10, 2, 2, out), 0);
    EXPECT_EQ(world->getAreaHeights(10, 10, 57, 1, out), 0);
}

TEST_F(Terrain, AreaTrianglesTwoCellsEachWay) {
    rqVector3d tris[6 * 4];
    s32 w = -1, d = -1;
    EXPECT_EQ(world->getAreaTris(kGrid * 4 + 10, kGrid * 6 + 10, 2 * kGrid, 2 * kGrid, tris, w, d), 4);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(d, 2);
    // Cell (4, 6), an even row: (x0, z0), (x0, z1), (x1, z0), then (x0, z1), (x1, z0), (x1, z1).
    const s32 even[6][2] = {{4, 6}, {4, 7}, {5, 6}, {4, 7}, {5, 6}, {5, 7}};
    for (int i = 0; i < 6; ++i) expectCorner(tris[i], even[i][0], even[i][1]);
    // Cell (4, 7), odd: (x0, z1), (x0, z0), (x1, z1), then (x0, z0), (x1, z1), (x1, z0).
    const s32 odd[6][2] = {{4, 8}, {4, 7}, {5, 8}, {4, 7}, {5, 8}, {5, 7}};
    for (int i = 0; i < 6; ++i) expectCorner(tris[12 + i], odd[i][0], odd[i][1]);
    EXPECT_EQ(world->getAreaTris(kGrid * 446, 10, 4 * kGrid, kGrid, tris, w, d), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(d, 0);
}

TEST_F(Terrain, RowHeightsWithZeroBeyondTheWorld) {
    std::vector<f32> row(896, -1.0f);
    world->getRowHeights(60, row.data());
    for (s32 x = 0; x < 448; ++x) ASSERT_FLOAT_EQ(row[x], h(x, 60)) << x;
    for (s32 x = 448; x < 896; ++x) ASSERT_EQ(row[x], 0.0f) << x;
    world->getRowHeights(224, row.data()); // no second tile row
    for (f32 v : row) ASSERT_EQ(v, 0.0f);
}

TEST_F(Terrain, GroundColourPicksTheHueNearestFiftyInsideTheBitmap) {
    mkdisc::BitmapImage img;
    img.width = 2, img.height = 2, img.bitsPerPixel = 8;
    img.indices = {0, 1, 0, 1};
    img.palette = {0x80808080u, 0x80326496u}; // grey; (150, 100, 50): hue 40
    const mkdisc::Bytes stored = mkdisc::writeFsBitmap(img);
    if (!x_MemoryReady()) x_MemoryInit();
    // In console memory, where the texture's addresses must lie.
    std::unique_ptr<u8, void (*)(void*)> block(
        static_cast<u8*>(x_fn_malloc(static_cast<s32>(stored.size()), "", 0)), x_free);
    u8* p = block.get();
    std::memcpy(p, stored.data(), stored.size());
    world->stmList[0]->terrainBitmap =
        new CTexture(reinterpret_cast<_FS_BITMAP*>(p), static_cast<u32>(stored.size()));
    int eh, es, ev, r, g, b;
    rgb_to_hsv(150, 100, 50, &eh, &es, &ev);
    hsv_to_rgb(eh, es, ev, &r, &g, &b);
    const struct {
        rqVector3d at;
        int r, g, b;
    } cases[] = {{rqVector3d(1400, 0, 1400), r, g, b},  // grey and orange samples: orange wins
                 {rqVector3d(1, 0, 1), 128, 128, 128},  // at the corner only grey, the edge texel
                 {rqVector3d(2799, 0, 2799), r, g, b}}; // past the far border: the edge texel
    for (const auto& c : cases) {
        const _RGBA_GEO got = world->getLocationPixelColor(c.at);
        EXPECT_EQ(got.r, static_cast<f32>(c.r)) << c.at.x;
        EXPECT_EQ(got.g, static_cast<f32>(c.g)) << c.at.x;
        EXPECT_EQ(got.b, static_cast<f32>(c.b)) << c.at.x;
        EXPECT_EQ(got.a, 0.0f);
    }
    const _RGBA_GEO none = world->getLocationPixelColor(rqVector3d(3000, 0, 100)); // no bitmap there
    EXPECT_EQ(none.r + none.g + none.b + none.a, 0.0f);
    EXPECT_EQ(world->getLocationPixelColor(rqVector3d(-5, 0, 100)).r, 0.0f);
}

TEST(ColorHSV, ConversionsOfTheDustTable) {
    const struct {
        int r, g, b, h, s, v;
    } cases[] = {{200, 100, 50, 30, 270, 200},
                 {50, 200, 100, 150, 270, 200},
                 {100, 50, 200, 270, 270, 200},
                 {90, 90, 90, -1, 0, 90},
                 {0, 0, 0, -1, 0, 0}};
    for (const auto& c : cases) {
        int h, s, v, r, g, b;
        rgb_to_hsv(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(v, c.v);
        hsv_to_rgb(h, s, v, &r, &g, &b);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
    }
    int r, g, b;
    hsv_to_rgb(-1, 0, 36, &r, &g, &b); // darkened grey
    EXPECT_EQ(r + g + b, 3 * 36);
}

// A terrain-type map: every row one run of type 0, except those set.
struct Map {
    std::vector<u32> table = std::vector<u32>(256 * 112, 0);
    std::vector<u8> runs = {111, 0};
    void row(u32 tile, u32 r, std::vector<u8> pairs) {
        table[tile * 112 + r] = static_cast<u32>(runs.size());
        runs.insert(runs.end(), pairs.begin(), pairs.end());
    }
};

class TerrainTypes : public WorldFixture {
  protected:
    Map map;
    CTerrainType* tt = nullptr;
    void SetUp() override {
        CSubtileModel::gridSize = kGrid;
        tt = getTerrainTypePtr();
    }
    void use() {
        tt->lookTable = map.table.data();
        tt->rawData = map.runs.data();
    }
    void TearDown() override {
        delete tt;
        WorldFixture::TearDown();
    }
    // The type at the centre of half-cell column c, row r of map tile (0, 0).
    CTerrainType::TypeList at(s32 c, f32 gz) {
        return tt->getTypeAtPoint((static_cast<f32>(c) + 0.5f) * kGrid / 2.0f, gz * kGrid);
    }
};

TEST_F(TerrainTypes, RunsCoverTheirColumns) {
    map.row(0, 0, {3, 0, 2, 4, 106, 1});
    map.row(0, 1, {111, 4});
    use();
    for (s32 c = 0; c < 112; ++c)
        EXPECT_EQ(at(c, 0.1f), c <= 3   ? CTerrainType::hardpack
                               : c <= 5 ? CTerrainType::sand
                                        : CTerrainType::cement)
            << c;
    for (s32 c = 0; c < 112; c += 37) EXPECT_EQ(at(c, 0.6f), CTerrainType::sand);
    EXPECT_EQ(tt->getTypeAtPoint(0, 0), CTerrainType::hardpack);
    EXPECT_EQ(at(5, -0.4f), CTerrainType::sand); // z a little below 0 still reads row 0
    EXPECT_EQ(at(5, -0.5f), CTerrainType::outOfBounds);
    EXPECT_EQ(tt->getTypeAtPoint(0, 16 * 56 * kGrid), CTerrainType::outOfBounds);
}

TEST_F(TerrainTypes, SmallerWorldsAreStretched) {
    build(3, 3);
    map.row(1, 0, {111, CTerrainType::sand});
    use();
    EXPECT_EQ(tt->getTypeAtPoint(42.0f * kGrid, 0), CTerrainType::sand); // 42 x 4/3 = 56: map tile 1
    EXPECT_EQ(tt->getTypeAtPoint(41.0f * kGrid, 0), CTerrainType::hardpack);
}

TEST_F(TerrainTypes, Checkpoints) {
    map.row(0, 0, {9, CTerrainType::holeShot, 10, 128, 10, 133, 82, 0});
    use();
    EXPECT_EQ(tt->getCheckPoint(2 * kGrid, 0), 255); // column 4
    EXPECT_EQ(tt->getCheckPoint(7 * kGrid, 0), 0);   // column 14
    EXPECT_EQ(tt->getCheckPoint(12 * kGrid, 0), 5);  // column 24
    tt->_dropDead = 5;
    EXPECT_EQ(tt->getCheckPoint(12 * kGrid, 0), 255);
    EXPECT_EQ(tt->getCheckPoint(7 * kGrid, 0), 0);
}

} // namespace
