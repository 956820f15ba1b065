#include "Bases/VIEW/camera.h"

#include "Bases/VIEW/3DView.h"
#include "GameOptions.h"
#include "Hud/Hud.h"
#include "RqGame.h"
#include "base/x_vector.h"
#include "hal/display.h"

#include <cmath>

namespace {

rqVector3d cross(const rqVector3d& a, const rqVector3d& b) {
    return rqVector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

bool twoPlayers() { return CRqGame::gameOptions && CRqGame::gameOptions->numHumanPlayers >= 2; }

const rqVector3d zero(0.0f, 0.0f, 0.0f);

} // namespace

CCamera::CCamera()
    : Mode(8), subMode(0), cameraTargetId(-1), riderTargetId(-1), hudPointer(nullptr), teleport(0),
      viewPlaneDist(512.0f), freeCamButtons(0), rotationMultXY(0), rotationMultXZ(0), translationMult(75.0f),
      toAirCam(0), targetSpeed(0), targetAir(0), TargetPos(zero), camRLLimit(750), camFBLimit(1500),
      camUDLimit(200), tryLookPos(zero), lookPos(zero), lastLookPos(zero), lookRLLimit(400),
      lookFBLimit(4500), lookUDLimit(350), flatYForward(zero), flatYRight(zero), hbPos(zero), hbLookV(zero),
      forwardVec(0, 0, 1), rightVec(-1, 0, 0), upVec(0, 1, 0), bikeFocus(-1), offsetTheta(0), totalTheta(0),
      startMag(0), endMag(0), timeStep(0), startVec(zero), endVec(zero), panFreeze(0), hitGround(0),
      matrixCam(0), panVec(zero), phi(0), theta(0), rho(0), toPanCam(0), prevPanCam(0) {
    Q_Identity(&qOrientation);
    const bool two = twoPlayers();
    filterUM.setUp(two ? 2 : 12);
    filterRM.setUp(10);
    filterFM.setUp(10);
    filterUL.setUp(two ? 5 : 10);
    filterRL.setUp(5);
    filterFL.setUp(two ? 2 : 10);
    SetMode(8);
}

CCamera::~CCamera() {}

void CCamera::update(float) {
    f32 camRL = 750, camFB = 1500, camUD = 200, lookRL = 400, lookFB = 4500, lookUD = 350;
    if (Mode == 1 && subMode <= 2) {
        camFB = subMode == 0 ? 1500.0f : subMode == 1 ? 2500.0f : 3500.0f;
        if (twoPlayers()) camUD = 1.0f, lookFB = 1.0f;
    } else if (Mode == 2) {
        camRL = 1800, camFB = 8000, camUD = 700, lookFB = 1500;
    }
    camRLLimit = camRL, camFBLimit = camFB, camUDLimit = camUD;
    lookRLLimit = lookRL, lookFBLimit = lookFB, lookUDLimit = lookUD;
    if (Mode == 0 || Mode == 1 || Mode == 2 || Mode == 5 || Mode == 7) viewPlaneDist = 512.0f;
    // The modes' own routines come with the follow, crash, pregame, pan, free and track cameras.
}

void CCamera::doAction(const CPacket&, float) {}

void CCamera::SetMode(int mode) {
    const bool fromCrash = Mode == 2 && (mode == 1 || mode == 7);
    Mode = static_cast<u32>(mode);
    if (fromCrash) teleportIfFollowing();
    bikeFocus = -1;
    freeCamButtons = 0;
}

void CCamera::NextCameraSubMode() {
    if (++subMode == 3) subMode = 0;
}

// The pan orbit and the fly-in come with the pan and pre-race modes.
void CCamera::panCam(unsigned int, unsigned int) {}
void CCamera::skipPregame() {}

// The jump needs the follow camera's target and look; it comes with it.
void CCamera::teleportIfFollowing() {}

void CCamera::setupCamera(C3DView* view) {
    if (Mode != 0) {
        upVec = rqVector3d(0, 1, 0);
        forwardVec = lookPos - position;
        rqMathVectorNormalize(&forwardVec);
        if (std::fabs(forwardVec * upVec) > 0.9f) {
            // Nearly straight up or down: up from the bike's flattened forward; the look point that led
            // here is not accepted.
            rqMathVectorNegate(&upVec, &flatYForward);
        } else {
            lastLookPos = lookPos;
        }
        rightVec = cross(upVec, forwardVec);
        upVec = cross(forwardVec, rightVec);
        rqMathVectorNormalize(&upVec);
        rqMathVectorNormalize(&rightVec);
        f32 len;
        rqMathVectorLength(&len, &forwardVec);
        if (len < 0.9f) { // the look point was the eye: no direction
            forwardVec = rqVector3d(0, 0, 1);
            rightVec = rqVector3d(-1, 0, 0);
            upVec = rqVector3d(0, 1, 0);
        }
    }

    // Row vectors: p maps to ((p - eye).right, (p - eye).up, (p - eye).forward).
    _matrix4 m;
    M4_Identity(&m);
    const rqVector3d* basis[3] = {&rightVec, &upVec, &forwardVec};
    for (int c = 0; c < 3; ++c) {
        m.M[0][c] = basis[c]->x;
        m.M[1][c] = basis[c]->y;
        m.M[2][c] = basis[c]->z;
        m.M[3][c] = -(position * *basis[c]);
    }
    view->_view3d.kvViewPlaneDist = viewPlaneDist;
    kvDisplaySetCameraMatrix(&view->_view3d, &m);

    // The rotation as a unit quaternion (trace method; ties go to the later component), in the convention
    // of Q_SetupMatrix.
    const f32(&M)[4][4] = m.M;
    const f32 cand[4] = {1 + M[0][0] + M[1][1] + M[2][2], 1 + M[0][0] - M[1][1] - M[2][2],
                         1 - M[0][0] + M[1][1] - M[2][2], 1 - M[0][0] - M[1][1] + M[2][2]};
    int k = 0;
    for (int i = 1; i < 4; ++i)
        if (cand[i] >= cand[k]) k = i;
    const f32 big = std::sqrt(cand[k] * 0.25f), s = 0.25f / big;
    f32 w, x, y, z;
    switch (k) {
    case 0:
        w = big, x = s * (M[1][2] - M[2][1]), y = s * (M[2][0] - M[0][2]), z = s * (M[0][1] - M[1][0]);
        break;
    case 1:
        x = big, w = s * (M[1][2] - M[2][1]), y = s * (M[0][1] + M[1][0]), z = s * (M[2][0] + M[0][2]);
        break;
    case 2:
        y = big, w = s * (M[2][0] - M[0][2]), x = s * (M[0][1] + M[1][0]), z = s * (M[1][2] + M[2][1]);
        break;
    default:
        z = big, w = s * (M[0][1] - M[1][0]), x = s * (M[2][0] + M[0][2]), y = s * (M[1][2] + M[2][1]);
        break;
    }
    Q_Set(&qOrientation, x, y, z, w);
    if (qOrientation.S < 0) Q_Negate(&qOrientation, &qOrientation);
    Q_Normalize(&qOrientation);

    if (hudPointer) hudPointer->doArrowUpdate(position, forwardVec, upVec, rightVec);
}
