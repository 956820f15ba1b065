/*
 * Chooses, blends and poses the rider's motions from the state of the bike, and draws the result.
 * UpdateFrame samples the current motion into angleArray, runs the checks that may start another
 * motion, advances currentFrame and lets IKMotion build bonePalette, which render draws later. A
 * new motion either takes over at once or sets doTransition; checkTransition then replaces the
 * normal update for a few frames and finally installs the blend and goto fields as the current
 * ones. riderState and direction are shared by these steps, so the order of the checks is their
 * priority. The bike view is given matching motions and frames along the way.
 */
#include "Common/RiderView.h"

#include "Bases/MODEL/model.h"
#include "Common/CastMemo.h"
#include "Models/HavokBike.h"
#include "Models/RiderModel.h"
#include "PauseObj.h"
#include "RqGame.h"
#include "Views/HavokPhysicsView.h"
#include "base/x_memory.h"
#include "base/x_printf.h"
#include "base/x_string.h"
#include "base/x_math.h"
#include "base/x_vector.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/geometry.h"
#include "hal/texture.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "GameOptions.h"

#include <cmath>
#include <cstring>

// Indexed by motion number minus 27, like the three tables below, so 42 entries serve motions 27
// to 68. Motion 30 reads entry 3, which is 0: doStunt will not freeze it halfway.
const u8 stuntCanHold[42] = {1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0,
                             0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
const char stuntNames[42][100] = {
    "Superman",          "Cliffhanger",          "Fender Grab",    "Cat Walk",
    "Look Ma, Nothing",  "Saran Wrap",           "Lazy Boy",       "Flatspin",
    "Look Ma, No Hands", "Heel Clicker",         "Whip It Good",   "Whip It Good - BIKE",
    "Nac Nac",           "Nac Nac - BIKE",       "No Foot CanCan", "No Foot CanCan - BIKE",
    "Backflip",          "BackFlip - BIKE",      "Kickin 360",     "360 - BIKE",
    "Barrel Roll",       "Barrel Roll - BIKE",   "Heart Attack",   "Heart Attack - BIKE",
    "Kiss Of Death",     "Kiss Of Death - BIKE", "Barhop",         "BarHop - BIKE",
    "Lowrider",          "Lowrider - BIKE",      "Indian Air",     "Indian Air - BIKE",
    "Cat Nac",           "Cat Nac - BIKE",       "Seat Grab",      "Seat Grab - BIKE",
    "1H Superman",       "1H Superman - BIKE",   "Crack Nac",      "Crack Nac - BIKE",
    "Switchblade",       "Switchblade - BIKE"};
// Rider and bike motions both have entries, but doStunt looks points and names up by the rider's
// motion.
const u32 stuntPointValue[42] = {200, 500, 250, 300, 350, 300, 500, 600, 200, 250, 200, 200, 350, 350,
                                 250, 250, 800, 800, 850, 850, 850, 850, 750, 750, 800, 800, 200, 200,
                                 450, 450, 500, 500, 350, 350, 300, 300, 400, 400, 450, 450, 700, 700};
// Non-zero for motions 35, 53 and 54 (entries 8, 26 and 27), which may touch down from their
// middle frame on.
const u16 stuntCanLand[42] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

// Bones 0 to 26; the constructor writes up to boneArray[26], so it stops early when the skeleton
// fails this check.
constexpr u32 kRiderBones = 27;

// bit is a bit number, not a mask.
bool has(u32 word, u32 bit) { return (word >> bit) & 1; }

// (L / D) min(|x|, D) / K, kept short of the motion's end.
f32 mapFrame(f32 x, f32 length, f32 d, f32 k) {
    // With length 2, d 30 and k 1, x = 15 gives frame 1. x = -45 is limited to 30, which gives 2
    // and is pulled back to 1.98. A k above 1 makes the motion stop short of its end: k = 2
    // reaches only the middle.
    const f32 a = std::fabs(x) < d ? std::fabs(x) : d;
    const f32 f = (length / d) * a / k;
    return f >= length ? length - 0.02f : f;
}

// The range that keeps m - 27 inside the stunt tables; callers test it before indexing.
bool isStuntMotion(s32 m) { return m >= 27 && m <= 68; }

// Entry n of a stunt list, or -1 when the list does not reach it.
s32 listEntry(const std::vector<s16>& list, int n) {
    // n is tested for a negative value first, because the cast would turn it into a huge index.
    return n >= 0 && static_cast<size_t>(n) < list.size() ? list[n] : -1;
}

} // namespace

// When the skeleton lacks the bones, the view stays undrawable: UpdateFrame, checkTransition and
// render all return at once on drawable.
CRiderView::CRiderView(int modelId, int descId, int playerNum, int motionNum, u32 mirror, void* masterFile)
    : CMotionView(modelId, descId, playerNum, motionNum, mirror, masterFile), startDone(0), riderState(0),
      gotoState(0), bikeView(nullptr), holdStunt(0), transCount(0), holdFrames(0), oldAccel(0), accelCount(0),
      stuntFrames(0), holdCrash(0), blendDir(1), missedStunt(-1), missedReverse(0), curHeadAxis(0, 0, 0),
      closestBikePos(0, 0, 0), doTrack(0), myPosition(0, 0, 0), targetAngle(0), currentAngle(0),
      headTimer(60), closestBike(-1), getNewStunt(0), newStuntNumber(-1), newStuntReversed(0),
      lastUpdateTime(0), crashing(0), usingRagPhysics(0), pIk(nullptr), target{0, 0, 0} {
    reverse = 1;
    // 0 runs the current motion backwards, 1 runs it forwards, and 2 leaves the frame where it is.
    direction = 0;
    doMirror = mirror;
    blendMirror = 0;
    currentMotion = 0;
    currentFrame = 0;
    doTransition = 0;
    drawable = hasBones(kRiderBones, "CRiderView");
    if (!drawable) return;
    // Pairs the bones of the two sides for mirroring: 5-9 with 10-14 and 17-21 with 22-26. Bone 8
    // gets 13 and bone 13 gets 8. Bones 15 and 16 have no partner here and keep their own setting.
    for (u32 b = 5; b <= 26; ++b) {
        if (b == 15 || b == 16) continue;
        skel.boneArray[b].mirrorID = (b <= 9 || (b >= 17 && b <= 21)) ? b + 5 : b - 5;
    }
    CModel* model = CModel::modelPtr;
    CModelObject* o = model && modelId >= 0 && static_cast<size_t>(modelId) < model->objects.size()
                          ? model->objects[modelId]
                          : nullptr;
    // The cast gives null for a null object or another kind of model, and the offsets are then
    // left alone.
    if (CRiderModel* rider = dynamic_cast<CRiderModel*>(o)) {
        const _vector3d& waist = skel.boneArray[1].globalPos;
        const _vector3d& head = skel.boneArray[15].globalPos;
        const _vector3d& foot = skel.boneArray[20].globalPos;
        rider->waistOffset = rqVector3d(waist.x, waist.y, waist.z);
        // Head and foot offsets run from the bone to the waist, whereas waistOffset is the waist
        // position itself.
        rider->headOffset = rqVector3d(waist.x - head.x, waist.y - head.y, waist.z - head.z);
        rider->LFootOffset = rqVector3d(waist.x - foot.x, waist.y - foot.y, waist.z - foot.z);
    }
}

// The four jobs go before the block that holds their pointers. bikeView is only referenced, so it
// is not deleted here.
CRiderView::~CRiderView() {
    if (pIk) {
        x_free(pIk->ikpRightHand);
        x_free(pIk->ikpLeftHand);
        x_free(pIk->ikpRightFoot);
        x_free(pIk->ikpLeftFoot);
        x_free(pIk);
    }
}

// Keeps the bike view even when no IK is set up; passing null detaches it, and the other methods
// test for that.
void CRiderView::SetBikeView(CHavokPhysicsView* bikeMView) {
    bikeView = bikeMView;
    CModel* model = CModel::modelPtr;
    if (!bikeMView || !model || bikeMView->modelObjectId < 0 ||
        static_cast<size_t>(bikeMView->modelObjectId) >= model->objects.size())
        return;
    HavokBike* bike = dynamic_cast<HavokBike*>(model->objects[bikeMView->modelObjectId]);
    // An existing pIk is kept, so a second call changes the view without allocating the jobs
    // again.
    if (!bike || !bike->isIK || pIk) return;
    pIk = static_cast<_humanIk*>(x_fn_malloc(sizeof(_humanIk), "", 0));
    if (!pIk) return;
    // Every pointer in the block is assigned by the loop below before it is read. A job that could
    // not be allocated stays null, and both the setup and IKMotion pass over it.
    _ikProcess** jobs[4] = {&pIk->ikpRightFoot, &pIk->ikpLeftFoot, &pIk->ikpLeftHand, &pIk->ikpRightHand};
    for (_ikProcess** j : jobs) {
        *j = static_cast<_ikProcess*>(x_fn_malloc(sizeof(_ikProcess), "", 0));
        if (*j) x_memset(*j, 0, sizeof(_ikProcess));
    }
    if (pIk->ikpRightFoot) {
        IK_SetupRightFoot(pIk->ikpRightFoot, IK_TYPE_LIMB_TO_TARGETPOS);
        IK_SetFlag(pIk->ikpRightFoot, 4);
        // The bone whose animated position IKMotion uses as the base of this limb's target.
        pIk->ikpRightFoot->bone = 25;
    }
    if (pIk->ikpLeftFoot) {
        IK_SetupLeftFoot(pIk->ikpLeftFoot, IK_TYPE_LIMB_TO_TARGETPOS);
        IK_SetFlag(pIk->ikpLeftFoot, 4);
        pIk->ikpLeftFoot->bone = 20;
    }
    if (pIk->ikpLeftHand) {
        IK_SetupLeftHand(pIk->ikpLeftHand, IK_TYPE_LIMB_TO_TARGETPOS);
        pIk->ikpLeftHand->bone = 8;
    }
    if (pIk->ikpRightHand) {
        IK_SetupRightHand(pIk->ikpRightHand, IK_TYPE_LIMB_TO_TARGETPOS);
        pIk->ikpRightHand->bone = 13;
    }
}

// Starts rider motion m and bike motion b together, with mirror k, state s and direction d. After
// LoadMotion, doTransition tells whether a blend is pending. If so, the values wait in the blend
// and goto fields until checkTransition installs them; otherwise they apply now. Thus s = 9 ends
// up in gotoState or in riderState. Returns whether it is blending.
bool CRiderView::startMotion(int m, u32 reverseFlag, int b, u32 k, s32 s, s32 d, bool forceBlend) {
    LoadMotion(m, reverseFlag, forceBlend, true);
    const bool blending = doTransition != 0;
    // Motion 22, the bike's partner for rider motion 0, is passed 0 instead of the rider's blend
    // flag.
    if (bikeView) bikeView->doStunt(b, static_cast<s32>(k), b == 22 ? 0 : static_cast<s32>(doTransition));
    if (blending) {
        blendDir = d, blendMirror = static_cast<s32>(k), gotoState = s;
    } else {
        direction = static_cast<u32>(d), doMirror = k, riderState = s;
    }
    return blending;
}

// Picks the motion that suits the rider's displacement when nothing else claims him. In the air
// that is motion 0.
void CRiderView::getRiderMotion(HavokBike* bike) {
    if (bike->flags & (1u << 5)) { // in the air
        startMotion(0, 0, 22, 0, 0, 1);
        return;
    }
    const rqVector3d d = bike->getRiderDisplacement();
    // z is tested before x: a displacement of x = -2, z = 6 starts motion 25, while x = -2, z = 1
    // starts motion 23 mirrored. Inside the limits, motion 0 is loaded only if another one is
    // playing, so it isn't restarted again and again.
    if (d.z > 5.0f)
        startMotion(25, 0, 26, 0, 0, 1);
    else if (d.x < -1.0f)
        startMotion(23, 0, 24, 1, 0, 1);
    else if (d.x > 1.0f)
        startMotion(23, 0, 24, 0, 0, 1);
    else if (currentMotion != 0)
        startMotion(0, 0, 22, 0, 0, 1);
}

// Starts entry stunt of the bike's two parallel stunt lists, or holds the stunt already running.
// The caller repeats the call for as long as the request lasts.
void CRiderView::doStunt(HavokBike* bike, int stunt, int reversed) {
    const s32 riderMotion = listEntry(bike->riderAttributes.riderStuntList, stunt);
    const s32 bikeMotion = listEntry(bike->riderAttributes.bikeStuntList, stunt);
    // In states 4 and 5 a stunt is already running, so the request can only hold it. With 2.0
    // motionFrames the hold window is 1.0 to 1.08; direction 2 stops the frame there, and it stays
    // inside the window until the request ends.
    if (riderMotion == -1 || riderState == 4 || riderState == 5) {
        const s32 cur = static_cast<s32>(currentMotion);
        if (isStuntMotion(cur) && stuntCanHold[cur - 27] && riderMotion != -1 &&
            currentFrame > motionFrames / 2 && currentFrame < motionFrames / 2 + 0.08f) {
            direction = 2;
            stuntFrames += 1;
        }
        return;
    }
    // Only stunt motions start a stunt: anything else in a list (or a bike motion outside the stunts) is
    // a damaged list and starts nothing.
    if (!isStuntMotion(riderMotion) || (bikeMotion != -1 && !isStuntMotion(bikeMotion))) {
        x_printf("CRiderView: stunt %d names motions %d and %d, not stunt motions; ignored\n", stunt,
                 riderMotion, bikeMotion);
        return;
    }
    bike->inStunt = 1;
    CStats& st = bike->bikeStats;
    // A jump records at most eight stunts.
    if (st.numStuntsThisJump < 8) {
        st.stuntsPerformedThisJump[st.numStuntsThisJump] = stunt;
        st.stuntLanded[st.numStuntsThisJump] = 0;
        st.numStuntsThisJump += 1;
    }
    // The newest record: after the first stunt of a jump the count is 1 and e is 0.
    const s32 e = st.numStuntsThisJump - 1;
    // Rider motion 27 reads entry 0, worth 200 points and named Superman.
    st.stuntPointValue[e] = static_cast<s32>(stuntPointValue[riderMotion - 27]);
    std::strncpy(st.stuntName[e], stuntNames[riderMotion - 27], sizeof st.stuntName[e] - 1);
    stuntFrames = 0;
    // State 5 means that the bike has a motion of its own, state 4 that only the rider moves and
    // the bike gets motion 22.
    const s32 state = bikeMotion != -1 ? 5 : 4;
    const bool blending = startMotion(riderMotion, 0, bikeMotion != -1 ? bikeMotion : 22,
                                      bikeMotion != -1 ? static_cast<u32>(reversed) : 0, state, 1);
    if (!blending) {
        currentFrame = 0;
        // startMotion was given the bike's mirror, which is 0 when the bike has no motion. A
        // reversed stunt for the rider alone would lose its mirroring without this line and its
        // counterpart for blending below.
        doMirror = static_cast<u32>(reversed); // the rider's mirror whatever the bike's
    } else {
        blendMirror = reversed;
    }
}

// Turns the crash states of bike and rider into a motion. It is called on each update of a crash,
// so the lambda loads a motion only when it isn't current; otherwise it would restart forever.
void CRiderView::getCrashMotion(HavokBike* bike, CRiderModel* rider) {
    auto crash = [&](u32 m) {
        if (currentMotion == m) return;
        direction = 1;
        LoadMotion(static_cast<int>(m), 1, true, false);
    };
    // The bike's crashState 1 overrides whatever the rider's own state says.
    if (bike->crashState == 1) {
        holdCrash = 0;
        crash(19);
    } else {
        // A negative state becomes a huge unsigned number and fails every range below, so it keeps
        // the current motion, as do values from 70 up.
        const u32 c = static_cast<u32>(rider->riderCrashState);
        if (c <= 5) {
            crash(17);
        } else if (c <= 9 || (c >= 30 && c <= 40) || (c >= 42 && c <= 44)) {
            // holdCrash 0 lets UpdateFrame restart the motion from frame 0 at its end once
            // riderState is 10; holdCrash 1 leaves it resting on the last frame.
            holdCrash = 0, crash(16);
        } else if ((c >= 10 && c <= 13) || (c >= 18 && c <= 21) || (c >= 46 && c <= 53) ||
                   (c >= 62 && c <= 69)) {
            holdCrash = 0, crash(12);
        } else if (c == 25 || c == 29 || c == 57 || c == 61) {
            holdCrash = 1, crash(15);
        } else if (c == 41 || c == 45) {
            holdCrash = 1, crash(21);
        } else if (c < 70) { // on the ground upside down, on the back or side with a direction
            holdCrash = 1;
            // UpdateFrame follows motion 13 with 14, so 14 must count as already chosen here;
            // otherwise 13 would be loaded again.
            if (currentMotion != 14) crash(13);
        }
    }
    // Becomes riderState when the blend ends. In state 10 checkTurns does nothing and UpdateFrame
    // doesn't run the motion backwards.
    gotoState = 10;
    if (bikeView) {
        bikeView->setCurrentFrame(0);
        bikeView->doStunt(22, 0, 0);
    }
}

// The getB variants give the same mapping for the incoming motion of a blend, using its length.
// With a length of 2, a lean of 15 degrees gives frame 1.
f32 CRiderView::getTurnDegreesFrame(f32 lean) { return mapFrame(lean, motionFrames, 30.0f, 1.0f); }
f32 CRiderView::getBTurnDegreesFrame(f32 lean) { return mapFrame(lean, blendMotionFrames, 30.0f, 1.0f); }
f32 CRiderView::getSlideDegreesFrame(f32 lean) { return mapFrame(lean, motionFrames, 50.0f, 1.36f); }
f32 CRiderView::getBSlideDegreesFrame(f32 lean) { return mapFrame(lean, blendMotionFrames, 50.0f, 1.36f); }
// Full pitch reaches the middle of the motion: 55 degrees with length 2 gives frame 1.
f32 CRiderView::getWheelieDegreesFrame(f32 pitch) { return mapFrame(pitch, motionFrames, 55.0f, 2.0f); }
// A whip of -0.5 with length 2 gives frame 0.5; the sign is dropped because mirroring expresses
// the side. Nothing is clamped here, unlike in mapFrame.
f32 CRiderView::getWhipDegreesFrame(f32 p) { return motionFrames / 2 * std::fabs(p); }
f32 CRiderView::getBWhipDegreesFrame(f32 p) { return blendMotionFrames / 2 * std::fabs(p); }

// Returns 1 for a left turn, 2 for a right one and 0 for none. A non-zero result makes UpdateFrame
// take the frame from the lean.
u32 CRiderView::checkTurns(HavokBike* bike) {
    const f32 lean = bike->bikeRoll;
    if (riderState == 10) return 0;
    // Flag and lean must agree: left needs a positive roll and right a negative one. A turn flag
    // while the bike still leans the other way counts as no turn.
    const bool left = has(bike->flags, BIKE_LEFT_TURN) && lean > 0;
    const bool right = !left && has(bike->flags, BIKE_RIGHT_TURN) && lean < 0;
    if (left || right) {
        const s32 state = left ? 2 : 3;
        // The motion is loaded on a change of state only; later calls just refresh the mirror and
        // direction.
        if (riderState != state) {
            LoadMotion(9, 1, false, true);
            if (bikeView) bikeView->doStunt(22, left ? 0 : 1, 0);
        }
        if (!doTransition) {
            doMirror = left ? 0 : 1, direction = 1, riderState = state;
            return left ? 1 : 2;
        }
        // While blending, the incoming turn starts at the frame that fits the present lean, so it
        // doesn't begin upright.
        blendCurrentFrame = getBTurnDegreesFrame(lean);
        blendMirror = left ? 0 : 1, gotoState = state, blendDir = 1;
        return 0;
    }
    // Motion 9 is still loaded although no turn is flagged, so the frame keeps following the lean
    // and the turn unwinds as the bike straightens.
    return currentMotion == 9 ? 1 : 0;
}

// Plays the stop motion and the turns made while standing. startDone marks a stop in progress.
// Non-zero claims the update, so UpdateFrame skips checkTurns.
u32 CRiderView::checkStops(HavokBike* bike) {
    // Moving again, or not stopped for long enough. A stop in progress runs back to its start,
    // while a standing turn (states 12 and 13) first runs on to its end. UpdateFrame clears
    // startDone at frame 0, which ends this phase.
    if (bike->stoppedCounter < 11) {
        if (startDone == 0) return 0;
        direction = (riderState == 12 || riderState == 13) ? 1 : 0;
        return 1;
    }
    if (startDone == 0) {
        if (currentMotion == 1) {
            startDone = 1, direction = 1;
        } else {
            startMotion(1, 1, 2, 0, 1, 1);
            startDone = 1;
        }
        return 1;
    }
    // The exact comparison works because UpdateFrame limits a finished motion to this same
    // expression. Until then the turns wait, so the stop is completed first.
    const bool stopEnded = currentMotion == 1 && currentFrame == motionFrames - 0.02f;
    if (!stopEnded && riderState != 12 && riderState != 13) return 1;
    // Loads a standing turn from frame 0 for rider and bike, or, when it is already loaded, holds
    // it once past its middle.
    auto stoppedTurn = [&](u32 m, u32 bikeMotion, s32 state) {
        if (currentMotion == m) {
            if (currentFrame > motionFrames / 2) direction = 2;
            return;
        }
        currentFrame = 0;
        if (bikeView) bikeView->setCurrentFrame(0);
        LoadMotion(static_cast<int>(m), 1, false, true);
        if (bikeView) bikeView->doStunt(static_cast<s32>(bikeMotion), 0, 0);
        direction = 1, riderState = state, startDone = 1;
    };
    // A wheel turned to the other side doesn't switch the pose directly. The current turn runs out
    // with direction 1, UpdateFrame returns to motion 1 and state 1, and the opposite turn can
    // start from there.
    if (bike->frontWheelTurnRight && riderState != 12)
        stoppedTurn(3, 4, 13);
    else if (bike->frontWheelTurnLeft) {
        if (riderState == 13)
            direction = 1;
        else
            stoppedTurn(5, 6, 12);
    } else
        direction = 1;
    return 1;
}

u32 CRiderView::checkPreloads(HavokBike* bike) {
    // Turns (2, 3) and slides (7, 8) take priority over a preload.
    if (riderState == 2 || riderState == 3 || riderState == 7 || riderState == 8) return 0;
    if (has(bike->viewFlags, BIKE_PRELOAD)) {
        if (riderState == 11) {
            // Held just past the middle while the preload flag lasts.
            if (currentMotion == 69 && currentFrame > motionFrames / 2) direction = 2;
            return 1;
        }
        if (currentMotion == 69) return 0;
        startMotion(69, 0, 70, 0, 11, 1);
        return 1;
    }
    // The flag has gone: the motion is let go, and the 0 result lets the later checks choose.
    if (riderState == 11) direction = 1;
    return 0;
}

u32 CRiderView::checkWheelies(HavokBike* bike) {
    if (riderState == 4 || riderState == 5 || !has(bike->flags, BIKE_WHEELIE)) return 0;
    // Returning 1 matters here: it sets wheelieUpdate, which keeps checkTurns from driving the
    // turn forwards again.
    if (currentMotion == 9 && currentFrame > 0.06f) {
        direction = 0; // the turn unwinds first
        return 1;
    }
    if (riderState == 15) {
        if (currentFrame > motionFrames / 2 && currentMotion == 75) direction = 2;
        return 1;
    }
    startMotion(75, 0, 76, 0, 15, 1);
    return 1;
}

u32 CRiderView::checkPowerslides(HavokBike* bike, f32 lean) {
    const bool left = has(bike->flags, BIKE_POWERSLIDE_LEFT), right = has(bike->flags, BIKE_POWERSLIDE_RIGHT);
    // Needs a slide flag and a speed above zero, and gives way to a running stunt.
    if ((!left && !right) || !(100 * bike->linearVelocityMag > 0) || riderState == 4 || riderState == 5)
        return 0;
    if ((right && riderState != 8) || (left && riderState != 7)) {
        holdStunt = 1;
        const s32 state = right ? 8 : 7;
        const u32 mirror = right ? 1 : 0;
        LoadMotion(71, 0, false, true);
        if (bikeView) bikeView->doStunt(72, static_cast<s32>(mirror), static_cast<s32>(doTransition));
        if (!doTransition) {
            // Direction 2 stops the normal stepping, since UpdateFrame derives the frame of motion
            // 71 from the lean.
            direction = 2, currentFrame = 0, doMirror = mirror, riderState = state;
        } else {
            blendCurrentFrame = getBSlideDegreesFrame(lean);
            blendMirror = static_cast<s32>(mirror), gotoState = state, blendDir = 2;
        }
        return 0;
    }
    // An established slide ends the chain of checks only before frame 0.5; after that the checks
    // behind it get their turn.
    return currentFrame < 0.5f ? 1 : 0;
}

// Runs the acceleration motion, called on a fresh throttle edge and then for as long as state 9 is
// current or pending.
void CRiderView::doAccelerate(HavokBike* bike) {
    // Also false in stunt states 4 and 5, which acceleration must not interrupt.
    const bool notAccelerating = riderState != 4 && riderState != 5 && riderState != 9 && gotoState != 9;
    if (has(bike->flags, BIKE_ON_GROUND) && std::fabs(bike->bikeRoll) < 15.0f && notAccelerating) {
        startMotion(10, 0, 22, 0, 9, 1);
        holdFrames = 0;
    } else if (riderState == 9) {
        // With the throttle open, the pose freezes past the middle for up to 120 updates, then
        // plays on. The count starts again with the next acceleration.
        if (has(bike->flags, BIKE_THROTTLE_UP) && currentFrame > motionFrames / 2 && holdFrames < 120) {
            direction = 2;
            holdFrames += 1;
        } else {
            direction = 1;
        }
    } else {
        direction = 1, holdFrames = 0;
    }
}

// A non-zero result makes UpdateFrame take the frame from the whip amount.
u32 CRiderView::doInAirWhip(HavokBike* bike) {
    const f32 p = bike->inAirWhipPercent;
    if (currentMotion == 7) {
        // A whip that changes sides flips the mirror of rider and bike without reloading; an
        // amount of exactly 0 keeps the last side.
        const u32 mirror = p > 0 ? 0 : p < 0 ? 1 : doMirror;
        doMirror = mirror;
        if (bikeView) bikeView->doMirror = mirror;
        return 1;
    }
    if (has(bike->flags, BIKE_LEFT_INAIR) || has(bike->flags, BIKE_RIGHT_INAIR)) {
        const u32 mirror = p <= 0 ? 1 : 0;
        // Direction 2, because the frame comes from the whip amount and not from stepping.
        startMotion(7, 0, 8, mirror, 14, 2);
        return 1;
    }
    return 0;
}

// One step of a blend, run instead of the usual selection and stepping. UpdateFrame has already
// sampled the outgoing pose into angleArray. The incoming pose is blended in, and the last step
// makes the incoming motion the current one.
void CRiderView::checkTransition(HavokBike* bike) {
    if (!drawable) return;
    // Both poses are mirrored before they are mixed, because the two motions may have different
    // mirrors.
    if (doMirror) kvAnimMirrorAnglesFast(angleArray, &skel);
    const f32 lean = bike->bikeRoll;
    const f32 justBelowTenth = 0.099999994f;
    bool placed = true;
    // Turns, slides and whips take their frame from the bike at each step; other motions advance
    // by 0.02 at the end of this method.
    if (gotoState == 2 || gotoState == 3) {
        blendCurrentFrame = getBTurnDegreesFrame(lean);
        // With a length of 2, a lean of 15 degrees maps to frame 1, which is cut to just under
        // 0.1, so the blend heads for a shallow turn. Coming out of slide motion 71, the full
        // value is kept.
        if (currentMotion != 71 && blendCurrentFrame > justBelowTenth) blendCurrentFrame = justBelowTenth;
    } else if (gotoState == 7 || gotoState == 8) {
        blendCurrentFrame = getBSlideDegreesFrame(lean);
    } else if (gotoState == 14) {
        blendCurrentFrame = getBWhipDegreesFrame(bike->inAirWhipPercent);
        if (blendCurrentFrame > justBelowTenth) blendCurrentFrame = justBelowTenth;
    } else {
        placed = false;
    }
    if (placed && bikeView) bikeView->setBlendFrame(blendCurrentFrame);
    if (blendAnim) {
        kvAnimGetAngle(blendAngleArray, blendAnim, blendAnimBytes, &skel, blendCurrentFrame, 0);
        if (blendMirror) kvAnimMirrorAnglesFast(blendAngleArray, &skel);
        // Starting from 0, transCount gives factors of 0, 1/3 and 2/3 on three successive calls;
        // the third call then completes the change.
        kvAnimBlendMotion(angleArray, angleArray, blendAngleArray, &skel, transCount / 3.0f);
    }
    transCount += 1.0f;
    CModel* model = CModel::modelPtr;
    CRiderModel* rider =
        model && modelObjectId >= 0 && static_cast<size_t>(modelObjectId) < model->objects.size()
            ? dynamic_cast<CRiderModel*>(model->objects[modelObjectId])
            : nullptr;
    if (rider)
        IKMotion(rider, bike);
    else
        kvAnimGetMatriciesFast(bonePalette, angleArray, &skel, &worldTransform);
    if (transCount < 3.0f) {
        // State 6 marks a blend in progress, so no check mistakes it for the old or the new state.
        riderState = 6;
    } else {
        // Saved before LoadMotion and put back after it, so the new motion carries on from the
        // frame the blend had reached.
        const f32 frame = blendCurrentFrame;
        transCount = 0, doTransition = 0, currentFrame = 0;
        riderState = gotoState, gotoState = -1;
        doMirror = static_cast<u32>(blendMirror);
        LoadMotion(static_cast<int>(blendMotion), blendReverse, false, false);
        currentFrame = frame;
        direction = static_cast<u32>(blendDir);
    }
    if (!placed) {
        blendCurrentFrame += 0.02f;
        if (blendCurrentFrame > blendMotionFrames) blendCurrentFrame = blendMotionFrames - 0.02f;
        if (bikeView) bikeView->setBlendFrame(blendCurrentFrame);
    }
}

// The rider must be found first, since his bikeId names the bike. On a null result *rider may
// still be set.
HavokBike* CRiderView::riderAndBike(CRiderModel** rider) {
    CModel* model = CModel::modelPtr;
    auto objectAt = [&](s32 id) -> CModelObject* {
        return model && id >= 0 && static_cast<size_t>(id) < model->objects.size() ? model->objects[id]
                                                                                   : nullptr;
    };
    *rider = castExact<CRiderModel>(objectAt(modelObjectId));
    return *rider ? castExact<HavokBike>(objectAt((*rider)->bikeId)) : nullptr;
}

// Returns the requested stunt number, or -1 with mirrored left untouched. The previous message is
// looked at as well, so a request is still seen one update later.
int CRiderView::askedStunt(HavokBike* bike, int* mirrored) {
    s32 amount = 0;
    if (bike->checkMessage(BIKEACTION_STUNT))
        amount = bike->pressed[17];
    else if (bike->checkLastMessage(BIKEACTION_STUNT))
        amount = bike->lastPressed[17];
    else
        return -1;
    *mirrored = amount < 0;
    return amount < 0 ? -amount : amount;
}

// The time argument is unused; UpdateFrame measures with globalTime.
void CRiderView::update(C3DView* view, f32) { UpdateFrame(view, 0); }

// Samples the pose, selects a motion, advances the frame, poses the skeleton, then reports to the
// bike and handles the end of the motion. The pose uses the frame from before the advance, so a
// step becomes visible on the next update.
void CRiderView::UpdateFrame(C3DView*, unsigned int) {
    if (CPauseObj::pauseSwitch == 1 || !drawable || !anim) return;
    CRiderModel* rider = nullptr;
    HavokBike* bike = riderAndBike(&rider);
    if (!bike) return;
    // A gap above 0.03 s doubles the step from 0.02 to 0.04, so motions keep their pace at a lower
    // update rate.
    const bool doubleFrame = globalTime - lastUpdateTime > 0.03f;
    lastUpdateTime = globalTime;
    selectHeadTarget(bike);
    const bool up = has(bike->flags, BIKE_THROTTLE_UP);
    // A throttle edge counts only while accelCount is 0. It then runs up to 120 and returns to 0,
    // so quick repeated presses don't restart the acceleration.
    bool edge = up && !oldAccel && accelCount == 0;
    oldAccel = up;
    if (edge) accelCount = 1;
    if (accelCount != 0) accelCount = accelCount < 120 ? accelCount + 1 : 0;
    if (currentFrame < 0) currentFrame = 0;
    // Must precede the selection: checkTransition and IKMotion both work on these angles.
    kvAnimGetAngle(angleArray, anim, animBytes, &skel, currentFrame, 0);
    const f32 lean = bike->bikeRoll;

    // Motion selection.
    int mirrored = 0;
    bool stopUpdate = false, wheelieUpdate = false, noSlideMapping = false;
    u32 turnResult = 0, whipResult = 0;
    // Recovery comes first and overrides even a blend in progress.
    if (has(bike->flags, BIKE_RECOVER) || has(bike->lastFlags, BIKE_RECOVER)) {
        currentFrame = 0;
        if (bikeView) bikeView->setCurrentFrame(0);
        startMotion(0, 0, 22, 0, 0, 1);
        riderState = 0, direction = 1;
    } else if (doTransition) {
        const int s = askedStunt(bike, &mirrored);
        // The first stunt asked for during a blend is remembered and tried afterwards; the early
        // return below keeps it from being cleared.
        if (missedStunt == -1 && s >= 0) missedStunt = s, missedReverse = mirrored;
        checkTransition(bike);
        return;
    } else if (rider->riderState != 0) {
        isCrashing = 1;
        if (bikeView) bikeView->isCrashing = 1;
        getCrashMotion(bike, rider);
    } else if (bike->postCrashHitGround != 0) {
        // Short hops count as ground: 10 frames in the air with 0.4 s to landing is not air, but
        // 10 frames with 0.9 s is, and so are 30 frames with 0.4 s.
        const bool air =
            has(bike->flags, BIKE_INAIR) && !(bike->framesInAir <= 20 && bike->getTimeToLand() <= 0.5f);
        if (air) {
            const int s = askedStunt(bike, &mirrored);
            // getNewStunt is set once a running stunt has been released, so one following request
            // is queued while that stunt plays out.
            if (getNewStunt && s >= 0)
                newStuntNumber = s, newStuntReversed = static_cast<u8>(mirrored), getNewStunt = 0;
            if (riderState == 11) direction = 1;
            // A present request goes before a missed one, and that before a queued one. All three
            // wait for holdStunt.
            if (s >= 0 && holdStunt) {
                doStunt(bike, s, mirrored), newStuntNumber = -1;
            } else if (missedStunt >= 0 && holdStunt) {
                doStunt(bike, missedStunt, missedReverse), newStuntNumber = -1;
            } else if (newStuntNumber >= 0 && holdStunt) {
                // Without state 0, doStunt would take the queued request as a hold of the old
                // stunt.
                holdStunt = 0, riderState = 0;
                doStunt(bike, newStuntNumber, newStuntReversed), newStuntNumber = -1;
            } else if (riderState == 4 || riderState == 5) {
                // No request is left, so the stunt plays on to its end, and holdStunt 0 blocks a
                // new one meanwhile.
                getNewStunt = 1, holdStunt = 0, direction = 1;
            } else if (bike->inAirWhipPercent != 0) {
                whipResult = doInAirWhip(bike);
            } else {
                bike->inStunt = 0;
            }
        } else if (checkPreloads(bike)) {
        } else if (bike->inAirWhipPercent != 0) {
            // On the ground the checks run in order of priority. A branch with an empty body is
            // deliberate: its check has already done the work, and its non-zero result ends the
            // chain.
            whipResult = doInAirWhip(bike);
        } else if ((wheelieUpdate = checkWheelies(bike) != 0)) {
        } else if (checkPowerslides(bike, lean)) {
        } else if ((stopUpdate = checkStops(bike) != 0)) {
        } else if (edge || riderState == 9 || gotoState == 9) {
            doAccelerate(bike);
        } else if (riderState == 4 || riderState == 5) {
            const s32 cur = static_cast<s32>(currentMotion);
            // Touching down in a landable stunt at or past its middle marks the newest record as
            // landed and returns the rider to a riding motion.
            if (isStuntMotion(cur) && stuntCanLand[cur - 27] && currentFrame >= motionFrames / 2 &&
                bike->bikeStats.numStuntsThisJump > 0) {
                bike->bikeStats.stuntLanded[bike->bikeStats.numStuntsThisJump - 1] = 1;
                getRiderMotion(bike);
            }
            holdStunt = 0, direction = 1;
        } else if (riderState == 15 || riderState == 11) {
            holdStunt = 0, direction = 1;
        } else if (riderState == 14) {
            direction = 2;
        } else if ((riderState == 7 || riderState == 8) && std::fabs(lean) < 10.0f) {
            // Nearly upright, the slide is stepped back to its start instead of following the
            // lean.
            noSlideMapping = true, direction = 0;
        }
    }
    // After the selection; a bike not yet back on the ground after its crash chooses nothing.
    if (!(bike->postCrashHitGround == 0 && rider->riderState == 0 && !has(bike->flags, BIKE_RECOVER) &&
          !has(bike->lastFlags, BIKE_RECOVER))) {
        // A selection was made, so a stunt missed during an earlier blend has had its chance.
        missedStunt = -1;
        const bool inStuntState = riderState == 4 || riderState == 5 || gotoState == 4 || gotoState == 5;
        // With reverse set, a motion not held by a stunt, stop or crash state runs back towards
        // frame 0. checkTurns comes after this and may send it forwards again.
        if (!inStuntState && !stopUpdate && reverse && riderState != 10) direction = 0;
        if (!has(bike->flags, BIKE_INAIR)) {
            if (currentMotion == 7 && bike->inAirWhipPercent == 0)
                getRiderMotion(bike);
            else if (!stopUpdate && !wheelieUpdate)
                turnResult = checkTurns(bike);
            // Ground contact ends the stunt, drops the queued one and permits the next.
            bike->inStunt = 0, holdStunt = 1, getNewStunt = 0, newStuntNumber = -1;
        }
    }

    if (doTransition) riderState = 6;
    if (bike->postCrashHitGround && rider->riderState == 0) {
        isCrashing = 0;
        if (bikeView) bikeView->isCrashing = 0;
    }
    if (doMirror) kvAnimMirrorAnglesFast(angleArray, &skel);
    if (!doTransition) {
        const f32 step = doubleFrame ? 0.04f : 0.02f;
        if (direction == 1) currentFrame += step;
        if (direction == 0) currentFrame -= step;
        auto limited = [&](f32 mapped) {
            // The frame may rise by at most 0.02 beyond the step but may fall at once: from 0.10,
            // a mapped 0.5 gives 0.12 and a mapped 0.05 gives 0.05. Sudden changes of lean
            // therefore don't make the pose jump.
            return mapped < currentFrame + 0.02f ? mapped : currentFrame + 0.02f;
        };
        if (turnResult)
            currentFrame = limited(getTurnDegreesFrame(lean));
        else if (currentMotion == 71 && !noSlideMapping)
            currentFrame = limited(getSlideDegreesFrame(lean));
        else if (currentMotion == 75)
            currentFrame = limited(getWheelieDegreesFrame(bike->bikePitch));
        else if (whipResult)
            currentFrame = limited(getWhipDegreesFrame(bike->inAirWhipPercent));
    }
    IKMotion(rider, bike);

    // Whether landing now would crash the stunt, and how long it has been held.
    const s32 cur = static_cast<s32>(currentMotion);
    // Set while landing would spoil the stunt. With length 2, motion 27 sets it until about 1.917,
    // while landable motion 35 sets it only before frame 1. A stunt still being blended in counts
    // too.
    u8 crashFlag = 0;
    if (currentMotion != 69) {
        if (riderState == 4 || riderState == 5)
            crashFlag = isStuntMotion(cur) && currentFrame < motionFrames - 0.083333f &&
                        (stuntCanLand[cur - 27] == 0 || currentFrame < motionFrames / 2);
        else
            crashFlag = gotoState == 4 || gotoState == 5;
    }
    bike->stuntCrashFlag = crashFlag;
    if (bike->inStunt && bike->bikeStats.numStuntsThisJump > 0)
        bike->bikeStats.stuntsHeldThisJump[bike->bikeStats.numStuntsThisJump - 1] =
            static_cast<f32>(stuntFrames);

    // A turn that has unwound to its start gives way to a riding motion.
    if (currentFrame <= 0.02f && (riderState == 2 || riderState == 3)) getRiderMotion(bike);
    // Clearing startDone tells checkStops that the stop motion has fully run back.
    if (currentFrame <= 0) currentFrame = 0, startDone = 0;
    if (!doTransition && bikeView) bikeView->setCurrentFrame(currentFrame);
    // The end of the motion: the frame is kept 0.02 short of it, the value checkStops compares
    // with.
    if (currentFrame + 0.02f > motionFrames) {
        currentFrame = motionFrames - 0.02f;
        const int asked = askedStunt(bike, &mirrored);
        if (!reverse) {
            if (asked < 0) {
                // A whip (state 14) stays; other motions give way to a riding motion, and stunts
                // are permitted again.
                if (riderState != 14) {
                    holdStunt = 1, bike->inStunt = 0;
                    getRiderMotion(bike);
                }
            } else if (holdStunt == 0) {
                // The request outlasted the released stunt, so state 0 lets it start anew on the
                // next update.
                holdStunt = 1, riderState = 0;
            }
            if (newStuntNumber != -1) holdStunt = 1, riderState = 0;
        } else if (currentMotion == 13) {
            LoadMotion(14, 1, false, true);
            direction = 1;
        } else if (riderState == 10 && holdCrash == 0) {
            // Loops the crash motion.
            currentFrame = 0;
        } else if (riderState == 12 || riderState == 13) {
            // A finished standing turn returns rider and bike to the stop pose in state 1, held by
            // direction 2.
            currentFrame = 0;
            if (bikeView) bikeView->setCurrentFrame(0);
            LoadMotion(1, 1, false, false);
            if (bikeView) bikeView->doStunt(2, 0, 0);
            setCurrentFrame(-1.0f);
            if (bikeView) bikeView->setCurrentFrame(currentFrame);
            direction = 2, riderState = 1;
        }
    }
}

// Applies limb IK and head tracking to the sampled angles. The matrices are needed first because
// the limb targets are read from them, and again at the end to include the changes.
void CRiderView::IKMotion(CRiderModel* rider, HavokBike* bike) {
    kvAnimGetMatriciesFast(bonePalette, angleArray, &skel, &worldTransform);
    if (bike->isIK && rider->riderState == 0 && pIk) {
        const rqVector3d d = bike->getRiderDisplacement();
        _ikProcess* order[4] = {pIk->ikpLeftFoot, pIk->ikpRightHand, pIk->ikpRightFoot, pIk->ikpLeftHand};
        // All targets are collected before a job runs, so solving one limb cannot shift the target
        // of another.
        for (_ikProcess* job : order) {
            if (!job) continue;
            _vector3d at;
            kvAnimGetBonePositionFast(&at, bonePalette, &skel, static_cast<u16>(job->bone));
            // A bone at (1, 2, 3) with displacement (0.5, 0.25, 1) gets the target (1.5, 1.75, 2):
            // x is added, y and z are subtracted.
            job->target = rqVector3d(at.x + d.x, at.y - d.y, at.z - d.z);
        }
        const rqVector3d& r = bike->rightDir;
        const rqVector3d& u = bike->upDir;
        const rqVector3d& f = bike->forwardDir;
        // The displacement is measured along the bike's own axes: (0, 0, 2) puts the rider two
        // units along forwardDir.
        rider->position = rqVector3d(bike->position.x + r.x * d.x + u.x * d.y + f.x * d.z,
                                     bike->position.y + r.y * d.x + u.y * d.y + f.y * d.z,
                                     bike->position.z + r.z * d.x + u.z * d.y + f.z * d.z);
        for (_ikProcess* job : order)
            if (job) IK_ServiceProcess(this, job);
    } else if (rider->riderState == 0) {
        // Without IK he sits at the bike's position. A rider whose riderState is non-zero keeps
        // his own position.
        rider->position = bike->position;
    }
    _vector3d axis;
    Q_GetAxis(&angleArray->angles[15], &axis);
    // TrackHead reads these angles, so they must be fetched before it is called.
    curHeadAxis = rqVector3d(axis.x, axis.y, axis.z);
    TrackHead(bike);
    kvAnimGetMatriciesFast(bonePalette, angleArray, &skel, &worldTransform);
}

// Draws the pose last built by UpdateFrame, placed by the rider's own orientation and position.
void CRiderView::render(C3DView* view) {
    CRiderModel* rider = nullptr;
    HavokBike* bike = riderAndBike(&rider);
    CObjectDescription* desc = CResourceStorage<CObjectDescription>::instance.get(descriptionId);
    const CGameOptions* options = CRqGame::gameOptions;
    if (!rider || !bike || !desc || !drawable || !options || !(options->gameOptions & 0x2000)) return;
    _matrix4 fixed, turn, l2w;
    Q_SetupMatrix(&rider->qOrientation, &turn);
    turn.M[3][0] = rider->position.x, turn.M[3][1] = rider->position.y, turn.M[3][2] = rider->position.z;
    const _vector3d angles = {static_cast<f32>(M_PI / 2), 0, static_cast<f32>(M_PI)};
    M4_SetRotationsXYZ(&fixed, &angles);
    if (options->_cheatList & (1u << CHEAT_TINY)) // a quarter of the size, scaled first
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) fixed.M[r][c] *= 0.25f;
    M4_Mult(&l2w, &turn, &fixed);
    kvEngineSetLocalToWorld(&l2w);
    calculateLodDepthClip(view, rider);
    if (LOD == -1) {
        // Out of range: CPU riders and those who aren't crashing are skipped.
        if (bike->isCPU || bike->crashState == 0) return;
        LOD = 0; // a crashing human rider stays in sight
    }
    // On the slowest performance level, distant CPU riders are dropped to save drawing.
    if (CRqGame::performance == PERFORMANCE_VERY_SLOW && bike->isCPU) {
        if (beyondLod2(depth)) return;
    }
    setupLights(flashModeOf(bike));
    if (options->_cheatList & (1u << CHEAT_BIGHEAD))
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) bonePalette[15].M[r][c] *= 3.0f;
    kvDisplayActivateView(&view->_view3d);
    CGeometry* g = skinnedGeometry(desc);
    if (!g) return;
    // The missing-geometry return lies before this call, so the cache is switched back on whenever
    // it was switched off.
    kvTextureDisableCache();
    kvEngineDrawGeometry(g->geo);
    kvTextureEnableCache();
}

// Chooses which other bike the head follows. A target is kept for about 30 updates, then a pause
// of 300 follows before the next search for the nearest bike.
void CRiderView::selectHeadTarget(HavokBike* bike) {
    headTimer -= 1;
    // The timer is counted down even before startRace is set, so it may already be below zero
    // here; the last branch deals with that.
    if (bike->startRace == 0) return;
    const u32 racers = CRqGame::numOfTotalRacers < 8 ? CRqGame::numOfTotalRacers : 8;
    auto track = [&](s32 i) {
        doTrack = 1, closestBike = i;
        myPosition = bike->position, closestBikePos = CRqGame::bike[i]->position;
    };
    // While the timer runs, only the two positions are refreshed.
    if (headTimer > 0) {
        if (doTrack == 1 && closestBike >= 0 && closestBike < 8 && CRqGame::bike[closestBike])
            myPosition = bike->position, closestBikePos = CRqGame::bike[closestBike]->position;
    } else if (headTimer == 0) {
        if (doTrack == 1) {
            headTimer = 300, doTrack = 0;
            return;
        }
        headTimer = 30;
        s32 best = -1;
        // Compared with squared distances, so only bikes within 100 units qualify.
        f32 bestD = 10000.0f;
        for (u32 i = 0; i < racers; ++i) {
            HavokBike* o = CRqGame::bike[i];
            if (!o || o == bike) continue;
            f32 d2;
            rqMathVectorDistanceSquared(&d2, &bike->position, &o->position);
            if (d2 < bestD) bestD = d2, best = static_cast<s32>(i);
        }
        if (best >= 0) track(best);
    } else if (doTrack == 0) {
        for (u32 i = 0; i < racers; ++i) {
            HavokBike* o = CRqGame::bike[i];
            // Only rivals at the same checkpoint qualify, and checkpoint 0 doesn't count.
            if (!o || o == bike || o->currentCheckPoint != bike->currentCheckPoint ||
                o->currentCheckPoint == 0)
                continue;
            const f32 dt = std::fabs(o->curWayTime - bike->curWayTime);
            // Equal way times are excluded. The loop doesn't stop at a match, so the last matching
            // index is followed.
            if (dt < 10.0f && dt > 0) {
                headTimer = 30;
                track(static_cast<s32>(i));
            }
        }
    }
}

// Turns the head bone gradually towards the tracked bike, or back to the centre when tracking
// stops.
void CRiderView::TrackHead(HavokBike* bike) {
    const f32 fiveDegrees = 0.0872665f, oneDegree = 0.0174533f;
    // Not tracking and almost centred: the animated head pose stays as it is.
    if (doTrack == 0 && currentAngle > -fiveDegrees && currentAngle < fiveDegrees) return;
    rqVector3d v(closestBikePos.x - myPosition.x, closestBikePos.y - myPosition.y,
                 closestBikePos.z - myPosition.z);
    rqVector3d f = bike->forwardDir;
    auto unit = [](rqVector3d& a) {
        const f32 l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        if (l > 0) a = rqVector3d(a.x / l, a.y / l, a.z / l); // a zero vector stays zero
    };
    unit(v), unit(f);
    const f32 c = v.x * f.x + v.y * f.y + v.z * f.z;
    const rqVector3d& rd = bike->rightDir;
    // Positive when the target lies on the rightDir side, which makes the target angle negative.
    const f32 r = v.x * rd.x + v.y * rd.y + v.z * rd.z;
    targetAngle = 0;
    if (doTrack == 1) {
        // Equals the arc cosine of c: straight ahead (c = 1) gives 0, and directly sideways (c =
        // 0) gives 90 degrees, limited to 45.
        targetAngle = static_cast<f32>(M_PI / 2) - x_asin(c);
        if (targetAngle > 0.785398f) targetAngle = 0.785398f;
    }
    if (r > 0) targetAngle = -targetAngle;
    // One degree per update, so a full turn of the head takes about 45 updates.
    if (currentAngle > targetAngle) currentAngle -= oneDegree;
    if (currentAngle < targetAngle) currentAngle += oneDegree;
    // The pose was mirrored earlier, so these two angles change sign to match it.
    if (doMirror) curHeadAxis.x = -curHeadAxis.x, curHeadAxis.z = -curHeadAxis.z;
    if (std::fabs(currentAngle) <= fiveDegrees) return;
    f32 sa, ca, sb, cb, sc, cc;
    // Rebuilds the head's quaternion from half angles, with currentAngle replacing the animated y
    // angle. With x and z at 0 the result is (0, sb, 0, cb), a plain rotation about y.
    x_accurateSincos(curHeadAxis.x / 2, &sa, &ca);
    x_accurateSincos(currentAngle / 2, &sb, &cb);
    x_accurateSincos(curHeadAxis.z / 2, &sc, &cc);
    Q_Set(&angleArray->angles[15], sa * cb * cc - ca * sb * sc, ca * sb * cc + sa * cb * sc,
          ca * cb * sc - sa * sb * cc, ca * cb * cc + sa * sb * sc);
}
