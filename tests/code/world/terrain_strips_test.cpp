// Edge strips of hand-made subtiles and the terrain programs that draw them: the reduced-detail strips picked
// from a level-1 mesh (sorted, in the neighbour's frame, corners repaired with their messages, never more
// than a strip holds) and the seam fixers' step inward where the ground is gentle.
#include "terrain_lod1_writer.h"
#include "platform/ee/vu1_control.h"
#include "platform/gs/gs_memory.h"
#include "platform/gs/gs_raster.h"
#include "tests/support/hal_fixture.h"
#include "world/TerrainMicroCode.h"
#include "tests/support/print_capture.h"
#include "world/SubtileModel.h"
#include "world/SubtileViewPS2.h"
#include "world/WorldModel.h"
#include "base/x_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

uint32_t vert(uint32_t x, uint32_t raw, uint32_t z) {
    return x | (raw & 0xFF) << 8 | z << 16 | (raw >> 8) << 24;
}

// The engine started, so the level-1 images go to console memory as the loader's do.
class TerrainStrips : public HalTest {};

struct Subtile {
    std::unique_ptr<_SubtileHeightData> heights = std::make_unique<_SubtileHeightData>();
    mkdisc::Bytes lod1;
    u8* image = nullptr; // the level-1 image in console memory, where the engine prepares it
    std::unique_ptr<CSubtileModel> model;
    std::unique_ptr<CSubtileViewPS2> view;
    std::string said;

    explicit Subtile(const std::vector<mkdisc::TerrainStrip>& strips) {
        lod1 = mkdisc::writeTerrainLod1(strips, 56 * 50.0f, 100.0f);
        model = std::make_unique<CSubtileModel>(0, 0, 0, 0, heights.get(), 65.535f, 0, 0);
    }
    ~Subtile() {
        view.reset();
        x_free(image);
    }
    void build() {
        PrintCapture capture;
        view.reset();
        x_free(image);
        image = static_cast<u8*>(x_fn_malloc(static_cast<s32>(lod1.size()), "", 0));
        std::memcpy(image, lod1.data(), lod1.size());
        view = std::make_unique<CSubtileViewPS2>(model.get(), image, nullptr, u32(lod1.size()));
        view->setupEdgeStrips(nullptr);
        said = PrintCapture::text;
    }
};

TEST_F(TerrainStrips, AMeshShortOfTheCornerIsRepairedWithItsMessage) {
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

TEST_F(TerrainStrips, EdgeVerticesInAnyOrderAreSortedAndTheFirstOfAPlaceKept) {
    // Rows 0 and 55 visited out of order, some places twice with another height: each edge holds every
    // place once, by x, with the height met first.
    const uint32_t xs[] = {49, 7, 0, 21, 7, 55, 14, 0, 28, 42, 35, 55, 21};
    mkdisc::TerrainStrip strip;
    uint32_t first[56] = {};
    for (size_t i = 0; i < sizeof xs / sizeof xs[0]; ++i) {
        const uint32_t raw = 300 + 13 * static_cast<uint32_t>(i);
        if (!first[xs[i]]) first[xs[i]] = raw;
        for (uint32_t z : {0u, 55u}) strip.push_back(vert(xs[i], raw, z));
    }
    Subtile s({strip});
    s.build();
    const uint32_t want[] = {0, 7, 14, 21, 28, 35, 42, 49, 55};
    for (const _TerrainVertStrip* e : {&s.view->topEdgeStripLOD1, &s.view->bottomEdgeStripLOD1}) {
        ASSERT_EQ(e->numVerts, 9);
        for (s32 i = 0; i < 9; ++i) {
            EXPECT_EQ(e->data[i].x, want[i]) << i;
            EXPECT_EQ(e->data[i].yLow, first[want[i]] & 0xFF) << i;
        }
    }
    const _TerrainVertStrip& left = s.view->leftEdgeStripLOD1;
    ASSERT_EQ(left.numVerts, 2);
    EXPECT_EQ(left.data[0].z, 0);
    EXPECT_EQ(left.data[1].z, 55);
    EXPECT_EQ(left.data[0].yLow, first[0] & 0xFF);
}

TEST_F(TerrainStrips, EdgesHoldAtMostAStripAndEmptyTagsAreReported) {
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

TEST_F(TerrainStrips, ASeamFixerStepsInOnlyWhereTheGroundIsGentle) {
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

// Every full-detail edge vertex, eight places at a time: each strip's and fixer's vertex as the rule for
// one place gives it, on ground whose steps between neighbours (0 to 160 raw units, T = 100) vary from
// place to place.
TEST_F(TerrainStrips, EveryFullDetailEdgeVertexIsTheOneOfItsPlace) {
    Subtile s({});
    const auto h = [](u32 r, u32 c) -> u32 { return 1000 + (r * 37 + c * 11 + r * c) % 5 * 40 + r; };
    for (u32 r = 0; r < 56; ++r)
        for (u32 c = 0; c < 56; ++c) s.heights->row[r].col[c] = static_cast<u16>(h(r, c));
    s.build();
    CWorldModel::scaleHeight = -0.75f;
    {
        PrintCapture quiet; // the empty mesh's strips are reported again
        s.view->setupEdgeStrips(nullptr);
    }
    const auto gentle = [](u32 a, u32 b) { return (a > b ? a - b : b - a) < 100; };
    const auto word = [](const _TerrainVertData& d) { return d.x | d.yLow << 8 | d.z << 16 | d.yHi << 24; };
    const CSubtileViewPS2& v = *s.view;
    for (u32 i = 0; i < 56; ++i) {
        SCOPED_TRACE(i);
        const bool t = gentle(h(1, i), h(0, i)), b = gentle(h(54, i), h(55, i));
        const bool l = gentle(h(i, 1), h(i, 0)), r = gentle(h(i, 54), h(i, 55));
        EXPECT_EQ(word(v.topEdgeStripLOD0.data[i]), vert(i, h(0, i), 56));
        EXPECT_EQ(word(v.bottomEdgeStripLOD0.data[i]), vert(i, h(55, i), 55));
        EXPECT_EQ(word(v.leftEdgeStripLOD0.data[i]), vert(56, h(i, 0), i));
        EXPECT_EQ(word(v.rightEdgeStripLOD0.data[i]), vert(55, h(i, 55), i));
        EXPECT_EQ(word(v.topEdgeSeamFixer.data[i]), vert(i, t ? h(1, i) : h(0, i), t ? 57 : 56));
        EXPECT_EQ(word(v.bottomEdgeSeamFixer.data[i]), vert(i, b ? h(54, i) : h(55, i), b ? 54 : 55));
        EXPECT_EQ(word(v.leftEdgeSeamFixer.data[i]), vert(l ? 57 : 56, l ? h(i, 1) : h(i, 0), i));
        EXPECT_EQ(word(v.rightEdgeSeamFixer.data[i]), vert(r ? 54 : 55, r ? h(i, 54) : h(i, 55), i));
    }
}

// A mesh of one strip whose last three vertices are corners, its length leaving 0 to 3 vertices after
// the last whole group of four: every edge holds the first vertex of each of its places, by place.
TEST_F(TerrainStrips, TheLastVerticesOfAMeshReachTheirEdges) {
    for (u32 lead = 1; lead <= 8; ++lead) {
        SCOPED_TRACE(lead);
        mkdisc::TerrainStrip strip;
        for (u32 j = 0; j < lead; ++j)
            strip.push_back(j % 2 ? vert(0, 300 + 17 * j, 3 * j) : vert(3 * j, 300 + 17 * j, 0));
        for (uint32_t corner : {vert(55, 41, 55), vert(0, 42, 55), vert(55, 43, 0)}) strip.push_back(corner);
        Subtile s({strip});
        s.build();
        struct Edge {
            const _TerrainVertStrip* strip;
            u32 at, is, key; // its vertices' bit at (0 x, 16 z) holds the byte is; key orders them
            bool moved;      // at is in the neighbour's frame (56 more)
        };
        const Edge edges[] = {{&s.view->topEdgeStripLOD1, 16, 0, 0, true},
                              {&s.view->bottomEdgeStripLOD1, 16, 55, 0, false},
                              {&s.view->leftEdgeStripLOD1, 0, 0, 16, true},
                              {&s.view->rightEdgeStripLOD1, 0, 55, 16, false}};
        for (const Edge& e : edges) {
            std::vector<uint32_t> want; // the first of each place, by place
            for (uint32_t w : strip) {
                if ((w >> e.at & 0xFF) != e.is) continue;
                bool held = false;
                for (uint32_t k : want) held |= (k >> e.key & 0xFF) == (w >> e.key & 0xFF);
                if (!held) want.push_back(w);
            }
            std::stable_sort(want.begin(), want.end(), [&](uint32_t a, uint32_t b) {
                return (a >> e.key & 0xFF) < (b >> e.key & 0xFF);
            });
            EXPECT_EQ(e.strip->numVerts, static_cast<s32>(want.size()));
            for (size_t i = 0; i < want.size() && i < static_cast<size_t>(e.strip->numVerts); ++i) {
                uint32_t got;
                std::memcpy(&got, &e.strip->data[i], 4);
                EXPECT_EQ(got, e.moved ? want[i] + (56u << e.at) : want[i]) << i;
            }
        }
    }
}

} // namespace

// ---- the programs on the VU1 stand-in, with a plain top-down projection: X = 8 x + 1000, Y = 8 z + 1000
// (pixels of the 4096 space), every point inside the clip volume.

namespace {

struct Kicked {
    u32 y16[400]; // each vertex's Y (12.4)
    bool kick[400];
    u32 n;
};

class TerrainPrograms : public HalTest {
  protected:
    static vu1::State& vu() { return vu1::state(); }
    void SetUp() override {
        HalTest::SetUp();
        registerTerrainMicroCode();
        vu1::reset();
        f32* m = vu().vf(0);
        std::memset(m, 0, 8 * 16);
        m[0] = 8.0f, m[9] = 8.0f, m[12] = 1000.0f, m[13] = 1000.0f, m[14] = 100.0f, m[15] = 1.0f; // L2S
        vu().vf(7)[3] = 1.0f;                                                                     // L2C
        const f32 setup[16] = {1, -1, 1, -256, 0, 128, 0, 1.0f / 56, 1, 0, 0, 0, 64, 0, 8, -4};
        std::memcpy(vu().vf(0x020), setup, sizeof setup);
        // The strip tags the renderer sends: NLOOP 112, EOP, PRE, PRIM 0x14 (context 1) and 0x254 (2).
        const u32 tags[8] = {0x00008070, 0x300A4000, 0x512, 0, 0x00008070, 0x312A4000, 0x512, 0};
        std::memcpy(vu().qw(0x024), tags, 32);
    }
    static void resident(u32 id) {
        const u32 marker[4] = {vu1::kMarkerMagic, id, ~id, 0};
        vu1::upload(0, marker, 2);
    }
    // The strips the GS received since `from`: each vertex's Y and whether it draws.
    static std::vector<Kicked> strips(size_t from) {
        std::vector<Kicked> out;
        for (size_t i = from; i < sent.size(); ++i) {
            if (sent[i].path != 1) continue;
            Kicked k{};
            k.n = sent[i].words[0] & 0x7FFF;
            for (u32 v = 0; v < k.n && v < 400; ++v) {
                const u32* xyz = &sent[i].words[4 * (1 + 3 * v + 2)];
                k.y16[v] = xyz[1];
                k.kick[v] = !(xyz[3] & 0x8000);
            }
            out.push_back(k);
        }
        return out;
    }
    // vu1TerrainStitching0 resident for a bottom seam (along x) whose last coordinate is last.
    static void bottomSeam(u32 last) {
        resident(TERRAIN_VU1_STITCHING_0);
        const u32 edge[16] = {0x3F800000, 0, 0, last, 0, 1, 0, 0};
        std::memcpy(vu().qw(0x022), edge, 32);
    }
    static void putRow(u32 r, u32 base) {
        for (u32 c = 0; c < 56; ++c) vu().qw((r % 2 ? 0x1BE : 0x027) + c / 4)[c % 4] = base + c;
    }
};

// Full detail: row 0 starts the program, each next row continues it; the strip it kicks for row r lies
// between rows r - 1 and r and draws every one of its 110 triangles.
TEST_F(TerrainPrograms, EachFullDetailStripDrawsBetweenItsOwnTwoRows) {
    resident(TERRAIN_VU1_LOD0_CLIP_NO_MTEX);
    putRow(0, 100);
    const size_t start = sent.size();
    vu1::start(1);
    EXPECT_TRUE(strips(start).empty());
    for (u32 r = 1; r < 56; ++r) {
        SCOPED_TRACE(r);
        putRow(r, 100 + r);
        const size_t from = sent.size();
        vu1::resume();
        const std::vector<Kicked> k = strips(from);
        ASSERT_EQ(k.size(), 1u);
        ASSERT_EQ(k[0].n, 112u);
        u32 drawn = 0;
        for (u32 v = 0; v < 112; ++v) {
            const u32 y = k[0].y16[v];
            EXPECT_TRUE(y == (8 * (r - 1) + 1000) * 16 || y == (8 * r + 1000) * 16) << v << " " << y;
            drawn += v >= 2 && k[0].kick[v];
        }
        EXPECT_EQ(drawn, 110u);
    }
}

// Stitching: 57 vertices along z = 55 and 12 along z = 56 become one strip of (57 - 1) + (12 - 1)
// drawn triangles, every vertex on one of the two rows.
TEST_F(TerrainPrograms, StitchingJoinsTwoStripsOfDifferentLengths) {
    bottomSeam(56);
    vu().qw(0x027)[0] = 57;
    for (u32 i = 0; i < 57; ++i) {
        u32* q = vu().qw(0x028 + i);
        q[0] = i, q[1] = 10, q[2] = 55, q[3] = 0;
    }
    vu().qw(0x1B8)[0] = 12;
    for (u32 i = 0; i < 12; ++i) {
        u32* q = vu().qw(0x1B9 + i);
        q[0] = i == 11 ? 56 : 5 * i, q[1] = 10, q[2] = 56, q[3] = 0;
    }
    const size_t from = sent.size();
    vu1::start(1);
    const std::vector<Kicked> k = strips(from);
    ASSERT_FALSE(k.empty());
    u32 drawn = 0;
    for (const Kicked& s : k)
        for (u32 v = 0; v < s.n; ++v) {
            EXPECT_TRUE(s.y16[v] == (8 * 55 + 1000) * 16 || s.y16[v] == (8 * 56 + 1000) * 16) << v;
            drawn += v >= 2 && s.kick[v];
        }
    EXPECT_EQ(drawn, 56u + 11u);
}

// The merge of the two rows, case by case against the rule: each step advances the row whose next coordinate
// along the seam is smaller (A on a tie); when the same row advances twice running, the other row's newest
// vertex comes again first, its triangle not drawn. At the start B's first vertex is the newest. The strip
// goes out from two vertices before its first drawn triangle, every vertex where the rule puts it.
TEST_F(TerrainPrograms, StitchingMergesTheRowsInTheOrderOfTheirCoordinates) {
    struct Case {
        std::vector<u32> a, b;
    };
    const Case cases[] = {
        {{0, 4, 8}, {0, 1, 2, 3}},                  // B advances first
        {{0, 2, 4}, {0, 2, 4}},                     // ties, row by row
        {{0, 1, 2}, {5, 6, 7}},                     // all of A first
        {{5, 6, 7}, {0, 1, 2}},                     // all of B first
        {{3}, {0, 1, 2, 3, 4}},                     // A has one vertex
        {{0, 1, 2, 3}, {2}},                        // B has one vertex
        {{0, 3, 4, 9, 10}, {1, 2, 5, 6, 7, 8, 11}}, // runs of one to four
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " / " + ::testing::PrintToString(c.b));
        bottomSeam(200);
        vu().qw(0x027)[0] = u32(c.a.size());
        vu().qw(0x1B8)[0] = u32(c.b.size());
        for (u32 i = 0; i < c.a.size(); ++i) {
            u32* q = vu().qw(0x028 + i);
            q[0] = c.a[i], q[1] = 0, q[2] = 55, q[3] = 0;
        }
        for (u32 i = 0; i < c.b.size(); ++i) {
            u32* q = vu().qw(0x1B9 + i);
            q[0] = c.b[i], q[1] = 0, q[2] = 56, q[3] = 0;
        }
        // The rule: (x, z) of each vertex and whether the triangle ending at it draws.
        std::vector<std::pair<u32, u32>> want = {{c.a[0], 55}, {c.b[0], 56}};
        std::vector<bool> draws = {false, false};
        size_t i = 0, j = 0;
        bool newestA = false;
        while (i + 1 < c.a.size() || j + 1 < c.b.size()) {
            const bool takeA = j + 1 == c.b.size() || (i + 1 < c.a.size() && c.a[i + 1] <= c.b[j + 1]);
            if (takeA == newestA) { // the other row's newest again
                want.push_back(takeA ? std::pair{c.b[j], 56u} : std::pair{c.a[i], 55u});
                draws.push_back(false);
            }
            takeA ? ++i : ++j;
            want.push_back(takeA ? std::pair{c.a[i], 55u} : std::pair{c.b[j], 56u});
            draws.push_back(true);
            newestA = takeA;
        }
        size_t first = 2;
        while (!draws[first]) ++first;
        const size_t from = sent.size();
        vu1::start(1);
        ASSERT_EQ(sent.size(), from + 1);
        const u32* w = sent[from].words.data();
        ASSERT_EQ(w[0] & 0x7FFF, want.size() - (first - 2));
        for (size_t v = first - 2; v < want.size(); ++v) {
            const u32* xyz = &w[4 * (1 + 3 * (v - (first - 2)) + 2)];
            EXPECT_EQ(xyz[0], (8 * want[v].first + 1000) * 16) << v;
            EXPECT_EQ(xyz[1], (8 * want[v].second + 1000) * 16) << v;
            EXPECT_EQ(!(xyz[3] & 0x8000), v >= first && draws[v]) << v;
        }
    }
}

// Clipping at the near plane: with the clip volume's near plane at z = 9.5 grid steps, the strip between
// rows 9 and 10 draws only as clipped fans, none of whose vertices lies before the plane; rows wholly
// before it draw nothing; rows past it draw whole.
TEST_F(TerrainPrograms, FullDetailStripsAreClippedAtTheNearPlane) {
    resident(TERRAIN_VU1_LOD0_CLIP_NO_MTEX);
    f32* c = vu().vf(4); // clip z = 20 z - 290 against w = 100: inside from z = 9.5 to 19.5
    std::memset(c, 0, 64);
    c[10] = 20.0f, c[14] = -290.0f, c[15] = 100.0f;
    putRow(0, 100);
    vu1::start(1);
    for (u32 r = 1; r < 16; ++r) {
        SCOPED_TRACE(r);
        putRow(r, 100);
        const size_t from = sent.size();
        vu1::resume();
        const std::vector<Kicked> k = strips(from);
        u32 drawn = 0, fanVerts = 0;
        for (const Kicked& s : k)
            for (u32 v = 0; v < s.n; ++v) {
                if (s.n != 112) { // a fan
                    ++fanVerts;
                    EXPECT_GE(s.y16[v], u32((8 * 9.5 + 1000) * 16) - 1);
                    EXPECT_LE(s.y16[v], (8 * r + 1000) * 16);
                } else {
                    drawn += v >= 2 && s.kick[v];
                }
            }
        EXPECT_EQ(drawn, r > 10 ? 110u : 0u);
        EXPECT_EQ(fanVerts > 0, r == 10);
    }
}

// The longest merge: two strips of 60 where every vertex of one lies before every vertex of the other, so
// each advance but the first of each row repeats a vertex; all 118 triangles draw.
TEST_F(TerrainPrograms, TheLongestStitchDrawsEveryTriangle) {
    bottomSeam(120);
    vu().qw(0x027)[0] = 60;
    vu().qw(0x1B8)[0] = 60;
    for (u32 i = 0; i < 60; ++i) {
        u32* a = vu().qw(0x028 + i);
        a[0] = i, a[1] = 0, a[2] = 55, a[3] = 0;
        u32* b = vu().qw(0x1B9 + i);
        b[0] = 60 + i, b[1] = 0, b[2] = 56, b[3] = 0;
    }
    const size_t from = sent.size();
    vu1::start(1);
    u32 drawn = 0, verts = 0;
    for (const Kicked& k : strips(from)) {
        verts += k.n;
        for (u32 v = 2; v < k.n; ++v) drawn += k.kick[v];
    }
    EXPECT_EQ(drawn, 118u);
    EXPECT_GE(verts, 2u + 2 * 118 - 2);
}

// Far ground: a fraction of a pixel a grid step, at odd sub-pixel positions, so most triangles hold no
// pixel's sample point. The strips leave those out (runs of them with their vertices, short gaps with
// ADC); the GS's general rasterizer draws the same frame and Z as from the strips with every triangle
// kicked.
TEST_F(TerrainPrograms, TrianglesThatCoverNoPixelAreLeftOutWithTheSamePicture) {
    resident(TERRAIN_VU1_LOD0_CLIP_NO_MTEX);
    f32* m = vu().vf(0);
    std::memset(m, 0, 64);
    m[0] = 0.37f, m[5] = 0.05f, m[9] = 0.29f, m[12] = 1000.3f, m[13] = 1000.1f, m[14] = 5000.0f, m[15] = 1.0f;
    putRow(0, 100);
    const size_t from = sent.size();
    vu1::start(1);
    for (u32 r = 1; r < 56; ++r) {
        for (u32 c = 0; c < 56; ++c) vu().qw((r % 2 ? 0x1BE : 0x027) + c / 4)[c % 4] = (c * 37 + r * 11) % 90;
        vu1::resume();
    }
    std::vector<std::vector<u32>> asSent, allKicked;
    u32 left = 0, kicked = 0, verts = 0;
    for (size_t i = from; i < sent.size(); ++i) {
        if (sent[i].path != 1) continue;
        asSent.push_back(sent[i].words);
        std::vector<u32> w = sent[i].words;
        const u32 n = w[0] & 0x7FFF;
        verts += n;
        for (u32 v = 2; v < n; ++v) {
            u32& adc = w[4 * (1 + 3 * v + 2) + 3];
            (adc & 0x8000 ? left : kicked) += 1;
            adc &= ~0x8000u;
        }
        allKicked.push_back(w);
    }
    // Most triangles are left out, most of them with their vertices; some are drawn.
    EXPECT_GT(kicked, 100u);
    EXPECT_GT(left, 0u);
    EXPECT_LT(verts, 55u * 112 * 3 / 4);
    // 640 x 480 32-bit frame at 0, Z at 300 (written, always passes), the screen's pixel 1000 at 0; a
    // 64 x 64 texture at 8000 over memory filled with a pattern.
    const u64 setup[][2] = {{0x4C, 10ull << 16},
                            {0x4E, 300},
                            {0x18, 16000ull | 16000ull << 32},
                            {0x40, 639ull << 16 | 479ull << 48},
                            {0x47, 0x30000},
                            {0x06, 8000ull | 1ull << 14 | 6ull << 26 | 6ull << 30 | 1ull << 34},
                            {0x14, 0}};
    std::vector<u64> packet = {u64{std::size(setup)} | 1ull << 15 | 1ull << 60, 0xE};
    for (const auto& ad : setup) packet.insert(packet.end(), {ad[1], ad[0]});
    auto draw = [&](const std::vector<std::vector<u32>>& strips) {
        gs::reset();
        u8* mem = gs::localMemory();
        for (u32 i = 0; i < gs::kMemBytes; ++i) mem[i] = u8(i * 2654435761u >> 24);
        gs::setFastPaths(false);
        gs::gifTransfer(1, packet.data(), u32(packet.size() / 2));
        for (const auto& w : strips) gs::gifTransfer(1, w.data(), u32(w.size() / 4));
        gs::setFastPaths(true);
        return std::vector<u8>(mem, mem + gs::kMemBytes);
    };
    const std::vector<u8> a = draw(asSent), b = draw(allKicked);
    EXPECT_TRUE(a == b);
    gs::reset();
    u8* mem = gs::localMemory();
    for (u32 i = 0; i < gs::kMemBytes; ++i) mem[i] = u8(i * 2654435761u >> 24);
    EXPECT_FALSE(a == std::vector<u8>(mem, mem + gs::kMemBytes)); // the strips drew
}

// A reduced-detail strip at the output area's length (122 vertices: one piece) or past it (cut into
// pieces that repeat the two vertices before the cut), with triangles left out by vertices beyond the
// coordinate range: the packets kicked are the runs the rule gives, piece by piece (a run from two
// vertices before a drawn triangle to the last drawn one before four undrawn ones; none in an undrawn
// piece), with ADC on exactly the vertices that end no drawn triangle.
TEST_F(TerrainPrograms, StripRunsFollowTheRuleAtAndPastTheOutputLength) {
    resident(TERRAIN_VU1_LOD1_NEW);
    constexpr u32 kCap = 122;
    struct Case {
        const char* name;
        u32 n;
        std::vector<u32> off; // the vertices beyond the coordinate range
    };
    std::vector<u32> all, odd, fourth, ends;
    for (u32 j = 0; j < 140; ++j) all.push_back(j), odd.push_back(2 * j + 1), fourth.push_back(4 * j);
    for (u32 j = 3; j + 4 < 123; ++j) ends.push_back(j); // 122: the first and the last drawn
    std::vector<u32> allButLast = all, allButFirst = all, past = ends;
    allButLast.erase(allButLast.begin() + 119, allButLast.end());    // 122: the last drawn; 123: two
    allButFirst.erase(allButFirst.begin(), allButFirst.begin() + 3); // only the first drawn
    past.push_back(119);                                             // 123: the first and the last
    const Case cases[] = {
        {"three, drawn", 3, {}},
        {"three, none drawn", 3, {1}},
        {"at the cap, all drawn", kCap, {}},
        {"at the cap, none drawn", kCap, all},
        {"at the cap, every other vertex off", kCap, odd},
        {"at the cap, every fourth vertex off: one run, three in four not drawn", kCap, fourth},
        {"at the cap, only the last drawn", kCap, allButLast},
        {"at the cap, only the first drawn", kCap, allButFirst},
        {"at the cap, the first and the last drawn", kCap, ends},
        {"at the cap, gaps of one to five", kCap, {10, 20, 21, 30, 31, 32, 40, 41, 42, 43, 70, 100}},
        {"one over, all drawn", kCap + 1, {}},
        {"one over, none drawn", kCap + 1, all},
        {"one over, gaps in both pieces", kCap + 1, {0, 1, 2, 3, 50, 60, 119}},
        {"one over, only the first drawn", kCap + 1, allButFirst},
        {"one over, the last two drawn", kCap + 1, allButLast},
        {"one over, the first and the last drawn", kCap + 1, past},
        {"one over, a run across the cut", kCap + 1, {5, 6, 7, 8, 9, 10, 11, 12}}};
    for (const bool wide : {true, false}) {
        setTerrainWideVertices(wide);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (wide ? ", eight at a time" : ", four at a time"));
            std::vector<bool> usable(c.n, true);
            for (u32 j : c.off)
                if (j < c.n) usable[j] = false;
            const u32 top = 0x080;
            vu1::setBase(top), vu1::setOffset(0);
            vu().qw(top)[0] = 1;
            const u32 tag[4] = {0x00008000 | c.n, 0x300A0000, 0x512, 0}; // no PRE: every usable one drawn
            std::memcpy(vu().qw(top + 1), tag, 16);
            for (u32 j = 0; j < c.n; ++j) { // X = 8 x + 1000 (9000: beyond the range), Y = 8 j + 1000
                const u32 q[4] = {usable[j] ? j & 1 : 1000, 0, j, 0};
                std::memcpy(vu().qw(top + 2 + j), q, 16);
            }
            // The rule: bit i, the triangle ending at vertex i draws; pieces [s0, e) of at most kCap.
            std::vector<std::pair<u32, u32>> runs;
            std::vector<bool> drawn(c.n, false);
            for (u32 i = 2; i < c.n; ++i) drawn[i] = usable[i - 2] && usable[i - 1] && usable[i];
            for (u32 s0 = 0; s0 + 2 < c.n;) {
                const u32 e = c.n - s0 > kCap ? s0 + kCap : c.n;
                bool open = false; // a run of this piece to extend
                for (u32 i = s0 + 2; i < e; ++i) {
                    if (!drawn[i]) continue;
                    if (open && i - runs.back().second <= 4)
                        runs.back().second = i;
                    else
                        runs.push_back({i - 2, i}), open = true;
                }
                if (e == c.n) break;
                s0 = e - 2;
            }
            const size_t from = sent.size();
            vu1::start(0);
            const std::vector<Kicked> got = strips(from);
            ASSERT_EQ(got.size(), runs.size());
            for (size_t r = 0; r < runs.size(); ++r) {
                SCOPED_TRACE(r);
                const auto [first, last] = runs[r];
                ASSERT_EQ(got[r].n, last + 1 - first);
                for (u32 v = 0; v < got[r].n; ++v) {
                    EXPECT_EQ(got[r].y16[v], 16 * (8 * (first + v) + 1000));
                    EXPECT_EQ(got[r].kick[v], v >= 2 && drawn[first + v]);
                }
            }
        }
    }
    setTerrainWideVertices(true);
}

// A vertex's ST and XYZ2 words as the rule for one vertex at a time gives them, under the fixture's set-up
// (grid size 1, height scale -1, origin 0) and local-to-screen rows m: the products in the order
// ((x m0 + y m1) + z m2) + m3, X, Y and 1/w quotients by w, the screen position truncated (0 outside
// 0 .. 65536), Z clamped to 0 .. 16777215.
struct OneVertex {
    u32 st[3], xyz[3];
    bool usable;
};

OneVertex oneVertex(const f32 (*m)[4], u32 x, u32 yLow, u32 z, u32 yHi) {
    const f32 p[3] = {f32(x), f32(yLow + 256 * yHi) * -1.0f, f32(z)};
    f32 s[4];
    for (int j = 0; j < 4; ++j) s[j] = ((p[0] * m[0][j] + p[1] * m[1][j]) + p[2] * m[2][j]) + m[3][j];
    const bool front = s[3] > 0.0f;
    const f32 X = s[0] / s[3], Y = s[1] / s[3], q = front ? 1.0f / s[3] : 0.0f;
    OneVertex v{};
    v.usable = front && X >= 0.0f && X < 4096.0f && Y >= 0.0f && Y < 4096.0f;
    const f32 sx = s[0] * q * 16.0f, sy = s[1] * q * 16.0f, sz = s[2] * q;
    v.xyz[0] = sx > 0.0f && sx < 65536.0f ? u32(sx) : 0u;
    v.xyz[1] = sy > 0.0f && sy < 65536.0f ? u32(sy) : 0u;
    v.xyz[2] = !(sz > 0.0f) ? 0u : sz >= 16777215.0f ? 16777215u : u32(sz);
    const f32 st[3] = {f32(x) * (1.0f / 56) * q, f32(z) * (1.0f / 56) * q, q};
    std::memcpy(v.st, st, 12);
    return v;
}

// The programs make their vertices four at a time. A batch of strips whose lengths cross those groups,
// each long strip with one awkward vertex in its middle (beyond the coordinate range with Z past its top,
// behind the eye, a height and an x of 2^31 or more, Z below 0): every vertex sent has the words the rule
// for one vertex gives, and only triangles of three usable vertices draw.
TEST_F(TerrainPrograms, EveryVertexHasTheWordsOfTheRuleForOneVertex) {
    resident(TERRAIN_VU1_LOD1_NEW);
    const f32 m[4][4] = {{8, 0, -30, 0}, {0, 0, -1000, 0.001f}, {0, 8, 0, 0}, {1000, 1000, 100, 1}};
    std::memcpy(vu().vf(0), m, sizeof m);
    struct Odd {
        u32 x, yLow, z, yHi;
    };
    const Odd odd[] = {{5, 990 & 0xFF, 7, 990 >> 8},
                       {6, 1500 & 0xFF, 8, 1500 >> 8},
                       {9, 3, 4, 0x00900000},
                       {4000000000u, 2, 3, 0},
                       {20, 0, 9, 0}};
    const u32 lengths[] = {7, 3, 7, 5, 2, 7, 4, 7, 7};
    const u32 top = 0x080;
    vu1::setBase(top), vu1::setOffset(0);
    const u32 n = std::size(lengths);
    vu().qw(top)[0] = n;
    std::vector<std::array<u32, 4>> verts;
    for (u32 i = 0, k = 0; i < n; ++i) {
        // A strip's tag without PRE: triangles that cover no pixel are not left out.
        const u32 tag[4] = {0x00008000 | lengths[i], 0x300A0000, 0x512, 0};
        std::memcpy(vu().qw(top + 1 + i), tag, 16);
        for (u32 j = 0; j < lengths[i]; ++j) {
            const u32 c = 3 + j + 2 * i;
            std::array<u32, 4> q = {c, (c * 37 + i * 11) % 50, 10 + (c * 7) % 9, 0};
            if (lengths[i] == 7 && j == 3) {
                const Odd& o = odd[k++ % std::size(odd)];
                q = {o.x, o.yLow, o.z, o.yHi};
            }
            verts.push_back(q);
        }
    }
    for (u32 i = 0; i < verts.size(); ++i) std::memcpy(vu().qw(top + 1 + n + i), verts[i].data(), 16);
    const size_t from = sent.size();
    vu1::start(0);
    std::vector<const GsPiece*> kicked;
    for (size_t i = from; i < sent.size(); ++i)
        if (sent[i].path == 1) kicked.push_back(&sent[i]);
    // One packet for each strip of three or more vertices, all its vertices in it.
    ASSERT_EQ(kicked.size(), std::size(lengths) - 1);
    u32 first = 0, awkward = 0;
    for (u32 i = 0, p = 0; i < n; first += lengths[i++]) {
        if (lengths[i] < 3) continue;
        SCOPED_TRACE(i);
        const std::vector<u32>& w = kicked[p++]->words;
        ASSERT_EQ(w.size(), 4u * (1 + 3 * lengths[i]));
        ASSERT_EQ(w[0] & 0x7FFF, lengths[i]);
        for (u32 j = 0; j < lengths[i]; ++j) {
            SCOPED_TRACE(j);
            const std::array<u32, 4>& q = verts[first + j];
            const OneVertex e = oneVertex(m, q[0], q[1], q[2], q[3]);
            awkward += !e.usable;
            const u32* st = &w[4 * (1 + 3 * j)];
            const u32* xyz = st + 8;
            EXPECT_EQ(std::vector<u32>(st, st + 3), std::vector<u32>(e.st, e.st + 3));
            EXPECT_EQ(std::vector<u32>(xyz, xyz + 3), std::vector<u32>(e.xyz, e.xyz + 3));
            bool drawn = j >= 2;
            for (u32 t = 0; t < 3 && drawn; ++t) {
                const std::array<u32, 4>& r = verts[first + j - t];
                drawn = oneVertex(m, r[0], r[1], r[2], r[3]).usable;
            }
            EXPECT_EQ(!(xyz[3] & 0x8000), drawn);
        }
    }
    EXPECT_EQ(awkward, 4u); // the one below Z = 0 is usable
}
} // namespace
