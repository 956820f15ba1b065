// The bike's contacts with other bikes, rider bodies and world objects: the kit's collision events are
// classified and recorded as they come, and once a step the record turns into the collide flag, a crash
// request, a spin on the spot or a stuck-crash. Speeds are kit units per second; steps are 0.02 s.
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "Models/RiderModel.h"
#include "RqGame.h"
#include "world/WorldModel.h"
#include "world/WorldView.h"

#include <algorithm>
#include <cmath>

namespace {

enum Party { PARTY_NONE, PARTY_BIKE, PARTY_RIDER, PARTY_WORLD, PARTY_OBJECT };

Havok::Vector3 kitOf(const rqVector3d& v) { return Havok::Vector3(v.x, v.y, v.z); }

bool optionBit(int bit) { return CRqGame::gameOptions && ((CRqGame::gameOptions->gameOptions >> bit) & 1); }
bool collisionCrashes() { return optionBit(22); }
bool stuckCrashes() { return optionBit(21); }

CModelObject* ownerOf(const Havok::Primitive* p) {
    Havok::RigidBody* b = p ? p->getEntity() : nullptr;
    return b ? static_cast<CModelObject*>(static_cast<CDynamicObject*>(b->m_userInfo)) : nullptr;
}

// Objects of type 6 are bumped, never crashed into. One without a description is not bumpable.
bool isBumpable(const CModelObject* o) {
    const CObjectDescription* d = CResourceStorage<CObjectDescription>::instance.get(o->descriptionId);
    return d && d->typeInfo && d->typeInfo->objType == 6;
}

// Leaning into a contact makes the rider steadier: 1 upright down to 0.75 (computer) or 0.4 (human) at 55°.
float leanStabilityScale(const HavokBike& b) {
    const float r = std::min(1.0f, std::fabs(b.bikeRoll) / 55.0f);
    return std::max(b.isCPU ? 0.75f : 0.4f, 1.0f - r);
}

float filterStep(CFilter& f, float x) {
    f.lo0 += f.loCoefficient * f.lo1;
    f.lo1 = x - f.lo0;
    return f.lo0;
}

// A riding contact with another bike (outside tag mode).
void bikeCollision(HavokBike& b, HavokBike* o) {
    b.collided = 1;
    b.collidedCounter = 0;
    b.collisionType = 2;
    if (o != b.collisionObject) {
        b.collisionObjectCounter = 1;
        b.collisionObject = o;
        b.collisionObjectPos = o->position;
    } else {
        ++b.collisionObjectCounter;
    }
    b.collisionStartTime = globalTime;
    b.changeInVelCounter = 10;
    // Rubbing on and on ends in a crash of both.
    if (b.collisionObjectCounter >= 4 && collisionCrashes()) b.willCrashFlag = o->willCrashFlag = 1;

    float deltaVel = 0;
    for (const rqVector3d* axis : {&b.forwardDir, &b.upDir, &b.rightDir})
        deltaVel = std::max(deltaVel, std::fabs(b.linearVelocity * *axis - o->linearVelocity * *axis));
    const Havok::Vector3 posVector = kitOf(o->position) - kitOf(b.bikePos);
    const float dist = posVector.length();
    const bool behind = posVector.normalized().dot(kitOf(b.forwardDir)) < 0;
    const float inFrontScale =
        (behind || b.bikeLength == 0) ? 1.0f : 1.0f - std::min(1.0f, dist / b.bikeLength);
    const float tolerance = leanStabilityScale(b) * (b.attributes.otherBikeDeltaSpeedTolerance / 2.16f +
                                                     (5.0f / 1.08f) * inFrontScale);
    if (b.isCPU && o->isCPU) return;
    if (deltaVel > tolerance || o->position.y - b.bikePos.y > 75 || b.collisionNormal * b.upDir < -0.75f ||
        std::fabs(b.bikeRoll) > 30 || b.framesInAir >= 4)
        b.willCrashFlag = 1;
}

// A riding contact with a world object (or, in tag mode, a bike); quickRepeat for one within 10 steps of
// the last recorded contact, which only records a crash-speed hit.
void objectCollision(HavokBike& b, CModelObject* o, bool quickRepeat) {
    const bool bumpable = isBumpable(o);
    if (!quickRepeat) {
        b.collided = 1;
        b.collidedCounter = 0;
        b.collisionType = 1;
    }
    const bool samePos = o->position.x == b.collisionObjectPos.x && o->position.y == b.collisionObjectPos.y &&
                         o->position.z == b.collisionObjectPos.z;
    if (o != b.collisionObject || !samePos) {
        b.collisionObjectCounter = 1;
        b.collisionObject = o;
        b.collisionObjectPos = o->position;
    } else if (!quickRepeat && !b.drivingOnObject) {
        ++b.collisionObjectCounter;
    }
    b.collisionStartTime = globalTime;
    b.changeInVelCounter = 10;
    if (!quickRepeat && b.collisionObjectCounter >= 4 && collisionCrashes()) b.willCrashFlag = 1;

    const float threshold = b.drivingOnObject ? 35.0f : 20.0f;
    const float upDown = std::fabs(b.collisionNormal.y); // |normal . (0, -1, 0)|
    if (bumpable || b.crashSpeed < (b.attributes.stability * threshold - 5.0f * upDown) / 2.16f) return;
    b.willCrashFlag = 1;
    if (quickRepeat) {
        b.collided = 1;
        b.collidedCounter = 0;
        b.collisionType = 1;
    }
}

} // namespace

void HavokBike::collisionHandler(CModelObject* collidedWith, const Havok::CollisionEvent& ce) {
    if (crashState == 1) {
        if (worldEdgeCrashState == 1) worldEdgeCrashState = 2; // the throw has landed
        return;
    }
    crashSpeed = ce.m_nrv;
    const Havok::Vector3 n = ce.m_normal.normalized();
    collisionNormal = rqVector3d(n.x, n.y, n.z);
    objectCollisionImpactScale = std::min(1.0f, std::max(0.0f, crashSpeed / (15.0f / 1.08f)));

    Party party = PARTY_OBJECT;
    HavokBike* otherBike = dynamic_cast<HavokBike*>(collidedWith);
    if (!collidedWith)
        party = PARTY_NONE;
    else if (otherBike)
        party = PARTY_BIKE;
    else if (dynamic_cast<CRiderModel*>(collidedWith))
        party = PARTY_RIDER;
    else if (dynamic_cast<CWorldModel*>(collidedWith))
        party = PARTY_WORLD;

    // In a bike-bike contact object A's bike finds its own body; the other bike sees a foreign one.
    Havok::RigidBody* own = nullptr;
    Havok::RigidBody* other = nullptr;
    if (dynamic_cast<HavokBike*>(ownerOf(ce.m_objectA))) {
        own = ce.m_objectA ? ce.m_objectA->getEntity() : nullptr;
        other = ce.m_objectB ? ce.m_objectB->getEntity() : nullptr;
    } else if (dynamic_cast<HavokBike*>(ownerOf(ce.m_objectB))) {
        own = ce.m_objectB ? ce.m_objectB->getEntity() : nullptr;
        other = ce.m_objectA ? ce.m_objectA->getEntity() : nullptr;
    }
    if (party != PARTY_BIKE && party != PARTY_RIDER && other)
        other->m_restitution = std::min(0.125f, std::max(0.0f, other->m_restitution));

    // Any contact ends the jump help and the preload.
    cancelJumpConsistency();
    jumpConsistencyAngleCounter = 0;
    jumpConsistencyOverHalf = 1;
    cancelPreLoad();
    preLoadJumpPending = 0;

    const bool tag = CRqGame::gameOptions && CRqGame::gameOptions->tagMode != 0;
    if (crashState == 0 && own && own == chassis) {
        if (party == PARTY_NONE) return;
        if (collidedCounter >= 11) {
            if (party == PARTY_BIKE && !tag)
                bikeCollision(*this, otherBike);
            else if (party == PARTY_OBJECT || party == PARTY_BIKE)
                objectCollision(*this, collidedWith, false);
        } else if (party == PARTY_OBJECT) {
            objectCollision(*this, collidedWith, true);
        }
    } else if (crashState != 0 && own && own == crashBike && party != PARTY_NONE && party != PARTY_WORLD &&
               collidedCounter >= 11) {
        collided = 1;
        collidedCounter = 0;
        collisionObject = collidedWith;
    }
}

void HavokBike::phantomCollisionHandler(CModelObject*, const Havok::CollisionEvent&) {}

void HavokBike::collide() {
    if (crashState == 1) return;
    if (collided) {
        if (collisionType == 2 || (collisionType == 1 && collisionObjectCounter == 1) || willCrashFlag)
            flags |= 1u << BIKE_COLLIDE;
        collided = 0;
        collidedCounter = 0;
    }
    if (collidedCounter < 10 && crashState == 0) {
        if (willCrashFlag)
            startCrash(collisionType);
        else if (abruptVelocityChangeCounter < 30 && collisionType == 1 && collisionCrashes())
            startCrash(2);
    }

    // Stopped against something: the rider may turn the bike on the spot about the ground normal.
    if (collidedCounter >= 10 && collidedCounter <= 39 && linearVelocityMag < 1.5f / 1.08f &&
        crashState == 0 && chassis) {
        const Havok::Vector3 up = kitOf(wheelNormVec[0]);
        const Havok::Vector3 fwd = up.cross(kitOf(rightDir));
        const Havok::Vector3 right = fwd.cross(up);
        const Havok::Vector3 w = chassis->m_angularVelocity;
        const float projF = w.dot(fwd), projR = w.dot(right);
        const bool slow = linearVelocityMag < 0.5f / 1.08f;
        float input = 0;
        if (checkMessage(BIKEACTION_LEFT_TURN) && slow)
            input = 3.5f;
        else if (checkMessage(BIKEACTION_RIGHT_TURN) && slow)
            input = -3.5f;
        if (input != 0)
            chassis->m_angularVelocity = up * filterStep(filterSAV, input) + fwd * projF + right * projR;
    }

    if (crashState == 0) {
        if (globalTime - collisionStartTime > 3.0f) {
            collisionObjectCounter = 0;
            collisionObject = nullptr;
        }
        if (collisionObjectCounter != 0) {
            if (checkMessage(BIKEACTION_ACCEL) && linearVelocityMag < 1.0f / 1.08f)
                ++collideCounterNoVelocity;
            else
                collideCounterNoVelocity = 0;
            if (collideCounterNoVelocity > 60 && stuckCrashes()) startCrash(3);
        } else {
            collideCounterNoVelocity = 0;
        }
    }
    ++collidedCounter;
}
