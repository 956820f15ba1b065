// The subtile object lists: the distance bands of each kind of type, which batch an instance joins at
// every band edge and with which alpha, the 27-instance engine calls, the darkening with distance and
// the view-distance adjustment, through the engine's instance tables and DMA tags.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/camera.h"
#include "Common/FileManager.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "RqGame.h"
#include "hal/hardware/hengine.h"
#include "tests/kiva/hal/geometry/geo_fixture.h"
#include "tests/support/registries.h"
#include "world/SubtileModel.h"
#include "world/SubtileViewPS2.h"
#include "world/WorldModel.h"
#include "world/WorldView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

const uint32_t kFaces[6] = {0x80000040u, 0x80004000u, 0x80400000u, 0x80004040u, 0x80400040u, 0x80404000u};

// Object depths 100, 200, 300 and terrain depths 150, 250, 350 (hundreds of world units).
void setDepths() {
    C3DViewObject::objectLod1Depth = 100, C3DViewObject::objectLod2Depth = 200;
    C3DViewObject::objectFarClipDepth = 300;
    CWorldModel::terrainLod1Depth = 150, CWorldModel::terrainLod2Depth = 250;
    CWorldModel::terrainFarClipDepth = 350;
    CRqGame::viewDistanceObjectAdjustment = 1000;
    CRqGame::viewDistanceTerrainAdjustment = 1000;
}

TEST(ObjectBands, DistancesByKindAndAdjustment) {
    setDepths();
    const std::vector<s32> G = {0, 1, 2};
    struct Case {
        s32 objType, objAdj;
        f32 l0, l1, l2, f0, f1, f2, f0sq, f1sq, f2sq;
    } cases[] = {
        {27, 1000, 100, 200, 300, 10, 80, 120, 10000 - 8100, 40000 - 14400, 90000 - 32400},
        {28, 1000, 100, 200, 300, 10, 80, 120, 10000 - 8100, 40000 - 14400, 90000 - 32400},
        {33, 1000, 150, 250, 350, 150, 130, 170, 22500, 62500 - 14400, 122500 - 32400},
        {34, 500, 150, 250, 350, 150, 130, 170, 22500, 62500 - 14400, 122500 - 32400}, // terrain distances
        {1, 1000, 100, 200, 300, 100, 140, 210, 10000, 40000 - 3600, 90000 - 8100},
        {1, 500, 50, 100, 150, 50, 40, 60, 2500, 10000 - 3600, 22500 - 8100}, // all halve
        {27, 500, 50, 100, 150, -40, -20, -30, 2500 - 8100, 10000 - 14400, 22500 - 32400},
    };
    for (const Case& c : cases) {
        CRqGame::viewDistanceObjectAdjustment = c.objAdj;
        const _ObjectLodDistances d = CSubtileViewPS2::objectDistances(c.objType, G);
        EXPECT_EQ(d.lod0, c.l0) << c.objType << " " << c.objAdj;
        EXPECT_EQ(d.lod1, c.l1) << c.objType;
        EXPECT_EQ(d.lod2, c.l2) << c.objType;
        EXPECT_EQ(d.lod0Fade, c.f0) << c.objType;
        EXPECT_EQ(d.lod1Fade, c.f1) << c.objType;
        EXPECT_EQ(d.lod2Fade, c.f2) << c.objType;
        EXPECT_EQ(d.lod0Sq, c.l0 * c.l0) << c.objType;
        EXPECT_EQ(d.lod0FadeSq, c.f0sq) << c.objType;
        EXPECT_EQ(d.lod1FadeSq, c.f1sq) << c.objType;
        EXPECT_EQ(d.lod2FadeSq, c.f2sq) << c.objType;
    }
    CRqGame::viewDistanceObjectAdjustment = 1000;
    const struct {
        std::vector<s32> G;
        bool both, noLod2;
    } flags[] = {
        {{0, 1, 2}, false, false}, {{0, 1, 1}, true, false}, {{0}, true, true}, {{0, 1}, false, true}};
    for (const auto& f : flags) {
        const _ObjectLodDistances d = CSubtileViewPS2::objectDistances(1, f.G);
        EXPECT_EQ(d.drawLod1and2, f.both) << f.G.size();
        EXPECT_EQ(d.noLod2, f.noLod2) << f.G.size();
    }
}

// The levels an instance at D joins in one pass (bit l for lod l), and the alpha of the last joined.
struct Joined {
    u32 lods = 0;
    f32 a = -1;
};
Joined joins(const _ObjectLodDistances& d, f32 D, int pass) {
    Joined j;
    for (int lod = 2; lod >= 0; --lod) {
        // The pass's own skips, as the list builder makes them.
        if (lod == 1 && pass == 0 && d.drawLod1and2) continue;
        if (lod == 2 && d.noLod2) continue;
        f32 a;
        if (CSubtileViewPS2::objectJoins(d, D, lod, pass, &a)) j.lods |= 1u << lod, j.a = a;
    }
    return j;
}

TEST(ObjectBands, FadeTablesHoldAtEveryBandEdge) {
    setDepths();
    // Type 27 with three geometries: L0 100 (fade from 1900, h 45), L1 200 (fade from 25600), L2 300
    // (fade from 57600).
    const _ObjectLodDistances d = CSubtileViewPS2::objectDistances(27, {0, 1, 2});
    const f32 h = 45, mid = 1900 + h * h;
    struct Case {
        f32 D;
        int pass;
        u32 lods;
        f32 a; // -1: not checked
    } cases[] = {
        {0, 0, 1, 128},
        {1899.9f, 0, 1, 128},
        {1900, 0, 1, 128},    // fade zone, s = 0 <= h: still full detail
        {mid, 0, 1, 128},     // s = h
        {mid + 1, 0, 2, 128}, // past the middle: reduced geometry
        {9999, 0, 2, 128},
        {10000, 0, 2, 128}, // L0: reduced
        {39999, 0, 2, 128},
        {40000, 0, 4, 128}, // L1: far
        {57599, 0, 4, 128},
        {57600, 0, 0, -1}, // L2 fade: the translucent pass has it
        {90000, 0, 0, -1},
        {90001, 0, 0, -1},
        {1900, 1, 0, -1},                                 // s = 0: neither
        {1900 + 0.25f, 1, 2, 96 * 0.5f / h + 32},         // reduced fades in from 32
        {mid, 1, 0, -1},                                  // s = h exactly: neither
        {1900 + 60 * 60, 1, 1, 128 - (96 * 15 / h + 32)}, // full fades out
        {10000, 1, 0, -1},
        {57600, 1, 4, 96},                                      // far fades out from 96
        {57600 + 90 * 90, 1, 4, 128 - (96 * 90 / 180.0f + 32)}, // halfway
        {90000 - 0.5f, 1, 4, -1},
        {90000, 1, 0, -1}, // exactly at L2: neither pass
    };
    for (const Case& c : cases) {
        const Joined j = joins(d, c.D, c.pass);
        EXPECT_EQ(j.lods, c.lods) << "D " << c.D << " pass " << c.pass;
        if (c.a >= 0) { EXPECT_NEAR(j.a, c.a, 1e-3f) << "D " << c.D << " pass " << c.pass; }
    }

    // Only full-detail geometry: opaque up to L1F² (36400 for an ordinary type), nothing beyond; the
    // translucent lod-1 entries between L1F² and L1² find no geometry (the draw skips them).
    const _ObjectLodDistances solo = CSubtileViewPS2::objectDistances(1, {0});
    EXPECT_EQ(joins(solo, 36400, 0).lods, 1u);
    EXPECT_EQ(joins(solo, 36401, 0).lods, 0u);
    EXPECT_EQ(joins(solo, 36401, 1).lods, 2u);
    EXPECT_EQ(joins(solo, 45000, 0).lods | joins(solo, 45000, 1).lods, 0u);

    // Types 33 and 34: no full-detail fade, full detail ends at L0 exactly.
    const _ObjectLodDistances ter = CSubtileViewPS2::objectDistances(33, {0, 1, 2});
    EXPECT_EQ(joins(ter, 22499, 0).lods, 1u);
    EXPECT_EQ(joins(ter, 22500, 0).lods, 2u);
    EXPECT_EQ(joins(ter, 22499, 1).lods, 0u);

    // Reduced and far alike: the opaque pass takes far and full geometry for the reduced band.
    const _ObjectLodDistances same = CSubtileViewPS2::objectDistances(1, {0, 1, 1});
    EXPECT_EQ(joins(same, 20000, 0).lods, 5u);
}

// A world view over one subtile with scenery of n types, a camera at the origin looking down +z.
class ObjectLists : public GeoFrameTest {
  protected:
    std::unique_ptr<Loaded> cube[3];
    std::unique_ptr<_SubtileHeightData> heights;
    std::vector<u8*> blocks;
    CModel* model = nullptr;
    CWorldModel* world = nullptr;
    CWorldView* wv = nullptr;
    C3DView* view = nullptr;
    CSubtileModel* stm = nullptr;
    _Info info{};

    void SetUp() override {
        GeoFrameTest::SetUp();
        setDepths();
        for (auto& c : cube)
            c = std::make_unique<Loaded>(mkdisc::writeGeometryImage(mkdisc::makeCube(8.0f, kFaces)));
        model = CModel::getModelPtr();
        auto* cam = new CCamera;
        cam->position = rqVector3d(0, 0, 0);
        cam->lookPos = rqVector3d(0, 0, 100);
        model->objects.push_back(cam);
        world = new CWorldModel;
        model->worldId = 1;
        model->objects.push_back(world);
        consoleOf([&] {
            view = new C3DView(0, 1);
            wv = new CWorldView(nullptr, 1, -1); // refused: an empty world we fill by hand
        });
        view->_cameraID = 0;
        heights = std::make_unique<_SubtileHeightData>();
        stm = new CSubtileModel(0, 0, 0, 0, heights.get(), 65.535f, 0, 0);
        world->stmList.push_back(stm);
        wv->stvList.push_back(new CSubtileViewPS2(stm, nullptr, nullptr));
        wv->stvList[0]->LOD = 0;
        CWorldModel::worldRGBA = _RGBA_GEO{83, 83, 83, 128};
        info.objType = 1;
        CSubtileModel::firstObjectId = 0;
        CSubtileModel::numObjects = 0;
        CWorldView::numObjectDrawing = 0;
    }
    void TearDown() override {
        consoleOf([&] {
            delete wv;
            delete view;
        });
        for (CSubtileModel* s : world->stmList) delete s;
        world->stmList.clear();
        delete CModel::modelPtr;
        for (u8* b : blocks) x_free(b);
        emptyRegistry<CGeometry>();
        emptyRegistry<CObjectDescription>();
        CSubtileModel::numObjects = 0;
        for (auto& c : cube) c.reset();
        delete CFileManager::fileManagerPtr; // made by the refused world's check, on this heap
        CFileManager::fileManagerPtr = nullptr;
        GeoFrameTest::TearDown();
    }

    // A type whose levels use cube images by the list (-1 none), with placements straight ahead at
    // depths D (squared distance / 10000).
    void addType(const std::vector<int>& levels, const std::vector<f32>& depths) {
        auto* desc = new CObjectDescription;
        for (int l : levels) {
            desc->addGeometryId(
                l < 0 ? -1
                      : CResourceStorage<CGeometry>::instance.add(new CGeometry(cube[l]->p, cube[l]->size)));
        }
        desc->typeInfo = &info;
        CResourceStorage<CObjectDescription>::instance.add(desc);
        const u32 n = static_cast<u32>(depths.size());
        u8* b = static_cast<u8*>(x_fn_malloc(static_cast<s32>(16 + 32 * n), "", 0));
        std::memcpy(b, &n, 4);
        auto* place = reinterpret_cast<_obj_layout*>(b + 16);
        for (u32 i = 0; i < n; ++i)
            place[i] = _obj_layout{{0, 0, 100 * std::sqrt(depths[i]), 0}, {1, 0, 0, 0}};
        blocks.push_back(b);
        stm->objectList.push_back(reinterpret_cast<u32*>(b + 16));
        CSubtileModel::numObjects += 1;
    }

    // What one frame's object lists hand the engine: the instanced calls (instances and colours) and
    // the DMA tags that point into each cube image.
    struct Drawn {
        std::vector<std::vector<_RGBA_GEO>> instanced;
        int tagsInto[3] = {0, 0, 0};
    };
    Drawn drawLists() {
        Drawn d;
        drawFrame([&] {
            view->setupCamera();
            _matrixInfoTable* t0 = kvInstanceTablePtr;
            _kv_dma_tag* tag0 = kvEngineDmaTagPtr;
            const std::vector<s32> list = {0};
            CSubtileViewPS2::renderObjects(wv, list, view);
            for (_matrixInfoTable* t = t0; t < kvInstanceTablePtr; ++t)
                d.instanced.emplace_back(t->matPacket.colorList,
                                         t->matPacket.colorList + t->matPacket.matCount);
            for (_kv_dma_tag* t = tag0; t < kvEngineDmaTagPtr; ++t)
                for (int i = 0; i < 3; ++i) {
                    const u32 lo = static_cast<u32>(reinterpret_cast<uintptr_t>(cube[i]->p)) & 0x0FFFFFFF;
                    if (t->addr >= lo && t->addr < lo + cube[i]->size) ++d.tagsInto[i];
                }
        });
        return d;
    }
};

TEST_F(ObjectLists, TwentyEightInstancesMakeCallsOfTwentySevenAndOne) {
    addType({0, 1, 2}, std::vector<f32>(28, 20000)); // all in the reduced band
    const Drawn d = drawLists();
    ASSERT_EQ(d.instanced.size(), 2u);
    EXPECT_EQ(d.instanced[0].size(), 27u);
    EXPECT_EQ(d.instanced[1].size(), 1u);
    EXPECT_EQ(CWorldView::numObjectDrawing, 28);
    EXPECT_GT(d.tagsInto[1], 0);
    EXPECT_EQ(d.tagsInto[0] + d.tagsInto[2], 0);
}

TEST_F(ObjectLists, FullDetailDrawsOncePerInstance) {
    addType({0, 1, 2}, {100, 100, 100});
    Drawn one;
    {
        // Tags of a single draw of cube 0, for comparison.
        drawFrame([&] {
            view->setupCamera();
            _kv_dma_tag* tag0 = kvEngineDmaTagPtr;
            const _matrix4 at = placed(0, 0, 1000);
            kvEngineSetLocalToWorld(&at);
            kvDisplayActivateView(&view->_view3d);
            kvDisplaySetMode(0x880000);
            kvEngineDrawGeometry(cube[0]->p);
            const u32 lo = static_cast<u32>(reinterpret_cast<uintptr_t>(cube[0]->p)) & 0x0FFFFFFF;
            for (_kv_dma_tag* t = tag0; t < kvEngineDmaTagPtr; ++t)
                if (t->addr >= lo && t->addr < lo + cube[0]->size) ++one.tagsInto[0];
        });
    }
    ASSERT_GT(one.tagsInto[0], 0);
    const Drawn d = drawLists();
    EXPECT_TRUE(d.instanced.empty());
    EXPECT_EQ(d.tagsInto[0], 3 * one.tagsInto[0]);
}

TEST_F(ObjectLists, DarkeningIsTwentyAtHalfTheFarSquare) {
    addType({0, 1, 2}, {45000, 0.0f + 40000}); // L2² / 2 and the start of the far band
    const Drawn d = drawLists();
    ASSERT_EQ(d.instanced.size(), 1u);
    ASSERT_EQ(d.instanced[0].size(), 2u);
    for (int c = 0; c < 2; ++c) {
        const f32 dark = c == 0 ? 20.0f : 40.0f * 40000 / 90000;
        EXPECT_NEAR(d.instanced[0][c].r, 83 - dark, 1e-3f);
        EXPECT_NEAR(d.instanced[0][c].g, 83 - dark, 1e-3f);
        EXPECT_NEAR(d.instanced[0][c].b, 83 - dark, 1e-3f);
        EXPECT_EQ(d.instanced[0][c].a, 128.0f);
    }
}

TEST_F(ObjectLists, HalfAdjustmentHalvesTheBands) {
    // At 1000 depth 20000 is reduced detail, at 500 (L1 100, L2 150, L2F² 14400) it is past the far
    // fade: only the translucent pass draws it, fading.
    addType({0, 1, 2}, {20000});
    CRqGame::viewDistanceObjectAdjustment = 500;
    const Drawn d = drawLists();
    ASSERT_EQ(d.instanced.size(), 1u);
    ASSERT_EQ(d.instanced[0].size(), 1u);
    EXPECT_NEAR(d.instanced[0][0].a, 128 - (96 * std::sqrt(20000.0f - 14400) / 90 + 32), 1e-2f);
    EXPECT_GT(d.tagsInto[2], 0);
}

TEST_F(ObjectLists, HiddenSubtilesAndMissingLevelsDrawNothing) {
    addType({0, -1, -1}, {38000, 100}); // only full detail: the fading one finds no geometry
    wv->stvList[0]->LOD = -1;
    EXPECT_EQ(drawLists().tagsInto[0], 0);
    wv->stvList[0]->LOD = 1;
    const Drawn d = drawLists();
    EXPECT_TRUE(d.instanced.empty());
    EXPECT_GT(d.tagsInto[0], 0);
    EXPECT_EQ(CWorldView::numObjectDrawing, 1);
}

} // namespace
