// Edge strips of hand-made subtiles: the reduced-detail strips picked from a level-1 mesh (sorted, in the
// neighbour's frame, corners repaired with their messages, never more than a strip holds) and the seam
// fixers' step inward where the ground is gentle.
#include "terrain_lod1_writer.h"
#include "tests/support/print_capture.h"
#include "world/SubtileModel.h"
#include "world/SubtileViewPS2.h"
#include "world/WorldModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

uint32_t vert(uint32_t x, uint32_t raw, uint32_t z) {
    return x | (raw & 0xFF) << 8 | z << 16 | (raw >> 8) << 24;
}

struct Subtile {
    std::unique_ptr<_SubtileHeightData> heights = std::make_unique<_SubtileHeightData>();
    mkdisc::Bytes lod1;
    std::unique_ptr<CSubtileModel> model;
    std::unique_ptr<CSubtileViewPS2> view;
    std::string said;

    explicit Subtile(const std::vector<mkdisc::TerrainStrip>& strips) {
        lod1 = mkdisc::writeTerrainLod1(strips, 56 * 50.0f, 100.0f);
        model = std::make_unique<CSubtileModel>(0, 0, 0, 0, heights.get(), 65.535f, 0, 0);
    }
    void build() {
        PrintCapture capture;
        view = std::make_unique<CSubtileViewPS2>(model.get(), lod1.data(), nullptr, u32(lod1.size()));
        view->setupEdgeStrips(nullptr);
        said = PrintCapture::text;
    }
};

TEST(TerrainStrips, AMeshShortOfTheCornerIsRepairedWithItsMessage) {
    // One strip across the subtile with edge vertices at x = 0, 7, .., 49 on rows 0 and 55 only.
    mkdisc::TerrainStrip strip;
    for (uint32_t x = 0; x <= 49; x += 7)
        for (uint32_t z : {0u, 55u}) strip.push_back(vert(x, 300 + x, z));
    Subtile s({strip});
    s.build();
    EXPECT_NE(s.said.find("ERROR -- bad x position on top 49\n"), std::string::npos) << s.said;
    EXPECT_NE(s.said.find("ERROR -- bad x position on bottom 49\n"), std::string::npos) << s.said;
    EXPECT_NE(s.said.find("ERROR -- bad # of verts 0\n"), std::string::npos) << s.said; // no x = 55 column
    const _TerrainVertStrip& top = s.view->topEdgeStripLOD1;
    ASSERT_EQ(top.numVerts, 8);
    for (s32 i = 0; i < 7; ++i) EXPECT_EQ(top.data[i].x, 7 * i);
    EXPECT_EQ(top.data[7].x, 55);
    EXPECT_EQ(top.data[0].z, 56); // in the frame of the subtile above
    EXPECT_EQ(top.data[3].yLow, (300 + 21) & 0xFF);
    EXPECT_EQ(s.view->bottomEdgeStripLOD1.data[7].x, 55);
    EXPECT_EQ(s.view->leftEdgeStripLOD1.numVerts, 2);
    EXPECT_EQ(s.view->leftEdgeStripLOD1.data[1].z, 55);
    EXPECT_EQ(s.view->leftEdgeStripLOD1.data[0].x, 56);
    EXPECT_EQ(s.view->rightEdgeStripLOD1.numVerts, 0);
    EXPECT_EQ(top.viftag2[3], 0x6E0841B9u); // 8 vertices unpacked as 8
    EXPECT_EQ(s.view->bottomEdgeStripLOD1.viftag[3], 0x6C010027u);
}

TEST(TerrainStrips, EdgesHoldAtMostAStripAndEmptyTagsAreReported) {
    // 60 distinct x on row 0 (x 0 to 59: four past the subtile) and 60 distinct z on column 0: the strips
    // keep 57 and 56 and the tags send only those.
    mkdisc::TerrainStrip wide, tall;
    for (uint32_t i = 0; i < 60; ++i) wide.push_back(vert(i, 10, 0)), tall.push_back(vert(0, 10, i));
    Subtile s({wide, tall, {}});
    s.build();
    EXPECT_EQ(s.view->topEdgeStripLOD1.numVerts, 57);
    EXPECT_EQ(s.view->leftEdgeStripLOD1.numVerts, 56);
    EXPECT_EQ(s.view->topEdgeStripLOD1.viftag2[3] >> 16 & 0xFF, 60u);
    EXPECT_EQ(s.view->leftEdgeStripLOD1.viftag2[3] >> 16 & 0xFF, 56u);
    EXPECT_NE(s.said.find("ERROR -- bad # of verts 60\n"), std::string::npos) << s.said;
    EXPECT_NE(s.said.find("id= 0  numVerts= 0\n"), std::string::npos) << s.said;
}

TEST(TerrainStrips, ASeamFixerStepsInOnlyWhereTheGroundIsGentle) {
    Subtile s({});
    for (auto& row : s.heights->row)
        for (auto& h : row.col) h = 1000;
    s.heights->row[1].col[3] = 1100; // exactly T: stays on the edge
    s.heights->row[1].col[4] = 1099; // under T: steps in
    s.heights->row[54].col[5] = 900; // more than T below: stays
    s.heights->row[7].col[1] = 1050;
    s.build();
    CWorldModel::scaleHeight = -0.75f; // T = 75 / 0.75 = 100 raw units
    {
        PrintCapture quiet; // the empty mesh's strips are reported again
        s.view->setupEdgeStrips(nullptr);
    }
    const _TerrainVertData& atT = s.view->topEdgeSeamFixer.data[3];
    EXPECT_EQ(atT.z, 56);
    EXPECT_EQ(atT.yLow + 256 * atT.yHi, 1000);
    const _TerrainVertData& gentle = s.view->topEdgeSeamFixer.data[4];
    EXPECT_EQ(gentle.z, 57);
    EXPECT_EQ(gentle.yLow + 256 * gentle.yHi, 1099);
    EXPECT_EQ(s.view->bottomEdgeSeamFixer.data[5].z, 55);
    EXPECT_EQ(s.view->bottomEdgeSeamFixer.data[6].z, 54);
    EXPECT_EQ(s.view->leftEdgeSeamFixer.data[7].x, 57);
    EXPECT_EQ(s.view->rightEdgeSeamFixer.data[7].x, 54);
    EXPECT_EQ(s.view->topEdgeSeamFixer.numVerts, 56); // no right neighbour
    EXPECT_EQ(s.view->topEdgeSeamFixer.viftag2[3], s.view->topEdgeStripLOD0.viftag2[3]);
}

} // namespace
