// Track cameras: defaults, the shared stands of the second camera, and the list in the world data.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/TrackCamera.h"
#include "Models/HavokBike.h"
#include "particle/random.h"
#include "world/SplineManager.h"

#include "spline_block.h"
#include "support/print_capture.h"

#include <gtest/gtest.h>

TEST(TrackCamera, DefaultsAndTheSecondPlayersCamera) {
    CTrackCamera a;
    EXPECT_EQ(a._numCameras, 0u);
    EXPECT_EQ(a._cameraInfo, nullptr);
    EXPECT_EQ(a._currentIndex, 0);
    EXPECT_EQ(a._prevIndex, -1);
    EXPECT_EQ(a._enabled, 0);
    EXPECT_EQ(a._switchCount, 0u);
    EXPECT_EQ(a._inFollow, 0);
    EXPECT_EQ(a._switchToFollow, 0);
    EXPECT_EQ(a._firstTime, 1);
    EXPECT_EQ(a._leftRightChoice, 2u);
    EXPECT_EQ(a._upDownChoice, 0u);
    EXPECT_EQ(a.viewPlaneDist, 1400.0f);
    EXPECT_EQ(a.Mode, 8u);
    EXPECT_EQ(a.cameraTargetId, -1);

    std::vector<u8> list = cameraList({{1, 2, 3, 0, 0, 1, 1}, {4, 5, 6, 1, 0, 0, 2}});
    a.loadAndAdvance(list.data());
    a._enabled = 1;
    a._currentIndex = 1;
    CTrackCamera b(a);
    EXPECT_EQ(b._numCameras, 2u);
    EXPECT_EQ(b._cameraInfo, a._cameraInfo);
    EXPECT_EQ(b._enabled, 0);
    EXPECT_EQ(b._currentIndex, 0);
    EXPECT_EQ(b.viewPlaneDist, 1400.0f);
}

TEST(TrackCamera, TheListEndsAtItsClosingRecordInsideItsSubFile) {
    struct {
        int stands;
    } cases[] = {{0}, {1}, {3}};
    for (auto c : cases) {
        std::vector<std::array<f32, 7>> stands;
        for (int i = 0; i < c.stands; ++i) stands.push_back({f32(i), -100, 0, 0, 0, 1, f32(1 + i % 2)});
        std::vector<u8> list = cameraList(stands);
        list.resize(list.size() + 20, 0xAB); // what follows: the spline block
        CTrackCamera cam;
        EXPECT_EQ(CTrackCamera::checkCameraList(list.data(), u32(list.size())), c.stands);
        void* next = cam.loadAndAdvance(list.data());
        EXPECT_EQ(next, list.data() + 48 * (c.stands + 1));
        EXPECT_EQ(cam._numCameras, u32(c.stands));
        EXPECT_EQ(static_cast<void*>(cam._cameraInfo), list.data());
        if (c.stands == 3) { EXPECT_EQ(cam._cameraInfo[2].camPos.x, 2.0f); }
    }
    // No closing record within the sub-file: a closing record only partly inside, or none at all.
    std::vector<u8> list = cameraList({{1, 2, 3, 0, 0, 1, 1}});
    for (u32 size : {u32(list.size() - 1), 48u, 0u}) {
        PrintCapture cap;
        EXPECT_EQ(CTrackCamera::checkCameraList(list.data(), size), -1) << size;
        EXPECT_NE(PrintCapture::text.find("ERROR: the camera list has no closing record"), std::string::npos);
    }
    PrintCapture cap;
    EXPECT_EQ(CTrackCamera::checkCameraList(nullptr, 96), -1);
}

namespace {

// A track camera on a straight way-point line along x (world z 22375) with three stands beside it, and
// a scripted bike moved along the line.
class TrackCameraRide : public ::testing::Test {
  protected:
    std::vector<u8> block, list;
    CSplineManager* sm = nullptr;
    HavokBike* bike = nullptr;
    CTrackCamera* cam = nullptr;
    void SetUp() override {
        block = splineBlock({straightLine(60, 10, 10, 447.5f)}); // x 500 .. 30000
        ASSERT_EQ(CSplineManager::checkSplineBlock(block.data(), u32(block.size())), block.size());
        sm = CSplineManager::getSplineManager();
        sm->loadSplines(block.data(), 50, 16);
        list = cameraList({{2000, -300, 22875, 0, 0, -1, 1},
                           {8000, -300, 22875, 0, 0, -1, 2},
                           {14000, -300, 22875, 0, 0, -1, 1}});
        CModel* model = CModel::getModelPtr();
        model->worldId = -1;
        bike = new HavokBike;
        cam = new CTrackCamera;
        model->objects = {bike, cam};
        cam->loadAndAdvance(list.data());
        cam->cameraTargetId = 0;
        cam->_enabled = 1;
        bike->initialized = 1;
        bike->forwardDir = rqVector3d(1, 0, 0);
    }
    void TearDown() override {
        delete CModel::modelPtr;
        CSplineManager::cleanUp();
    }
    void moveTo(float wayTime) {
        rqVector3d p, v;
        ASSERT_TRUE(sm->getPoint(wayTime, WayPoint, p, v));
        bike->curWayTime = wayTime;
        bike->position = bike->cameraLookAtPos = bike->bikeCenterOfMassPos = p;
    }
    // Draws random numbers ahead until the orbit's three draws (radius, azimuth, elevation) would give
    // this elevation, leaving the generator just before them.
    static void steerRandomToElevation(s32 elevation) {
        for (int tries = 0; tries < 10000; ++tries) {
            const u8 s[5] = {ri0, ri1, ri2, ri3, ri4};
            const u32 r = Randomizer;
            GetRandomNumber(500, 800), GetRandomNumber(0, 360);
            const s32 e = s32(GetRandomNumber(30, 100));
            ri0 = s[0], ri1 = s[1], ri2 = s[2], ri3 = s[3], ri4 = s[4], Randomizer = r;
            if (e == elevation) return;
            GetRandom32Bits();
        }
        FAIL() << "no such elevation";
    }
};

TEST_F(TrackCameraRide, CutsThroughTheStandsInListOrder) {
    std::vector<std::pair<s32, u32>> cuts; // stand and mode at each cut
    for (float t = 0.1f; t < 14000; t += 40) {
        moveTo(t);
        const s32 before = cam->_currentIndex;
        const u32 mode = cam->Mode;
        cam->update(0);
        if (cam->_currentIndex != before || cam->Mode != mode)
            cuts.push_back({cam->_currentIndex, cam->Mode});
        if (cam->Mode == 3 || cam->Mode == 4) {
            const CAM_INFO& s = cam->_cameraInfo[cam->_currentIndex];
            EXPECT_EQ(cam->position.x, s.camPos.x); // the eye on the stand
        }
    }
    const std::vector<std::pair<s32, u32>> want = {{0, 4}, {1, 3}, {2, 4}};
    EXPECT_EQ(cuts, want);
    EXPECT_EQ(cam->viewPlaneDist, 1400.0f);
    // The turning stand looks ahead of the bike; the fixed one along its direction.
    EXPECT_NEAR(cam->lookPos.z, 22875 - 10, 1e-2f);
}

TEST_F(TrackCameraRide, An600thCountedUpdateMakesTheNextCutAnOrbit) {
    moveTo(100);
    for (int i = 0; i < 601; ++i) cam->update(0);
    EXPECT_EQ(cam->_switchToFollow, 1);
    EXPECT_EQ(cam->_switchCount, 1u);
    EXPECT_EQ(cam->Mode, 4u);
    moveTo(6500); // nearer the second stand: the cut becomes an orbit
    cam->update(0);
    EXPECT_EQ(cam->Mode, 7u);
    EXPECT_EQ(cam->_inFollow, 1);
    EXPECT_EQ(cam->panFreeze, 1);
    EXPECT_EQ(cam->viewPlaneDist, 512.0f);
    const u32 count = cam->_switchCount;
    for (int i = 0; i < 50; ++i) cam->update(0);
    EXPECT_EQ(cam->Mode, 7u);            // never fades out by itself
    EXPECT_EQ(cam->_switchCount, count); // not counted
    moveTo(11500);                       // the next cut returns to the stands
    cam->update(0);
    EXPECT_EQ(cam->Mode, 4u);
    EXPECT_EQ(cam->_currentIndex, 2);
}

TEST_F(TrackCameraRide, FarFromTheStandItOrbitsAt500To800) {
    moveTo(100);
    cam->update(0);
    ASSERT_EQ(cam->Mode, 4u);
    cam->subMode = 2;
    steerRandomToElevation(40);
    bike->position.z = 22875 + 12001; // way-point time unchanged: the same stand, out of range
    bike->position.x = 2000;
    bike->position.y = -300;
    cam->update(0);
    EXPECT_EQ(cam->Mode, 7u);
    EXPECT_EQ(cam->subMode, 0u);
    EXPECT_EQ(cam->_upDownChoice, 1u); // drawn 40: drifts down
    const f32 r = std::sqrt(cam->panVec.x * cam->panVec.x + cam->panVec.y * cam->panVec.y +
                            cam->panVec.z * cam->panVec.z);
    EXPECT_GE(r, 505.0f); // drawn radius, widened by 5 at the first stick call
    EXPECT_LE(r, 805.0f);
    EXPECT_GE(cam->phi, 45.0f);
    EXPECT_LE(cam->phi, 45.0f + 1.5f * 25 / 255 + 1e-4f); // 40 became 45, then one step down
    for (int i = 0; i < 200; ++i) cam->update(0);
    EXPECT_EQ(cam->rho, 1000.0f);
}

TEST_F(TrackCameraRide, NoLinePointKeepsTheStandAndNoStandsOrbit) {
    moveTo(100);
    cam->update(0);
    bike->curWayTime = 1e9f; // beyond the line
    bike->position.x = 8000;
    cam->update(0);
    EXPECT_EQ(cam->_currentIndex, 0);
    CTrackCamera empty;
    CModel::modelPtr->objects.push_back(&empty);
    empty.cameraTargetId = 0;
    empty._enabled = 1;
    empty.update(0);
    EXPECT_EQ(empty.Mode, 7u);
    EXPECT_EQ(empty.viewPlaneDist, 512.0f);
    CModel::modelPtr->objects.pop_back();
}

} // namespace
