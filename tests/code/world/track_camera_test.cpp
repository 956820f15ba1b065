// Track cameras: defaults, the shared stands of the second camera, and the list in the world data.
#include "Bases/VIEW/TrackCamera.h"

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
