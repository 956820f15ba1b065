// The terrain heightfield on an in-memory world of 2 x 2 tiles (grid 50, scaleHeight -0.1).
#include "Models/GroundSample.h"
#include "Models/RQHeightfield.h"
#include "tests/code/world/world_fixture.h"
#include "tests/support/print_capture.h"

#include <cfloat>

namespace {

// Gives each test its own world of 448 x 448 samples, 0.5 kit units apart, with a heightfield over
// it. Tests change the ground through at() after the heightfield is built, and do so before their
// first lookup.
class Heightfield : public WorldFixture {
  protected:
    CRQHeightfield* hf = nullptr;
    std::string said;
    void SetUp() override {
        build(2, 2);
        PrintCapture cap;
        // Asks for 896 samples a side where the world has 448, so the constructor has to correct
        // it; the message it prints is kept in said for the resolution test.
        hf = new CRQHeightfield(CModel::modelPtr->worldId,
                                Havok::Vector3(2 * 224 * 0.5f, 160, 2 * 224 * 0.5f), 896, 896);
        said = PrintCapture::text;
    }
    void TearDown() override {
        // The heightfield reads the world's tiles, so it is let go before the base fixture takes
        // the world down.
        hf->removeReference();
        WorldFixture::TearDown();
    }
    // Raw sample (x, z), cells from the origin.
    u16& at(s32 x, s32 z) {
        // Tiles are 224 samples wide, each of 4 x 4 subtiles of 56. Sample (300, 60) is tile 1,
        // subtile 4 * 1 + 1 = 5, row 4, column 20. Coordinates must stay in 0 to 447: x = 448
        // would land in the tile of the next row.
        return tiles[(x / 224) + 2 * (z / 224)]
            ->subtile[4 * (z % 224 / 56) + x % 224 / 56]
            .row[z % 56]
            .col[x % 56];
    }
    // Levels only samples 0 to 3 each way, so lookups that count on flat ground must stay below
    // 1.5 kit units.
    void flatten() {
        for (s32 z = 0; z < 4; ++z)
            for (s32 x = 0; x < 4; ++x) at(x, z) = 0;
    }
    // Raw 0 gives 160 and raw 1000 gives 0.01 * (16000 - 100) = 159: y points down, so higher
    // ground has the smaller value.
    static f32 kit(f32 raw) { return 0.01f * (16000.0f + raw * -0.1f); }
};

TEST_F(Heightfield, SamplesAnswerTheirScaledAndOffsetHeight) {
    // The pairs 55/56 and 223/224 straddle a subtile and a tile border; 446 is the last sample
    // with a full cell beyond it.
    const s32 spots[][2] = {{0, 0}, {3, 5}, {55, 10}, {56, 10}, {223, 224}, {224, 300}, {446, 446}};
    for (auto& s : spots) {
        SCOPED_TRACE(testing::Message() << s[0] << "," << s[1]);
        const f32 x = s[0] * 0.5f, z = s[1] * 0.5f;
        EXPECT_NEAR(hf->getHeightAt(x, z), kit(raw(s[0], s[1])), 1e-3f);
    }
}

TEST_F(Heightfield, BothSidesOfTheDiagonalInEvenAndOddRows) {
    flatten();
    at(1, 1) = 1000; // far corner of cell (0, 0) (even row); near-right corner of cell (0, 1) (odd row)
    // Even row: (0,0),(1,0),(0,1) below the (1,0)-(0,1) diagonal is flat; the other side rises to (1,1).
    EXPECT_FLOAT_EQ(hf->getHeightAt(0.10f, 0.10f), 160.0f);
    // 0.40 is 0.8 of a cell, and 0.8 + 0.8 - 1 = 0.6 of the way from the diagonal to the raised
    // corner. The odd-row point has lx 0.8 and lz 0.2, which gives 0.8 - 0.2 = 0.6 as well.
    EXPECT_NEAR(hf->getHeightAt(0.40f, 0.40f), kit(1000 * 30.0f / 50.0f), 1e-4f);
    // Odd row (cells z 50..100): lz < lx takes (0,0),(1,0),(1,1), whose (1,0) is sample (1, 1).
    EXPECT_NEAR(hf->getHeightAt(0.40f, 0.60f), kit(1000 * 30.0f / 50.0f), 1e-4f);
    EXPECT_FLOAT_EQ(hf->getHeightAt(0.10f, 0.90f), 160.0f);
}

TEST_F(Heightfield, NoTriangleAtTheFarEdgeNorBelowZero) {
    Havok::Vector3 n(9, 9, 9);
    float h = 0;
    EXPECT_FLOAT_EQ(hf->getHeightAt(447 * 0.5f + 0.1f, 1.0f), 160.0f); // its right-hand tile does not exist
    EXPECT_FALSE(hf->getHeightAndNormalAt(1.0f, 447 * 0.5f + 0.1f, h, n));
    EXPECT_TRUE(hf->getHeightAndNormalAt(1.0f, 1.0f, h, n)); // subtile 0 now cached
    // Reset so that a refused lookup can be seen to leave the normal alone. -0.3 is -0.6 of a
    // cell, which plain truncation would turn into cell 0, the one just cached.
    n = Havok::Vector3(9, 9, 9);
    EXPECT_FALSE(hf->getHeightAndNormalAt(-0.3f, 0.5f, h, n));
    EXPECT_FLOAT_EQ(h, 160.0f);
    EXPECT_FLOAT_EQ(n.x, 9.0f);
    EXPECT_FALSE(hf->getHeightAndNormalAt(0.5f, -0.3f, h, n));
}

TEST_F(Heightfield, FlatGroundAnd160) {
    flatten();
    Havok::Vector3 n;
    float h = 0;
    ASSERT_TRUE(hf->getHeightAndNormalAt(0.3f, 0.2f, h, n));
    EXPECT_FLOAT_EQ(h, 160.0f);
    EXPECT_FLOAT_EQ(n.x, 0.0f);
    EXPECT_FLOAT_EQ(n.y, -1.0f);
    EXPECT_FLOAT_EQ(n.z, 0.0f);
}

TEST_F(Heightfield, CollidePoints) {
    flatten();
    // With y down, the first point is 0.5 above the ground and inside the tolerance of 1, the
    // second is 0.1 below it and ends the walk, and the third is never reached.
    const Havok::Vector3 pts[3] = {{0.2f, 159.5f, 0.2f}, {0.3f, 160.1f, 0.2f}, {0.4f, 150.0f, 0.2f}};
    float dist[3] = {-7, -7, -7};
    Havok::Vector3 norm[3];
    EXPECT_TRUE(hf->collidePoints(pts, 3, 1.0f, dist, norm));
    EXPECT_NEAR(dist[0], 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(dist[1], -7.0f); // the touching point's distance is not written
    EXPECT_FLOAT_EQ(dist[2], -7.0f); // nor anything after it
    EXPECT_FLOAT_EQ(norm[0].y, -1.0f);

    // 5 above the ground, beyond the tolerance: no hit, and the distance is set to FLT_MAX.
    const Havok::Vector3 above{0.2f, 155.0f, 0.2f};
    EXPECT_FALSE(hf->collidePoints(&above, 1, 1.0f, dist, norm));
    EXPECT_EQ(dist[0], FLT_MAX);
}

TEST_F(Heightfield, ResolutionIsTheWorldsAndRowsHandOverExactlyThatMany) {
    EXPECT_EQ(hf->m_resolution_x, 448);
    EXPECT_EQ(hf->m_resolution_z, 448);
    EXPECT_NE(said.find("CRQHeightfield: resolution 896 x 896 taken as the world's 448 x 448"),
              std::string::npos);
    // Longer than a row and filled with a marker, so a write past sample 447 shows. The heights
    // are only scaled, without the 160 offset getHeightAt adds.
    std::vector<float> row(900, 12345.0f);
    hf->getRowHeights(5, row.data());
    for (s32 x = 0; x < 448; ++x) ASSERT_FLOAT_EQ(row[x], raw(x, 5) * -0.1f) << x;
    EXPECT_FLOAT_EQ(row[448], 12345.0f);
}

} // namespace
