// The world view drawing a sample-disc world through the whole stack (engine, VU1, GS), written to PNG
// and read back: the scenery of the subtile object lists shows where its placements project.
#include "Bases/VIEW/TrackCamera.h"
#include "Bases/VIEW/camera.h"
#include "Common/FileManager.h"
#include "GameOptions.h"
#include "RqGame.h"
#include "platform/host/options.h"
#include "tests/kiva/hal/geometry/geo_fixture.h"
#include "tests/support/display_png.h"
#include "tests/support/loaded_world.h"
#include "world/SubtileModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class WorldViewDraw : public GeoFrameTest {
  protected:
    CGameOptions* options = nullptr;
    CTrackCamera* trackCam = nullptr;
    void* file = nullptr;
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
        delete CFileManager::fileManagerPtr;
        CFileManager::fileManagerPtr = nullptr;
        GeoFrameTest::TearDown();
    }

    // The frame of the world view alone with the given feature bits, through a PNG file.
    Image frame(u32 bits) {
        options->gameOptions = bits;
        const Image drawn = drawFrame([&] {
            view->setupCamera();
            w.view->render(view);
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

} // namespace
