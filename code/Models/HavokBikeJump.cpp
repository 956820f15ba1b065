// Ramp jumps that land where the track means them to, the preload at the lip, and the speed kept on
// landing. World distances in world units; 0.01 turns them into kit units.
#include "Models/HavokBike.h"

#include "Common/rqmath.h"
#include "GameOptions.h"
#include "Models/Ramps.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "particle/random.h"
#include "world/SplineManager.h"

#include <cmath>

namespace {

// Guides a ramp jump from the approach to the landing by setting the chassis speed and working out
// extra gravity. On a marked ramp jumpSpeed picks the ramp pair, sets the speed and may leave a
// correction pending; inAirAdjust turns that into an assist once the bike is clear of the lip.
// preLoad times the rider's button and leaves the result in preLoadReportState, which both of them
// read to choose the correction. landSpeed holds a share of the touchdown speed for a few steps,
// and the two cancel methods drop a jump or preload under way.
constexpr u32 bit(bikeActions a) { return 1u << a; }

bool isPreloadMarker(u32 t) {
    return t == CTerrainType::aiPreLoad || t == CTerrainType::preload2 || t == CTerrainType::preload3 ||
           t == CTerrainType::preload4;
}

bool isJumpSkillMarker(u32 t) {
    return t == CTerrainType::jump_skill2 || t == CTerrainType::jump_skill3 ||
           t == CTerrainType::jump_skill4 || t == CTerrainType::jumpLand;
}

bool isMarker(u32 t) { return isPreloadMarker(t) || isJumpSkillMarker(t); }

bool isBajaOrFreestyle() {
    const CGameOptions* o = CRqGame::gameOptions;
    // Without game options both track tests answer false, so no track kind is assumed.
    return o && (o->trackType == TRACKTYPE_BAJA || o->trackType == TRACKTYPE_FREESTYLE);
}

bool isIndoorOrOutdoor() {
    const CGameOptions* o = CRqGame::gameOptions;
    return o && (o->trackType == TRACKTYPE_INDOOR || o->trackType == TRACKTYPE_OUTDOOR);
}

rqVector3d levelUnit(rqVector3d v) {
    v.y = 0.0f;
    rqMathVectorNormalize(&v);
    return v;
}

// The track's unit direction at wayTime, when the pair's way time lies within 4000 of it and the
// way-point line has a point there.
bool trackTangentNear(const RampPair* pair, f32 wayTime, rqVector3d& tangent) {
    // The caller may use tangent only when this returns true; on this early way out it has not
    // been written.
    if (!pair || std::fabs(wayTime - pair->wayTime) >= 4000.0f) return false;
    rqVector3d point(0, 0, 0);
    tangent = rqVector3d(0, 0, 0);
    if (!CSplineManager::getSplineManager()->getPoint(wayTime, WayPoint, point, tangent)) return false;
    rqMathVectorNormalize(&tangent);
    return true;
}

// Sets the chassis speed along its own direction; a chassis at rest stays at rest.
void setChassisSpeed(Havok::RigidBody* chassis, f32 speed) {
    chassis->m_linearVelocity = chassis->m_linearVelocity.normalized() * speed;
}

} // namespace

void HavokBike::jumpSpeed() {
    // Steps in the air that still count as being at the lip. A computer rider gets ten, so its
    // correction can come later than a human's.
    const u32 lipSteps = isCPU ? 10u : 1u;
    const f32 M = attributes.maximumSpeed;

    if (isBajaOrFreestyle() || (flags & ((1u << BIKE_POWERSLIDE_LEFT) | (1u << BIKE_POWERSLIDE_RIGHT))) ||
        jumpConsistencyAssist || nitroState != NO_NITRO ||
        (!isCPU && !(bikePacket & bit(BIKEACTION_ACCEL))) || framesInAir > lipSteps) {
        // jumpConsistencyPending is left alone on purpose: inAirAdjust acts on it only once
        // framesInAir has passed lipSteps, and by then this branch is taken on every call.
        jumpAssist = 0;
        jumpSpeedRightWay = 0.0f;
        return;
    }

    // Runs on the step a marker is entered, so the chance is drawn once and holds while the bike
    // stays on that marker.
    if (isMarker(terrainType) && lastTerrainType != terrainType) {
        jumpConsistencyPending = 0;
        jumpSpeedConsistencyChance =
            GetRandomNumber(0.0f, 100.0f) <= static_cast<f32>(attributes.jumpSpeedPercent);
        rampPair = getRampsPtr()->getJumpRampPair(bikePos);
        jumpSpeedRightWay = 0.0f;
        rqVector3d tangent;
        // The cosine between the bike's heading and the track. Without a tangent it stays 0, which
        // fails the 0.8 test below; 0.8 allows about 37 degrees either way.
        if (trackTangentNear(rampPair, curWayTime, tangent)) jumpSpeedRightWay = forwardDir * tangent;
    }

    if (jumpSpeedRightWay <= 0.8f || !rampPair) {
        jumpConsistencyPendingCounter = 0;
        jumpConsistencyPending = 0;
        return;
    }

    const f32 v = linearVelocityMag;
    // Dividing by 2.16 turns displayed speed into chassis speed. A tolerance of 10 gives (74 - 10)
    // / 2.16 = 29.6, and slower bikes get no help.
    const f32 floor = (74.0f - attributes.jumpSpeedTolerance) / 2.16f;

    if (framesInAir < lipSteps && isMarker(terrainType)) {
        jumpAssistType = isPreloadMarker(terrainType) ? 0 : 1;
        // With M at 82 the target is 37.96, or 36.1 for a human whose draw failed.
        jumpSpeedTarget = (isCPU || jumpSpeedConsistencyChance) ? M / 2.16f : (M - 4.0f) / 2.16f;
        if (v > floor || v > jumpSpeedTarget) {
            jumpAssist = 1;
            setChassisSpeed(chassis, jumpSpeedTarget);
            changeInVelCounter = 2;
        } else {
            jumpAssist = 0;
        }
        return;
    }

    if (!jumpAssist) return;
    // Cleared at once so that the correction below is made a single time per jump.
    jumpAssist = 0;
    // A preload ramp is corrected in the air after a good preload, a jump-skill ramp without one.
    const bool goodPreload = preLoadReportState == 1;
    const bool paired = jumpAssistType == 0 ? goodPreload : !goodPreload;
    if (jumpSpeedConsistencyChance) {
        jumpSpeedTarget = (M - 5.0f) / 2.16f;
        if (v <= floor && v <= jumpSpeedTarget) {
            jumpConsistencyPending = 0;
            return;
        }
        // Kept for inAirAdjust, which measures the remaining distance along this line.
        jumpConsistencyDir = levelUnit(rampPair->landing - rampPair->takeoff);
        if (paired) {
            jumpConsistencyPending = 1;
            jumpConsistencyPendingCounter = 60;
            // Sets the speed either way, so a slower bike is raised to the target; the other
            // branches only slow it down.
            setChassisSpeed(chassis, jumpSpeedTarget);
            changeInVelCounter = 2;
        } else {
            jumpConsistencyPending = 0;
            // Never asks for less than 64 displayed: M at 72 would give 57, so 64 is used, while
            // 82 gives 67.
            jumpSpeedTarget = (M - 15.0f > 64.0f ? M - 15.0f : 64.0f) / 2.16f;
            if (v > jumpSpeedTarget) {
                setChassisSpeed(chassis, jumpSpeedTarget);
                changeInVelCounter = 2;
            }
        }
    } else {
        // With M at 82 a good preload is held to 64 and any other jump to 72.
        jumpSpeedTarget = goodPreload ? (M - 20.0f > 64.0f ? M - 20.0f : 64.0f) / 2.16f : (M - 10.0f) / 2.16f;
        if (v > jumpSpeedTarget) {
            setChassisSpeed(chassis, jumpSpeedTarget);
            changeInVelCounter = 2;
        }
    }
}

void HavokBike::inAirAdjust() {
    const u32 lipSteps = isCPU ? 10u : 1u;

    if (jumpConsistencyPendingCounter != 0) {
        // Lets a pending correction lapse when the bike does not get clear of the lip in time.
        jumpConsistencyPendingCounter -= 1;
        if (jumpConsistencyPendingCounter <= 0) jumpConsistencyPending = 0;
    }

    if (jumpConsistencyPending && framesInAir > lipSteps) {
        const bool goodPreload = preLoadReportState == 1;
        // The preload result is tested again because it may have changed since jumpSpeed armed the
        // correction. Whatever the answer, the pending flag is used up.
        if (jumpAssistType == 0 ? goodPreload : !goodPreload) {
            jumpConsistencyPendingCounter = 0;
            jumpConsistencyAssist = 1;
        }
        jumpConsistencyPending = 0;
    }

    const f32 vy = linearVelocity * fUpDir; // upward speed, kit units per second
    if (jumpConsistencyAssist && rampPair) {
        // Distance left along the jump line; it turns negative once the bike has passed the
        // landing, which ends the assist.
        const f32 range = 0.01f * ((rampPair->landing - bikePos) * jumpConsistencyDir);
        const f32 height = 0.01f * (rampPair->landing.y - bikePos.y); // y down: positive when lower
        const rqVector3d d = levelUnit(jumpConsistencyDir);
        const f32 vx = linearVelocity * d;
        const f32 t = vx != 0.0f ? range / vx : 0.0f;
        timeToLand = t;
        // A positive t also keeps the division below from zero. With the landing level, vy 5 and t
        // 2, the fall needs 2 * (0 + 10) / 4 = 5 in all, and normal gravity is taken off to leave
        // the extra part.
        if (!wheelInfo[0].m_isInContact && !wheelInfo[1].m_isInContact && range > 0.0f && t > 0.0f) {
            // The gravity that brings the bike down on the landing in t seconds.
            f32 g = 2.0f * (height + vy * t) / (t * t) - gravity;
            // Close to the landing t * t is tiny and the result could grow huge, so it is held
            // within multiples of gravity, wider for a computer rider.
            const f32 lo = (isCPU ? -10.0f : -6.0f) * gravity;
            const f32 hi = (isCPU ? 6.0f : 3.0f) * gravity;
            g = g < lo ? lo : (g > hi ? hi : g);
            jumpConsistencyExtraGravity = g;
        } else {
            jumpConsistencyAssist = 0;
            jumpConsistencyExtraGravity = 0.0f;
        }
    } else if (inAir) {
        timeToLand =
            (vy / gravity > 0.0f ? vy / gravity : 0.0f) + std::sqrt(0.01f * 0.5f * distToGround[0] / gravity);
    }
}

void HavokBike::preLoad() {
    const u32 lipSteps = isCPU ? 10u : 1u;
    const s32 lipWindow = isCPU ? 180 : 45;
    if (isCPU && cheats.moonGravity) return;

    // Three signs of the lip: wheel 0 has left the ground while wheel 1 is still on steeper
    // ground, the air count has just reached lipSteps, or on an indoor or outdoor track the last
    // terrain was a marker.
    const bool lip = (!wheelInfo[0].m_isInContact && wheelInfo[1].m_isInContact &&
                      terrainPitch[1] - terrainPitch[0] > 10.0f) ||
                     framesInAir == lipSteps || (isIndoorOrOutdoor() && isMarker(lastTerrainType));

    preLoadExtraGravity = 0.0f;
    const bool held = (bikePacket & bit(BIKEACTION_PRELOAD)) != 0;
    // Counts held steps in a row and goes on counting during the wait below.
    preLoadPressedCounter = held ? preLoadPressedCounter + 1 : 0;

    if (preLoadWaitDelay != 0) {
        preLoadWaitDelay -= 1;
        if (preLoadForceCounter != 0) {
            // The push grows over its 20 steps: p is 0 at a count of 20, 0.5 at 10 and 0.95 at 1.
            f32 p = 1.0f - static_cast<f32>(preLoadForceCounter) / 20.0f;
            p = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
            // Negative y is up, so the push points ahead and about 48 degrees upwards.
            rqVector3d w(1.35f * preLoadSplineTangent.x, -1.5f, 1.35f * preLoadSplineTangent.z);
            rqMathVectorNormalize(&w);
            const f32 k = 1080.0f * p * chassis->m_massInv;
            chassis->m_linearVelocity += Havok::Vector3(w.x * k, w.y * k, w.z * k);
            preLoadForceCounter -= 1;
        }
        preLoadExtraGravity = -0.3f;
        // Returning before the report is reset keeps the result readable for the whole wait, 120
        // steps after a success and 60 after a failure.
        return;
    }

    preLoadReportState = 0;
    auto fail = [&] {
        preLoadWaitDelay = 60;
        preLoadJumpState = PRELOAD_NO_ATTEMPT_PENDING;
        preLoadReportState = 2;
    };

    // A human must hold for 13 to 120 steps before letting go. If the button stays down, failure
    // is reported at step 121 and, after each 60-step wait, again at 182 and 243; from 300 on
    // nothing happens.
    if (held) {
        if (isCPU) {
            preLoadJumpState = PRELOAD_DURING_WINDOW;
        } else if (preLoadPressedCounter <= 12) {
            preLoadJumpState = PRELOAD_PRE_WINDOW;
        } else if (preLoadPressedCounter <= 120) {
            preLoadJumpState = PRELOAD_DURING_WINDOW;
        } else if (preLoadPressedCounter < 300) {
            fail();
        } else {
            return; // held so long that nothing is shown
        }
        flags |= 1u << BIKE_PRELOAD;
        return;
    }

    switch (preLoadJumpState) {
    case PRELOAD_NO_ATTEMPT_PENDING:
        preLoadPressedCounter = 0;
        preLoadJump = 0;
        preLoadJumpCounter = 0;
        break;
    case PRELOAD_PRE_WINDOW: // released too early
        fail();
        break;
    case PRELOAD_DURING_WINDOW:
        flags |= 1u << BIKE_PRELOAD;
        if (!preLoadJump) {
            preLoadJump = 1;
            preLoadJumpCounter = 0;
        } else {
            preLoadJumpCounter += 1;
        }
        // After release the bike has lipWindow steps to reach the lip. Reaching it slower than 30
        // displayed does not fail at once; the attempt stays open until the window closes.
        if (framesInAir > lipSteps || preLoadJumpCounter > lipWindow) {
            fail();
        } else if (lip && linearVelocityMag >= 30.0f / 2.16f) {
            // Success: the rider throws the nose up and the bike is lifted off the lip.
            chassis->m_torqueAccum += Havok::Vector3(fRightDir.x, fRightDir.y, fRightDir.z) * 45000.0f;
            preLoadJumpState = PRELOAD_NO_ATTEMPT_PENDING;
            preLoadWaitDelay = 120;
            preLoadReportState = 1;
            preLoadForceCounter = 20;
            // The bike's own level heading is the fallback; the track's direction replaces it when
            // the two roughly agree, so the push follows the track.
            preLoadSplineTangent = fForwardDir;
            rqVector3d tangent;
            if (isIndoorOrOutdoor() &&
                trackTangentNear(getRampsPtr()->getJumpRampPair(bikePos), curWayTime, tangent) &&
                forwardDir * tangent > 0.8f)
                preLoadSplineTangent = levelUnit(tangent);
        }
        break;
    default: break;
    }
}

void HavokBike::landSpeed() {
    if (nitroState != NO_NITRO) return;
    const bool touching = wheelInfo[0].m_isInContact || wheelInfo[1].m_isInContact;
    // inAir still set with a wheel touching marks the touchdown. The counter keeps a quick bounce
    // from starting a second landing.
    if (inAir && touching && landingSpeedCounter >= 6) {
        landingSpeedCounter = 0;
        landingSpeedScale =
            framesInAir >= 21 ? attributes.landingSpeedRecoveryJumps : attributes.landingSpeedRecoveryWhoops;
        landingSpeedMag = chassis->m_linearVelocity.length();
    }
    // Holds the speed for up to four steps after the touchdown step: 30 at a scale of 0.8 is kept
    // at 24.
    if (landingSpeedCounter < 5 && !inAir) setChassisSpeed(chassis, landingSpeedMag * landingSpeedScale);
    landingSpeedCounter += 1;
}

float HavokBike::getTimeToLand() const {
    if (inAir) return timeToLand;
    const RampPair* pair = getRampsPtr()->getJumpRampPair(bikePos);
    if (!pair) return 0.0f;
    f32 toTakeoff = 0.0f;
    rqVector3d a = pair->takeoff, b = bikePos;
    rqMathVectorDistance(&toTakeoff, &a, &b);
    if (toTakeoff >= 1000.0f) return 0.0f;
    const f32 dx = pair->landing.x - bikePos.x, dz = pair->landing.z - bikePos.z;
    const f32 level = std::sqrt(dx * dx + dz * dz);
    const f32 vx = linearVelocity * fForwardDir;
    // World distance is 100 times the kit's, so 3000 units at speed 30 take 1 second. Zero also
    // stands for no ramp near or no forward speed.
    return vx != 0.0f ? level / (100.0f * vx) : 0.0f;
}

void HavokBike::cancelJumpConsistency() {
    jumpConsistencyPendingCounter = 0;
    jumpConsistencyPending = 0;
    jumpConsistencyAssist = 0;
    jumpConsistencyExtraGravity = 0.0f;
    jumpAssist = 0;
    // Makes jumpSpeed back out until the bike enters another marker and its heading is measured
    // again.
    jumpSpeedRightWay = 0.0f;
}

void HavokBike::cancelPreLoad() {
    preLoadExtraGravity = 0.0f;
    // Ending the wait also stops the lift, which preLoad applies only while waiting.
    preLoadWaitDelay = 0;
    preLoadJumpState = PRELOAD_NO_ATTEMPT_PENDING;
    preLoadJump = 0;
    preLoadJumpCounter = 0;
    preLoadReportState = 0;
}
