// The motion view over the sample disc's racers: motion loading and blending, refused motions and
// skeletons, level of detail by viewer, and the flashing lights.
#include "Common/MotionView.h"
#include "GameOptions.h"
#include "hal/hardware/hlight.h"
#include "tests/support/racer_views.h"

#include <gtest/gtest.h>

namespace {

// Checks how a view starts, switches, blends and lights its motion. Cases build a CMotionView
// through make, call one operation or a short run of them, and compare the view's fields with
// lengths and bone counts from the sample data. Console output is captured where a refusal is
// expected, so the wording of a message is part of the check. Clip depths, split screen, options,
// pause and world type are static state outside the view, set by the cases that depend on them.
class MotionViewTest : public RacerViewTest {
  protected:
    CMotionView* make(int desc, int racer, int motion, std::string* said = nullptr) {
        return makeView<CMotionView>(desc, racer, motion, said);
    }
};

TEST_F(MotionViewTest, ConstructionCopiesTheSkeletonAndStartsTheMotion) {
    std::string said;
    CMotionView* v = make(0, 3, 9, &said);
    EXPECT_EQ(said, "");
    // Description 0 gives the rider's 27 bones; description 1, used further down, gives the bike's
    // 12.
    EXPECT_EQ(v->numBones, 27);
    EXPECT_EQ(v->currentMotion, 9u);
    EXPECT_FLOAT_EQ(v->motionFrames, lengthOf(9));
    EXPECT_EQ(v->playerNumber, 3);
    EXPECT_EQ(v->curLightLevel, 255.0f);
    EXPECT_EQ(v->curLightDir, 0);
    EXPECT_TRUE(v->hasBones(27, "CRiderView"));
    delete v;
}

TEST_F(MotionViewTest, StartFramesAndTheEndOfAMotion) {
    CMotionView* v = make(0, 0, 0);
    // The start frame is given in sixtieths and kept in seconds: 30 / 60 = 0.5. Setting the blend
    // motion does not start a transition, hence doTransition 0 below.
    v->SetBlendMotion(27, 30, 0); // sixtieths of a second
    EXPECT_FLOAT_EQ(v->blendCurrentFrame, 0.5f);
    EXPECT_EQ(v->blendMotion, 27u);
    EXPECT_FLOAT_EQ(v->blendMotionFrames, lengthOf(27));
    EXPECT_EQ(v->doTransition, 0u);
    // A negative frame asks for the end of the motion, which is taken as 0.02 before its length.
    v->setCurrentFrame(-1.0f);
    EXPECT_FLOAT_EQ(v->currentFrame, lengthOf(0) - 0.02f);
    v->setCurrentFrame(0.25f);
    EXPECT_FLOAT_EQ(v->currentFrame, 0.25f);
    delete v;
}

TEST_F(MotionViewTest, LoadMotionSwitchesAtOnceOrBlends) {
    // Force starts a transition whatever the frame. Without it, a blend happens where it is asked
    // for and the motion is past frame 0; at frame 0 the switch is immediate.
    struct Case {
        f32 frame;
        bool force, blend;
        u32 transition;
    } cases[] = {{0, false, true, 0}, {0.5f, false, true, 1}, {0, true, false, 1}, {0.5f, false, false, 0}};
    for (const Case& c : cases) {
        CMotionView* v = make(0, 0, 0);
        v->currentFrame = c.frame;
        v->LoadMotion(10, 1, c.force, c.blend);
        EXPECT_EQ(v->doTransition, c.transition) << c.frame << c.force << c.blend;
        // During a transition the old motion stays current, and the new one waits in the blend
        // fields with its own frame and direction.
        if (c.transition) {
            EXPECT_EQ(v->currentMotion, 0u);
            EXPECT_EQ(v->blendMotion, 10u);
            EXPECT_EQ(v->blendCurrentFrame, 0.0f);
            EXPECT_EQ(v->blendReverse, 1u);
        } else {
            EXPECT_EQ(v->currentMotion, 10u);
            EXPECT_EQ(v->currentFrame, 0.0f);
            EXPECT_EQ(v->reverse, 1u);
            EXPECT_FLOAT_EQ(v->motionFrames, lengthOf(10));
        }
        delete v;
    }
}

TEST_F(MotionViewTest, MotionsNotInTheFileOrNotForTheSkeletonAreRefused) {
    // 500 is missing from the file. 22 exists, but it belongs to the 12-bone bike and cannot drive
    // 27 bones.
    struct Case {
        int motion;
        const char* message;
    } cases[] = {{500, "motion 500 is not in the motion file"},
                 {22, "motion 22 does not suit a skeleton of 27"}};
    for (const Case& c : cases) {
        CMotionView* v = make(0, 0, 0);
        // A frame other than 0 shows that a refusal leaves the playing motion alone instead of
        // restarting it.
        v->currentFrame = 0.3f;
        std::string said = consoleOf([&] { v->LoadMotion(c.motion, 0, false, false); });
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        EXPECT_EQ(v->currentMotion, 0u);
        EXPECT_FLOAT_EQ(v->currentFrame, 0.3f);
        // Forcing takes the blending path, so a refusal there must leave neither a transition nor
        // a blend animation behind.
        said = consoleOf([&] { v->LoadMotion(c.motion, 0, true, false); });
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        EXPECT_EQ(v->doTransition, 0u);
        EXPECT_EQ(v->blendAnim, nullptr);
        delete v;
    }
    // The bike's own motions suit the bike's skeleton.
    CMotionView* bike = make(1, 0, 22);
    EXPECT_EQ(bike->numBones, 12);
    EXPECT_NE(bike->anim, nullptr);
    delete bike;
}

TEST_F(MotionViewTest, NoSkeletonOrTooSmallOneDrawsNothingWithOneMessage) {
    std::string said;
    CMotionView* v = make(2, 0, 0, &said);
    EXPECT_NE(said.find("description 2 has no skeleton"), std::string::npos) << said;
    // Construction has already reported the missing skeleton, so this check answers false without
    // a second message.
    EXPECT_EQ(consoleOf([&] { EXPECT_FALSE(v->hasBones(27, "CRiderView")); }), "");
    CGameOptions options;
    options.gameOptions = 0x2000;
    CRqGame::gameOptions = &options;
    sent.clear();
    EXPECT_EQ(consoleOf([&] { v->render(view); }), "");
    EXPECT_TRUE(sent.empty());
    // The options are a local of this case, so the static pointer must be dropped before they go
    // out of scope.
    CRqGame::gameOptions = nullptr;
    delete v;
    CMotionView* bike = make(1, 0, 22);
    said = consoleOf([&] { EXPECT_FALSE(bike->hasBones(27, "CRiderView")); });
    EXPECT_NE(said.find("CRiderView: skeleton of 12 bones, 27 needed"), std::string::npos) << said;
    delete bike;
}

TEST_F(MotionViewTest, LevelOfDetailByViewer) {
    C3DViewObject::objectFarClipDepth = 300, C3DViewObject::objectLod1Depth = 100;
    // Racer 0 in a single view is the viewer's own and gets level 0 even at 900 m; with a split
    // screen he gets 1. For racer 1, 50 m is inside the 100 m limit, 150 m is beyond it, and 350 m
    // passes the 300 m clip and gives -1.
    struct Case {
        int racer;
        s32 split;
        f32 metres;
        s32 lod;
    } cases[] = {{0, 0, 900, 0}, {0, 1, 900, 1},  {1, 0, 50, 1},
                 {1, 0, 150, 2}, {1, 0, 350, -1}, {1, 1, 150, 2}};
    for (const Case& c : cases) {
        CRqGame::splitScreen = c.split;
        CMotionView* v = make(0, c.racer, 0);
        // Positions are in hundredths of a metre, so 150 m is 15000 units and its expected depth
        // is 150 * 150 = 22500.
        object->position = rqVector3d(c.metres * 100, 0, 0);
        v->calculateLodDepth(view, object);
        EXPECT_EQ(v->LOD, c.lod) << c.racer << " " << c.split << " " << c.metres;
        EXPECT_NEAR(static_cast<double>(v->depth), c.metres * c.metres, 1.0); // squared metres, truncated
        delete v;
    }
    CRqGame::splitScreen = 0;
}

TEST_F(MotionViewTest, FlashingLightsStepAndHoldWhilePaused) {
    CMotionView* v = make(0, 0, 0);
    // Mode 1 moves by 40 between 0 and 64 and turns round at the limits: 24 - 40 stops at 0, and
    // 40 + 40 stops at 64.
    for (f32 level : {64.0f, 24.0f, 0.0f, 40.0f, 64.0f, 24.0f}) {
        v->setupLights(1);
        EXPECT_EQ(v->curLightLevel, level);
        EXPECT_EQ(kvLightGetColorMatrix()->M[3][0], level); // ambient row
    }
    // Mode 3 moves by 10 between 32 and 64, so 34 - 10 stops at 32 and 62 + 10 stops at 64. The
    // start is set by hand because mode 1 left the level at 24.
    v->curLightLevel = 64, v->curLightDir = 0;
    for (f32 level : {54.0f, 44.0f, 34.0f, 32.0f, 42.0f, 52.0f, 62.0f, 64.0f, 54.0f}) {
        v->setupLights(3);
        EXPECT_EQ(v->curLightLevel, level);
        EXPECT_EQ(kvLightGetColorMatrix()->M[3][1], level);
        EXPECT_EQ(kvLightGetColorMatrix()->M[3][0], 32.0f);
    }
    // While paused the level stays at 54, and the matrix takes the world type's values instead of
    // the flashing level.
    CPauseObj::pauseSwitch = 1;
    CWorldModel::worldType = WORLD_TYPE_DESERT;
    v->setupLights(1);
    EXPECT_EQ(v->curLightLevel, 54.0f);
    // The same pointer is read again after the night call, which relies on the matrix being
    // rewritten in place.
    const _matrix4* c = kvLightGetColorMatrix();
    EXPECT_EQ(c->M[0][0], 128.0f);
    EXPECT_EQ(c->M[1][0], 64.0f);
    EXPECT_EQ(c->M[3][0], 38.0f);
    CWorldModel::worldType = WORLD_TYPE_NIGHT;
    v->setupLights(2);
    EXPECT_EQ(c->M[0][0], 64.0f);
    EXPECT_EQ(c->M[1][0], 0.0f);
    EXPECT_EQ(c->M[3][0], 20.0f);
    delete v;
}

} // namespace
