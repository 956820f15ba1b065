// The rider view's building blocks over the sample disc's rider and bike: construction, stunts from the
// rider's lists (held, recorded, refused outside the stunt motions) and the crash motions.
#include "Common/RiderView.h"
#include "GameOptions.h"
#include "hal/engine.h"
#include "humanIk.h"
#include "Models/HavokBike.h"
#include "Models/RiderModel.h"
#include "Views/HavokPhysicsView.h"
#include "tests/support/racer_views.h"
#include "platform/host/options.h"
#include "tests/support/display_png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Sets up a rider and his bike with a view for each, then checks how the rider view picks motions
// from the bike's state. Models go into the shared object list first, the views are built over
// them, and SetBikeView joins the two so that a stunt or crash also moves the bike's view. Some
// cases call one building block directly. Derived fixtures run whole updates on a stepped clock,
// bend limbs with the IK solver, or draw the pair and look at the pixels.
class RiderViewTest : public RacerViewTest {
  protected:
    // The models are placed in the model's object list. The two views belong to the fixture, which
    // deletes them itself.
    CRiderModel* rider = nullptr;
    HavokBike* bike = nullptr;
    CHavokPhysicsView* bikeView = nullptr;
    CRiderView* v = nullptr;

    // The models must be in the list before the views are made, since building the rider view
    // writes offsets into the rider model.
    void SetUp() override {
        RacerViewTest::SetUp();
        delete CModel::modelPtr->objects[1];
        CModel::modelPtr->objects[1] = rider = new CRiderModel;
        CModel::modelPtr->objects.push_back(bike = new HavokBike);
        // Stunt 0: rider 27 only; 1: rider 37 with bike 38; 2: a list entry outside the stunts; 3: none.
        bike->riderAttributes.riderStuntList = {27, 37, 70, -1};
        // Both lists share one index: entry 1 pairs rider motion 37 with bike motion 38, and -1
        // means that the bike has no motion of its own for that stunt.
        bike->riderAttributes.bikeStuntList = {-1, 38, -1, -1};
        consoleOf([&] {
            bikeView = new CHavokPhysicsView(2, 1, 0, 2, 0, pack);
            v = new CRiderView(1, 0, 0, 1, 0, pack);
        });
        v->SetBikeView(bikeView);
    }
    // Views go before the base fixture takes down what they were built on, and the rider view
    // before the bike view it was joined to.
    void TearDown() override {
        delete v;
        delete bikeView;
        RacerViewTest::TearDown();
    }
};

TEST_F(RiderViewTest, ConstructionSetsPartnersAndTheRiderOffsets) {
    EXPECT_EQ(v->reverse, 1u);
    EXPECT_EQ(v->currentMotion, 0u);
    EXPECT_EQ(v->headTimer, 60);
    EXPECT_EQ(v->closestBike, -1);
    EXPECT_EQ(v->newStuntNumber, -1);
    EXPECT_EQ(v->pIk, nullptr); // the bike has no IK
    // Pairs of a bone and its mirror image on the other side of the body, such as hands 13 and 8
    // and feet 25 and 20. Mirrored motions depend on these partners.
    const u32 partners[][2] = {{5, 10}, {9, 14}, {17, 22}, {21, 26}, {13, 8}, {25, 20}};
    for (const auto& p : partners) EXPECT_EQ(v->skel.boneArray[p[0]].mirrorID, p[1]) << p[0];
    const _vector3d& waist = v->skel.boneArray[1].globalPos;
    const _vector3d& head = v->skel.boneArray[15].globalPos;
    // The waist is stored as a plain height, while head and foot are stored as differences from
    // it.
    EXPECT_EQ(rider->waistOffset.y, waist.y);
    EXPECT_EQ(rider->headOffset.y, waist.y - head.y);
    EXPECT_EQ(rider->LFootOffset.y, waist.y - v->skel.boneArray[20].globalPos.y);
}

TEST_F(RiderViewTest, StuntsStartFromTheListsAndAreRecorded) {
    // Stunt 0 has no bike motion, so the bike stays in 22 and the rider's state is 4. Stunt 1
    // moves both and gives state 5.
    struct Case {
        int stunt, reversed;
        u32 motion, bikeMotion;
        s32 state;
        const char* name;
    } cases[] = {{0, 1, 27, 22, 4, "Superman"}, {1, 1, 37, 38, 5, "Whip It Good"}};
    for (const Case& c : cases) {
        // State, frame and statistics are reset so that the second stunt starts at once and is
        // again the first of its jump.
        v->riderState = 0, v->currentFrame = 0, bike->bikeStats = CStats{};
        v->doStunt(bike, c.stunt, c.reversed);
        EXPECT_EQ(v->currentMotion, c.motion) << c.stunt;
        EXPECT_EQ(bikeView->currentMotion, c.bikeMotion) << c.stunt;
        EXPECT_EQ(v->riderState, c.state) << c.stunt;
        EXPECT_EQ(v->doMirror, 1u);
        // The bike is mirrored along with the rider when it has a stunt motion, and left
        // unmirrored in its neutral 22.
        EXPECT_EQ(bikeView->doMirror, c.bikeMotion == 22 ? 0u : 1u);
        EXPECT_EQ(bike->inStunt, 1);
        EXPECT_EQ(bike->bikeStats.numStuntsThisJump, 1);
        EXPECT_EQ(bike->bikeStats.stuntsPerformedThisJump[0], c.stunt);
        EXPECT_STREQ(bike->bikeStats.stuntName[0], c.name);
    }
    // A ninth stunt in one jump overwrites the eighth entry's points and name.
    bike->bikeStats = CStats{};
    // Stunts alternate 0, 1, 0 and so on. The eighth is stunt 1 and the ninth stunt 0, so finding
    // "Superman" in entry 7 proves that it was overwritten.
    for (int k = 0; k < 9; ++k) {
        // A riding state of 0 lets the next stunt start although the one before has not played
        // out.
        v->riderState = 0;
        v->doStunt(bike, k % 2, 0);
    }
    EXPECT_EQ(bike->bikeStats.numStuntsThisJump, 8);
    EXPECT_EQ(bike->bikeStats.stuntPointValue[7], 200);
    EXPECT_STREQ(bike->bikeStats.stuntName[7], "Superman");
}

TEST_F(RiderViewTest, HeldStuntFreezesAtItsMiddle) {
    v->riderState = 0;
    v->doStunt(bike, 0, 0); // Superman can be held
    const f32 half = v->motionFrames / 2;
    // Direction 2 stands still. Just before the middle the motion runs on; at 0.01 and 0.05 past
    // it the motion is frozen, and stuntFrames counts those calls; at 0.09 past it runs again and
    // the count stays at 2.
    struct Case {
        f32 frame;
        u32 direction, frames;
    } cases[] = {{half - 0.1f, 1, 0}, {half + 0.01f, 2, 1}, {half + 0.05f, 2, 2}, {half + 0.09f, 1, 2}};
    for (const Case& c : cases) {
        // Direction is put back to 1 before the call, so a 2 afterwards comes from this call and
        // not from the previous row.
        v->direction = 1, v->currentFrame = c.frame;
        v->doStunt(bike, 0, 0);
        EXPECT_EQ(v->direction, c.direction) << c.frame;
        EXPECT_EQ(v->stuntFrames, c.frames) << c.frame;
    }
}

TEST_F(RiderViewTest, StuntsOutsideTheStuntMotionsStartNothing) {
    // Entry 2 names motion 70, entry 3 is -1, and the others lie before or after the four entries
    // of the list. All must leave the rider in motion 0 and state 0.
    for (int stunt : {2, 3, 4, -1, 1000}) {
        v->riderState = 0;
        const std::string said = consoleOf([&] { v->doStunt(bike, stunt, 0); });
        EXPECT_EQ(v->currentMotion, 0u) << stunt;
        EXPECT_EQ(v->riderState, 0) << stunt;
        EXPECT_EQ(bike->inStunt, 0) << stunt;
        EXPECT_EQ(bike->bikeStats.numStuntsThisJump, 0) << stunt;
        if (stunt == 2) { EXPECT_NE(said.find("stunt 2 names motions 70"), std::string::npos) << said; }
    }
}

TEST_F(RiderViewTest, CrashMotionsByCrashState) {
    // The rolling pose gives 19 when the bike's crash state is set and 17 when it is not. Motions
    // 13, 15 and 21 also set holdCrash.
    struct Case {
        u32 bikeCrash;
        RiderCrashState pose;
        u32 motion, holdCrash;
    } cases[] = {
        {1, ONGROUND_ROLLING_LOG, 19, 0},
        {0, ONGROUND_ROLLING_LOG, 17, 0},
        {0, ONGROUND_UPSIDEDOWN, 13, 1},
        {0, static_cast<RiderCrashState>(25), 15, 1},
        {0, static_cast<RiderCrashState>(41), 21, 1},
        {0, static_cast<RiderCrashState>(8), 16, 0},
        {0, static_cast<RiderCrashState>(12), 12, 0},
    };
    for (const Case& c : cases) {
        // Returns to motion 0 and clears the transition, so that each row sees a blend started by
        // its own crash state.
        v->LoadMotion(0, 0, false, false);
        v->doTransition = 0, v->holdCrash = 0;
        bike->crashState = c.bikeCrash;
        rider->riderCrashState = c.pose;
        v->getCrashMotion(bike, rider);
        EXPECT_EQ(v->doTransition, 1u) << c.pose; // forced blending
        EXPECT_EQ(v->blendMotion, c.motion) << c.pose;
        EXPECT_EQ(v->holdCrash, c.holdCrash) << c.pose;
        // State 10 is taken up when the blend ends; until then it waits in gotoState.
        EXPECT_EQ(v->gotoState, 10);
        EXPECT_EQ(bikeView->currentMotion, 22u);
    }
    // Upside down while 14 plays: 13 is not started again.
    v->LoadMotion(14, 1, false, false);
    rider->riderCrashState = ONGROUND_UPSIDEDOWN, bike->crashState = 0;
    v->getCrashMotion(bike, rider);
    EXPECT_EQ(v->doTransition, 0u);
    EXPECT_EQ(v->currentMotion, 14u);
}

TEST_F(RiderViewTest, TooSmallASkeletonIsReportedOnce) {
    std::string said;
    CRiderView* small = nullptr;
    // Description 1 carries the bike's skeleton, which lacks most of the bones a rider view refers
    // to by number.
    said = consoleOf([&] { small = new CRiderView(1, 1, 0, 1, 0, pack); }); // the bike's 12 bones
    EXPECT_NE(said.find("CRiderView: skeleton of 12 bones, 27 needed"), std::string::npos) << said;
    delete small;
}

} // namespace

namespace {

TEST_F(RiderViewTest, DegreesMapOntoTheMotion) {
    v->LoadMotion(9, 1, false, false);
    const f32 L = v->motionFrames;
    // Pointers to members let one table cover the four mappings, which share the form of degrees
    // in and frame out.
    struct Case {
        f32 (CRiderView::*map)(f32);
        f32 x, frame;
    } cases[] = {
        {&CRiderView::getTurnDegreesFrame, 15, L / 2},     {&CRiderView::getTurnDegreesFrame, -15, L / 2},
        {&CRiderView::getTurnDegreesFrame, 40, L - 0.02f}, {&CRiderView::getSlideDegreesFrame, 50, L / 1.36f},
        {&CRiderView::getWheelieDegreesFrame, 55, L / 2},  {&CRiderView::getWhipDegreesFrame, -0.5f, L / 4},
    };
    for (const Case& c : cases) EXPECT_NEAR((v->*c.map)(c.x), c.frame, 1e-5f) << c.x;
}

TEST_F(RiderViewTest, StoppingPutsAFootDownAndMovingPlaysItBack) {
    v->LoadMotion(0, 0, false, false);
    // Ten updates at rest are not yet a stop; the eleventh is. The rider then plays 1 and the bike
    // 2.
    bike->stoppedCounter = 10;
    EXPECT_EQ(v->checkStops(bike), 0u);
    bike->stoppedCounter = 11;
    EXPECT_EQ(v->checkStops(bike), 1u);
    EXPECT_EQ(v->currentMotion, 1u);
    EXPECT_EQ(v->reverse, 1u);
    EXPECT_EQ(v->riderState, 1);
    EXPECT_EQ(v->startDone, 1);
    EXPECT_EQ(bikeView->currentMotion, 2u);
    bike->stoppedCounter = 0;
    // Set to forward by hand, so the 0 below shows that moving off turned the motion round.
    v->direction = 1;
    EXPECT_EQ(v->checkStops(bike), 1u);
    EXPECT_EQ(v->direction, 0u); // back toward frame 0
}

TEST_F(RiderViewTest, TurnsStartTheLeanMotionMirroredForTheRight) {
    // Flag and lean must agree in sign. Left with 20 and right with -20 both start motion 9, the
    // right one mirrored, while left with -20 starts nothing.
    struct Case {
        u32 flag;
        f32 lean;
        u32 result, mirror;
        s32 state;
    } cases[] = {
        {BIKE_LEFT_TURN, 20, 1, 0, 2}, {BIKE_RIGHT_TURN, -20, 2, 1, 3}, {BIKE_LEFT_TURN, -20, 0, 0, 0}};
    for (const Case& c : cases) {
        v->LoadMotion(0, 0, false, false);
        v->riderState = 0, v->doMirror = 0;
        // The turn constants are bit numbers, so they are shifted into the flags word.
        bike->flags = 1u << c.flag, bike->bikeRoll = c.lean;
        EXPECT_EQ(v->checkTurns(bike), c.result) << c.lean;
        EXPECT_EQ(v->riderState, c.state) << c.lean;
        EXPECT_EQ(v->doMirror, c.mirror) << c.lean;
        EXPECT_EQ(v->currentMotion, c.state ? 9u : 0u) << c.lean;
    }
}

} // namespace

namespace {

TEST_F(RiderViewTest, ATransitionBlendsOverThreeUpdatesAndHoldsTheTurnFrame) {
    v->LoadMotion(0, 0, false, false);
    // Being past frame 0 makes the turn motion blend in; at frame 0 it would start at once and
    // checkTurns would report the turn.
    v->currentFrame = 0.5f;
    bike->flags = 1u << BIKE_LEFT_TURN, bike->bikeRoll = 20;
    EXPECT_EQ(v->checkTurns(bike), 0u); // mid-motion: a transition into the turn
    ASSERT_EQ(v->doTransition, 1u);
    EXPECT_EQ(v->gotoState, 2);
    // State 6 covers the blend, and transCount counts its updates. The turn motion waits at one
    // frame throughout instead of following the lean.
    for (int k = 1; k <= 2; ++k) {
        v->checkTransition(bike);
        EXPECT_EQ(v->transCount, static_cast<f32>(k));
        EXPECT_EQ(v->riderState, 6);
        EXPECT_FLOAT_EQ(v->blendCurrentFrame, 0.099999994f); // 20 degrees would be 2/3 of the motion
    }
    // The third update ends the blend: the waiting motion becomes current at the frame where it
    // waited, so the pose does not jump. The state comes from gotoState, which goes back to -1.
    v->checkTransition(bike);
    EXPECT_EQ(v->doTransition, 0u);
    EXPECT_EQ(v->riderState, 2);
    EXPECT_EQ(v->gotoState, -1);
    EXPECT_EQ(v->currentMotion, 9u);
    EXPECT_FLOAT_EQ(v->currentFrame, 0.099999994f);
    EXPECT_EQ(v->direction, 1u);
}

} // namespace

namespace {

// A scripted bike through whole updates.
class RiderUpdates : public RiderViewTest {
  protected:
    // bikeId is the number the bike view was built with, and a wheel on the ground goes with the
    // riding cases. Loading motion 0 gives a start at frame 0, so a first switch needs no blend.
    void SetUp() override {
        RiderViewTest::SetUp();
        rider->bikeId = 2;
        bike->postCrashHitGround = 1;
        bike->wheelInfo[0].m_isInContact = true;
        v->LoadMotion(0, 0, false, false);
    }
    // The clock moves 0.02 s before each update, so run(60) plays 1.2 s.
    void run(int updates) {
        for (int k = 0; k < updates; ++k) {
            globalTime += 0.02f;
            v->UpdateFrame(view, 0);
        }
    }
};

TEST_F(RiderUpdates, LeanPicksTheTurnFrame) {
    struct Case {
        f32 lean, share; // share of the motion, or -1 for its end less 0.02
    } cases[] = {{15, 0.5f}, {40, -1}, {7.5f, 0.25f}};
    // 40 degrees is past the 30 that span the motion, so it ends on the last frame; 7.5 / 30 gives
    // a quarter.
    for (const Case& c : cases) {
        v->LoadMotion(0, 0, false, false);
        v->riderState = 0;
        bike->flags = 1u << BIKE_LEFT_TURN | 1u << BIKE_ON_GROUND, bike->bikeRoll = c.lean;
        // The motion has to travel to its frame and stop there, which the 60 updates leave time
        // for.
        run(60);
        ASSERT_EQ(v->currentMotion, 9u) << c.lean;
        EXPECT_EQ(v->riderState, 2);
        const f32 want = c.share < 0 ? v->motionFrames - 0.02f : v->motionFrames * c.share;
        EXPECT_NEAR(v->currentFrame, want, 1e-4f) << c.lean;
    }
}

TEST_F(RiderUpdates, StoppedCounterElevenPutsTheFootDown) {
    bike->flags = 1u << BIKE_ON_GROUND, bike->bikeRoll = 0;
    bike->stoppedCounter = 10;
    run(1);
    EXPECT_EQ(v->currentMotion, 0u);
    bike->stoppedCounter = 11;
    run(1);
    EXPECT_EQ(v->currentMotion, 1u);
    EXPECT_EQ(v->startDone, 1);
    // Two seconds play the motion out; further updates must hold it at the end instead of starting
    // it again.
    run(100);
    EXPECT_NEAR(v->currentFrame, v->motionFrames - 0.02f, 1e-4f); // held on its last frame
    bike->stoppedCounter = 0; // moving again: back to frame 0, which clears startDone
    run(100);
    EXPECT_EQ(v->startDone, 0);
}

} // namespace

namespace {

TEST_F(RiderUpdates, CrashUpsideDownPlaysThirteenThenFourteenAndHolds) {
    // A rider state of 1 means he is thrown off, which makes the update choose crash motions by
    // his pose.
    rider->riderState = 1, bike->crashState = 0, rider->riderCrashState = ONGROUND_UPSIDEDOWN;
    bike->flags = 1u << BIKE_ON_GROUND;
    v->currentFrame = 0.3f;
    // Long enough to start the crash motion and finish its blend of three updates.
    run(4);
    EXPECT_EQ(v->currentMotion, 13u);
    EXPECT_EQ(v->riderState, 10);
    EXPECT_EQ(v->holdCrash, 1u);
    // Four seconds take 13 to its end, then 14 to its end, where holdCrash keeps it.
    run(200);
    EXPECT_EQ(v->currentMotion, 14u);
    EXPECT_NEAR(v->currentFrame, v->motionFrames - 0.02f, 1e-4f);
    rider->riderCrashState = ONGROUND_ROLLING_LOG; // a rolling crash loops 17 (holdCrash as it was)
    v->holdCrash = 0;
    run(4);
    EXPECT_EQ(v->currentMotion, 17u);
    // Starts high so that the first frame read replaces it. The smallest frame seen over 80
    // updates then shows whether the motion wrapped round.
    f32 lowest = 10;
    for (int k = 0; k < 80; ++k) {
        run(1);
        lowest = v->currentFrame < lowest ? v->currentFrame : lowest;
    }
    EXPECT_EQ(v->currentMotion, 17u);
    EXPECT_LT(lowest, 0.05f); // came round again
}

TEST_F(RiderUpdates, StuntCrashFlagBySecondHalf) {
    bike->riderAttributes.riderStuntList = {27, 53};
    bike->riderAttributes.bikeStuntList = {-1, -1};
    // Motion 27 leaves the flag set in both halves, while 53 clears it in its second half. The
    // frame is placed by hand at a quarter or three quarters, and one update works out the flag.
    struct Case {
        int stunt;
        f32 share;
        u8 flag;
    } cases[] = {{0, 0.25f, 1}, {0, 0.75f, 1}, {1, 0.25f, 1}, {1, 0.75f, 0}};
    for (const Case& c : cases) {
        v->LoadMotion(0, 0, false, false);
        v->riderState = 0;
        bike->flags = 1u << BIKE_INAIR, bike->framesInAir = 100;
        v->holdStunt = 1;
        v->doStunt(bike, c.stunt, 0);
        v->currentFrame = v->motionFrames * c.share;
        run(1);
        EXPECT_EQ(bike->stuntCrashFlag, c.flag) << c.stunt << " at " << c.share;
    }
}

} // namespace

namespace {

struct IkCall {
    u32 limb, bone;
    rqVector3d target, posed; // posed: the bone in the pose before its limb is bent
};
// Kept outside the tests because the observers are lambdas without captures and can reach no
// locals.
std::vector<IkCall> ikCalls;

TEST_F(RiderUpdates, IkJobsAreServicedFeetAndHandsInTurnTowardTheSwayedBones) {
    bike->isIK = 1;
    // SetUp joined the views while the bike had no IK. Joining them again after isIK is set is
    // what creates pIk.
    v->SetBikeView(bikeView);
    ASSERT_NE(v->pIk, nullptr);
    bike->position = rqVector3d(100, -20, 300);
    bike->rightDir = rqVector3d(1, 0, 0), bike->upDir = rqVector3d(0, -1, 0),
    bike->forwardDir = rqVector3d(0, 0, 1);
    bike->riderDelta = rqVector3d(3, 4, 5);
    bike->flags = 1u << BIKE_ON_GROUND;
    ikCalls.clear();
    // The bone is read here, before the solver bends the limb; after the update the palette holds
    // the bent pose.
    IK_ServiceObserver = [](CRiderView* rv, _ikProcess* p) {
        _vector3d at;
        kvAnimGetBonePositionFast(&at, rv->bonePalette, &rv->skel, static_cast<u16>(p->bone));
        ikCalls.push_back({p->limb, p->bone, p->target, rqVector3d(at.x, at.y, at.z)});
    };
    run(1);
    IK_ServiceObserver = nullptr;
    // The bike's up axis is -y, so a sway of (3, 4, 5) moves (100, -20, 300) to (103, -24, 305).
    EXPECT_EQ(rider->position.x, 103.0f); // the bike's place moved along its axes by the sway
    EXPECT_EQ(rider->position.y, -24.0f);
    EXPECT_EQ(rider->position.z, 305.0f);
    const u32 limbs[4] = {20, 13, 25, 8}; // left foot, right hand, right foot, left hand
    ASSERT_EQ(ikCalls.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(ikCalls[k].limb, limbs[k]);
        EXPECT_EQ(ikCalls[k].bone, limbs[k]);
        const rqVector3d& was = ikCalls[k].posed;
        // In the pose's own space the same sway appears as +3, -4, -5, because the pose is turned
        // relative to the bike's axes.
        EXPECT_FLOAT_EQ(ikCalls[k].target.x, was.x + 3) << limbs[k];
        EXPECT_FLOAT_EQ(ikCalls[k].target.y, was.y - 4) << limbs[k];
        EXPECT_FLOAT_EQ(ikCalls[k].target.z, was.z - 5) << limbs[k];
        // Bent: the drawn pose has the hand or foot at its target.
        _vector3d now;
        kvAnimGetBonePositionFast(&now, v->bonePalette, &v->skel, static_cast<u16>(limbs[k]));
        const f32 dx = now.x - ikCalls[k].target.x, dy = now.y - ikCalls[k].target.y,
                  dz = now.z - ikCalls[k].target.z;
        // Squared distance, so the hand or foot may end up to 0.8 units from its target.
        EXPECT_LT(dx * dx + dy * dy + dz * dz, 0.64f) << limbs[k];
    }
    // Thrown off: no job is serviced.
    rider->riderState = 1;
    ikCalls.clear();
    IK_ServiceObserver = [](CRiderView*, _ikProcess* p) {
        ikCalls.push_back({p->limb, p->bone, p->target, {}});
    };
    run(1);
    IK_ServiceObserver = nullptr;
    EXPECT_TRUE(ikCalls.empty());
}

// The limb solver on the sample disc's rider skeleton, in the pose of the neutral motion.
class LimbIk : public RiderUpdates {
  protected:
    _ikProcess job{};
    // One update is needed first: it fills the angles and the palette that the solver and the
    // checks read.
    void SetUp() override {
        RiderUpdates::SetUp();
        run(1);
        IK_SetupRightHand(&job, IK_TYPE_LIMB_TO_TARGETPOS);
    }
    // Reads the palette as last built. After a direct call of the solver, rebuild must come first,
    // or the place read may be the one before the bend.
    rqVector3d at(u32 bone) {
        _vector3d p;
        kvAnimGetBonePositionFast(&p, v->bonePalette, &v->skel, static_cast<u16>(bone));
        return rqVector3d(p.x, p.y, p.z);
    }
    // The pose the view draws: the palette rebuilt from the rewritten angles.
    void rebuild() { kvAnimGetMatriciesFast(v->bonePalette, v->angleArray, &v->skel, &v->worldTransform); }
    static f32 dist(const rqVector3d& a, const rqVector3d& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    }
    // Angle between two directions, degrees.
    static f32 between(const rqVector3d& a, const rqVector3d& b) {
        const f32 c = (a.x * b.x + a.y * b.y + a.z * b.z) / (std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z) *
                                                             std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z));
        // Rounding can push the cosine slightly past 1, where acos gives no number, hence the
        // clamp. Neither direction may have zero length. The factor turns radians into degrees.
        return std::acos(std::clamp(c, -1.0f, 1.0f)) * 57.29578f;
    }
};

TEST_F(LimbIk, EachLimbReachesANearbyTarget) {
    // Shifts of a few units are within reach from the neutral pose, and they differ in direction
    // so that the limbs bend in different ways.
    struct Case {
        int (*setup)(_ikProcess*, unsigned int);
        u32 end;
        rqVector3d shift;
    } cases[] = {{IK_SetupRightHand, 13, rqVector3d(3, 4, -5)},
                 {IK_SetupLeftHand, 8, rqVector3d(-6, 2, -3)},
                 {IK_SetupRightFoot, 25, rqVector3d(0, 5, 4)},
                 {IK_SetupLeftFoot, 20, rqVector3d(4, -3, -2)}};
    for (const Case& c : cases) {
        // Poses the rider afresh from the motion, so one limb's bend does not carry over into the
        // next row.
        run(1);
        _ikProcess p{};
        c.setup(&p, IK_TYPE_LIMB_TO_TARGETPOS);
        EXPECT_EQ(p.limb, c.end);
        EXPECT_EQ(p.getTargetFunc, IK_GetStandardScaleTarget);
        const rqVector3d start = at(c.end);
        p.target = rqVector3d(start.x + c.shift.x, start.y + c.shift.y, start.z + c.shift.z);
        // Two parents up from the hand or foot is the shoulder or hip, the joint the limb turns
        // about.
        const u32 top = v->skel.boneArray[v->skel.boneArray[c.end].parentID].parentID;
        const rqVector3d shoulder = at(top);
        IK_ServiceProcess(v, &p);
        rebuild();
        EXPECT_LT(dist(at(c.end), p.target), 0.8f) << c.end;
        EXPECT_LT(dist(at(top), shoulder), 1e-3f) << c.end; // the top joint stays where it was
    }
}

TEST_F(LimbIk, AnUnreachableTargetStretchesTheLimbStraightAtIt) {
    const u32 mid = v->skel.boneArray[13].parentID, top = v->skel.boneArray[mid].parentID;
    const rqVector3d S = at(top);
    // The target is about 364 units from the shoulder, since 300, 50 and 200 squared add up to
    // 132500. The arm is far shorter.
    job.target = rqVector3d(S.x - 300, S.y + 50, S.z + 200);
    IK_ServiceProcess(v, &job);
    rebuild();
    const rqVector3d E = at(mid), H = at(13), T = job.target;
    const rqVector3d se(E.x - S.x, E.y - S.y, E.z - S.z), st(T.x - S.x, T.y - S.y, T.z - S.z),
        eh(H.x - E.x, H.y - E.y, H.z - E.z);
    // Upper and lower arm are each compared with the line to the target; both within half a degree
    // means the elbow is straight.
    EXPECT_LT(between(se, st), 0.5f);
    EXPECT_LT(between(eh, st), 0.5f);
    EXPECT_GT(dist(H, T), 100.0f); // short of it
}

TEST_F(LimbIk, ATargetAlreadyReachedKeepsThePose) {
    const rqVector3d start = at(13);
    // A tenth of a unit lies well inside the 0.8 accepted as reached, so the solver has no reason
    // to move the hand.
    job.target = rqVector3d(start.x + 0.1f, start.y, start.z);
    IK_ServiceProcess(v, &job);
    rebuild();
    EXPECT_LT(dist(at(13), start), 0.8f);
}

TEST_F(LimbIk, ALimbWithoutThreeJointsAboveItIsSkippedWithALine) {
    // Copies the angles so that a skipped job can be shown to have changed no bit of them.
    const std::vector<_quaternion> before(v->angleArray->angles, v->angleArray->angles + v->skel.boneCount);
    // Bones 0 to 2 lie too near the root to have the joints a limb needs, and 400 is outside the
    // 27 bones and must be caught before it is used as an index.
    for (u16 limb : {u16{0}, u16{1}, u16{2}, u16{400}}) {
        IK_FillIKStructure(&job, limb, IK_TYPE_LIMB_TO_TARGETPOS, 1.0f);
        const std::string said = consoleOf([&] { IK_ServiceProcess(v, &job); });
        EXPECT_NE(said.find("skipped"), std::string::npos) << limb;
    }
    for (u32 b = 0; b < v->skel.boneCount; ++b)
        EXPECT_EQ(std::memcmp(&v->angleArray->angles[b], &before[b], sizeof(_quaternion)), 0) << b;
}

TEST_F(LimbIk, AnotherJobTypeKeepsItsTargetFunction) {
    _ikProcess p{};
    p.getTargetFunc = nullptr;
    // Jobs that go to a target position get the standard target function; this type leaves the
    // pointer as it was and stores the share of 0.5.
    IK_FillIKStructure(&p, 13, IK_TYPE_LIMB_TO_STD, 0.5f);
    EXPECT_EQ(p.getTargetFunc, nullptr);
    EXPECT_EQ(p.percent, 0.5f);
    rqVector3d out;
    // For the fixture's right-hand job, the standard function answers with the hand's own place in
    // x and z.
    IK_GetStandardScaleTarget(v, &job, &out);
    const rqVector3d hand = at(13);
    EXPECT_EQ(out.x, hand.x);
    EXPECT_EQ(out.z, hand.z);
}

TEST(IkInvert, ARigidTransformTimesItsInverseIsTheIdentity) {
    rqMatrix4 m, inv, product;
    _quaternion q;
    // Three different non-zero angles, so a transposed or sign-swapped term in the inverse would
    // show up in the product.
    Q_SetupFromAngles(&q, 0.3f, -1.1f, 2.0f);
    Q_SetupMatrix(&q, &m);
    // Row 3 holds the translation. The inverse must undo it as well as the rotation, which is why
    // that row is compared too.
    m.M[3][0] = 10, m.M[3][1] = -4, m.M[3][2] = 7, m.M[3][3] = 1;
    IK_Invert(&inv, &m);
    M4_Mult(&product, &inv, &m);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(product.M[r][c], r == c ? 1.0f : 0.0f, 1e-5f) << r << c;
}

TEST_F(RiderUpdates, ARiderWithoutIkSitsOnTheBikeAndIsDrawn) {
    bike->position = rqVector3d(100, -20, 300);
    bike->flags = 1u << BIKE_ON_GROUND;
    run(1);
    EXPECT_EQ(rider->position.x, 100.0f);
    EXPECT_EQ(rider->position.z, 300.0f);
    C3DViewObject::objectFarClipDepth = 300, C3DViewObject::objectLod1Depth = 100;
    CGameOptions options;
    CRqGame::gameOptions = &options;
    // Cleared so that it holds what this render sends. With no option bit set, nothing may be
    // sent.
    sent.clear();
    consoleOf([&] { v->render(view); });
    EXPECT_TRUE(sent.empty()); // the race's draw bit is off
    options.gameOptions = 0x2000;
    // The second render is enclosed in an engine frame, as it now really draws.
    consoleOf([&] {
        kvEngineBeginFrame();
        v->render(view);
        kvEngineEndFrame();
    });
    EXPECT_EQ(v->LOD, 0); // its own view
    CRqGame::gameOptions = nullptr;
}

} // namespace

namespace {

TEST_F(RiderViewTest, HeadTurnsADegreeAnUpdateAndAtMostAQuarterTurn) {
    v->LoadMotion(0, 0, false, false);
    const f32 deg = 0.0174533f;
    // Ten degrees is outside the five-degree band, so without tracking the head turns back by one
    // degree per call, to 9.
    v->doTrack = 0, v->currentAngle = 10 * deg;
    v->TrackHead(bike);
    EXPECT_NEAR(v->currentAngle, 9 * deg, 1e-6f);
    v->currentAngle = 3 * deg; // within five degrees and not tracking: kept
    v->TrackHead(bike);
    EXPECT_NEAR(v->currentAngle, 3 * deg, 1e-6f);
    // Tracking a bike straight to the left (rightDir +x): the target is capped at pi/4.
    v->doTrack = 1, v->currentAngle = 0;
    v->myPosition = rqVector3d(0, 0, 0), v->closestBikePos = rqVector3d(-100, 0, 0);
    // At a degree a call, 45 calls would reach the cap of pi/4; the rest show that the angle
    // settles there. The tolerance of one degree is the size of a step.
    for (int k = 0; k < 100; ++k) v->TrackHead(bike);
    EXPECT_FLOAT_EQ(v->targetAngle, 0.785398f);
    EXPECT_NEAR(v->currentAngle, 0.785398f, deg);
    // Same place: a zero direction stays zero and the eye turns nowhere past the cap.
    v->closestBikePos = v->myPosition;
    v->TrackHead(bike);
    EXPECT_LE(v->targetAngle, 0.785398f);
}

} // namespace

namespace {

TEST_F(RiderUpdates, ASlideLeanOfFiftyDegreesMapsOntoItsShareOfTheSlideMotion) {
    bike->flags = 1u << BIKE_POWERSLIDE_LEFT | 1u << BIKE_ON_GROUND;
    bike->linearVelocityMag = 10, bike->bikeRoll = 50;
    // 120 updates, 2.4 s, leave time to enter the slide motion and travel to the frame for 50
    // degrees.
    run(120);
    ASSERT_EQ(v->currentMotion, 71u);
    EXPECT_EQ(v->riderState, 7);
    EXPECT_NEAR(v->currentFrame, v->motionFrames * 0.735294f, 1e-4f); // 50 / 50 / 1.36
}

TEST_F(RiderUpdates, AStuntAskedWhileOnePlaysIsQueuedAndStartsWhenItEnds) {
    bike->flags = 1u << BIKE_ON_GROUND;
    run(1); // off the ground from riding
    bike->flags = 1u << BIKE_INAIR, bike->framesInAir = 100;
    // Imitates a new packet: the current action and press become the previous ones, then the new
    // ones are written. A release and stunt 0 both write 0 to pressed, so the action bit is what
    // tells them apart.
    auto ask = [&](int stunt) {
        bike->lastBikePacket = bike->bikePacket;
        bike->bikePacket = stunt < 0 ? 0 : 1 << BIKEACTION_STUNT;
        bike->lastPressed[17] = bike->pressed[17];
        bike->pressed[17] = stunt < 0 ? 0 : stunt;
    };
    ask(0);
    run(1);
    ask(-1);
    run(1);
    ask(-1); // both packets clear: a stunt asked once, not held
    ASSERT_EQ(v->currentMotion, 27u);
    const f32 first = v->motionFrames;
    run(5);
    ask(1); // asked for mid-motion: the first stunt goes on
    run(1);
    ask(-1);
    run(1);
    ask(-1);
    // The request arrived while 27 was playing, so it is kept in newStuntNumber and the motion
    // goes on.
    EXPECT_EQ(v->currentMotion, 27u);
    EXPECT_EQ(v->newStuntNumber, 1);
    // The limit of 400 updates, 8 s, keeps a stunt that does not end from hanging the test.
    int updates = 0;
    while (v->currentMotion == 27u && updates < 400) run(1), ++updates;
    EXPECT_EQ(v->newStuntNumber, 1); // held over the blend back to the neutral motion
    // Allows for the blend back to neutral before the queued stunt starts.
    for (int k = 0; k < 6 && v->currentMotion != 37u; ++k) run(1);
    EXPECT_EQ(v->currentMotion, 37u);
    // Nine updates ran before the counting began, 0.18 s, and the slack of 0.2 covers them.
    EXPECT_GT(updates * 0.02f, first / 2 - 0.2f); // not before the first one had played on
    EXPECT_EQ(v->newStuntNumber, -1);
    EXPECT_EQ(bike->bikeStats.numStuntsThisJump, 2);
}

} // namespace

namespace {

// Racer 0's bike and rider drawn by their views, through the engine, VU1 and the GS, seen side on from a
// camera at the origin looking down +z (the view matrix is the identity).
class RacerPicture : public RiderUpdates {
  protected:
    static constexpr int W = kFrameW, H = kFrameH;
    using Image = FrameImage;
    // A member rather than a local, so it stays valid for the static pointer to it until TearDown
    // clears that pointer.
    CGameOptions options;
    CGeometry* helmeted = nullptr;

    void SetUp() override {
        RiderUpdates::SetUp();
        kvDisplaySetBackColor(0, 0, 64);
        options.gameOptions = 0x2000 | 0x4000; // riders and bikes drawn
        CRqGame::gameOptions = &options;
        // Far beyond the 400 units at which the bike stands, so distance does not drop either view
        // from the picture.
        C3DViewObject::objectFarClipDepth = 3000, C3DViewObject::objectLod1Depth = 1000;
        // The rider with his helmet apart (91, same skeleton as 89).
        CFileManager& fm = *CFileManager::fileManagerPtr;
        helmeted = new CGeometry(fm.loadSubFile(pack, 91), static_cast<u32>(fm.getSubFileLength(pack, 91)));
        // The new geometry is registered and its id replaces the first one of description 0, the
        // rider's, so his view draws this model.
        CResourceStorage<CObjectDescription>::instance.get(0)->geometryIdList[0] =
            CResourceStorage<CGeometry>::instance.add(helmeted);
        auto* cam = static_cast<CCamera*>(CModel::modelPtr->objects[0]);
        cam->position = rqVector3d(0, 0, 0), cam->lookPos = rqVector3d(0, 0, 100);
        // Straight ahead of the camera and slightly below its axis, as y grows downwards.
        bike->position = rqVector3d(0, 20, 400);
        face(1);
    }
    // Upright as a riding bike's chassis leaves it (a quarter turn about x), then turned to face +x or -x.
    void face(f32 sign) {
        rqQuaternion upright, yaw;
        Q_SetupFromAngles(&upright, 1.5707964f, 0, 0);
        Q_SetupFromAngles(&yaw, 0, sign * 1.5707964f, 0);
        // Upright is applied first and the yaw second; the other order would turn him about an
        // axis that is not yet vertical. The rider gets the same orientation, since his view draws
        // from his own model.
        bike->qOrientation.mult(&yaw, &upright);
        rider->qOrientation = bike->qOrientation;
    }
    void TearDown() override {
        CRqGame::gameOptions = nullptr;
        RiderUpdates::TearDown();
    }
    // Advances both views, draws bike and rider after setting the camera, and reads the frame back
    // through a PNG. An empty image means that writing failed or the size was wrong, so callers
    // must check for it before looking at pixels.
    Image picture() {
        run(1);
        bikeView->update(view, 0);
        const Image drawn = drawFrame([&] {
            view->setupCamera();
            bikeView->render(view);
            v->render(view);
        });
        const std::string path = host::options().memcard + "/racer_picture.png";
        if (!host::writePng(path.c_str(), drawn.data(), W, H)) return {};
        int w = 0, h = 0;
        Image img = readPng(path.c_str(), w, h);
        if (w != W || h != H) return {};
        // Drops the top byte so that pixels can be compared with kBack and split into three
        // colours.
        for (uint32_t& px : img) px &= 0xFFFFFF;
        return img;
    }
    // Where the screen shows a posed bone point of a view drawing object o (the views' own transform).
    static void onScreen(const _matrix4* palette, int bone, const CModelObject& o, f32 scale, f32& sx,
                         f32& sy) {
        _matrix4 fixed, turn, l2w;
        // The views' fixed turn from the pose's axes to the model's, applied before the object's
        // own orientation and place.
        const _vector3d angles = {static_cast<f32>(M_PI / 2), 0, static_cast<f32>(M_PI)};
        M4_SetRotationsXYZ(&fixed, &angles);
        // Scales the rotation part alone, so bone positions shrink about the object's origin and
        // not towards the camera.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) fixed.M[r][c] *= scale;
        Q_SetupMatrix(&o.qOrientation, &turn);
        turn.M[3][0] = o.position.x, turn.M[3][1] = o.position.y, turn.M[3][2] = o.position.z;
        M4_Mult(&l2w, &turn, &fixed);
        const _vector3d in = {palette[bone].M[3][0], palette[bone].M[3][1], palette[bone].M[3][2]};
        _vector3d out;
        M4_TransformVerts(&l2w, &out, &in, 1);
        // Perspective about the centre (320, 224), with y squeezed by 0.9. The camera is the
        // identity, so world places are used directly: (0, 20, 400) lands at x 320, y 224 + 460.8
        // * 20 / 400 = 247.04.
        sx = 320.0f + 512.0f * out.x / out.z;
        sy = 224.0f + 512.0f * 0.9f * out.y / out.z;
    }
    // Whether a pixel within two of (x, y) shows the colour.
    template <class Is> static bool near(const Image& img, f32 x, f32 y, Is is) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
                // The bounds are tested before the pixel is read, as points near the edge reach
                // outside the picture.
                if (px >= 0 && px < W && py >= 0 && py < H && is(img[py * W + px])) return true;
            }
        return false;
    }
    struct Extent {
        // Starts inside out, so the first drawn pixel sets both sides. A picture with nothing in
        // it keeps x1 below x0.
        int x0 = W, x1 = -1, y0 = H, y1 = -1;
    };
    static Extent extentOf(const Image& img) {
        Extent e;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (img[y * W + x] != kBack)
                    e.x0 = std::min(e.x0, x), e.x1 = std::max(e.x1, x), e.y0 = std::min(e.y0, y),
                    e.y1 = std::max(e.y1, y);
        return e;
    }
    // The background set in SetUp: blue 64 is 0x40 in the third byte, with red in the lowest.
    static constexpr u32 kBack = 0x400000;
};

// The textures' hues, whatever the lighting: magenta bike, cyan rider, orange helmet (r in the low byte).
bool magenta(uint32_t p) {
    const int r = p & 0xFF, g = p >> 8 & 0xFF, b = p >> 16 & 0xFF;
    // The factor compares hue rather than brightness, and the 20 keeps near-black pixels out. The
    // background has no red or green, so it passes none of the three colour tests.
    return r > 2 * g + 20 && b > 2 * g + 20;
}
bool cyan(uint32_t p) {
    const int r = p & 0xFF, g = p >> 8 & 0xFF, b = p >> 16 & 0xFF;
    return g > 2 * r + 20 && b > 2 * r + 20;
}
bool orange(uint32_t p) {
    const int r = p & 0xFF, g = p >> 8 & 0xFF, b = p >> 16 & 0xFF;
    return r > 2 * b + 20 && r > g && g > b;
}

TEST_F(RacerPicture, HeadHandsAndWheelsLandOnTheirOwnTextures) {
    // Facing +x the camera sees the rider's right, facing -x his left; the far hand is behind him.
    for (const f32 facing : {1.0f, -1.0f}) {
        face(facing);
        const Image img = picture();
        ASSERT_FALSE(img.empty());
        struct Case {
            const char* what;
            const _matrix4* palette;
            // The point looked at is halfway between bone and child; a wheel names itself as its
            // child, which gives its own centre.
            int bone, child;
            const CModelObject* o;
            bool (*is)(uint32_t);
        } cases[] = {
            {"head", v->bonePalette, 15, 16, rider, orange},
            {"near hand", v->bonePalette, facing > 0 ? 13 : 8, facing > 0 ? 14 : 9, rider, cyan},
            {"front wheel", bikeView->bonePalette, 4, 4, bike, magenta},
            {"rear wheel", bikeView->bonePalette, 11, 11, bike, magenta},
        };
        for (const Case& c : cases) {
            f32 x0, y0, x1, y1; // the middle of the bone: halfway to its child
            onScreen(c.palette, c.bone, *c.o, 1, x0, y0);
            onScreen(c.palette, c.child, *c.o, 1, x1, y1);
            EXPECT_TRUE(near(img, (x0 + x1) / 2, (y0 + y1) / 2, c.is)) << c.what << " facing " << facing;
        }
        // Upright: the head well above the wheels, the front wheel ahead, both wheels on one line.
        f32 hx, hy, fx, fy, rx, ry;
        onScreen(v->bonePalette, 15, *rider, 1, hx, hy);
        onScreen(bikeView->bonePalette, 4, *bike, 1, fx, fy);
        onScreen(bikeView->bonePalette, 11, *bike, 1, rx, ry);
        // Screen y grows downwards, so the head has the smaller value. Multiplying by the facing
        // lets one comparison check that the front wheel leads in both directions.
        EXPECT_LT(hy, fy - 100);
        EXPECT_GT(facing * (fx - rx), 100);
        EXPECT_NEAR(fy, ry, 1.0f);
    }
}

TEST_F(RacerPicture, TinyCheatDrawsBothAtAQuarter) {
    // The full-size picture must be taken before the cheat is switched on, as the option applies
    // to later draws.
    const Extent full = extentOf(picture());
    options._cheatList = 1u << CHEAT_TINY;
    const Extent tiny = extentOf(picture());
    // A width over 100 makes the expected quarter more than 25 pixels, large enough for a
    // tolerance of 3 to mean something.
    ASSERT_GT(full.x1 - full.x0, 100);
    EXPECT_NEAR(tiny.x1 - tiny.x0, (full.x1 - full.x0) / 4.0, 3.0);
    EXPECT_NEAR(tiny.y1 - tiny.y0, (full.y1 - full.y0) / 4.0, 3.0);
}

} // namespace
