#include "Models/HavokBike.h"

#include "Network/packet.h"

HavokBike::HavokBike()
    : forwardDir(0, 0, 1), upDir(0, -1, 0), rightDir(1, 0, 0), bikeIndex(0), isCPU(0), linearVelocityMag(0),
      crashState(0), crashing(0), curWayTime(0), initialized(0), invulnerabilityCounter(0),
      nitroState(NO_NITRO), lockSuspension(0), m_suspension(nullptr), distanceToCameraSquaredInMeters(0),
      staticCollisionGroup(0), flags(0), lastFlags(0), viewFlags(0), bikeRoll(0), bikePitch(0),
      inAirWhipPercent(0), framesInAir(0), landingImpactScale(0), crashSpeed(0), collisionObject(nullptr),
      stoppedCounter(0), frontWheelTurnLeft(0), frontWheelTurnRight(0), postCrashHitGround(0), startRace(0),
      currentCheckPoint(0), isIK(0), pressed{}, lastPressed{}, inStunt(0), stuntCrashFlag(0),
      cameraLookAtPos(0, 0, 0), bikeCenterOfMassPos(0, 0, 0), crashType(0), worldEdgeThrowDir(0, 0, 0),
      cameraId(-1), drivingOnObject(0), bikeRelativePitch(0), bonusPickupFlag(false), bikePacket(0),
      lastBikePacket(0), riderDelta(0, 0, 0), timeToLand(0), distToGround(0), lastForwardDir(0, 0, 1),
      lastUpDir(0, -1, 0), lastRightDir(1, 0, 0) {}

void HavokBike::doAction(const CPacket& pkt, float) {
    lastBikePacket = bikePacket;
    bikePacket = pkt._action;
}

unsigned HavokBike::checkMessage(bikeActions a) const {
    if (a < 0 || a >= BIKEACTION_NUM_STATES) return 0;
    return (static_cast<u32>(bikePacket) >> a) & 1u;
}

unsigned HavokBike::checkLastMessage(bikeActions a) const {
    if (a < 0 || a >= BIKEACTION_NUM_STATES) return 0;
    return (static_cast<u32>(lastBikePacket) >> a) & 1u;
}

float HavokBike::getTimeToLand() const { return (flags & (1u << BIKE_INAIR)) ? timeToLand : 0.0f; }

rqVector3d HavokBike::getCameraForward() {
    if ((flags & (1u << BIKE_INAIR)) || crashing || crashState == 1) return lastForwardDir;
    lastForwardDir = forwardDir;
    lastUpDir = upDir;
    lastRightDir = rightDir;
    return forwardDir;
}

float HavokBike::getDistToGround() const {
    if (wheelInfo[0].m_isInContact || wheelInfo[1].m_isInContact) return 0.0f;
    return distToGround;
}
