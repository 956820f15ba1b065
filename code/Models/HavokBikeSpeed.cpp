// The speed limit, the nitro boost, the wheelie condition and the creep stop of a standing bike. Limits
// are display units; a limit L holds the bike at L / 2.16 kit units per second.
#include "Models/HavokBike.h"

#include "Common/rqmath.h"
#include "GameOptions.h"
#include "Models/BikeDriverInput.h"
#include "Models/BikeEngine.h"
#include "RqGame.h"
#include "world/SplineManager.h"

namespace {

// Changes the velocities of the bike's rigid bodies directly: adds to them, scales them or clears
// them. nitroBoost steps nitroState, and limitMaximumSpeed reads it to pick either the nitro limit
// or a filtered normal limit that slope, terrain, tag mode and a recent power slide shift. The
// slide part relies on the state counters that control() runs below zero once a state has ended.
// getWheelieCondition moves nothing; it leaves flags for the choice of the riding state.
constexpr u32 bit(bikeActions a) { return 1u << a; }

// Havok vectors and the game's vectors are both x, y, z.
rqVector3d toRq(const Havok::Vector3& v) { return rqVector3d(v.x, v.y, v.z); }

f32 dot(const Havok::Vector3& a, const rqVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The power-slide exit counter of a state that ended 6 to 54 steps ago.
bool justLeft(s32 counter) { return counter >= -54 && counter <= -6; }

} // namespace

void HavokBike::limitMaximumSpeed() {
    const CGameOptions* opts = CRqGame::gameOptions;

    // Split-screen catch-up: the human behind gets up to 15 more top speed and up to three times the boost.
    if (CRqGame::splitScreen && !isCPU) {
        const HavokBike* other = CRqGame::bike[(bikeIndex ^ 1u) & 7u];
        // A way time lower than the last one counts as the wrap at the end of a lap; the added 1
        // keeps the progress sum below from falling back there.
        if (curWayTime - lastWayTime < 0.0f) wayPointTimeLap += 1.0f;
        f32 add = 0.0f, scale = 1.0f;
        if (other) {
            CSplineManager* splines = CSplineManager::getSplineManager();
            const f32 own = splines->wayTimeToPercent(curWayTime) + wayPointTimeLap;
            const f32 theirs = splines->wayTimeToPercent(other->curWayTime) + other->wayPointTimeLap;
            const f32 behind = theirs - own;
            if (behind > 0.0f) {
                // Progress counts 1.0 a lap. A bike 0.175 behind is halfway between the last two
                // points: 9 more top speed and 2.25 times the boost.
                add = getSlopePoint(0.0f, 0.0f, 0.1f, 3.0f, 0.25f, 15.0f, behind);
                scale = getSlopePoint(0.0f, 1.0f, 0.1f, 1.5f, 0.25f, 3.0f, behind);
            }
        }
        // Built from the base value on each call, so the help never piles up and is gone once the
        // bike is level or ahead.
        attributes.maximumSpeed = attributes.baseMaximumSpeed + add;
        m_engine->scaleEngineBoost(scale);
    }

    f32 tagAdd = 0.0f;
    const bool tagMode = opts && opts->tagMode;
    if (tagMode) {
        if (static_cast<s32>(bikeIndex) == CRqGame::whosIt) {
            tagAdd = -20.0f;
        } else if (static_cast<s32>(bikeIndex ^ 1u) == CRqGame::whosIt) {
            tagAdd = 10.0f;
            m_engine->scaleEngineBoost(1.5f);
        }
    }

    // Slope shares in tenths: uphill slows the downhill bonus, downhill builds it.
    const f32 q = static_cast<f32>(static_cast<s32>(terrainPitchAvg / 90.0f * 10.0f)) * 0.1f;
    const f32 upShare = q >= 0.0f ? q : 0.0f;
    // Tenths are cut towards zero: a pitch of -50 gives q = -0.5, and anything flatter than 9
    // degrees counts as level. Riding backwards swaps the sign that means downhill.
    f32 downShare = movingForward ? -q : q;
    downShare = downShare < 0.0f ? 0.0f : (downShare > 1.0f ? 1.0f : downShare);
    if (!inAir) {
        if (downShare != 0.0f)
            downSpeedAdd += 0.25f * downShare;
        else if (upShare != 0.0f)
            downSpeedAdd -= 0.125f * upShare;
        else
            downSpeedAdd -= 0.0125f;
    } else {
        downSpeedAdd += linearVelocity.y < 0.0f ? 0.0125f : -0.0125f; // y down: rising
    }
    // The bonus is kept between steps. At a share of 0.5 it gains 0.125 a step, so it reaches the
    // cap of 20 after 160 steps; level ground then takes 1600 steps to use it up.
    downSpeedAdd = downSpeedAdd < 0.0f ? 0.0f : (downSpeedAdd > 20.0f ? 20.0f : downSpeedAdd);

    f32 slideAdd = 0.0f;
    if (powerSlideAccelBoostEligible) {
        // The add counters hold how many steps the slide lasted, so a slide of 45 steps or fewer
        // earns nothing.
        if ((justLeft(bikeStateCounter[6]) && powerSlideRightAccelAddCounter > 45) ||
            (justLeft(bikeStateCounter[5]) && powerSlideLeftAccelAddCounter > 45))
            slideAdd = 10.0f;
    } else if (powerSlideBrakeBoostEligible) {
        if ((justLeft(bikeStateCounter[8]) && powerSlideRightBrakeAddCounter > 45) ||
            (justLeft(bikeStateCounter[7]) && powerSlideLeftBrakeAddCounter > 45))
            slideAdd = 10.0f;
    }

    if (crashState == 1) return;

    const bool ridingOnGround = crashState == 0 && !inAir;
    if (nitroState != NO_NITRO) {
        // Nitro bypasses the filter, so its limit applies at once. The filter's state rests
        // meanwhile and goes on from there afterwards.
        filteredMaxSpeed = attributes.nitroMaximumSpeed - (ridingOnGround ? terrainMaxSpeedPenalty : 0.0f);
    } else {
        f32 target = isCPU ? (inAir ? attributes.cpuMaximumSpeedInAir : attributes.cpuMaximumSpeed)
                           : attributes.maximumSpeed;
        if (ridingOnGround) target += slideAdd - terrainMaxSpeedPenalty;
        if ((bikePacket & bit(BIKEACTION_ACCEL)) && downSpeedAdd > 0.0f) target += downSpeedAdd;
        if (tagMode) target += tagAdd;
        // Low-pass filter that moves by the error stored on the previous call, so a new target
        // shows one call late. With a coefficient of 0.1 and a target going from 100 to 120, the
        // limit reads 100, then 102, then 103.8.
        maxSpeedFilter.lo0 += maxSpeedFilter.loCoefficient * maxSpeedFilter.lo1;
        maxSpeedFilter.lo1 = target - maxSpeedFilter.lo0;
        filteredMaxSpeed = maxSpeedFilter.lo0;
    }

    // From here crashState is 0 or above 1. The body not in use is held still so that it carries
    // no old motion into a later switch.
    Havok::RigidBody* active = crashState == 0 ? chassis : crashBike;
    Havok::RigidBody* inactive = crashState == 0 ? crashBike : chassis;
    inactive->m_linearVelocity.setZero();
    inactive->m_angularVelocity.setZero();

    const f32 limit = filteredMaxSpeed / 2.16f;
    if (linearVelocityMag > limit) {
        // linearVelocityMag above a limit is never 0 unless the limit is negative.
        active->m_linearVelocity =
            linearVelocityMag != 0.0f ? active->m_linearVelocity.normalized() * limit : Havok::Vector3();
        // The stored speeds are refreshed so that later readers in the step see the limited
        // motion.
        linearVelocity = toRq(active->m_linearVelocity);
        linearVelocityMag = active->m_linearVelocity.length();
        forwardVelocityMag = linearVelocity * forwardDir;
        if (forwardVelocityMag > -2.0f / 2.16f && forwardVelocityMag < 2.0f / 2.16f)
            forwardVelocityMag = 0.0f;
    }
}

void HavokBike::nitroBoost() {
    const bool touching = wheelInfo[0].m_isInContact || wheelInfo[1].m_isInContact;
    // A press during the ramp up or the middle phase is ignored and costs no nitro; one during the
    // ramp down starts over with a new one.
    if ((bikePacket & bit(BIKEACTION_NITRO)) && nitrosAvailable > 0 &&
        (nitroState == NO_NITRO || nitroState == RAMP_DOWN_NITRO) && !inAir) {
        nitrosAvailable -= 1;
        nitroState = RAMP_UP_NITRO;
        nitroCounter = 0;
        flags |= 1u << BIKE_NITRO_BOOST;
    }

    const Havok::Vector3 forward(fForwardDir.x, fForwardDir.y, fForwardDir.z);
    switch (nitroState) {
    case RAMP_UP_NITRO:
        if (touching) {
            // With a wheel touching, the counter gains 3 a step, so the push runs 0, 0.2, 0.4 and
            // is full from the sixth step. Without contact it gains 2 and there is no push.
            const f32 ramp = nitroCounter / 15.0f < 1.0f ? nitroCounter / 15.0f : 1.0f;
            chassis->m_linearVelocity += forward * (1200.0f * ramp * chassis->m_massInv);
            nitroCounter += 1;
        }
        nitroCounter += 2;
        if (nitroCounter >= 180) nitroState = MID_NITRO;
        break;
    case MID_NITRO:
        // From 180 to 810 at 3 a step is 210 steps without any push.
        if (nitroCounter >= 810) nitroState = RAMP_DOWN_NITRO;
        nitroCounter += 3;
        break;
    case RAMP_DOWN_NITRO:
        if (!inAir) chassis->m_linearVelocity += forward * (-1500.0f * chassis->m_massInv);
        nitroCounter += 3;
        // Speed ends this phase, not the counter. Until then the nitro limit stays in force, so
        // the bike is slowed gradually and not cut to the normal limit.
        if (linearVelocityMag < attributes.maximumSpeed / 2.16f) nitroState = NO_NITRO;
        break;
    default: break;
    }
}

void HavokBike::getWheelieCondition() {
    wheelieCondition = 0;
    throttleWheelie = 0;
    if (crashState == 1) return;

    if (!(bikePacket & bit(BIKEACTION_BRAKE)) && (bikePacket & bit(BIKEACTION_ACCEL)) &&
        linearVelocityMag > 12.0f / 2.16f && movingForward) {
        throttleWheelieCounter += 1;
        const f32 secs =
            2.0f * getSlopePoint(0.0f, 1.0f, 60.0f / 2.16f, 0.4f, 100.0f / 2.16f, 0.4f, linearVelocityMag);
        // 120 is the longest window the curve can give (2 * 60 steps), so this rules out a
        // throttle wheelie until the else branch resets the counter.
        if ((invulnerabilityCounter != 0 && !levelPitch) || !wheelInfo[1].m_isInContact ||
            (flags & (1u << BIKE_WHEELIE)) || throttleUpActive)
            throttleWheelieCounter = 120;
        if (throttleWheelieCounter < static_cast<u32>(60.0f * secs) && throttleWheelieOffCounter >= 3 &&
            linearVelocityMag < 30.0f / 2.16f && !cheats.extremeAcceleration)
            throttleWheelie = 1;
    } else {
        // The first step off restarts the off count, so a release shorter than 3 steps opens no
        // new window.
        if (throttleWheelieCounter != 0) throttleWheelieOffCounter = 0;
        throttleWheelieOffCounter += 1;
        throttleWheelieCounter = 0;
    }

    if (isCPU) throttleWheelie = 0;

    if (!wheelInfo[0].m_isInContact && distToGround[0] > 36.0f && wheelInfo[1].m_isInContact &&
        !throttleWheelie)
        wheelieCondition = 1;
}

void HavokBike::zeroVelocity() {
    const Havok::CBikeDriverInput* in = m_input;
    f32 creep = 2.0f / 2.16f;
    if (in->m_brakePedalInput >= 1.0f && brakeAppliedCounter > 120) {
        creep = 5.0f / 2.16f;
        chassis->m_linearVelocity *= 0.98f;
    }

    if (in->m_acceleratorPedalInput == 0.0f && (in->m_brakePedalInput >= 1.0f || levelPitch) &&
        wheelInfo[0].m_isInContact && wheelInfo[1].m_isInContact && linearVelocityMag < creep) {
        wheelInfo[0].m_spinVelocity = 0.0f;
        wheelInfo[1].m_spinVelocity = 0.0f;
        if (crashState == 0) {
            chassis->m_linearVelocity.setZero();
            const Havok::Vector3 fwd(forwardDir.x, forwardDir.y, forwardDir.z);
            // Keeps just the spin about the forward axis, so the bike can still lean while pitch
            // and yaw stop.
            chassis->m_angularVelocity = fwd * dot(chassis->m_angularVelocity, forwardDir);
        } else if (crashState != 1) {
            crashBike->m_linearVelocity.setZero();
        }
    }

    if (in->m_acceleratorPedalInput == 0.0f) {
        if (linearVelocityMag < 15.0f / 2.16f) throttleUp = 0.0f;
        throttleUpActive = 0;
    }
}

// Stops the chassis without any condition, but keeps its speed along the bike's up axis and its
// lean rotation.
void HavokBike::forceZeroVelocity() {
    const Havok::Vector3 fwd(forwardDir.x, forwardDir.y, forwardDir.z);
    const Havok::Vector3 up(upDir.x, upDir.y, upDir.z);
    chassis->m_angularVelocity = fwd * dot(chassis->m_angularVelocity, forwardDir);
    chassis->m_linearVelocity = up * dot(chassis->m_linearVelocity, upDir);
    wheelInfo[0].m_spinVelocity = 0.0f;
    wheelInfo[1].m_spinVelocity = 0.0f;
}
