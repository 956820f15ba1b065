// The rider and bike shadow over the sample disc's racer on a flat in-memory world: the fade with the
// camera distance, the texture size by the bike view's level of detail, the two shadows of a crash (the
// rider's first), and the patch cut to the cells the class-wide array holds.
#include "Common/MotionView.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "Views/ShadowMotionView.h"
#include "hal/hardware/hprim.h"
#include "hal/texture.h"
#include "tests/support/racer_views.h"
#include "world/SubtileModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A patch vertex as the quads carry it: q 1, colour (128, 128, 128, alpha).
struct PatchVertex {
    f32 x, y, z;
    u32 alpha;
};

class ShadowMotion : public RacerViewTest {
  protected:
    std::unique_ptr<_TileData> tile;
    CGameOptions* options = nullptr;
    CMotionView* bikeView = nullptr;
    CMotionView* riderView = nullptr;
    HavokBike* bike = nullptr;
    CModelObject* rider = nullptr;
    CWorldModel* world = nullptr;
    s32 bikeDesc = -1, riderDesc = -1;

    void SetUp() override {
        RacerViewTest::SetUp();
        // Descriptions 3: the bike (level 0, shadow 88), 4: the rider (89, shadow 92).
        CFileManager& fm = *CFileManager::fileManagerPtr;
        auto geo = [&](u32 sub) {
            return CResourceStorage<CGeometry>::instance.add(
                new CGeometry(fm.loadSubFile(pack, sub), static_cast<u32>(fm.getSubFileLength(pack, sub))));
        };
        for (auto [g, s] : {std::pair<u32, u32>{87, 88}, {89, 92}}) {
            auto* d = new CObjectDescription;
            d->addGeometryId(geo(g));
            d->shadowGeometryIdList = {geo(s)};
            (g == 87 ? bikeDesc : riderDesc) = CResourceStorage<CObjectDescription>::instance.add(d);
        }
        bikeView = makeView<CMotionView>(1, 0, 2);
        riderView = makeView<CMotionView>(0, 0, 2);
        bikeView->LOD = 0;

        CModel* model = CModel::getModelPtr();
        bike = new HavokBike;
        bike->forwardDir = rqVector3d(0, 0, 1);
        bike->position = rqVector3d(1400, 0, 1400);
        model->objects.push_back(bike);
        rider = new CModelObject(riderDesc);
        rider->position = bike->position;
        model->objects.push_back(rider);
        buildFlatWorld(50);
        cameraAt(0.5f);

        options = new CGameOptions;
        options->gameOptions = 0x8000;
        CRqGame::gameOptions = options;
        C3DViewObject::objectLod1Depth = 100; // fade distance 10000
        CRqGame::performance = PERFORMANCE_NORMAL;
    }
    void TearDown() override {
        CRqGame::gameOptions = nullptr;
        delete options;
        delete bikeView;
        delete riderView;
        for (CSubtileModel* s : world->stmList) delete s;
        world->stmList.clear();
        RacerViewTest::TearDown();
        tile.reset();
        CSubtileModel::gridSize = CSubtileModel::subtileSize = CSubtileModel::tileSize = 0;
        CWorldModel::worldWidthInTiles = CWorldModel::worldDepthInTiles = 0;
    }

    // One flat tile at height 0, cells of g units.
    void buildFlatWorld(s32 g) {
        CSubtileModel::gridSize = g;
        CSubtileModel::subtileSize = 56 * g;
        CSubtileModel::tileSize = 224 * g;
        CWorldModel::worldWidthInTiles = CWorldModel::worldDepthInTiles = 1;
        tile = std::make_unique<_TileData>();
        std::memset(tile.get(), 0, sizeof(_TileData));
        CModel* model = CModel::getModelPtr();
        world = new CWorldModel;
        model->worldId = static_cast<s32>(model->objects.size());
        model->objects.push_back(world);
        for (s32 k = 0; k < 16; ++k)
            world->stmList.push_back(new CSubtileModel(k % 4, k / 4, 0, 0, &tile->subtile[k], 65.535f, 0, k));
        world->tileData[0] = tile.get();
        world->numTiles = 1;
    }
    // The camera d depth units (squared distance / 10000) from the bike, level with it and looking at
    // it (a patch out of the view is not queued).
    void cameraAt(f32 d) {
        auto* cam = static_cast<CCamera*>(CModel::modelPtr->objects[0]);
        cam->position =
            rqVector3d(bike->position.x, bike->position.y, bike->position.z - 100.0f * std::sqrt(d));
        cam->lookPos = bike->position;
    }
    CShadowMotionView* make() {
        auto* s = new CShadowMotionView(2, bikeDesc, bikeView, 3, riderDesc, riderView, 0);
        s->addLightSource(rqVector3d(0.436f, 0.476f, 0.764f));
        return s;
    }

    // What one render leaves this frame: the render-target textures made (their widths, in order) and
    // the patch vertices queued, in order.
    struct Drawn {
        std::vector<u32> textures;
        std::vector<PatchVertex> patch;
    };
    Drawn render(CShadowMotionView& s) {
        Drawn d;
        kvEngineBeginFrame();
        _kv_texture_node* node = kvTextureExecute;
        const u32 records = node->totalTexCount;
        u8* from = kvPrimBuild->ptr;
        view->setupCamera();
        s.render(view);
        for (u32 i = records; i < node->totalTexCount && i < node->maxCount; ++i) {
            const kv_texture_handle& h = node->texSetupPtr[i].texHandle;
            if (h.texData == 0 && h.palAdr == 0) d.textures.push_back(h.width); // render targets
        }
        for (u8* p = from; p + 48 <= kvPrimBuild->ptr; p += 16) {
            f32 f[8];
            u32 w[4];
            std::memcpy(f, p, 32);
            std::memcpy(w, p + 32, 16);
            if (f[3] == 1.0f && f[6] == 1.0f && w[0] == 128 && w[1] == 128 && w[2] == 128) {
                d.patch.push_back({f[0], f[1], f[2], w[3]});
                p += 32;
            }
        }
        kvEngineEndFrame();
        return d;
    }
};

TEST_F(ShadowMotion, FadesWithTheCameraDistanceAndGoesUnderTen) {
    std::unique_ptr<CShadowMotionView> s(make());
    struct Case {
        f32 d;     // depth 0.5 is 0 whole units, with the eye off the patch: one at the bike sees none
        s32 alpha; // -1: no patch
    } cases[] = {{0.5f, 80}, {2500, 60}, {5000, 40}, {8700, 10}, {8760, -1}, {10000, -1}, {40000, -1}};
    for (const Case& c : cases) {
        cameraAt(c.d);
        const Drawn d = render(*s);
        EXPECT_EQ(d.textures.size(), 1u) << c.d; // the texture is made either way
        if (c.alpha < 0) {
            EXPECT_TRUE(d.patch.empty()) << c.d;
            continue;
        }
        ASSERT_FALSE(d.patch.empty()) << c.d;
        for (const PatchVertex& v : d.patch) {
            EXPECT_EQ(v.alpha, static_cast<u32>(c.alpha)) << c.d;
            EXPECT_EQ(v.y, -3.0f); // 3 above the ground
        }
    }
}

TEST_F(ShadowMotion, TextureSizeFollowsTheBikeViewsLevel) {
    std::unique_ptr<CShadowMotionView> s(make());
    struct Case {
        s32 lod;
        u32 size; // 0: none
    } cases[] = {{0, 256}, {1, 128}, {2, 0}, {-1, 0}};
    for (const Case& c : cases) {
        bikeView->LOD = c.lod;
        const Drawn d = render(*s);
        if (!c.size) {
            EXPECT_TRUE(d.textures.empty() && d.patch.empty()) << c.lod;
            continue;
        }
        ASSERT_EQ(d.textures.size(), 1u) << c.lod;
        EXPECT_EQ(d.textures[0], c.size);
        EXPECT_FALSE(d.patch.empty());
    }
}

TEST_F(ShadowMotion, ACrashCastsTwoShadowsTheRidersFirst) {
    std::unique_ptr<CShadowMotionView> s(make());
    bike->crashState = 3;
    rider->position = rqVector3d(2400, 0, 1400); // thrown 1000 along x
    cameraAt(2500);                              // far enough back to see both
    const Drawn d = render(*s);
    ASSERT_EQ(d.textures.size(), 2u);
    ASSERT_FALSE(d.patch.empty());
    EXPECT_GT(d.patch.front().x, 2000.0f); // under the rider
    EXPECT_LT(d.patch.back().x, 1800.0f);  // then under the bike
    for (const PatchVertex& v : d.patch) EXPECT_TRUE(v.x > 2000.0f || v.x < 1800.0f) << v.x;
}

TEST_F(ShadowMotion, NoShadowWithoutTheBitOnAnObjectOrForALoadedCpu) {
    std::unique_ptr<CShadowMotionView> s(make());
    options->gameOptions = 0;
    EXPECT_TRUE(render(*s).textures.empty());
    options->gameOptions = 0x8000;
    bike->drivingOnObject = 1;
    EXPECT_TRUE(render(*s).textures.empty());
    bike->drivingOnObject = 0;
    bike->isCPU = 1;
    CRqGame::performance = PERFORMANCE_VERY_SLOW;
    EXPECT_TRUE(render(*s).textures.empty());
    CRqGame::performance = PERFORMANCE_SLOW;
    bikeView->depth = 2501;
    EXPECT_TRUE(render(*s).textures.empty());
    bikeView->depth = 2500;
    EXPECT_EQ(render(*s).textures.size(), 1u);
}

TEST_F(ShadowMotion, APatchWiderThanTheArrayIsCutAndOneOffTheWorldIsSkipped) {
    std::unique_ptr<CShadowMotionView> s(make());
    CSubtileModel::gridSize = 5; // the bike spans far more than 9 cells
    CSubtileModel::subtileSize = 56 * 5;
    CSubtileModel::tileSize = 224 * 5;
    bike->position = rider->position = rqVector3d(500, 0, 500);
    cameraAt(2500);
    const Drawn d = render(*s);
    EXPECT_EQ(d.patch.size(), 4u * 81u); // 9 x 9 cells of one quad each
    bike->position = rider->position = rqVector3d(-5000, 0, -5000);
    const Drawn off = render(*s);
    EXPECT_TRUE(off.textures.empty() && off.patch.empty());
}

// Quads that cannot reach the view (behind the eye, or beside the viewport) take no DMA task: the
// primitive layer's program would draw none of their pixels.
TEST_F(ShadowMotion, OnlyTheQuadsThatReachTheViewAreQueued) {
    std::unique_ptr<CShadowMotionView> s(make());
    auto* cam = static_cast<CCamera*>(CModel::modelPtr->objects[0]);
    struct Case {
        rqVector3d look; // from the camera, 5000 behind the bike
        bool queued;
    } cases[] = {{rqVector3d(0, 0, 1), true}, {rqVector3d(0, 0, -1), false}, {rqVector3d(1, 0, 0), false}};
    for (const Case& c : cases) {
        cameraAt(2500);
        cam->lookPos = cam->position + c.look * 1000.0f;
        const Drawn d = render(*s);
        EXPECT_EQ(d.textures.size(), 1u); // the texture is made either way
        EXPECT_EQ(!d.patch.empty(), c.queued) << c.look.x << " " << c.look.z;
    }
}

} // namespace
