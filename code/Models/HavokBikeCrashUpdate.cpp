// The crash state machine: the hand-over from the riding chassis to the free crash body, the crash with
// its last valid pose, the reset and the recovery, and the trail of safe riding positions. Counters count
// steps (50 a second); transitions between states wait for the last step of a frame.
// World units, y down (up = (0, -1, 0)); the kit works in units 100 times larger.
#include "Bases/MODEL/model.h"
#include "GameOptions.h"
#include "Models/AngularConstraint1D.h"
#include "Models/HavokBike.h"
#include "Models/HavokBikeCrash.h"
#include "Models/RiderModel.h"
#include "RqGame.h"

namespace {

constexpr f32 kMaxHandOverSpeed = 18.51852f; // chassis to crash body, kit units per second
constexpr f32 kMaxValidSpeed = 13.88889f;    // kept with the last valid crash pose

rqVector3d rq(const Havok::Vector3& v) { return rqVector3d(v.x, v.y, v.z); }
Havok::Vector3 kit(const rqVector3d& v) { return Havok::Vector3(v.x, v.y, v.z); }

// The game object a collidable belongs to, or null (the ground carries none).
CModelObject* ownerOf(const Havok::Primitive* p) {
    const Havok::RigidBody* body = p ? p->getEntity() : nullptr;
    return body ? static_cast<CModelObject*>(static_cast<CDynamicObject*>(body->m_userInfo)) : nullptr;
}

// A position lifted out of the ground along the normal of the lower wheel when it is below it.
rqVector3d liftedOutOfGround(const HavokBike* b, const rqVector3d& p) {
    if (b->minDistToGroundLevel >= 0) return p;
    const rqVector3d& n =
        b->distToGroundLevel[0] == b->minDistToGroundLevel ? b->wheelNormVec[0] : b->wheelNormVec[1];
    return p + n * -b->minDistToGroundLevel;
}

// The last valid crash pose from the model pose at p and the crash body's speeds.
void keepValidCrashPose(HavokBike* b, const rqVector3d& p) {
    b->lastValidCrashPos = p;
    b->lastValidCrashRqOrient = b->qOrientation;
    b->lastValidCrashHavokOrient = b->crashBike->getRotation();
    b->lastValidCrashDir = b->forwardDir;
    b->lastValidCrashLinearVel = rq(bikecrash::capped(b->crashBike->m_linearVelocity, kMaxValidSpeed));
    b->lastValidCrashAngularVel = rq(bikecrash::capped(b->crashBike->m_angularVelocity, kMaxValidSpeed));
}

} // namespace

void HavokBike::crashHitUpdate() {
    crashBikeHit = crashRiderHit = 0;
    if (crashState == 2 && crashType >= 2 && crashType <= 6) crashBikeHit = crashRiderHit = 1;
    if (crashState == 3 && crashOnGroundCounter == 1) crashBikeHit = 1;
}

void HavokBike::crashUpdate() {
    if (crashState == 1 || !chassis || !crashBike) return;
    CModel* model = CModel::getModelPtr();
    const bool lastStep = model->lastUpdateThisFrame != 0;
    Havok::CollisionDetector* cd = model->havokToolkit->getDefaultCollisionDetector();
    const int B = static_cast<int>(bikeCollisionGroup), R = static_cast<int>(riderCollisionGroup);

    switch (crashState) {
    case 0: {
        const bool touching = wheelInfo[0].m_isInContact || wheelInfo[1].m_isInContact;
        if (suspendBikePacket && (touching || postCrashCounter == 60)) {
            bikePacket = suspendedBikePacket;
            for (int i = 0; i < 19; ++i) pressed[i] = suspendedPressed[i];
            suspendBikePacket = 0;
        }
        postCrashCounter += 1;
        if (invulnerabilityCounter > 0) invulnerabilityCounter -= 1;
        if (postCrashCounter == 180) {
            const u32 racers = CRqGame::numOfTotalRacers < 8 ? CRqGame::numOfTotalRacers : 8;
            for (u32 i = 0; i < racers; ++i)
                if (i != bikeIndex) cd->enableCollisionGroups(B, static_cast<int>(bikeCollisionGroups[i]));
        }
        f32 d2 = 0;
        rqMathVectorDistanceSquared(&d2, &bikePos, &safePos[0]);
        if (touching && !drivingOnObjectMaybe && levelGround && d2 > 1000.0f * 1000.0f) {
            for (int i = 29; i > 0; --i) safePos[i] = safePos[i - 1], safeDir[i] = safeDir[i - 1];
            safePos[0] = bikePos, safeDir[0] = forwardDir;
        }
        return;
    }
    case 2:
        if (lastStep) {
            bikecrash::suspendRidingInput(this);
            bikecrash::undoCentreOfMassShift(this);
            bikecrash::crashCollisionsOn(this);
            bikecrash::releaseCrashBody(this);
            crashBike->m_linearVelocity = bikecrash::capped(chassis->m_linearVelocity, kMaxHandOverSpeed);
            crashBike->m_angularVelocity = chassis->m_angularVelocity;
            pinBike();

            rqVector3d start = bikePos + rqVector3d(0, -36, 0);
            if (minDistToGroundLevel < 10) start.y += 10 + minDistToGroundLevel;
            crashBike->setDisplayToWorldTransform(
                Havok::Transform(kit(start) * 0.01f, crashBike->getRotation()));
            updateModelObjectFromHavok();
            bikecrash::setRaceCameraMode(this, 2);

            crashing = 1, recovering = 0, crashState = 3;
            crash(); // wheels stopped, roll constraint out, no extra gravity
            findDistancesToGround();
            keepValidCrashPose(this, liftedOutOfGround(this, bikePos));
            crashPos = lastValidCrashPos, crashDir = lastValidCrashDir;
            crashCounter = 0;
        }
        break;
    case 3: {
        // Overlaps of this bike's crash body with another game object void the pose; the own rider body
        // inside any bike keeps bike and rider apart.
        bool penetrating = false, clear = true;
        if (!isCPU)
            for (const Havok::CollidablePair& pair : cd->getInterpenetrations()) {
                CModelObject* a = ownerOf(pair.m_objectA);
                CModelObject* c = ownerOf(pair.m_objectB);
                const bool ownRiderA = a && a == rider, ownRiderC = c && c == rider;
                if ((ownRiderA && dynamic_cast<HavokBike*>(c)) ||
                    (ownRiderC && dynamic_cast<HavokBike*>(a))) {
                    clear = false;
                    break;
                }
                const bool crashBodyA = pair.m_objectA && pair.m_objectA->getEntity() == crashBike;
                const bool crashBodyC = pair.m_objectB && pair.m_objectB->getEntity() == crashBike;
                if ((crashBodyA && c && c != this) || (crashBodyC && a && a != this)) penetrating = true;
                if ((ownRiderA && c) || (ownRiderC && a)) riderPenetrating = 1;
            }
        if (crashCounter == 2) bikeRiderCollisionOn = 0, riderCrashing = 1;
        if (crashCounter >= 10 && clear && !bikeRiderCollisionOn) {
            cd->enableCollisionGroups(B, R);
            bikeRiderCollisionOn = 1;
        }

        f32 dist = 0;
        rqMathVectorDistance(&dist, &bikePos, &lastValidCrashPos);
        const rqVector3d lifted = liftedOutOfGround(this, bikePos);
        if (dist < 1000 && minDistToGroundLevel > -36 && !penetrating) {
            keepValidCrashPose(this, liftedOutOfGround(this, lifted));
            resetCrashNowCounter = 0;
        } else {
            resetCrashNowCounter += 1;
            if (resetCrashNowCounter >= 10) resetCrashNow = 1;
            crashBike->setPinned(true);
            crashBike->setActive(false, true);
            crashBike->setPinned(false);
            crashBike->setActive(true, true);
            position = lastValidCrashPos;
            qOrientation = lastValidCrashRqOrient;
            crashBike->m_linearVelocity = kit(lastValidCrashLinearVel);
            crashBike->m_angularVelocity = kit(lastValidCrashAngularVel);
            const Havok::Transform back(kit(lastValidCrashPos) * 0.01f, lastValidCrashHavokOrient);
            crashBike->setDisplayToWorldTransform(back);
            validPositionOrientationCheck(back.getTranslation(), back.getRotation());
            wheelPos[0] = position + forwardDir * 167.9992f + upDir * getFrontWheelSuspensionCompression();
            wheelPos[1] = position + upDir * getBackWheelSuspensionCompression();
            bikePos = position;
            findDistancesToGround();
            lastValidCrashPos = bikePos;
            if (minDistToGroundLevel < 0) lastValidCrashPos.y += minDistToGroundLevel; // straight up
        }

        const bool ends = crashCounter >= 120 || (resetCrashNow && crashCounter >= 30);
        if (ends) {
            if (lastStep) {
                crashState = 4;
                invulnerabilityCounter = 180;
                flags |= 1u << BIKE_RECOVER;
            }
        } else {
            dampenCrashVelocity(crashBike);
            flags |= 1u << BIKE_CRASH;
        }
        break;
    }
    case 4: {
        const CGameOptions* options = CRqGame::gameOptions;
        const TrackType track = options ? options->trackType : TRACKTYPE_BAJA;
        if (track == TRACKTYPE_BAJA || track == TRACKTYPE_FREESTYLE)
            findNonSplineCrashResetPos();
        else
            findSplineCrashResetPos();
        crashing = 0, riderCrashing = 0, recovering = 1;
        pinBike();
        recover();
        crashBike->setPinned(true);
        crashBike->setActive(false, true);
        setCrashBikeCollision(false); // a computer bike's crash body is a phantom again
        setStartPos(crashResetPos, crashResetDir);
        if (!isCPU) bikecrash::setRaceCameraMode(this, 1);
        flags |= 1u << BIKE_RECOVER;
        crashState = 5;
        break;
    }
    case 5:
        flags |= 1u << BIKE_RECOVER;
        if (constraint) constraint->setAngle(0);
        unpinBike();
        pinBike();
        unpinBike();
        if (lastStep) crashState = 0;
        recovering = 0;
        break;
    default: break;
    }
    crashCounter += 1;
}
