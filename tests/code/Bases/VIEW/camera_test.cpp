// The race camera's hand-over to its view: basis, view matrix, orientation; its construction and modes.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Bases/VIEW/camera.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "Models/RiderModel.h"
#include "Network/packet.h"
#include "RqGame.h"
#include "particle/random.h"
#include "tests/support/hal_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Gives each test a fresh view. Building and deleting it happens inside consoleOf, which captures
// what is printed meanwhile.
class Camera : public HalTest {
  protected:
    C3DView* view = nullptr;
    void SetUp() override {
        HalTest::SetUp();
        consoleOf([&] { view = new C3DView(0, 1); });
    }
    void TearDown() override {
        consoleOf([&] { delete view; });
        // A test that made no model leaves null here, which delete accepts.
        delete CModel::modelPtr;
        HalTest::TearDown();
    }
    static f32 dot(const rqVector3d& a, const rqVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
};

// The matrix columns are right, up and forward, with the translation in the fourth row. A point
// therefore comes out as its offset from the eye measured along the three axes, and the eye
// itself, the last of the points, comes out as zero.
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
        // The point is a row vector on the left of the matrix; swapping the indices would apply
        // the inverse rotation.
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

// The looks include straight ahead, straight back and both sides, where different quaternion
// components become the largest, so a conversion that divided by one fixed component would fail on
// some of them.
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
        // A quaternion and its negative give the same rotation; the camera settles on the one
        // whose scalar part is not negative.
        EXPECT_GE(cam.qOrientation.S, 0.0f);
    }
}

// With the look point on the eye there is no direction to normalise, so a fixed basis is used
// instead.
TEST_F(Camera, LookAtTheEyeGivesTheDefaultBasis) {
    CCamera cam;
    EXPECT_EQ(cam.Mode, 8u);
    // The second pass starts from the basis the first one left and must give the same result.
    for (int pass = 0; pass < 2; ++pass) {
        cam.position = cam.lookPos = rqVector3d(3, 4, 5);
        cam.setupCamera(view);
        const rqVector3d* got[3] = {&cam.forwardVec, &cam.rightVec, &cam.upVec};
        // In the order forward, right, up: with forward along +z the camera's right is -x.
        const f32 want[3][3] = {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}};
        for (int v = 0; v < 3; ++v) {
            EXPECT_EQ(got[v]->x, want[v][0]) << pass << " " << v;
            EXPECT_EQ(got[v]->y, want[v][1]);
            EXPECT_EQ(got[v]->z, want[v][2]);
        }
    }
}

// The look direction is (0, 100, 1), almost parallel to the y axis that normally serves as up, so
// an up taken from y would be unstable. The last accepted look point keeps its old value.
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
    // A look along +x that would turn the basis in the other modes; here forward stays on +z.
    cam.lookPos = rqVector3d(1, 0, 0);
    cam.setupCamera(view);
    EXPECT_EQ(cam.forwardVec.z, 1.0f);
}

TEST_F(Camera, ConstructionFiltersLimitsAndModes) {
    CGameOptions options;
    CGameOptions* saved = CRqGame::gameOptions;
    // The static points at a local object, so the old pointer has to go back before the test ends.
    CRqGame::gameOptions = &options;
    struct Case {
        s32 players;
        f32 um, fl;
    } cases[] = {{1, 1.0f / 12, 1.0f / 10}, {2, 1.0f / 2, 1.0f / 2}};
    for (const Case& c : cases) {
        // Set before the camera is built, because the constructor takes its filter strengths from
        // the player count: 1/12 and 1/10 for one player, 1/2 for both filters with two.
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
    // Three ways to miss: an object of another class, an index past the end and a negative id. The
    // class must be checked as well as the range.
    for (s32 id : {0, 5, -1}) {
        view->_cameraID = id;
        const std::string printed = consoleOf([&] { view->render(); });
        EXPECT_EQ(printed,
                  "C3DView: camera " + std::to_string(id) + " is not a camera object; nothing drawn\n");
    }
}

// A camera following a scripted bike (and its rider) in a model without a world: the terrain is at
// height 0 everywhere.
class CameraRide : public Camera {
  protected:
    // Must stay alive as long as the static options pointer refers to it, hence a member and not a
    // local of SetUp.
    CGameOptions options;
    CGameOptions* savedOptions = nullptr;
    CCamera* cam = nullptr;
    HavokBike* bike = nullptr;
    CRiderModel* rider = nullptr;
    void SetUp() override {
        Camera::SetUp();
        savedOptions = CRqGame::gameOptions;
        CRqGame::gameOptions = &options;
        options.numHumanPlayers = 1;
        CModel* model = CModel::getModelPtr();
        model->worldId = -1;
        bike = new HavokBike;
        rider = new CRiderModel;
        cam = new CCamera;
        // This order fixes the ids used below, 0 for the bike and 1 for the rider. The model owns
        // the three objects from here and deletes them with itself.
        model->objects = {bike, rider, cam};
        cam->cameraTargetId = 0;
        cam->riderTargetId = 1;
        placeBike(rqVector3d(0, -50, 0), rqVector3d(0, 0, 1));
        bike->initialized = 1;
    }
    void TearDown() override {
        CRqGame::gameOptions = savedOptions;
        Camera::TearDown();
    }
    // The bike at p heading along f (horizontal), reference point and centre of mass on it.
    void placeBike(const rqVector3d& p, const rqVector3d& f) {
        // Follow framing uses the reference point and crash framing the centre of mass; putting
        // them on one spot lets the tests measure both from p.
        bike->position = bike->cameraLookAtPos = bike->bikeCenterOfMassPos = p;
        bike->forwardDir = f;
        // For a heading of +z this gives +x, the opposite of the camera's own right when it looks
        // the same way.
        bike->rightDir = rqVector3d(f.z, 0, -f.x);
    }
    // One frame: the update, then the drawing.
    void frame() {
        cam->update(0);
        cam->setupCamera(view);
    }
};

// The correction is the offset times its share of the limit, capped at 1, and the share is
// averaged over n samples. Offset 100 of 200 gives 100 * 0.5 = 50; offset 300 gives 300 * 1, not
// 450. With n = 2 the first call yields half of the 50, which the vector's length of 2 doubles to
// 50.
TEST_F(CameraRide, ApplyTensEasesInAGrowingCorrection) {
    struct Case {
        u32 n;
        f32 offset, perCall; // correction after k calls = perCall k / n
    } cases[] = {{2, 100, 50}, {5, 100, 50}, {10, 100, 50}, {2, 300, 300}, {10, 300, 300}, {10, -100, -50}};
    for (const Case& c : cases) {
        CLowFilter f;
        f.setUp(c.n);
        for (u32 k = 1; k <= c.n; ++k) {
            const rqVector3d r = cam->ApplyTens(rqVector3d(0, 0, 2), 200, f, c.offset);
            EXPECT_NEAR(r.z, 2 * c.perCall * f32(k) / f32(c.n), 1e-3f) << c.n << " " << c.offset << " " << k;
            EXPECT_EQ(r.x, 0.0f);
        }
    }
    // A shrinking ratio is taken at once.
    CLowFilter f;
    f.setUp(10);
    for (int k = 0; k < 10; ++k) cam->ApplyTens(rqVector3d(1, 0, 0), 200, f, 200);
    // The ratio falls from 1 to 50 / 200 = 0.25 and is used without averaging: 50 * 0.25 = 12.5.
    EXPECT_NEAR(cam->ApplyTens(rqVector3d(1, 0, 0), 200, f, 50).x, 50 * 0.25f, 1e-4f);
}

TEST_F(CameraRide, AFarTargetJumpsANearOneGlides) {
    struct Case {
        f32 away;
        // The limit itself still glides: 15000 does not jump, 15001 does.
        s32 jumps;
    } cases[] = {{15000, 0}, {15001, 1}, {40000, 1}, {500, 0}};
    for (const Case& c : cases) {
        cam->SetMode(1);
        cam->SetupBikeParams(bike);
        cam->FigureTargetPos(); // target: 150 above and 350 behind the reference point
        EXPECT_EQ(cam->TargetPos.y, -200.0f);
        EXPECT_EQ(cam->TargetPos.z, -350.0f);
        // Displaced along x alone, so the distance to the target is exactly the value in the
        // table.
        cam->position = cam->TargetPos + rqVector3d(c.away, 0, 0);
        cam->lookPos = cam->lastLookPos = cam->position;
        cam->update(0);
        EXPECT_EQ(cam->teleport, c.jumps) << c.away;
        if (c.jumps) {
            EXPECT_EQ(cam->position.x, cam->TargetPos.x);
            EXPECT_EQ(cam->lookPos.x, cam->tryLookPos.x);
        } else {
            EXPECT_GT(cam->position.x, cam->TargetPos.x);
        }
    }
}

// Since y points down, above means a smaller y. A bike at -2000 holds the eye at -2100 or less,
// while one at 300, under the terrain, leaves the ground to decide, at -100.
TEST_F(CameraRide, TheEyeStaysAboveTheTerrainAndTheBike) {
    // Bikes high and low (terrain at 0), targets anywhere: the eye ends at or above min(g, bike) - 100.
    const f32 bikeY[] = {-50, -2000, 300};
    const rqVector3d starts[] = {{0, 400, -300}, {100, -3000, 0}, {-800, 0, 900}, {0, -200, -350}};
    for (f32 y : bikeY)
        for (const rqVector3d& s : starts) {
            placeBike(rqVector3d(0, y, 0), rqVector3d(0.6f, 0, 0.8f));
            cam->SetMode(1);
            cam->position = s;
            cam->lookPos = cam->lastLookPos = rqVector3d(0, y, 100);
            for (int i = 0; i < 30; ++i) {
                frame();
                // Checked from the first frame on, so the limit has to hold even for a start under
                // the ground, not just once the eye has settled.
                ASSERT_LE(cam->position.y, std::min(0.0f, y) - 100.0f) << y << " update " << i;
            }
        }
}

TEST_F(CameraRide, TheFlyInTakes101UpdatesThenFollows) {
    bike->initialized = 0;
    cam->SetMode(5);
    cam->position = rqVector3d(1, 2, 3);
    frame();
    EXPECT_EQ(cam->position.x, 1.0f); // waits for the bike
    bike->initialized = 1;
    cam->update(0);
    // The first update stands 1500 ahead, 800 to the right and 700 above the bike.
    EXPECT_NEAR(cam->position.z, 1500.0f, 2.0f);
    EXPECT_NEAR(cam->position.x, 800.0f, 2.0f);
    EXPECT_NEAR(cam->position.y, -750.0f, 1e-3f);
    int updates = 1;
    // The bound of 200 ends the loop if the mode never changes.
    while (cam->Mode == 5 && updates < 200) {
        cam->update(0);
        ++updates;
    }
    // The count includes the update made above. The mode is still 5 after 101 updates, and the
    // 102nd leaves it.
    EXPECT_EQ(updates, 102);
    EXPECT_EQ(cam->Mode, 1u);
    EXPECT_EQ(cam->timeStep, 0.0f);
    // The last arc update lies on the follow target.
    EXPECT_NEAR(cam->position.z, -350.0f, 15.0f);
    EXPECT_NEAR(cam->position.y, -200.0f, 1.0f);
}

// The separation d is cut off at 1200. The rows fit 100 + d / 5 up, about 1.2071 d to the side but
// at least 400, and 0.8 d back but at least 200. For 100 apart that is 120, 400 and 200; for 2000
// apart, counted as 1200, it is 340, 1448.5 and 960.
TEST_F(CameraRide, CrashFramingBySeparation) {
    // The camera's right is -x; bike and rider apart along x.
    struct Case {
        f32 apart, up, side, back;
    } cases[] = {{1000, 300, 1207.1068f, 800}, {2000, 340, 1448.528f, 960}, {100, 120, 400, 200}};
    for (const Case& c : cases) {
        cam->SetMode(2);
        rider->riderCenterOfMassPos = rqVector3d(-c.apart, -50, 0);
        cam->filterRL.addSample(1);
        cam->UpdateModeCrash();
        const f32 d = std::min(c.apart, 1200.0f);
        // The follow target is 150 up and 350 back of the reference point; the crash eye moves off it.
        EXPECT_NEAR(cam->TargetPos.y, -200 - c.up, 1e-2f) << c.apart;
        EXPECT_NEAR(cam->TargetPos.x, c.side, 1e-2f) << c.apart; // the bike's flat right is +x
        EXPECT_NEAR(cam->TargetPos.z, -350 - c.back, 1e-2f) << c.apart;
        if (c.apart < 1200) {
            // The last row comes after the one that made a pick and still expects -1, so setting
            // the mode again drops a pick that the updates themselves keep.
            EXPECT_EQ(cam->bikeFocus, -1);
            EXPECT_NEAR(cam->tryLookPos.x, -d / 2, 1e-3f); // between them, 100 up
            EXPECT_NEAR(cam->tryLookPos.y, -150, 1e-3f);
        } else {
            // A wide separation picks one of them and empties the look filters first.
            ASSERT_TRUE(cam->bikeFocus == 0 || cam->bikeFocus == 1);
            const s32 pick = cam->bikeFocus;
            // A pick of 1 looks at the bike, at x 0, and 0 looks at the rider.
            EXPECT_NEAR(cam->tryLookPos.x, pick == 1 ? 0.0f : -c.apart, 1e-3f);
            rider->riderCenterOfMassPos = rqVector3d(-10, -50, 0); // together again: the pick stays
            for (int i = 0; i < 5; ++i) cam->UpdateModeCrash();
            EXPECT_EQ(cam->bikeFocus, pick);
        }
    }
}

TEST_F(CameraRide, AWideSeparationResetsTheLookFilters) {
    cam->SetMode(2);
    rider->riderCenterOfMassPos = rqVector3d(-2000, -50, 0);
    cam->lastLookPos = cam->tryLookPos = rqVector3d(0, -150, 0);
    // Gives both filters a running average other than zero, so that the reset can be seen.
    for (int i = 0; i < 3; ++i) cam->filterUL.addSample(1), cam->filterFL.addSample(1);
    cam->SetupCrashParams(bike, rider);
    EXPECT_EQ(cam->filterUL.runningAvg, 0.0f);
    EXPECT_EQ(cam->filterFL.runningAvg, 0.0f);
}

// Theta wraps into one turn, so -10 becomes 350 and 365 becomes 5. Phi is clamped to 45 and 135,
// which keeps the eye away from the vertical. The distance of 500 survives either change.
TEST_F(CameraRide, PanAnglesWrapAndClamp) {
    struct Case {
        f32 phiIn, thetaIn, phi, theta;
    } cases[] = {
        {90, -10, 90, 350}, {90, 365, 90, 5}, {90, 359.5f, 90, 359.5f}, {30, 0, 45, 0}, {170, 0, 135, 0}};
    for (const Case& c : cases) {
        cam->positionPanCam(500, c.phiIn, c.thetaIn);
        EXPECT_EQ(cam->Mode, 7u);
        EXPECT_NEAR(cam->phi, c.phi, 1e-4f);
        EXPECT_NEAR(cam->theta, c.theta, 1e-4f);
        EXPECT_NEAR(std::sqrt(dot(cam->panVec, cam->panVec)), 500, 1e-2f);
    }
}

TEST_F(CameraRide, ThePanFadesBackIntoFollow99UpdatesAfterRelease) {
    cam->SetMode(1);
    for (int i = 0; i < 10; ++i) frame();
    for (int i = 0; i < 40; ++i) {
        cam->panCam(3, 255);
        frame();
        ASSERT_EQ(cam->Mode, 7u);
    }
    // The blend towards the pan stops at 0.99 however long the input lasts, and this fixes how
    // long the way back takes.
    EXPECT_NEAR(cam->toPanCam, 0.99f, 1e-5f);
    int updates = 0;
    while (cam->Mode == 7 && updates < 200) {
        frame();
        ++updates;
        ASSERT_LE(cam->position.y, -150.0f) << updates; // g - 100 and the bike's - 100
    }
    // 0.99 falls by 0.01 an update: 99 updates leave a float rest below 1e-6, the 100th is in Follow.
    EXPECT_EQ(updates, 100);
    EXPECT_EQ(cam->matrixCam, 0);
}

// Direction 1 raises phi and y points down, so without a stop the eye would sink past the bike's
// -50 - 100 = -150.
TEST_F(CameraRide, ThePanEyeIsHeldAboveTheGroundAndTheBike) {
    cam->SetMode(1);
    frame();
    for (int i = 0; i < 100; ++i) {
        cam->panCam(1, 255); // push the eye down
        frame();
        ASSERT_LE(cam->position.y, -150.0f) << i;
    }
    EXPECT_EQ(cam->hitGround, 1);
    const f32 phi = cam->phi;
    cam->panCam(1, 255);
    EXPECT_EQ(cam->phi, phi); // no lower once the ground stopped it
}

TEST_F(CameraRide, APanEnteredAtItsLookPointStaysFinite) {
    // The pan look point: 80 ahead of the centre of mass, 200 up.
    cam->position = rqVector3d(0, -250, 80);
    cam->panCam(2, 100);
    cam->update(0);
    for (f32 v :
         {cam->panVec.x, cam->panVec.y, cam->panVec.z, cam->position.x, cam->position.y, cam->position.z})
        EXPECT_TRUE(std::isfinite(v));
    // Straight above it too.
    cam->SetMode(1);
    // Here the offset has a length but no x or z part, so the angle around the vertical has
    // nothing to be taken from.
    cam->position = rqVector3d(0, -900, 80);
    cam->panCam(0, 100);
    cam->update(0);
    EXPECT_TRUE(std::isfinite(cam->position.x));
    EXPECT_TRUE(std::isfinite(cam->theta));
}

// The action word's bits are held buttons and the parameter bytes their strengths. Bit 7 of the
// action ends up as bit 6 of the camera's own buttons, so the two words must not be mixed.
TEST_F(CameraRide, FreeCameraPackets) {
    u8 parms[10] = {};
    CPacket p(2, PKT_ACTION, 0, parms);
    p._action = (1 << 1) | (1 << 2) | (1 << 7) | (1 << 11);
    p._parms[0] = 255, p._parms[1] = 51;
    cam->translationMult = 75;
    cam->doAction(p, 0);
    EXPECT_EQ(cam->freeCamButtons, (1u << 1) | (1u << 6)); // bits 1 and 2: bit 1 alone
    // The second parameter byte scales the turn: 51 / 255 = 0.2.
    EXPECT_NEAR(cam->rotationMultXY, 3.14159265f * 0.005f * 0.2f, 1e-7f);
    EXPECT_EQ(cam->translationMult, 150.0f);
    cam->doAction(p, 0);
    EXPECT_EQ(cam->translationMult, 150.0f);
    p._action = 1 << 12;
    cam->translationMult = 0.12f;
    cam->doAction(p, 0);
    // Bit 12 lowers the step, here from 0.12 to 0.1.
    EXPECT_NEAR(cam->translationMult, 0.1f, 1e-7f);
    EXPECT_EQ(cam->freeCamButtons, 0u);
    p._action = 1 | (1 << 9);
    // Ten buttons down at once; bit 0 clears them even though bit 9 comes in the same packet.
    cam->freeCamButtons = 0x3FF;
    cam->doAction(p, 0);
    EXPECT_EQ(cam->freeCamButtons, 0u); // bit 0 stops everything
    // Forward moves along the view direction; the look point 10 ahead.
    p._action = 1 << 9;
    cam->doAction(p, 0);
    cam->SetMode(0);
    cam->doAction(p, 0);
    cam->position = rqVector3d(0, 0, 0);
    cam->translationMult = 150;
    // The identity orientation looks along +z, so one step of 150 puts the eye at z 150 and the
    // look point 10 further on.
    Q_Identity(&cam->qOrientation);
    cam->update(0);
    EXPECT_NEAR(cam->position.z, 150.0f, 1e-4f);
    EXPECT_NEAR(cam->lookPos.z, 160.0f, 1e-4f);
}

// The crash eye can be far from the bike. Changing the mode puts it on the follow target at once,
// 350 behind and 150 above the reference point at y -50, so no glide starts from the old place.
TEST_F(CameraRide, LeavingCrashJumpsBehindTheBike) {
    cam->SetMode(2);
    cam->position = rqVector3d(5000, -3000, 7000);
    cam->SetMode(1);
    EXPECT_EQ(cam->position.z, -350.0f);
    EXPECT_EQ(cam->position.y, -200.0f);
    EXPECT_EQ(cam->lookPos.x, cam->tryLookPos.x);
    cam->position = rqVector3d(5000, -3000, 7000);
    cam->SetMode(2);
    cam->SetMode(7); // into Pan from Crash: also behind the bike first
    EXPECT_EQ(cam->position.z, -350.0f);
}

TEST_F(CameraRide, AWorldEdgeThrowPlacesTheEyeAnewEveryUpdate) {
    cam->SetMode(2);
    bike->crashType = 4;
    bike->worldEdgeThrowDir = rqVector3d(1, 0, 0);
    rider->riderCenterOfMassPos = rqVector3d(-800, -50, 0); // 800 across the view
    for (int i = 0; i < 3; ++i) {
        // A stray position before each update shows that the eye is computed from the bodies and
        // the throw direction, not eased from where it was.
        cam->position = rqVector3d(9999, 0, 0);
        cam->UpdateModeCrash();
        // 1500 from the midpoint along (-1, -1, 0) normalised (away from the throw, upward).
        const f32 k = 1500 / std::sqrt(2.0f);
        EXPECT_NEAR(cam->position.x, -400 - k, 1e-2f);
        EXPECT_NEAR(cam->position.y, -50 - k, 1e-2f);
        EXPECT_EQ(cam->lookPos.x, -400.0f);
    }
}

TEST_F(CameraRide, ABikeHeadingStraightUpLeavesAZeroFlatForward) {
    placeBike(rqVector3d(0, -50, 0), rqVector3d(0, 0, 1));
    // Set after placeBike, which would derive a zero right vector from a vertical heading. With
    // the y part dropped nothing is left to normalise, and the result must be zero, not NaN.
    bike->forwardDir = rqVector3d(0, -1, 0);
    cam->SetMode(1);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(cam->flatYForward.x, 0.0f);
    EXPECT_EQ(cam->flatYForward.z, 0.0f);
    for (f32 v : {cam->position.x, cam->position.y, cam->position.z, cam->lookPos.y, cam->forwardVec.z})
        EXPECT_TRUE(std::isfinite(v));
}

// Skipping has no effect until the bike is initialised. The player count changes on a camera that
// already exists, so the follow offsets have to be read from the options later than construction.
// With the bike at y -50, one player gets y -200 and z -350, two get -150 and -700.
TEST_F(CameraRide, SkippingTheFlyInAndTheSplitScreenTarget) {
    struct Case {
        s32 players;
        f32 up, back;
    } cases[] = {{1, 150, 350}, {2, 100, 700}};
    for (const Case& c : cases) {
        options.numHumanPlayers = c.players;
        cam->SetMode(5);
        cam->timeStep = 0.5f;
        bike->initialized = 0;
        cam->skipPregame();
        EXPECT_EQ(cam->Mode, 5u); // the bike is not ready
        bike->initialized = 1;
        cam->skipPregame();
        EXPECT_EQ(cam->Mode, 1u);
        EXPECT_EQ(cam->timeStep, 0.0f);
        EXPECT_EQ(cam->position.y, -50 - c.up);
        EXPECT_EQ(cam->position.z, -c.back);
        EXPECT_EQ(cam->lastLookPos.z, cam->tryLookPos.z);
    }
}

} // namespace
