// The race camera's hand-over to its view: basis, view matrix, orientation; its construction and modes.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Bases/VIEW/camera.h"
#include "GameOptions.h"
#include "RqGame.h"
#include "tests/support/hal_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class Camera : public HalTest {
  protected:
    C3DView* view = nullptr;
    void SetUp() override {
        HalTest::SetUp();
        consoleOf([&] { view = new C3DView(0, 1); });
    }
    void TearDown() override {
        consoleOf([&] { delete view; });
        delete CModel::modelPtr;
        HalTest::TearDown();
    }
    static f32 dot(const rqVector3d& a, const rqVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
};

TEST_F(Camera, ViewMatrixMapsPointsIntoTheBasis) {
    CCamera cam;
    cam.position = rqVector3d(10, -20, 30);
    cam.lookPos = rqVector3d(110, -50, -60);
    cam.viewPlaneDist = 700;
    cam.setupCamera(view);
    EXPECT_EQ(view->_view3d.kvViewPlaneDist, 700.0f);
    const f32 points[][3] = {{0, 0, 0}, {110, -50, -60}, {-35, 12, 400}, {10, -20, 30}};
    for (const auto& q : points) {
        const rqVector3d p(q[0], q[1], q[2]), rel = p - cam.position;
        const _matrix4& m = view->_view3d.cameraMatrix;
        f32 out[3];
        for (int c = 0; c < 3; ++c) out[c] = p.x * m.M[0][c] + p.y * m.M[1][c] + p.z * m.M[2][c] + m.M[3][c];
        EXPECT_NEAR(out[0], dot(rel, cam.rightVec), 1e-3f);
        EXPECT_NEAR(out[1], dot(rel, cam.upVec), 1e-3f);
        EXPECT_NEAR(out[2], dot(rel, cam.forwardVec), 1e-3f);
    }
    // An orthonormal, right-handed basis with y down as its up and the look point straight ahead.
    EXPECT_NEAR(dot(cam.forwardVec, cam.upVec), 0, 1e-5f);
    EXPECT_NEAR(dot(cam.forwardVec, cam.rightVec), 0, 1e-5f);
    EXPECT_NEAR(dot(cam.upVec, cam.rightVec), 0, 1e-5f);
    EXPECT_GT(cam.upVec.y, 0);
    EXPECT_EQ(cam.lastLookPos.x, 110.0f); // an ordinary look is accepted
}

TEST_F(Camera, OrientationRoundTripsThroughTheQuaternionMatrix) {
    const f32 looks[][3] = {{0, 0, 1},         {1, 0, 0},  {-1, 0.2f, -0.1f},
                            {0.3f, -0.5f, -1}, {0, 0, -1}, {-0.7f, 0.1f, 0.7f}};
    for (const auto& l : looks) {
        CCamera cam;
        cam.position = rqVector3d(5, 6, 7);
        cam.lookPos = rqVector3d(5 + l[0], 6 + l[1], 7 + l[2]);
        cam.setupCamera(view);
        _matrix4 r;
        Q_SetupMatrix(&cam.qOrientation, &r);
        const rqVector3d* basis[3] = {&cam.rightVec, &cam.upVec, &cam.forwardVec};
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(r.M[0][c], basis[c]->x, 1e-5f)
                << l[0] << "," << l[1] << "," << l[2] << " column " << c;
            EXPECT_NEAR(r.M[1][c], basis[c]->y, 1e-5f);
            EXPECT_NEAR(r.M[2][c], basis[c]->z, 1e-5f);
        }
        EXPECT_GE(cam.qOrientation.S, 0.0f);
    }
}

TEST_F(Camera, LookAtTheEyeGivesTheDefaultBasis) {
    CCamera cam;
    EXPECT_EQ(cam.Mode, 8u);
    for (int pass = 0; pass < 2; ++pass) {
        cam.position = cam.lookPos = rqVector3d(3, 4, 5);
        cam.setupCamera(view);
        const rqVector3d* got[3] = {&cam.forwardVec, &cam.rightVec, &cam.upVec};
        const f32 want[3][3] = {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}};
        for (int v = 0; v < 3; ++v) {
            EXPECT_EQ(got[v]->x, want[v][0]) << pass << " " << v;
            EXPECT_EQ(got[v]->y, want[v][1]);
            EXPECT_EQ(got[v]->z, want[v][2]);
        }
    }
}

TEST_F(Camera, SteepLookTakesUpFromTheBikeAndIsNotAccepted) {
    CCamera cam;
    cam.position = rqVector3d(0, -100, 0);
    cam.lastLookPos = rqVector3d(1, 2, 3);
    cam.lookPos = rqVector3d(0, 0, 1); // nearly straight down (+y)
    cam.flatYForward = rqVector3d(0, 0, 1);
    cam.setupCamera(view);
    EXPECT_EQ(cam.lastLookPos.x, 1.0f);
    EXPECT_LT(cam.upVec.z, -0.9f); // up from minus the flattened forward
}

TEST_F(Camera, FreeModeKeepsItsBasis) {
    CCamera cam;
    cam.SetMode(0);
    cam.position = rqVector3d(0, 0, 0);
    cam.lookPos = rqVector3d(1, 0, 0);
    cam.setupCamera(view);
    EXPECT_EQ(cam.forwardVec.z, 1.0f);
}

TEST_F(Camera, ConstructionFiltersLimitsAndModes) {
    CGameOptions options;
    CGameOptions* saved = CRqGame::gameOptions;
    CRqGame::gameOptions = &options;
    struct Case {
        s32 players;
        f32 um, fl;
    } cases[] = {{1, 1.0f / 12, 1.0f / 10}, {2, 1.0f / 2, 1.0f / 2}};
    for (const Case& c : cases) {
        options.numHumanPlayers = c.players;
        CCamera cam;
        EXPECT_FLOAT_EQ(cam.filterUM.sampleStrength, c.um);
        EXPECT_FLOAT_EQ(cam.filterFL.sampleStrength, c.fl);
        EXPECT_EQ(cam.translationMult, 75.0f);
        EXPECT_EQ(cam.bikeFocus, -1);
        cam.SetMode(1);
        cam.subMode = 2;
        cam.update(0);
        EXPECT_EQ(cam.camFBLimit, 3500.0f);
        EXPECT_EQ(cam.camUDLimit, c.players == 2 ? 1.0f : 200.0f);
        EXPECT_EQ(cam.lookFBLimit, c.players == 2 ? 1.0f : 4500.0f);
        EXPECT_EQ(cam.viewPlaneDist, 512.0f);
        cam.SetMode(2);
        cam.update(0);
        EXPECT_EQ(cam.camRLLimit, 1800.0f);
        EXPECT_EQ(cam.lookFBLimit, 1500.0f);
        cam.NextCameraSubMode();
        EXPECT_EQ(cam.subMode, 0u);
        cam.SetMode(8);
        cam.viewPlaneDist = 1400;
        cam.update(0);
        EXPECT_EQ(cam.viewPlaneDist, 1400.0f); // idle changes nothing
    }
    CRqGame::gameOptions = saved;
}

TEST_F(Camera, ViewWithoutACameraDrawsNothing) {
    CModel* model = CModel::getModelPtr();
    model->objects.push_back(new CModelObject); // id 0: not a camera
    for (s32 id : {0, 5, -1}) {
        view->_cameraID = id;
        const std::string printed = consoleOf([&] { view->render(); });
        EXPECT_EQ(printed,
                  "C3DView: camera " + std::to_string(id) + " is not a camera object; nothing drawn\n");
    }
}

} // namespace
