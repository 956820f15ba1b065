// Draws one racer's rider: a motion view whose motion follows the state of the rider's bike (riding,
// turning, stopping, stunts, crashes) and which starts the matching bike motion on the bike view.
// Rider and bike motions share the motion file's numbering; stunt motions are 27-68. Bones named: 1
// waist, 15 head, hands 8 and 13, feet 20 and 25 (a skeleton of fewer than 27 bones is reported and the
// view plays and draws nothing).
#pragma once
#include "Common/MotionView.h"
#include "Common/rqmath.h"
#include "humanIk.h"

#include <vector>

class CHavokPhysicsView;
class CRiderModel;
class HavokBike;

// Stunt motions 27-68, indexed by motion - 27.
extern const u8 stuntCanHold[42];
extern const char stuntNames[42][100];
extern const u32 stuntPointValue[42];
extern const u16 stuntCanLand[42]; // 1: landing from the middle on is safe; 0: only the last 1/12 s

class CRiderView : public CMotionView {
  public:
    CRiderView(int modelId, int descId, int playerNum, int motionNum, u32 mirror, void* masterFile);
    ~CRiderView() override;

    void SetBikeView(CHavokPhysicsView* bikeMView);
    void render(C3DView* view) override;
    void update(C3DView* view, f32 time) override; // UpdateFrame every update
    // One update: the motion for the bike's state, the frame step, the limb IK and the end-of-motion
    // rules.
    void UpdateFrame(C3DView* view, unsigned int frame) override;

    // Starts the default motion for the bike's state: neutral, or shifted sideways or forward.
    void getRiderMotion(HavokBike* bike);
    // Starts stunt `stunt` (a stunt number of the rider's lists), mirrored when reversed; while a stunt
    // plays, holds it at its middle instead. Stunts whose motions lie outside 27-68 start nothing.
    void doStunt(HavokBike* bike, int stunt, int reversed);
    // Starts the crash motion for the bike's crash state and the rider's crash pose.
    void getCrashMotion(HavokBike* bike, CRiderModel* rider);

    // One update of a running transition: the pose blends into the blend motion over three updates
    // (weights 0, 1/3, 2/3) and the blend motion becomes the current one on the third.
    void checkTransition(HavokBike* bike);
    // Rider state checks; each returns non-zero when it settled this update's motion.
    u32 checkTurns(HavokBike* bike);
    u32 checkStops(HavokBike* bike);
    u32 checkPreloads(HavokBike* bike);
    u32 checkPowerslides(HavokBike* bike, f32 lean);
    u32 checkWheelies(HavokBike* bike);
    void doAccelerate(HavokBike* bike);
    u32 doInAirWhip(HavokBike* bike);

    // Degrees (or whip percent) to a time in the current or the blend motion (seconds).
    f32 getTurnDegreesFrame(f32 lean);
    f32 getBTurnDegreesFrame(f32 lean);
    f32 getSlideDegreesFrame(f32 lean);
    f32 getBSlideDegreesFrame(f32 lean);
    f32 getWheelieDegreesFrame(f32 pitch);
    f32 getWhipDegreesFrame(f32 p);
    f32 getBWhipDegreesFrame(f32 p);

    s32 startDone;
    s32 riderState;
    s32 gotoState;
    CHavokPhysicsView* bikeView;
    s32 holdStunt;
    f32 transCount;
    u32 holdFrames;
    u32 oldAccel;
    u32 accelCount;
    u32 stuntFrames;
    u32 holdCrash;
    s32 blendDir;
    s32 missedStunt;
    s32 missedReverse;
    rqVector3d curHeadAxis;
    rqVector3d closestBikePos;
    u32 doTrack;
    rqVector3d myPosition;
    f32 targetAngle, currentAngle; // radians
    s32 headTimer;
    s32 closestBike;
    u8 getNewStunt;
    s32 newStuntNumber;
    u8 newStuntReversed;
    f32 lastUpdateTime;
    rqQuaternion ragspaceQ[27];
    u8 crashing, usingRagPhysics;
    std::vector<u32> ragdollParts;
    _humanIk* pIk;
    _vector3d target;

    // Chooses the racer the head looks at (counted in updates); TrackHead turns the head toward it by at
    // most one degree an update and at most pi/4.
    void selectHeadTarget(HavokBike* bike);
    void TrackHead(HavokBike* bike);
    // The pose to the palette, the limb IK jobs toward the bike and the rider placed on it.
    void IKMotion(CRiderModel* rider, HavokBike* bike);

  protected:
    // The rider model object of this view (or null) and its bike (or null).
    HavokBike* riderAndBike(CRiderModel** rider);
    // The stunt asked for this update: its number, or -1; *mirrored set for a negative amount.
    static int askedStunt(HavokBike* bike, int* mirrored);
    // Starts rider motion m with the bike's b: at once (direction d, mirror k, state s now) or through a
    // transition (applied when it ends). Returns whether a transition started.
    bool startMotion(int m, u32 reverseFlag, int b, u32 k, s32 s, s32 d, bool forceBlend = false);
    bool drawable; // the skeleton has the bones named above
};
