// The world view drawing a sample-disc world through the whole stack (engine, VU1, GS), written to PNG
// and read back: the scenery of the subtile object lists shows where its placements project, and a
// racer's shadow darkens the terrain under the bike.
#include "Bases/VIEW/TrackCamera.h"
#include "Bases/VIEW/camera.h"
#include "Common/FileManager.h"
#include "Common/MotionView.h"
#include "Models/HavokBike.h"
#include "Views/ShadowMotionView.h"
#include "world/SplineManager.h"
#include "GameOptions.h"
#include "Intersection.h"
#include "RqGame.h"
#include "platform/host/options.h"
#include "tests/kiva/hal/geometry/geo_fixture.h"
#include "tests/support/display_png.h"
#include "tests/support/loaded_world.h"
#include "tests/support/pack_description.h"
#include "world/SubtileModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

class WorldViewDraw : public GeoFrameTest {
  protected:
    CGameOptions* options = nullptr;
    CTrackCamera* trackCam = nullptr;
    void* file = nullptr;
    void* pack = nullptr; // the master pack, when a test loads it (its geometries go with the world's)
    LoadedWorld w;
    C3DView* view = nullptr;
    CCamera* cam = nullptr;

    void SetUp() override {
        GeoFrameTest::SetUp();
        options = new CGameOptions;
        options->trackType = TRACKTYPE_BAJA;
        CRqGame::gameOptions = options;
        CRqGame::viewDistanceObjectAdjustment = CRqGame::viewDistanceTerrainAdjustment = 1000;
        C3DViewObject::objectLod1Depth = 96, C3DViewObject::objectLod2Depth = 224;
        C3DViewObject::objectFarClipDepth = 800;
        CWorldModel::terrainLod1Depth = 120, CWorldModel::terrainLod2Depth = 336;
        CWorldModel::terrainFarClipDepth = 1400;
        trackCam = new CTrackCamera;
        CRqGame::trackCam[0] = trackCam;
        if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
        consoleOf([&] {
            file = CFileManager::fileManagerPtr->loadFile("WORLD\\b01.bin");
            if (file) w = loadWorld(static_cast<u8*>(file), true);
        });
        ASSERT_NE(file, nullptr);
        ASSERT_NE(w.view->wlb, nullptr);
        cam = new CCamera;
        CModel::modelPtr->objects.push_back(cam);
        consoleOf([&] { view = new C3DView(0, 1); });
        view->_cameraID = static_cast<s32>(CModel::modelPtr->objects.size()) - 1;
    }
    void TearDown() override {
        consoleOf([&] {
            delete view;
            releaseWorld(w.view);
        });
        delete trackCam;
        CRqGame::trackCam[0] = nullptr;
        CRqGame::gameOptions = nullptr;
        delete options;
        x_free(file);
        x_free(pack);
        delete CFileManager::fileManagerPtr;
        CFileManager::fileManagerPtr = nullptr;
        delete CIntersection::intersectionPtr; // made by the placement, on this heap
        CIntersection::intersectionPtr = nullptr;
        GeoFrameTest::TearDown();
    }

    // The frame of the world view (then whatever more draws) with the given feature bits, through a PNG
    // file.
    Image frame(u32 bits, const std::function<void()>& more = {}) {
        options->gameOptions = bits;
        const Image drawn = drawFrame([&] {
            view->setupCamera();
            w.view->render(view);
            if (more) more();
        });
        const std::string path = host::options().memcard + "/world_view.png";
        if (!host::writePng(path.c_str(), drawn.data(), W, H)) return {};
        int pw = 0, ph = 0;
        Image img = readPng(path.c_str(), pw, ph);
        if (pw != W || ph != H) return {};
        for (uint32_t& p : img) p &= 0xFFFFFF;
        return img;
    }
    // Pixels off the background within r of the frame's centre.
    static int drawnNearCentre(const Image& img, int r) {
        int n = 0;
        for (int y = H / 2 - r; y <= H / 2 + r; ++y)
            for (int x = W / 2 - r; x <= W / 2 + r; ++x) n += img[y * W + x] != kBack;
        return n;
    }
};

TEST_F(WorldViewDraw, ListSceneryShowsAtItsPlacementsProjections) {
    // A few placements of the lists, each looked at straight on from 1200 units, 200 above.
    std::vector<const _obj_layout*> picks;
    for (CSubtileModel* stm : w.model->stmList) {
        for (size_t t = 0; t < stm->objectList.size() && picks.size() < 3; ++t) {
            CObjectDescription* d =
                CResourceStorage<CObjectDescription>::instance.get(CSubtileModel::firstObjectId + s32(t));
            if (!stm->objectList[t] || !d || !d->typeInfo || d->typeInfo->objType != 27) continue;
            picks.push_back(reinterpret_cast<const _obj_layout*>(stm->objectList[t]));
        }
        if (picks.size() == 3) break;
    }
    ASSERT_FALSE(picks.empty()) << "no list scenery on the world";
    for (const _obj_layout* p : picks) {
        const rqVector3d at(p->position[0], p->position[1], p->position[2]);
        cam->position = at + rqVector3d(-1200, -200, 0);
        cam->lookPos = at;
        const Image lists = frame(0x200);
        ASSERT_EQ(lists.size(), size_t(W * H));
        EXPECT_GT(drawnNearCentre(lists, 6), 100) << at.x << " " << at.z;
        EXPECT_EQ(drawnNearCentre(frame(0), 40), 0) << "nothing without the lists' bit";
    }
}

TEST_F(WorldViewDraw, AShadowDarkensTheGroundUnderABike) {
    consoleOf([&] { pack = CFileManager::fileManagerPtr->loadFile("COMMON\\rq02dat.bin"); });
    ASSERT_NE(pack, nullptr);
    const s32 bikeDesc = packDescription(pack, {87}, 88), riderDesc = packDescription(pack, {89}, 92);
    // The bike at the start of the racing line, on the ground; the camera behind and above it.
    rqVector3d at, vel;
    ASSERT_TRUE(CSplineManager::getSplineManager()->getPoint(0.1f, WayPoint, at, vel));
    rqVector3d tri[3];
    ASSERT_EQ(w.model->getLocation(tri, s32(at.x), s32(at.z)), 1);
    at.y = (tri[0].y + tri[1].y + tri[2].y) / 3;
    CModel* model = CModel::modelPtr;
    auto* bike = new HavokBike;
    bike->position = at;
    bike->forwardDir = rqVector3d(0, 0, 1);
    auto* rider = new CModelObject(riderDesc);
    rider->position = at;
    const s32 bikeId = static_cast<s32>(model->objects.size());
    model->objects.push_back(bike);
    model->objects.push_back(rider);
    cam->position = at + rqVector3d(0, -500, -400);
    cam->lookPos = at;
    CMotionView* bikeView = nullptr;
    CMotionView* riderView = nullptr;
    consoleOf([&] {
        bikeView = new CMotionView(bikeId, bikeDesc, 0, 2, 0, pack);
        riderView = new CMotionView(bikeId + 1, riderDesc, 0, 0, 0, pack);
    });
    bikeView->LOD = 0;
    CShadowMotionView shadow(bikeId, bikeDesc, bikeView, bikeId + 1, riderDesc, riderView, 0);
    shadow.addLightSource(rqVector3d(0.436f, 0.476f, 0.764f));

    const Image ground = frame(0x100);
    const Image shaded = frame(0x100 | 0x8000, [&] { shadow.render(view); });
    ASSERT_EQ(ground.size(), size_t(W * H));
    ASSERT_EQ(shaded.size(), size_t(W * H));
    // Darker means every channel lower: a shadow, not the shadow models' colours.
    int darker = 0, brighter = 0, farAway = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const u32 a = ground[y * W + x], b = shaded[y * W + x];
            int down = 0, up = 0;
            for (int c = 0; c < 24; c += 8) {
                const int ca = int((a >> c) & 0xFF), cb = int((b >> c) & 0xFF);
                down += cb<ca - 4, up += cb> ca + 4;
            }
            if (down == 3) {
                ++darker;
                farAway += std::abs(x - W / 2) > 200 || std::abs(y - H / 2) > 200;
            }
            brighter += up > 0;
        }
    EXPECT_GT(darker, 300); // a shadow of some size
    EXPECT_EQ(brighter, 0);
    EXPECT_EQ(farAway, 0); // and only around the bike
    consoleOf([&] {
        delete bikeView;
        delete riderView;
    });
}

} // namespace
