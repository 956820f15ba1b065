/*
 * Moves the camera's eye (position) and look point (lookPos) by the routine of the current mode at
 * each update, and turns the two into a view matrix when the scene is drawn. The bike-based
 * routines copy the bike's state into shared fields such as hbPos, flatYForward and targetSpeed,
 * derive the wanted points TargetPos and tryLookPos from them, then glide or jump there. In
 * Follow, SetupBikeParams therefore has to run first, and each target has to be figured before the
 * eye or look point moves to it. Gliding also depends on the last drawing: MoveCam steps along the
 * axes setupCamera left behind, and lazyLook starts from the look point it last accepted.
 */
#include "Bases/VIEW/camera.h"

#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "GameOptions.h"
#include "Hud/Hud.h"
#include "Models/HavokBike.h"
#include "Models/RiderModel.h"
#include "Network/packet.h"
#include "RqGame.h"
#include "base/x_math.h"
#include "base/x_vector.h"
#include "core/hardware/kvmath.h"
#include "hal/display.h"
#include "particle/random.h"
#include "world/WorldModel.h"

#include <algorithm>
#include <cmath>

namespace {

// The operand order sets the sign: +y cross +z gives +x, which is how setupCamera gets the right
// axis from up and forward.
rqVector3d cross(const rqVector3d& a, const rqVector3d& b) {
    return rqVector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Missing game options count as one player.
bool twoPlayers() { return CRqGame::gameOptions && CRqGame::gameOptions->numHumanPlayers >= 2; }

const rqVector3d zero(0.0f, 0.0f, 0.0f);

constexpr f32 kTeleportDist = 15000.0f; // farther than this: jump instead of glide
constexpr f32 kClearance = 100.0f;      // eye at least this far above the terrain and the bike
// Share of targetSpeed that FigureLookGroundPos adds to the look distance.
constexpr f32 kLookAhead = 30.0f / 31.0f;
// Where the terrain is sampled on the way from the bike to the look point: 0.25 is a quarter of
// the way.
constexpr f32 kLookPercent = 0.25f;
constexpr f32 kDegPerRad = 57.295776f, kRadPerDeg = 0.017453292f;
constexpr f32 kPi = 3.14159265f;

// Resolves a model id anew at each call, so a stored id can't dangle as a pointer would. An id out
// of range, an empty slot or an object of another type gives null, which callers have to check.
template <class T> T* objectAs(s32 id) {
    CModel* m = CModel::modelPtr;
    if (!m || id < 0 || static_cast<size_t>(id) >= m->objects.size()) return nullptr;
    return dynamic_cast<T*>(m->objects[static_cast<size_t>(id)]);
}

f32 length(const rqVector3d& v) { return std::sqrt(v * v); }

rqVector3d raised(rqVector3d v, f32 h) {
    v.y -= h; // y points down
    return v;
}

// Radius and angles (degrees) of a pan offset: phi from straight up, theta around the vertical from +x
// toward +z. An offset of length 0 (eye at the pan look point) takes phi 90 and theta 0, and one straight
// above or below takes theta 0, so the eye stays a finite point.
void panAngles(const rqVector3d& v, f32& rho, f32& phi, f32& theta) {
    rho = length(v);
    // Written as a negation so that a NaN length also ends here.
    if (!(rho > 0.0f)) {
        rho = 0.0f, phi = 90.0f, theta = 0.0f;
        return;
    }
    // Rounding can push the ratio slightly past 1, where asin would return NaN. For the offset (0,
    // -100, 100) the ratio is 0.707, so phi is 45; x is 0 and z positive, so theta is 90.
    const double up = std::clamp(static_cast<double>(-v.y / rho), -1.0, 1.0);
    phi = static_cast<f32>(kDegPerRad * (M_PI / 2 - std::asin(up)));
    const double ring = static_cast<double>(rho) * std::sin(static_cast<double>(kRadPerDeg * phi));
    if (!(std::fabs(ring) > 0.0)) {
        theta = 0.0f;
        return;
    }
    const double across = std::clamp(static_cast<double>(v.x) / ring, -1.0, 1.0);
    theta = static_cast<f32>(kDegPerRad * (M_PI / 2 - std::asin(across)));
    // The arcsine only yields 0..180, so the sign of z picks the other half of the circle.
    if (v.z < 0) theta = 360.0f - theta;
}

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
    // A filter set up with fewer samples reacts faster. The player count is read here once, so the
    // lengths stay as chosen at construction.
    filterUM.setUp(two ? 2 : 12);
    filterRM.setUp(10);
    filterFM.setUp(10);
    filterUL.setUp(two ? 5 : 10);
    filterRL.setUp(5);
    filterFL.setUp(two ? 2 : 10);
    SetMode(8);
}

CCamera::~CCamera() {}

// The limits are set afresh at each update because Mode and subMode may have changed in between.
// ApplyTens moves by about offset / limit of the offset, so a larger limit makes a slower, softer
// camera.
void CCamera::update(float) {
    f32 camRL = 750, camFB = 1500, camUD = 200, lookRL = 400, lookFB = 4500, lookUD = 350;
    if (Mode == 1 && subMode <= 2) {
        camFB = subMode == 0 ? 1500.0f : subMode == 1 ? 2500.0f : 3500.0f;
        // With a limit of 1, an offset of 1 or more already counts as full, so height and look
        // distance follow the bike almost rigidly.
        if (twoPlayers()) camUD = 1.0f, lookFB = 1.0f;
    } else if (Mode == 2) {
        camRL = 1800, camFB = 8000, camUD = 700, lookFB = 1500;
    }
    camRLLimit = camRL, camFBLimit = camFB, camUDLimit = camUD;
    lookRLLimit = lookRL, lookFBLimit = lookFB, lookUDLimit = lookUD;
    // Modes 3 and 4 are left out, so the trackside cameras keep the distance they were given.
    if (Mode == 0 || Mode == 1 || Mode == 2 || Mode == 5 || Mode == 7) viewPlaneDist = 512.0f;
    switch (Mode) {
    case 0: UpdateModeFree(); break;
    case 1: UpdateModeFollow(); break;
    case 2: UpdateModeCrash(); break;
    case 3: UpdateModeTrackCamPan(); break;
    case 4: UpdateModeTrackCamStatic(); break;
    case 5: UpdateModePregame(); break;
    case 7: UpdateModePan(); break;
    default: break; // 6, 8 and above: nothing
    }
}

// Turns the action bits of one packet into held button bits and turn angles, which UpdateModeFree
// applies at each update until another packet changes them. Of two opposite turn bits the lower
// one wins, and the button of the other direction is cleared.
void CCamera::doAction(const CPacket& pkt, float) {
    const u32 a = static_cast<u32>(pkt._action);
    const u8* p = pkt._parms;
    auto on = [a](u32 b) { return (a >> b) & 1u; };
    auto button = [this](u32 b, bool set) {
        if (set)
            freeCamButtons = static_cast<u16>(freeCamButtons | (1u << b));
        else
            freeCamButtons = static_cast<u16>(freeCamButtons & ~(1u << b));
    };
    if (on(0)) {
        freeCamButtons = 0;
        return;
    }
    // At full pressure (255) this is about 0.0157 radians, or 0.9 degrees, per update; pressure 51
    // gives a fifth of that.
    constexpr f32 turn = kPi * 0.005f; // radians per update at full pressure
    if (on(1)) {
        rotationMultXY = turn * (static_cast<f32>(p[1]) / 255.0f);
        button(1, true), button(0, false);
    } else if (on(2)) {
        rotationMultXY = turn * (static_cast<f32>(p[0]) / 255.0f);
        button(0, true), button(1, false);
    } else {
        rotationMultXY = 0;
        button(0, false), button(1, false);
    }
    if (on(3)) {
        rotationMultXZ = turn * (static_cast<f32>(p[2]) / 255.0f);
        button(2, true), button(3, false);
    } else if (on(4)) {
        rotationMultXZ = turn * (static_cast<f32>(p[3]) / 255.0f);
        button(3, true), button(2, false);
    } else {
        rotationMultXZ = 0;
        button(2, false), button(3, false);
    }
    const u32 moves[][2] = {{10, 4}, {8, 5}, {7, 6}, {9, 7}, {5, 8}, {6, 9}}; // action bit, button bit
    for (const auto& m : moves) button(m[1], on(m[0]));
    // The speed changes by factors within 0.1..150: from 75, one step up gives 150 and one step
    // down gives 24.576.
    if (on(11)) translationMult = std::min(2.0f * translationMult, 150.0f);
    if (on(12)) translationMult = std::max(0.32768f * translationMult, 0.1f);
}

void CCamera::SetMode(int mode) {
    // Has to be read before Mode is overwritten. The jump has to come after, because
    // teleportIfFollowing tests the new mode.
    const bool fromCrash = Mode == 2 && (mode == 1 || mode == 7);
    Mode = static_cast<u32>(mode);
    if (fromCrash) teleportIfFollowing();
    bikeFocus = -1;
    freeCamButtons = 0;
}

void CCamera::NextCameraSubMode() {
    if (++subMode == 3) subMode = 0;
}

// Runs the whole follow chain in its required order but with jumps instead of tension steps. In
// any mode other than Follow and Pan, or without a target bike, nothing changes.
void CCamera::teleportIfFollowing() {
    if (Mode != 1 && Mode != 7) return;
    HavokBike* bike = targetBike();
    if (!bike) return;
    SetupBikeParams(bike);
    FigureTargetPos();
    TeleportCam();
    FigureLookPos();
    instantLook();
}

HavokBike* CCamera::targetBike() const { return objectAs<HavokBike>(cameraTargetId); }

float CCamera::terrainHeight(float x, float z) {
    CModel* m = CModel::modelPtr;
    CWorldModel* world = m ? objectAs<CWorldModel>(m->worldId) : nullptr;
    rqVector3d v[3];
    // The triangle lookup takes whole coordinates, while the height is worked out on that
    // triangle's plane at the exact x, z. Without a world or a triangle the result is 0, which
    // callers use like any other height.
    if (!world || !world->getLocation(v, static_cast<s32>(x), static_cast<s32>(z))) return 0.0f;
    _kv_vector3d c[3], point{x, 0.0f, z, 1.0f}, normal;
    for (int i = 0; i < 3; ++i) c[i] = {v[i].x, v[i].y, v[i].z, 1.0f};
    f32 h;
    kvMathVectorTriNormalAndPoint(&h, &normal, &c[0], &c[1], &c[2], &point);
    return h;
}

// ---- Follow ----

void CCamera::UpdateModeFollow() {
    if (HavokBike* bike = targetBike()) FollowHavokBike(bike);
}

// A target too far away, as after the bike has been moved, makes both eye and look point jump;
// otherwise both take one tension step. The flag stays set after a jump until the next call here,
// or until the trackside panning mode uses it up.
void CCamera::FollowHavokBike(HavokBike* bike) {
    SetupBikeParams(bike);
    teleport = FigureTargetPos() ? 1 : 0;
    if (teleport == 0)
        MoveCam();
    else
        TeleportCam();
    FigureLookPos();
    if (teleport == 0)
        lazyLook();
    else
        instantLook();
}

void CCamera::SetupBikeParams(HavokBike* bike) {
    hbPos = bike->cameraLookAtPos;
    targetAir = bike->getDistToGround();
    hbLookV = bike->getCameraForward();
    flatYForward = hbLookV;
    // The 0.99 limit has to match the tests in FigureTargetGroundPos and FigureLookGroundPos: they
    // recognise the straight-down case by the (0, 1, 0) stored below.
    if (flatYForward.y < 0.99f) {
        flatYForward.y = 0.0f;
        rqMathVectorNormalize(&flatYForward); // a zero vector stays zero
        flatYRight = rqVector3d(flatYForward.z, 0.0f, -flatYForward.x);
    } else { // pointing almost straight down
        flatYForward = rqVector3d(0, 1, 0);
        flatYRight = rqVector3d(1, 0, 0);
    }
    // Above 300 targetSpeed keeps its last value from near the ground, so the look distance
    // doesn't change with speed during a jump.
    if (targetAir < 300.0f) {
        targetSpeed = 100.0f * bike->linearVelocityMag;
        // Both branches ease toward their end value without overshooting. Rising from 0, the blend
        // goes 0.06, 0.1164 and so on toward 1; near the ground it loses 5 percent per call.
        toAirCam = 0.95f * toAirCam;
        if (!(toAirCam > 0.0f)) toAirCam = 0.0f;
    } else {
        f32 rest = 0.94f * (1.0f - toAirCam);
        if (!(rest > 0.0f)) rest = 0.0f;
        toAirCam = 1.0f - rest;
    }
}

// Also holds the airborne blend at 0 for a single player, since only the two-player look uses it.
// The distance is measured from the eye before it moves.
bool CCamera::FigureTargetPos() {
    if (!twoPlayers()) toAirCam = 0.0f;
    if (subMode <= 2) FigureTargetGroundPos(TargetPos);
    return length(TargetPos - position) > kTeleportDist;
}

void CCamera::FigureTargetGroundPos(rqVector3d& targ) {
    // One player gets an eye 150 above and 350 behind the reference point; two players get 200
    // above and 700 behind. With no usable heading the eye is simply set off along x.
    if (flatYForward.y < 0.99f) {
        targ = raised(hbPos, 150.0f);
        if (!twoPlayers()) {
            targ = targ - flatYForward * 350.0f;
        } else {
            targ.y += 50.0f;
            targ = targ - flatYForward * 700.0f;
        }
    } else {
        targ = hbPos;
        targ.x -= 350.0f;
    }
}

// For one player the look point runs ahead with speed: at targetSpeed 3100 it lies 100 + 3000 =
// 3100 ahead of the bike. The terrain is then sampled a quarter of the way there, 775 ahead. With
// two players the distance is a fixed 200 and the terrain isn't consulted.
void CCamera::FigureLookGroundPos(rqVector3d& lookTarg, float forwardExtent, float lookPercent) {
    if (twoPlayers()) {
        lookTarg = raised(hbPos + flatYForward * 200.0f, 150.0f);
        return;
    }
    lookTarg = hbPos;
    if (flatYForward.y < 0.99f) {
        lookTarg = lookTarg + flatYForward * (100.0f + forwardExtent * targetSpeed);
        // Close to the ground the look point is tied to the bike's height. Higher up it keeps the
        // height of hbPos.
        if (targetAir < 100.0f) lookTarg.y = hbPos.y - 80.0f;
    } else {
        lookTarg = lookTarg + flatYForward * 100.0f;
    }
    const f32 sx = hbPos.x * (1.0f - lookPercent) + lookTarg.x * lookPercent;
    const f32 sz = hbPos.z * (1.0f - lookPercent) + lookTarg.z * lookPercent;
    const f32 g = terrainHeight(sx, sz);
    if (lookTarg.y > g) lookTarg.y = g; // never below the terrain at the sample
}

void CCamera::FigureLookAirPos(rqVector3d& lookTarg) { lookTarg = hbPos + flatYForward * 200.0f; }

void CCamera::FigureLookPos() {
    if (subMode <= 2) {
        FigureLookGroundPos(tryLookPos, kLookAhead, kLookPercent);
        if (twoPlayers()) {
            rqVector3d air;
            FigureLookAirPos(air);
            // The two points differ only in height, so the blend just lowers the look point: at
            // 0.5 it drops by 75 of the 150.
            tryLookPos = tryLookPos + (air - tryLookPos) * std::min(toAirCam, 1.0f);
        }
    }
    // The look point can be far off although the eye is not, so it has its own jump test. As
    // lastLookPos moves along, a lazyLook that follows finds no offset left to correct.
    if (length(tryLookPos - lookPos) > kTeleportDist) {
        filterUL.reset(0), filterRL.reset(0), filterFL.reset(0);
        angularAcceleration = angularVelocity = zero;
        lookPos = tryLookPos;
        lastLookPos = lookPos;
    }
}

// The offset is scaled by its own smoothed ratio to the limit, so small offsets are corrected
// gently and large ones strongly. With limit 750, a steady offset of 75 gives ratio 0.1 and a step
// of 7.5; at 750 or more the ratio is held at 1 and the step reaches the whole offset once the
// average has risen. The limit must not be 0.
rqVector3d CCamera::ApplyTens(rqVector3d inVec, float limit, CLowFilter& Filter, float dotprod) {
    f32 s1 = dotprod / limit;
    s1 = dotprod > 0 ? std::min(s1, 1.0f) : std::max(s1, -1.0f);
    Filter.addSample(s1);
    f32 s2 = Filter.runningAvg;
    // The average only delays a growing correction. Using an older, larger average for a smaller
    // offset would carry the camera on too strongly.
    if (std::fabs(s1) < std::fabs(s2)) { // shrinking: taken at once
        Filter.reset(s1);
        s2 = s1;
    }
    return inVec * (s2 * std::fabs(dotprod));
}

void CCamera::MoveCam() {
    const rqVector3d d = TargetPos - position;
    // All three offsets are taken before the first step, so moving along one axis doesn't alter
    // the others.
    const f32 rl = d * rightVec, fb = d * forwardVec, ud = d * upVec;
    rqVector3d eye = position + ApplyTens(rightVec, camRLLimit, filterRM, rl);
    eye = eye + ApplyTens(forwardVec, camFBLimit, filterFM, fb);
    eye = eye + ApplyTens(upVec, camUDLimit, filterUM, ud);
    // With y pointing down, the smaller value is the higher limit. Terrain at y 0 and the bike at
    // -50 give -100 and -150, so the eye may not sink below -150.
    const f32 m = std::min(terrainHeight(eye.x, eye.z) - kClearance, hbPos.y - kClearance);
    if (eye.y > m) eye.y = m;
    position = eye;
}

void CCamera::lazyLook() {
    const rqVector3d flatU = cross(flatYForward, flatYRight);
    // Measured from the point accepted at the last drawing, not from lookPos, so a look point that
    // setupCamera turned down isn't built upon.
    const rqVector3d d = tryLookPos - lastLookPos;
    const f32 rl = d * flatYRight, fb = d * flatYForward, ud = d * flatU;
    rqVector3d look = lastLookPos + ApplyTens(flatYRight, lookRLLimit, filterRL, rl);
    look = look + ApplyTens(flatYForward, lookFBLimit, filterFL, fb);
    lookPos = look + ApplyTens(flatU, lookUDLimit, filterUL, ud);
}

// The filters are cleared so that the average built up before the jump doesn't affect the first
// glide after it.
void CCamera::TeleportCam() {
    filterUM.reset(0), filterRM.reset(0), filterFM.reset(0);
    linearAcceleration = linearVelocity = zero;
    position = TargetPos;
}

void CCamera::instantLook() {
    filterUL.reset(0), filterRL.reset(0), filterFL.reset(0);
    angularAcceleration = angularVelocity = zero;
    lookPos = tryLookPos;
    lastLookPos = lookPos;
}

// ---- Crash ----

void CCamera::UpdateModeCrash() {
    HavokBike* bike = targetBike();
    CRiderModel* rider = objectAs<CRiderModel>(riderTargetId);
    if (!bike || !rider) return;
    const f32 d = SetupCrashParams(bike, rider);
    if (bike->crashType == 4 && !bike->crashing) { // thrown off the world's edge
        // Puts the eye back against the throw direction and upward. The separation is capped at
        // 1200, so the clamp below yields 1500.
        rqVector3d v = zero - bike->worldEdgeThrowDir;
        v.y = -1.0f;
        rqMathVectorNormalize(&v);
        TargetPos = hbPos + v * std::clamp(d, 1500.0f, 3000.0f);
        // Only the terrain sample is held inside the world; the eye itself may stand beyond its
        // edge.
        const f32 gx = std::clamp(TargetPos.x, 0.0f, static_cast<f32>(CWorldModel::worldWidth));
        const f32 gz = std::clamp(TargetPos.z, 0.0f, static_cast<f32>(CWorldModel::worldDepth));
        const f32 m = std::min(terrainHeight(gx, gz) - kClearance, hbPos.y - kClearance);
        if (TargetPos.y > m) TargetPos.y = m;
        tryLookPos = hbPos;
        TeleportCam();
        instantLook();
        return;
    }
    rqVector3d look;
    // Has to run before SetupBikeParams, which replaces the crash focus in hbPos with the bike's
    // own reference point. The eye target comes after it, since it builds on the follow position
    // and on flatYRight.
    FigureCrashLookPos(look, d);
    SetupBikeParams(bike);
    FigureTargetPos();
    rqVector3d eye = TargetPos;
    FigureCrashTargetPos(eye, d);
    TargetPos = eye;
    tryLookPos = look;
    MoveCam();
    lazyLook();
}

// Shows the midpoint while bike and rider are less than about 1200 apart across the view. Once the
// cap is reached it picks one of them at random and stays with it, even if they come closer again,
// until SetMode clears bikeFocus. Crash type 4 keeps the midpoint throughout.
float CCamera::SetupCrashParams(HavokBike* bike, CRiderModel* rider) {
    const rqVector3d& b = bike->bikeCenterOfMassPos;
    const rqVector3d& r = rider->riderCenterOfMassPos;
    const f32 d = std::min(std::fabs((b - r) * rightVec), 1200.0f);
    const rqVector3d mid = (b + r) * 0.5f;
    if ((d <= 1199.9f && bikeFocus == -1) || bike->crashType == 4) {
        hbPos = mid;
        return d;
    }
    if (bikeFocus == -1) {
        // The look target is about to jump from the midpoint to one body, so the old averages no
        // longer fit.
        filterUL.reset(0), filterRL.reset(0), filterFL.reset(0);
        bikeFocus = static_cast<s32>(GetRandomNumber(0.0f, 100.0f)) % 2;
    }
    hbPos = bikeFocus == 1 ? b : r;
    return d;
}

void CCamera::FigureCrashLookPos(rqVector3d& targ, float) { targ = raised(hbPos, 100.0f); }

// Moves the follow position up, to the right and back, further the more the two are apart. At
// distance 1000 that is 300 up, 1207 right and 800 back; at 0 it is 100, 400 and 200.
void CCamera::FigureCrashTargetPos(rqVector3d& targ, float dist) {
    targ = raised(targ, std::min(100.0f + 0.2f * dist, 500.0f));
    targ = targ + flatYRight * std::max(400.0f, 1.2071068f * dist);
    targ = targ - flatYForward * std::max(200.0f, 0.8f * dist);
}

// ---- Pregame ----

void CCamera::SetupPregameParams(HavokBike* havokBike) {
    const rqVector3d b = havokBike->bikeCenterOfMassPos;
    const rqVector3d start =
        raised(b + havokBike->forwardDir * 1500.0f + havokBike->rightDir * 800.0f, 700.0f);
    SetupBikeParams(havokBike);
    rqVector3d end;
    FigureTargetGroundPos(end);
    // Both ends are kept relative to the bike, so the arc travels along if the bike moves during
    // the fly-in.
    startVec = start - b;
    endVec = end - b;
    rqVector3d s(startVec.x, 0.0f, startVec.z), e(endVec.x, 0.0f, endVec.z);
    startMag = length(s);
    endMag = length(e);
    rqMathVectorNormalize(&s);
    rqMathVectorNormalize(&e);
    // Angle of the start offset in the form UpdateModePregame uses, x = r cos a and z = -r sin a;
    // hence the mirrored angle for positive z. With forward +z and right +x, the start (800, 1500)
    // has angle 298. An end straight behind is 152 further on, at 450, which is 90 and points to
    // -z.
    offsetTheta = kPi / 2 - x_asin(s.x);
    if (s.z > 0) offsetTheta = 2 * kPi - offsetTheta;
    totalTheta = kPi / 2 - x_asin(s * e);
}

void CCamera::UpdateModePregame() {
    HavokBike* bike = targetBike();
    if (!bike || !bike->initialized) return; // waits for the bike
    // Planned again during the first tenth of the flight, so early bike movement still counts.
    // After that the plan and the bike fields behind the look point stay fixed.
    if (timeStep < 0.1f) SetupPregameParams(bike);
    const rqVector3d b = bike->bikeCenterOfMassPos;
    if (timeStep <= 1.0f) {
        const f32 r = startMag + timeStep * (endMag - startMag);
        const f32 a = timeStep * totalTheta + offsetTheta;
        const rqVector3d o(r * x_cos(a), endVec.y + (1.0f - timeStep) * (startVec.y - endVec.y),
                           -r * x_sin(a));
        TargetPos = b + o;
        position = TargetPos;
        rqVector3d p;
        FigureLookGroundPos(p, kLookAhead, kLookPercent);
        // The view starts on the bike's centre of mass and slides to the follow look point, so
        // Follow takes over without a visible turn.
        lookPos = b + (p - b) * timeStep;
        timeStep += 0.01f;
    } else {
        // Back to 0 so that a later fly-in starts with a new plan.
        timeStep = 0.0f;
        SetMode(1);
    }
}

void CCamera::skipPregame() {
    HavokBike* bike = targetBike();
    if (!bike || !bike->initialized) return;
    SetupBikeParams(bike);
    FigureTargetPos();
    TeleportCam();
    FigureLookPos();
    instantLook();
    timeStep = 0.0f;
    SetMode(1);
}

// ---- Pan ----

namespace {
// The pan look point: above the bike's centre of mass, a little ahead.
rqVector3d panLook(const HavokBike* bike, const rqVector3d& flatYForward) {
    return raised(bike->bikeCenterOfMassPos + flatYForward * 80.0f, 200.0f);
}
} // namespace

void CCamera::panCam(unsigned int dir, unsigned int analogData) {
    if (Mode != 7) {
        HavokBike* bike = targetBike();
        if (!bike) return;
        // Comes before the offset is measured, because leaving Crash makes SetMode jump the eye.
        SetMode(7);
        prevPanCam = 0.0f;
        toPanCam = 0.0f;
        SetupBikeParams(bike);
        panVec = position - panLook(bike, flatYForward);
        panAngles(panVec, rho, phi, theta); // from where the eye is
    }
    // Each reading adds 0.04 while UpdateModePan takes off 0.01 per update, so the pan fades in as
    // long as readings arrive and fades out when they stop.
    toPanCam = std::min(toPanCam + 0.04f, 1.0f);
    const f32 p = static_cast<f32>(analogData) / 255.0f;
    switch (dir) {
    case 0: phi -= 1.5f * p; break;
    case 1:
        if (hitGround == 0) phi += 1.5f * p; // not lower once the ground stopped the eye
        break;
    case 2: theta -= 2.0f * p; break;
    case 3: theta += 2.0f * p; break;
    default: break;
    }
    positionPanCam(rho, phi, theta);
    // Widened after the eye has been placed, so the new radius counts from the next reading. From
    // 500 it takes 100 readings to reach 1000.
    rho = std::min(rho + 5.0f, 1000.0f);
}

void CCamera::positionPanCam(float tRho, float tPhi, float tTheta) {
    if (Mode != 7) {
        SetMode(7);
        prevPanCam = 1.0f;
        toPanCam = 1.0f;
    }
    rho = tRho; // the radius later stick calls widen
    // Between 45 and 135 the horizontal part of the offset is at least 0.707 of the radius, so
    // theta keeps its meaning. Radius 1000, phi 45 and theta 0 give the offset (707, -707, 0).
    phi = std::clamp(tPhi, 45.0f, 135.0f);
    theta = tTheta;
    if (tTheta < 0)
        theta = std::fmod(360.0f + tTheta, 360.0f);
    else if (tTheta > 359)
        theta = std::fmod(tTheta, 360.0f);
    const double ph = static_cast<double>(kRadPerDeg * phi), th = static_cast<double>(kRadPerDeg * theta);
    const double r = static_cast<double>(tRho) * std::sin(ph);
    panVec = rqVector3d(static_cast<f32>(r * std::cos(th)), static_cast<f32>(-tRho * std::cos(ph)),
                        static_cast<f32>(r * std::sin(th)));
}

void CCamera::UpdateModePan() {
    HavokBike* bike = targetBike();
    if (!bike) return;
    const rqVector3d b = bike->bikeCenterOfMassPos;
    SetupBikeParams(bike);
    const rqVector3d L = panLook(bike, flatYForward);
    FigureLookPos();
    const rqVector3d F = tryLookPos;
    // Overrides whatever jump FigureLookPos made: the look point is blended afresh at each update,
    // from follow at 0 to pan at 1.
    tryLookPos = F + (L - F) * toPanCam;
    instantLook();
    rqVector3d E = L + panVec;
    if (panFreeze == 0) {
        toPanCam = std::max(0.0f, toPanCam - 0.01f);
        // With a reading, 0.50 goes to 0.54 and then 0.53, which isn't below the stored 0.50;
        // without one it goes to 0.49 and the fade-out begins. At full blend 1 drops to 0.99 each
        // time and holds there.
        if (toPanCam < prevPanCam) { // no stick input since the last update
            if (toPanCam == 0.0f) {
                prevPanCam = toPanCam = 0.0f;
                matrixCam = 0;
                SetMode(1);
                return;
            }
            FigureTargetPos();
            MoveCam();
            E = position + (E - position) * toPanCam;
            // The faded eye becomes the new pan offset, so the next update goes on from it and a
            // renewed stick reading resumes from where the eye is.
            panVec = E - L;
            panAngles(panVec, rho, phi, theta);
        }
    }
    prevPanCam = toPanCam;
    const f32 gx = std::clamp(E.x, 0.0f, static_cast<f32>(CWorldModel::worldWidth));
    const f32 gz = std::clamp(E.z, 0.0f, static_cast<f32>(CWorldModel::worldDepth));
    f32 m = terrainHeight(gx, gz) - kClearance;
    if (matrixCam == 0) m = std::min(m, b.y - kClearance);
    if (E.y > m) {
        E.y = m;
        // Read by panCam, which then refuses to lower the eye any further.
        hitGround = 1;
    } else {
        hitGround = 0;
    }
    position = E;
}

// ---- Free ----

void CCamera::UpdateModeFree() {
    // Turns and moves the eye straight from the held buttons, with no target and no tension. It
    // sets the three axes itself because setupCamera doesn't rebuild them in this mode;
    // setupCamera then writes the matching rotation back to qOrientation for the next update.
    _quaternion q = qOrientation;
    if (freeCamButtons & 0xF) {
        _matrix4 m;
        Q_SetupMatrix(&q, &m);
        // The first two turns go about the eye's own right axis, the other two about the world's
        // vertical.
        const _vector3d R{m.M[0][0], m.M[1][0], m.M[2][0]}, U{0.0f, 1.0f, 0.0f};
        const struct {
            u32 bit;
            const _vector3d* axis;
            f32 angle;
        } turns[4] = {{0, &R, rotationMultXY},
                      {1, &R, -rotationMultXY},
                      {2, &U, rotationMultXZ},
                      {3, &U, -rotationMultXZ}};
        for (const auto& t : turns) {
            if (!((freeCamButtons >> t.bit) & 1u)) continue;
            f32 sn, cs;
            // A unit quaternion holds the sine and cosine of half the turn angle.
            x_accurateSincos(t.angle * 0.5f, &sn, &cs);
            _quaternion r;
            Q_Set(&r, t.axis->x * sn, t.axis->y * sn, t.axis->z * sn, cs);
            Q_PostMultOn(&q, &r);
        }
        Q_Normalize(&q);
        Q_Copy(&qOrientation, &q);
    }
    _matrix4 m;
    Q_SetupMatrix(&q, &m);
    const rqVector3d R(m.M[0][0], m.M[1][0], m.M[2][0]), U(m.M[0][1], m.M[1][1], m.M[2][1]),
        V(m.M[0][2], m.M[1][2], m.M[2][2]);
    rqVector3d T = zero;
    const f32 k = translationMult;
    if (freeCamButtons & (1u << 4)) T = T - V * k;
    if (freeCamButtons & (1u << 7)) T = T + V * k;
    if (freeCamButtons & (1u << 6)) T = T - R * k;
    if (freeCamButtons & (1u << 5)) T = T + R * k;
    if (freeCamButtons & (1u << 9)) T = T + U * k;
    if (freeCamButtons & (1u << 8)) T = T - U * k;
    position = position + T;
    forwardVec = V, upVec = U, rightVec = R;
    // Keeps the look point straight ahead, so a mode that leaves lookPos alone goes on with the
    // same direction.
    lookPos = position + V * 10.0f;
    if (hudPointer) hudPointer->doArrowUpdate(position, V, U, R);
}

// ---- Trackside ----

void CCamera::UpdateModeTrackCamPan() {
    HavokBike* bike = targetBike();
    if (!bike) return;
    SetupBikeParams(bike);
    tryLookPos = raised(bike->bikeCenterOfMassPos + flatYForward * 600.0f, 75.0f);
    // The eye stays where it was placed. A pending jump is used once, after which the look point
    // glides after the bike.
    if (teleport) {
        instantLook();
        teleport = 0;
    } else {
        lazyLook();
    }
}

// Needs no bike: the view goes to whatever tryLookPos holds.
void CCamera::UpdateModeTrackCamStatic() { instantLook(); }

void CCamera::setupCamera(C3DView* view) {
    if (Mode != 0) {
        upVec = rqVector3d(0, 1, 0);
        forwardVec = lookPos - position;
        rqMathVectorNormalize(&forwardVec);
        // 0.9 corresponds to about 26 degrees from the vertical. Closer than that, the cross
        // product with the vertical gets short and the right axis would swing wildly.
        if (std::fabs(forwardVec * upVec) > 0.9f) {
            // Nearly straight up or down: up from the bike's flattened forward; the look point that led
            // here is not accepted.
            rqMathVectorNegate(&upVec, &flatYForward);
        } else {
            lastLookPos = lookPos;
        }
        rightVec = cross(upVec, forwardVec);
        // Makes up perpendicular to the view direction. Both products come out shorter than 1 when
        // the view is tilted, about 0.707 at 45 degrees, so they are normalised afterwards.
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
        // Makes the eye map to the origin. An eye at (0, 0, -500) looking along +z gets 500 here,
        // so a point at z 0 has depth 500.
        m.M[3][c] = -(position * *basis[c]);
    }
    view->_view3d.kvViewPlaneDist = viewPlaneDist;
    kvDisplaySetCameraMatrix(&view->_view3d, &m);

    // The rotation as a unit quaternion (trace method; ties go to the later component), in the convention
    // of Q_SetupMatrix.
    const f32(&M)[4][4] = m.M;
    // For a rotation each entry is four times the square of one quaternion component, and together
    // they add up to 4. The largest is thus at least 1, which keeps the division by big well away
    // from zero. The identity gives 4, 0, 0, 0 and so w = 1.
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
    // A quaternion and its negative describe the same rotation; this settles on the one whose S
    // isn't negative.
    if (qOrientation.S < 0) Q_Negate(&qOrientation, &qOrientation);
    Q_Normalize(&qOrientation);

    if (hudPointer) hudPointer->doArrowUpdate(position, forwardVec, upVec, rightVec);
}
