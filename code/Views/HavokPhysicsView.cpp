/*
 * Poses and draws a bike as a skinned skeleton. doStunt starts a motion, update turns the current
 * motion, or a blend into the next one, into bone angles in angleArray, and render lays the live
 * suspension and wheel spin over those angles before it builds bonePalette and draws. angleArray
 * and skel are shared between the two, so the physics-driven bones have to be written again after
 * an update replaces the angles. A pause stops the motion and these bones, but the last pose is
 * still drawn.
 */
#include "Views/HavokPhysicsView.h"

#include "Bases/MODEL/model.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "GameOptions.h"
#include "Models/BikeSuspension.h"
#include "Models/HavokBike.h"
#include "PauseObj.h"
#include "RqGame.h"
#include "base/x_math.h"
#include "base/x_vector.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/geometry.h"
#include "hal/render.h"

#include <cmath>

namespace {

// The highest bone index used below is 11, in both the angles and the palette.
constexpr u32 kBikeBones = 12;

// Overwrites the bone's rotation instead of adding to it. A quaternion takes the half angle: pi /
// 2 gives S and Axis.x of about 0.707.
void turnAboutX(_quaternion* q, f32 angle) {
    f32 s, c;
    x_accurateSincos(angle / 2, &s, &c);
    q->S = c, q->Axis.x = s, q->Axis.y = 0, q->Axis.z = 0;
}

} // namespace

CHavokPhysicsView::CHavokPhysicsView(int modelId, int descId, int racer, int motion, u32 mirror,
                                     void* motionFile)
    : CMotionView(modelId, descId, racer, motion, mirror, motionFile), inStunt(0), frontWheelAngle(0),
      backWheelAngle(0), transCount(0) {
    drawable = hasBones(kBikeBones, "CHavokPhysicsView");
}

CHavokPhysicsView::~CHavokPhysicsView() {}

void CHavokPhysicsView::doStunt(s32 s, s32 m, s32 f) {
    LoadMotion(s, 0, f != 0, false);
    inStunt = 1;
    // During a transition the old motion still plays with doMirror, so the new flag waits in
    // blendMirror until UpdateFrame moves it over at the end of the blend.
    if (doTransition == 1)
        blendMirror = m;
    else
        doMirror = static_cast<u32>(m);
}

void CHavokPhysicsView::update(C3DView* view, f32) {
    if (CPauseObj::pauseSwitch == 0) UpdateFrame(view, 0);
}

void CHavokPhysicsView::UpdateFrame(C3DView*, unsigned int) {
    if (!drawable) return;
    if (doTransition == 1 && blendAnim) {
        if (doMirror) kvAnimMirrorAnglesFast(angleArray, &skel);
        kvAnimGetAngle(blendAngleArray, blendAnim, blendAnimBytes, &skel, blendCurrentFrame, 0);
        if (blendMirror) kvAnimMirrorAnglesFast(blendAngleArray, &skel);
        kvAnimBlendMotion(angleArray, angleArray, blendAngleArray, &skel, transCount / 3);
        transCount += 1;
        kvAnimGetMatriciesFast(bonePalette, angleArray, &skel, &worldTransform);
        // The blend lasts three updates. The incoming motion then becomes the current one; its
        // frame and mirror flag are set after LoadMotion so that it carries on from where the
        // blend had it.
        if (transCount >= 3) {
            transCount = 0;
            doTransition = 0;
            LoadMotion(static_cast<s32>(blendMotion), blendReverse, false, false);
            currentFrame = blendCurrentFrame;
            doMirror = static_cast<u32>(blendMirror);
        }
        return;
    }
    transCount = 0;
    // Holds the frame just short of the end: with 30 frames, 29.99 becomes 29.98. The negated test
    // catches NaN too.
    if (!(currentFrame + 0.02f < motionFrames)) currentFrame = motionFrames - 0.02f;
    if (!anim) return;
    kvAnimGetAngle(angleArray, anim, animBytes, &skel, currentFrame, 0);
    if (doMirror) kvAnimMirrorAnglesFast(angleArray, &skel);
}

f32 CHavokPhysicsView::spinWheel(f32 angle, f32 v, bool* moved) {
    // v is in rad/s; 0.15915494 is 1 / (2 pi). A spin of 10 gives about 95.5 rev/min. Very slow
    // spin counts as standing still, and fast spin is capped.
    f32 rate = 60.0f * v * 0.15915494f; // rev/min
    if (std::fabs(rate) < 2.3148148f) rate = 0;
    if (std::fabs(rate) > 231.48148f) rate = rate < 0 ? -231.48148f : 231.48148f;
    *moved = rate != 0;
    // Each call advances by 1/60 s of rotation: 95.5 rev/min adds about 0.167 rad, and the cap
    // about 0.404.
    return rate != 0 ? x_fmod(angle + 6.2831855f * rate / 3600.0f, 3.1415927f) : angle;
}

void CHavokPhysicsView::render(C3DView* view) {
    CModel* model = CModel::modelPtr;
    HavokBike* bike =
        model && modelObjectId >= 0 && static_cast<size_t>(modelObjectId) < model->objects.size()
            ? dynamic_cast<HavokBike*>(model->objects[modelObjectId])
            : nullptr;
    CObjectDescription* desc = CResourceStorage<CObjectDescription>::instance.get(descriptionId);
    if (!bike || !desc || !drawable) return;
    const CGameOptions* options = CRqGame::gameOptions;
    if (!options || !(options->gameOptions & 0x4000)) return;

    _matrix4 fixed, turn, l2w;
    const _vector3d angles = {static_cast<f32>(M_PI / 2), 0, static_cast<f32>(M_PI)};
    M4_SetRotationsXYZ(&fixed, &angles);
    if (options->_cheatList & 0x100) // tiny bikes: a quarter of the size, scaled first
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) fixed.M[r][c] *= 0.25f;
    Q_SetupMatrix(&bike->qOrientation, &turn);
    turn.M[3][0] = bike->position.x, turn.M[3][1] = bike->position.y, turn.M[3][2] = bike->position.z;
    M4_Mult(&l2w, &turn, &fixed); // the fixed rotation first
    kvSetDefaultTestEnv1(1, 6, 100, 0, 0, 0, 1, 2);
    kvSetDefaultTestEnv2(1, 6, 100, 0, 0, 0, 1, 2);
    // The matrix and view must be set before calculateLodDepthClip, whose corner test depends on
    // them.
    kvEngineSetLocalToWorld(&l2w);
    kvDisplayActivateView(&view->_view3d);
    kvEngineBuildView(&view->_view3d);

    calculateLodDepthClip(view, bike);
    // Stored before the LOD test, so a bike that is not drawn has its distance updated too.
    bike->distanceToCameraSquaredInMeters = depth;
    if (LOD == -1) return;
    if (CRqGame::performance == PERFORMANCE_VERY_SLOW) {
        if (beyondLod2(depth)) return;
    }
    setupLights(flashModeOf(bike));
    const bool paused = CPauseObj::pauseSwitch != 0;
    if (!paused && bike->m_suspension && bike->getDistToGround() < 20.0f) {
        const f32 rest = bike->m_suspension->suspensionRestLength[0];
        const f32 c0 = bike->m_suspension->suspensionCurrentLength[0];
        const f32 c1 = bike->m_suspension->suspensionCurrentLength[1];
        // With rest 0.5 and current length 0.4, e1 is -20 + 1.75 x 10 = -2.5 and the bone turns by
        // -0.0125 rad; at full length it is -0.1.
        const f32 e1 = bike->lockSuspension ? 8.0f : -20.0f + 1.75f * (100 * rest - 100 * c1);
        turnAboutX(&angleArray->angles[10], ((25 * e1) / (100 * rest)) / 100);
        const f32 e2 = bike->lockSuspension ? 8.0f : -20.0f + 1.2f * (100 * rest - 100 * c0);
        // Bone 3 slides along a fixed direction at distance k. With rest 0.5, full length gives k
        // = 35 and a current length of 0.4 gives 29, so compression draws it in.
        const f32 k = 25 - (25 * e2) / (100 * rest);
        skel.boneArray[3].parentToBone.y = -k * x_sin(-4.23f);
        skel.boneArray[3].parentToBone.z = -k * x_cos(-4.23f);
    }
    if (!paused) {
        bool moved;
        frontWheelAngle = spinWheel(frontWheelAngle, bike->wheelInfo[0].m_spinVelocity, &moved);
        if (moved) turnAboutX(&angleArray->angles[4], frontWheelAngle);
        backWheelAngle = spinWheel(backWheelAngle, bike->wheelInfo[1].m_spinVelocity, &moved);
        if (moved) turnAboutX(&angleArray->angles[11], backWheelAngle);
    }
    // Has to follow the bone edits above, which reach the drawing only through this palette.
    kvAnimGetMatriciesFast(bonePalette, angleArray, &skel, &worldTransform);
    // Applied to the freshly built palette, so the doubling does not pile up from frame to frame.
    if (options->_cheatList & 0x8) // bouncy bikes: wheels twice as wide along their axles
        bonePalette[4].M[0][0] *= 2, bonePalette[11].M[0][0] *= 2;
    if (CGeometry* g = skinnedGeometry(desc)) kvEngineDrawGeometry(g->geo); // texture cache left on
}
