// The bike view over the sample disc's bike: stunts and their three-frame transition, the clamp at a
// motion's end, the wheels' spin, the suspension bones and the tiny and bouncy cheats.
#include "GameOptions.h"
#include "Models/BikeSuspension.h"
#include "Models/HavokBike.h"
#include "Views/HavokPhysicsView.h"
#include "base/x_math.h"
#include "hal/hardware/hlight.h"
#include "tests/support/racer_views.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives the bike view by setting its fields, running one UpdateFrame or render, and reading back
// the motion, bone, wheel and light state. make() builds the view on what the racer fixture set
// up. The two drawing tests first put a HavokBike in slot 1 of the model's list and point the
// global options at a local object, so they must clear that pointer before returning. Each test
// deletes its own view.
class BikeView : public RacerViewTest {
  protected:
    // said, when given, receives the text printed while the view is built.
    CHavokPhysicsView* make(int desc = 1, int motion = 2, std::string* said = nullptr) {
        return makeView<CHavokPhysicsView>(desc, 0, motion, said);
    }
};

TEST_F(BikeView, StuntSwitchesAtOnceOrThroughThreeBlendedFrames) {
    CHavokPhysicsView* v = make();
    // With a last argument of 0 the motion and its mirror flag change within the call.
    v->doStunt(38, 1, 0);
    EXPECT_EQ(v->currentMotion, 38u);
    EXPECT_EQ(v->doMirror, 1u);
    EXPECT_EQ(v->inStunt, 1);

    // Cleared so that the mirror flag waiting in blendMirror can be told from the one in use.
    v->doMirror = 0;
    v->setCurrentFrame(0.3f);
    // With a last argument of 1 the current motion stays, and the new one waits with its own
    // mirror flag and time.
    v->doStunt(40, 1, 1);
    EXPECT_EQ(v->doTransition, 1u);
    EXPECT_EQ(v->blendMirror, 1);
    EXPECT_EQ(v->doMirror, 0u);
    v->setBlendFrame(0.4f);
    // The first two updates only raise transCount to 1 and 2; the old motion remains current.
    for (f32 done : {1.0f, 2.0f}) {
        v->UpdateFrame(view, 0);
        EXPECT_EQ(v->transCount, done);
        EXPECT_EQ(v->currentMotion, 38u);
        EXPECT_FLOAT_EQ(v->blendCurrentFrame, 0.4f); // does not advance
    }
    // The third update ends the transition: motion 40 takes over at the blend time 0.4, not at 0,
    // and blendMirror becomes doMirror.
    v->UpdateFrame(view, 0);
    EXPECT_EQ(v->transCount, 0.0f);
    EXPECT_EQ(v->doTransition, 0u);
    EXPECT_EQ(v->currentMotion, 40u);
    EXPECT_FLOAT_EQ(v->currentFrame, 0.4f);
    EXPECT_EQ(v->doMirror, 1u);
    delete v;
}

TEST_F(BikeView, TheShownTimeStaysShortOfTheEnd) {
    CHavokPhysicsView* v = make(1, 22); // 1 s
    // The time is held to 0.02 s before the end of this 1 s motion: 0.99 and 3.0 both become 0.98,
    // while 0.5 is left alone. The clamped time is written back to currentFrame.
    struct Case {
        f32 set, shown;
    } cases[] = {{0.99f, 0.98f}, {0.5f, 0.5f}, {3.0f, 0.98f}};
    for (const Case& c : cases) {
        v->currentFrame = c.set;
        v->UpdateFrame(view, 0);
        EXPECT_FLOAT_EQ(v->currentFrame, c.shown) << c.set;
    }
    delete v;
}

TEST_F(BikeView, WheelSpinPerFrame) {
    // At 10 the step is 10 / 60 = 0.16667 rad, but at 30 it is 0.40395, less than 30 / 60. From
    // 3.0 the sum 3.40395 has pi taken off, leaving 0.26236. A velocity of 0.2 is too slow to turn
    // the wheel at all.
    struct Case {
        f32 angle, velocity, after;
        bool moved;
    } cases[] = {
        {0, 0.2f, 0, false},        {0, 30, 0.40395f, true}, {0, -30, -0.40395f, true},
        {3.0f, 30, 0.26236f, true}, {0, 10, 0.16667f, true}, {1, 0, 1, false},
    };
    for (const Case& c : cases) {
        // Starts at the opposite of the expected answer, so spinWheel has to write the flag in
        // both cases.
        bool moved = !c.moved;
        EXPECT_NEAR(CHavokPhysicsView::spinWheel(c.angle, c.velocity, &moved), c.after, 1e-4f) << c.velocity;
        EXPECT_EQ(moved, c.moved) << c.velocity;
    }
}

TEST_F(BikeView, DrawnBikeFollowsItsSuspensionAndCheats) {
    C3DViewObject::objectFarClipDepth = 300, C3DViewObject::objectLod1Depth = 100;
    HavokBike* bike = new HavokBike;
    delete CModel::modelPtr->objects[1];
    // The bike takes over the same slot, so indexes held elsewhere still reach it.
    CModel::modelPtr->objects[1] = bike;
    Havok::hkDefaultSuspensionBP bp{};
    bp.m_numWheels = 2;
    Havok::CBikeSuspension suspension(bp);
    suspension.suspensionRestLength[0] = 0.4f;
    suspension.suspensionCurrentLength[0] = 0.1f, suspension.suspensionCurrentLength[1] = 0.2f;
    bike->m_suspension = &suspension;
    bike->lockSuspension = 1;
    // Only wheel 0 gets contact and spin, so the front angle should move by the table's 0.40395
    // and the back one stay exactly 0.
    bike->wheelInfo[0].m_isInContact = true;
    bike->wheelInfo[0].m_spinVelocity = 30;
    CGameOptions options;
    options.gameOptions = 0x4000;
    options._cheatList = 0x8;
    CRqGame::gameOptions = &options;
    CHavokPhysicsView* v = make();
    consoleOf([&] { v->render(view); });
    // Locked: e1 = e2 = 8, so bone 10 turns (25 x 8 / 40) / 100 rad and bone 3 sits k = 20 from its parent.
    const _quaternion& q10 = v->angleArray->angles[10];
    // 25 x 8 / 40 = 5, over 100 is 0.05 rad; a quaternion's axis part holds the sine of half the
    // angle.
    EXPECT_NEAR(q10.Axis.x, std::sin(0.05f / 2), 1e-5f);
    const f32 k = 25 - 200.0f / 40;
    // The expected value uses the same table sine as its comparison, since k = 20 would magnify a
    // small difference from std::sin past the tolerance. It comes to about -17.7 in y and 9.3 in
    // z.
    EXPECT_NEAR(v->skel.boneArray[3].parentToBone.y, -k * x_sin(-4.23f), 1e-4f); // table sine
    EXPECT_NEAR(v->skel.boneArray[3].parentToBone.z, -k * x_cos(-4.23f), 1e-4f);
    EXPECT_NEAR(v->frontWheelAngle, 0.40395f, 1e-4f);
    EXPECT_EQ(v->backWheelAngle, 0.0f);
    EXPECT_NEAR(v->angleArray->angles[4].Axis.x, std::sin(0.40395f / 2), 1e-4f);
    EXPECT_EQ(bike->distanceToCameraSquaredInMeters, v->depth);
    // Bouncy bikes: the wheels' palette entries doubled in x only.
    _matrix4 plain[2] = {v->bonePalette[4], v->bonePalette[5]};
    // plain holds the entries drawn with the 0x8 bit set; the next render, without it, gives the
    // ordinary ones to compare with.
    options._cheatList = 0;
    // Otherwise the second render would turn the wheel on from 0.40395 and pose it differently
    // from the first.
    v->frontWheelAngle = 0;
    consoleOf([&] { v->render(view); });
    EXPECT_NEAR(plain[0].M[0][0], 2 * v->bonePalette[4].M[0][0], 1e-5f);
    EXPECT_EQ(plain[1].M[0][0], v->bonePalette[5].M[0][0]);
    // options is a local, so the global pointer must not outlive it.
    CRqGame::gameOptions = nullptr;
    delete v;
}

TEST_F(BikeView, DrawnBikeFlashesByItsState) {
    C3DViewObject::objectFarClipDepth = 300, C3DViewObject::objectLod1Depth = 100;
    HavokBike* bike = new HavokBike;
    delete CModel::modelPtr->objects[1];
    CModel::modelPtr->objects[1] = bike;
    CGameOptions options;
    options.gameOptions = 0x4000;
    CRqGame::gameOptions = &options;
    CHavokPhysicsView* v = make();
    // Ambient row after one step down from 64: invulnerable white, nitro yellow, tagged green; else
    // the world's own.
    struct Case {
        s32 invulnerable;
        NitroState nitro;
        s32 whosIt;
        f32 r, g, b;
    } cases[] = {{10, MID_NITRO, 0, 24, 24, 24},
                 {0, MID_NITRO, 0, 24, 24, 0},
                 {0, NO_NITRO, 0, 32, 54, 32},
                 {0, NO_NITRO, -1, 36, 36, 36}};
    // The cases overlap to show which state wins: the first has all three and comes out white, the
    // second has nitro and the tag and comes out yellow. The tag shows only when neither of the
    // others is set.
    for (const Case& c : cases) {
        bike->invulnerabilityCounter = c.invulnerable, bike->nitroState = c.nitro;
        CRqGame::whosIt = c.whosIt;
        // Rendering steps the light level, so it is reset for each case; otherwise the expected
        // colours would depend on the order of the cases.
        v->curLightLevel = 64, v->curLightDir = 0;
        consoleOf([&] { v->render(view); });
        const _matrix4* m = kvLightGetColorMatrix();
        EXPECT_EQ(m->M[3][0], c.r) << c.invulnerable << " " << c.nitro << " " << c.whosIt;
        EXPECT_EQ(m->M[3][1], c.g) << c.invulnerable << " " << c.nitro << " " << c.whosIt;
        EXPECT_EQ(m->M[3][2], c.b) << c.invulnerable << " " << c.nitro << " " << c.whosIt;
    }
    CRqGame::whosIt = -1;
    CRqGame::gameOptions = nullptr;
    delete v;
}

TEST_F(BikeView, TooSmallASkeletonIsReportedOnceAndNotDrawn) {
    std::string said;
    CHavokPhysicsView* v = make(2, 2, &said); // the cube: no skeleton at all
    EXPECT_NE(said.find("has no skeleton"), std::string::npos) << said;
    // The complaint was made during construction; later updates must stay silent.
    EXPECT_EQ(consoleOf([&] { v->UpdateFrame(view, 0); }), "");
    delete v;
}

} // namespace
