// The race pad controller on scripted pad words over a model holding a bike, the pause object and the
// player's camera following that bike (no world: the terrain is at height 0): pause and camera holds,
// sticks, the camera's pan, menus, the pre-race fly-in, two players' pauses with pads pulled and put
// back, the trick camera, the demo break and the motors.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Bases/VIEW/camera.h"
#include "Common/DemoLoopManager.h"
#include "Models/HavokBike.h"
#include "PauseObj.h"
#include "RQGameController.h"
#include "RqGame.h"
#include "tests/support/hal_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

constexpr u32 kStart = 1u << 13, kTriangle = 1u << 9, kL2 = 1u << 5, kR2 = 1u << 7, kCross = 1u << 8;
constexpr u32 kR3 = 1u << 19;

class PadControl : public HalTest {
  protected:
    void SetUp() override {
        HalTest::SetUp();
        CPauseObj::pauseSwitch = CPauseObj::wantToPause = 0;
        CPauseObj::pauseDraw = 1;
        CRqGame::numOfHumanRacers = 1;
        CRqGame::splitScreen = 0;
        CRqGame::view = nullptr;
        model = CModel::getModelPtr();
        model->worldId = -1;
        bike = new HavokBike;
        bikeId = add(bike);
        placeBike(*bike, rqVector3d(0, -50, 0));
        pause = new CPauseObj(hudIds, 1);
        pauseId = add(pause);
        cam = new CCamera;
        camId = add(followCamera(cam, bikeId));
        c[0] = make(0);
    }
    void TearDown() override {
        CRqGame::view = nullptr;
        consoleOf([&] {
            for (C3DView* v : views) delete v;
        });
        for (auto& p : c) p.reset();
        CRqGame::controller[0] = CRqGame::controller[1] = nullptr;
        delete model;
        CRqGame::numOfHumanRacers = 1;
        HalTest::TearDown();
    }
    s32 add(CModelObject* o) {
        model->objects.push_back(o);
        return static_cast<s32>(model->objects.size()) - 1;
    }
    std::unique_ptr<CRQGameController> make(unsigned pad, unsigned preset = 0) {
        auto r = std::make_unique<CRQGameController>(pad, preset);
        r->setBikeId(bikeId);
        r->pauseId = pauseId;
        r->cameraId = camId;
        r->_activeObject = bikeId;
        CRqGame::controller[pad] = r.get();
        return r;
    }
    // A bike ready to ride at p, heading along +z.
    static void placeBike(HavokBike& b, const rqVector3d& p) {
        b.position = b.cameraLookAtPos = b.bikeCenterOfMassPos = p;
        b.forwardDir = rqVector3d(0, 0, 1);
        b.rightDir = rqVector3d(1, 0, 0);
        b.initialized = 1;
    }
    // A race camera on the bike, once a frame, standing behind it in Follow.
    static CCamera* followCamera(CCamera* k, s32 target) {
        k->cameraTargetId = target;
        k->maxUpdates = 1;
        k->SetMode(1);
        k->teleportIfFollowing();
        return k;
    }
    // The race's views: view i draws from camera ids[i].
    void makeViews(std::initializer_list<s32> ids) {
        u32 i = 0;
        consoleOf([&] {
            for (s32 id : ids) {
                views[i] = new C3DView(i, static_cast<u32>(ids.size()));
                views[i++]->_cameraID = id;
            }
        });
        CRqGame::view = views;
    }
    static std::vector<CPacket> step(CRQGameController& g, u32 digital, int lx = 0, int ly = 0, int rx = 0,
                                     int ry = 0) {
        int analog[4] = {lx, ly, rx, ry};
        std::vector<CPacket> out;
        g.PadActionToInputActions(digital, analog, out);
        return out;
    }
    CModel* model = nullptr;
    int hudIds[2] = {-1, -1};
    CPauseObj* pause = nullptr;
    HavokBike* bike = nullptr;
    CCamera* cam = nullptr;
    s32 bikeId = -1, pauseId = -1, camId = -1;
    std::unique_ptr<CRQGameController> c[2];
    C3DView* views[2] = {};
};

TEST_F(PadControl, HoldingStartPausesOnTheFifthCallAndNeverWhileHeld) {
    CRQGameController& g = *c[0];
    g.setState(STATE_BIKE);
    for (int i = 0; i < 4; ++i) step(g, kStart);
    EXPECT_EQ(g.controlState, STATE_BIKE);
    step(g, kStart);
    EXPECT_EQ(g.controlState, STATE_PAUSED);
    EXPECT_EQ(g._activeObject, pauseId);
    EXPECT_EQ(pause->_playerNum, 0);
    EXPECT_EQ(CPauseObj::wantToPause, 1u);
    for (int i = 0; i < 20; ++i) step(g, kStart);
    EXPECT_EQ(g.controlState, STATE_PAUSED);
    step(g, 0);
    for (int i = 0; i < 4; ++i) step(g, kStart);
    EXPECT_EQ(g.controlState, STATE_PAUSED);
    step(g, kStart);
    EXPECT_EQ(g.controlState, STATE_BIKE);
    EXPECT_EQ(g._activeObject, bikeId);
    EXPECT_EQ(pause->_playerNum, -1);
    EXPECT_EQ(CPauseObj::wantToPause, 0u);
    for (controllerState s : {STATE_ENDGAME, STATE_DEMOLOOP}) {
        g.setState(s);
        step(g, 0);
        for (int i = 0; i < 10; ++i) step(g, kStart);
        EXPECT_EQ(g.controlState, s);
        EXPECT_EQ(pause->_playerNum, -1);
    }
}

TEST_F(PadControl, HoldingTheCameraControlChangesTheViewOnTheSeventhCallOnce) {
    CRQGameController& g = *c[0];
    g.setState(STATE_BIKE);
    for (int i = 0; i < 6; ++i) step(g, kTriangle);
    EXPECT_EQ(cam->subMode, 0u);
    step(g, kTriangle);
    EXPECT_EQ(cam->subMode, 1u);
    for (int i = 0; i < 20; ++i) step(g, kTriangle);
    EXPECT_EQ(cam->subMode, 1u);
    step(g, 0);
    for (u32 stunt : {kL2, kR2}) {
        for (int i = 0; i < 20; ++i) step(g, kTriangle | stunt);
        step(g, 0);
        EXPECT_EQ(cam->subMode, 1u);
    }
    // The second follow view rides farther behind: its forward/back limit from the next update on.
    cam->update(0);
    EXPECT_EQ(cam->Mode, 1u);
    EXPECT_EQ(cam->camFBLimit, 2500.0f);
}

TEST_F(PadControl, TheRightStickSwingsTheCameraAroundTheBike) {
    CRQGameController& g = *c[0];
    g.setState(STATE_BIKE);
    // Degrees per stick reading: theta 2 and phi 1.5 at full pan amount (255); the stick gives 2..234.
    const f32 full = 234.0f / 255.0f;
    const struct {
        int rx, ry;
        f32 dTheta, dPhi;
    } cases[] = {{127, 0, 2 * full, 0},         {-127, 0, -2 * full, 0},
                 {0, 127, 0, -1.5f * full},     {0, -127, 0, 1.5f * full},
                 {11, 0, 2 * 2.0f / 255.0f, 0}, {127, -127, 2 * full, 1.5f * full}};
    for (const auto& k : cases) {
        followCamera(cam, bikeId);
        step(g, 0, 0, 0, k.rx, k.ry); // enters Pan from the follow eye
        ASSERT_EQ(cam->Mode, 7u) << k.rx << " " << k.ry;
        EXPECT_NEAR(cam->toPanCam, k.rx && k.ry ? 0.08f : 0.04f, 1e-6f); // one fade-in per axis
        const f32 theta = cam->theta, phi = cam->phi;
        step(g, 0, 0, 0, k.rx, k.ry);
        EXPECT_NEAR(cam->theta - theta, k.dTheta, 1e-4f) << k.rx << " " << k.ry;
        EXPECT_NEAR(cam->phi - phi, k.dPhi, 1e-4f) << k.rx << " " << k.ry;
    }
    followCamera(cam, bikeId);
    step(g, 0, 0, 0, 10, -10); // inside the dead zone
    EXPECT_EQ(cam->Mode, 1u);
}

TEST_F(PadControl, TheLeftStickSteersWithItsAmount) {
    CRQGameController& g = *c[0];
    g.setState(STATE_BIKE);
    const struct {
        int x;
        u32 action;
        int amount;
    } cases[] = {{10, 0, 0},
                 {11, 1u << BIKEACTION_RIGHT_TURN, 2},
                 {127, 1u << BIKEACTION_RIGHT_TURN, 234},
                 {-127, 1u << BIKEACTION_LEFT_TURN, 234}};
    for (const auto& k : cases) {
        step(g, kCross); // something else first
        auto p = step(g, 0, k.x);
        ASSERT_EQ(p.size(), 1u) << k.x;
        EXPECT_EQ(static_cast<u32>(p[0]._action), k.action) << k.x;
        EXPECT_EQ(p[0]._parms[k.x < 0 ? 2 : 3], k.amount) << k.x;
        EXPECT_EQ(p[0]._affectedObject, bikeId);
    }
}

TEST_F(PadControl, AMenuTakesAStickDirectionOncePerPush) {
    CRQGameController& g = *c[0];
    g.setState(STATE_BIKE);
    g.enablePause(0, 0);
    ASSERT_EQ(g.controlState, STATE_PAUSED);
    int steps = 0;
    auto count = [&](int x) {
        for (const CPacket& p : step(g, 0, x)) {
            EXPECT_EQ(p._affectedObject, pauseId);
            if (p._action & (1 << PAUSEACTION_RIGHT)) ++steps;
        }
    };
    count(101);
    EXPECT_EQ(steps, 1);
    for (int i = 0; i < 5; ++i) count(101);
    count(80);
    count(101);
    EXPECT_EQ(steps, 1);
    count(0);
    count(101);
    EXPECT_EQ(steps, 2);
    // A held direction button: the direction in one packet, dropped by the neutral stick on the next.
    step(g, 0);
    auto p = step(g, 1u << 0);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]._action, 1 << PAUSEACTION_UP);
    EXPECT_EQ(p[0]._parms[0], 255);
    p = step(g, 1u << 0);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]._action, 0);
}

TEST_F(PadControl, TheConfirmControlIsThePresetsCross) {
    const unsigned expected[8] = {8, 10, 8, 5, 5, 8, 4, 8};
    for (unsigned preset = 0; preset < 8; ++preset) EXPECT_EQ(make(1, preset)->pauseSelect, expected[preset]);
    EXPECT_EQ(make(1, 99)->pauseSelect, 8u);
    CRqGame::controller[1] = nullptr;
    // Confirm in the paused state counts as a press; the packet carries it.
    CRQGameController& g = *c[0];
    g.setState(STATE_BIKE);
    g.enablePause(0, 0);
    auto p = step(g, kCross);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]._action, 1 << PAUSEACTION_CONFIRM);
    EXPECT_EQ(p[0]._parms[4], 255);
}

TEST_F(PadControl, TheFirstCrossOfThePreRaceEndsTheFlyInTheNextRevs) {
    // Player 1's bike 3000 to the side, its camera in view 1.
    HavokBike* bike1 = new HavokBike;
    const s32 bike1Id = add(bike1);
    placeBike(*bike1, rqVector3d(3000, -50, 0));
    CCamera* cam1 = new CCamera;
    const s32 cam1Id = add(followCamera(cam1, bike1Id));
    makeViews({camId, cam1Id});
    const struct {
        s32 split;
        bool flyInOver; // the fly-in ended by itself before the press
    } cases[] = {{1, false}, {0, false}, {1, true}};
    for (const auto& k : cases) {
        CRqGame::splitScreen = k.split;
        for (CCamera* v : {cam, cam1}) {
            v->SetMode(5); // as the race sets its cameras up
            for (int i = 0; i < (k.flyInOver ? 102 : 5); ++i) v->update(0);
            ASSERT_EQ(v->Mode, k.flyInOver ? 1u : 5u);
        }
        c[0] = make(0);
        CRQGameController& g = *c[0];
        ASSERT_EQ(g.controlState, STATE_PREGAME);
        auto p = step(g, kCross);
        if (!k.flyInOver) {
            EXPECT_TRUE(p.empty()) << k.split;
            EXPECT_EQ(g.canBoost, 1);
            // View 0's camera jumps behind its bike and follows; view 1's too when the screen is split.
            EXPECT_EQ(cam->Mode, 1u) << k.split;
            EXPECT_EQ(cam->timeStep, 0.0f);
            EXPECT_EQ(cam->position.x, 0.0f);
            EXPECT_EQ(cam->position.y, -200.0f);
            EXPECT_EQ(cam->position.z, -350.0f);
            EXPECT_EQ(cam1->Mode, k.split ? 1u : 5u) << k.split;
            if (k.split) { EXPECT_EQ(cam1->position.x, 3000.0f); }
            cam->update(0);
            EXPECT_EQ(cam->Mode, 1u); // it stays ended
            EXPECT_TRUE(step(g, 0).empty());
            p = step(g, kCross);
        } else {
            EXPECT_EQ(g.canBoost, 0); // nothing to skip: the first press already revs
        }
        ASSERT_EQ(p.size(), 1u) << k.split << " " << k.flyInOver;
        EXPECT_EQ(p[0]._affectedObject, bikeId);
        EXPECT_EQ(p[0]._action, 1 << BIKEACTION_ACCEL);
        EXPECT_EQ(p[0]._parms[4], 255);
        p = step(g, 0);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0]._action, 0);
        step(g, kCross);
        EXPECT_EQ(cam1->Mode, k.split || k.flyInOver ? 1u : 5u); // a later press skips nothing
    }
}

TEST_F(PadControl, TwoPlayersPauseTheOtherIsLockedAndTheOwnersReturnHandsThePauseOver) {
    CRqGame::numOfHumanRacers = 2;
    c[1] = make(1);
    CRQGameController& a = *c[0];
    CRQGameController& b = *c[1];
    a.setState(STATE_BIKE);
    b.setState(STATE_BIKE);
    for (int i = 0; i < 5; ++i) step(a, kStart);
    ASSERT_EQ(a.controlState, STATE_PAUSED);
    EXPECT_EQ(b.lockedController, 1);
    EXPECT_TRUE(step(b, kCross).empty());
    EXPECT_EQ(b._currentDigitalData, 0u); // nothing stored
    // Both pads out, then the owner's back: the pause moves to the player whose pad is still out.
    b.enablePause(1, 0);
    a.enablePause(1, 0);
    EXPECT_EQ(a.controlState, STATE_PAUSED);
    a.isPluggedIn();
    EXPECT_EQ(a.controlState, STATE_BIKE);
    EXPECT_EQ(a._activeObject, bikeId);
    EXPECT_EQ(a.lockedController, 1);
    EXPECT_EQ(b.controlState, STATE_PAUSED);
    EXPECT_EQ(b._activeObject, pauseId);
    EXPECT_EQ(pause->_playerNum, 1);
    EXPECT_EQ(CPauseObj::wantToPause, 1u); // never lifted
    // Its pad back, player 1 resumes and player 0 is free again.
    b.isPluggedIn();
    b.enablePause(0, 0);
    EXPECT_EQ(b.controlState, STATE_BIKE);
    EXPECT_EQ(a.lockedController, 0);
    EXPECT_EQ(CPauseObj::wantToPause, 0u);
}

TEST_F(PadControl, AStartGivenWhilePausedLeadsIntoRidingOnResume) {
    CRQGameController& g = *c[0];
    for (int i = 0; i < 5; ++i) step(g, kStart);
    ASSERT_EQ(g.controlState, STATE_PAUSED);
    g.setState(STATE_BIKE);
    EXPECT_EQ(g.controlState, STATE_PAUSED);
    step(g, 0);
    for (int i = 0; i < 5; ++i) step(g, kStart);
    EXPECT_EQ(g.controlState, STATE_BIKE);
}

TEST_F(PadControl, TheTrickCameraFreezesTheRaceOnlyInAOnePlayerRace) {
    CRQGameController& g = *c[0];
    g.setState(STATE_BIKE);
    step(g, kR3);
    EXPECT_EQ(pause->_playerNum, 0);
    EXPECT_EQ(CPauseObj::wantToPause, 1u);
    EXPECT_EQ(CPauseObj::pauseDraw, 0u);
    EXPECT_EQ(pause->_matrixCam, 1);
    EXPECT_EQ(cam->Mode, 7u); // the camera swings from where it followed
    EXPECT_NEAR(cam->toPanCam, 0.04f, 1e-6f);
    EXPECT_EQ(cam->panFreeze, 1);
    EXPECT_EQ(cam->matrixCam, 1);
    EXPECT_EQ(g.controlState, STATE_BIKE);
    step(g, kR3); // held: nothing
    EXPECT_EQ(pause->_playerNum, 0);
    step(g, 0);
    step(g, kR3);
    EXPECT_EQ(pause->_playerNum, -1);
    EXPECT_EQ(CPauseObj::wantToPause, 0u);
    EXPECT_EQ(cam->panFreeze, 0);
    CRqGame::numOfHumanRacers = 2;
    step(g, 0);
    step(g, kR3);
    EXPECT_EQ(pause->_playerNum, -1);
}

TEST_F(PadControl, TheTrickCameraHoldsThePanOpenAndLetsTheEyeBelowTheBike) {
    // The bike 2000 up in the air: a pan eye is normally held 100 above it, the trick camera's only 100
    // above the ground. The right stick pushes the eye down for 150 readings, one update each.
    placeBike(*bike, rqVector3d(0, -2000, 0));
    makeViews({camId});
    for (bool trick : {false, true}) {
        followCamera(cam, bikeId);
        cam->hitGround = 0;
        c[0] = make(0);
        CRQGameController& g = *c[0];
        g.setState(STATE_BIKE);
        if (trick) {
            step(g, kR3);
            step(g, 0);
            CPauseObj::pauseSwitch = CPauseObj::wantToPause; // the race frame freezes the race
        }
        for (int i = 0; i < 150; ++i) {
            step(g, 0, 0, 0, 0, -127);
            // Frozen, the model moves only the first view's camera; else the camera has its own update.
            if (trick)
                model->update(0);
            else
                cam->update(0);
            ASSERT_EQ(cam->Mode, 7u) << trick << " " << i;
            ASSERT_LE(cam->position.y, trick ? -100.0f : -2100.0f) << trick << " " << i;
        }
        if (!trick) {
            EXPECT_EQ(cam->position.y, -2100.0f);
            EXPECT_EQ(cam->hitGround, 1);
            continue;
        }
        // Lowest angle 135 degrees at radius 1000 from the pan look point 200 above the bike.
        EXPECT_NEAR(cam->position.y, -2200.0f + 1000.0f * std::sqrt(0.5f), 0.5f);
        EXPECT_EQ(cam->hitGround, 0);
        // Left alone while frozen the pan stays; the freeze lifted, it fades back into Follow.
        const f32 blend = cam->toPanCam;
        for (int i = 0; i < 50; ++i) model->update(0);
        EXPECT_EQ(cam->Mode, 7u);
        EXPECT_EQ(cam->toPanCam, blend);
        step(g, kR3);
        EXPECT_EQ(cam->panFreeze, 0);
        EXPECT_EQ(cam->matrixCam, 1);
        CPauseObj::pauseSwitch = CPauseObj::wantToPause;
        ASSERT_EQ(CPauseObj::pauseSwitch, 0u);
        int updates = 0;
        while (cam->Mode == 7 && updates < 200) {
            cam->update(0);
            ++updates;
        }
        EXPECT_EQ(cam->Mode, 1u);
        EXPECT_EQ(cam->matrixCam, 0);
    }
}

TEST_F(PadControl, ADemoRaceBreaksOnItsButtonsOnly) {
    CDemoLoopManager dl;
    CRQGameController& g = *c[0];
    g.setState(STATE_DEMOLOOP);
    for (u32 control : {0u, 1u, 2u, 3u, 10u, 14u, 18u, 19u}) {
        step(g, 1u << control);
        step(g, 0);
    }
    EXPECT_EQ(dl.forceDemoBreak, 0u);
    EXPECT_TRUE(step(g, 1u << 12).empty());
    EXPECT_EQ(dl.forceDemoBreak, 1u);
}

TEST_F(PadControl, TheMotorsAreAliveWhileEitherIsSet) {
    CRQGameController& g = *c[0];
    g.setActuators(0, 0x100);
    EXPECT_EQ(g.isActuatorAlive(), 0u);
    g.setActuators(1, 0);
    EXPECT_EQ(g.isActuatorAlive(), 1u);
    g.stopActuators();
    EXPECT_EQ(g.isActuatorAlive(), 0u);
}

TEST_F(PadControl, IdsNamingNoObjectOfTheirClassTouchNothing) {
    CRQGameController& g = *c[0];
    g.setState(STATE_BIKE);
    g.pauseId = bikeId; // not a pause object
    g.cameraId = bikeId;
    for (int i = 0; i < 10; ++i) step(g, kStart | kTriangle | (1u << 19));
    EXPECT_EQ(g.controlState, STATE_BIKE);
    EXPECT_EQ(CPauseObj::wantToPause, 0u);
    g.setBikeId(pauseId); // not a bike
    EXPECT_TRUE(step(g, kCross).empty());
    g.setBikeId(1000);
    EXPECT_TRUE(step(g, 0).empty());
    // On the start line the packets go to the active object, which must be a bike.
    g.setState(STATE_PREGAME);
    g.canBoost = 1;
    g._activeObject = camId;
    EXPECT_TRUE(step(g, kCross).empty());
    EXPECT_EQ(g.preGameButtons, 0u);
}

TEST_F(PadControl, ALockedControllerIgnoresItsPad) {
    CRQGameController& g = *c[0];
    g.lockedController = 1;
    const u32 before = g.frameCounterForRand;
    EXPECT_TRUE(step(g, kCross).empty());
    EXPECT_EQ(g._currentDigitalData, 0u);
    EXPECT_EQ(g.frameCounterForRand, before);
}

} // namespace
