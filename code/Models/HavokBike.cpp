#include "Models/HavokBike.h"

#include "base/x_math.h"

#include <cstddef>
#include <cstring>

const u32 bikeCollisionGroups[8] = {7, 9, 11, 13, 15, 17, 19, 21};
const u32 riderCollisionGroups[8] = {8, 10, 12, 14, 16, 18, 20, 22};
const u32 staticCollisionGroups[8] = {24, 25, 26, 27, 28, 29, 30, 31};

CFilter::CFilter() : loCoefficient(x_sin(0.1570796f)), fs(0), lo0(0), lo1(0) {}

namespace {
// Every plain member from inStunt up to the records is zeroed before construction sets any, so a bike
// starts from the same bytes in every run.
void zeroPlainMembers(HavokBike* b) {
    char* from = reinterpret_cast<char*>(&b->inStunt);
    char* to = reinterpret_cast<char*>(&b->trackBonus);
    std::memset(from, 0, static_cast<size_t>(to - from));
}
} // namespace

HavokBike::HavokBike()
    : flags(0), lastFlags(0), viewFlags(0), bonusPickupFlag(0), distanceToCameraSquaredInMeters(0) {
    zeroPlainMembers(this);
    cameraId = -1;
    forwardDir = rqVector3d(0, 0, 1), upDir = rqVector3d(0, -1, 0), rightDir = rqVector3d(1, 0, 0);
    lastForwardDir = forwardDir, lastUpDir = upDir, lastRightDir = rightDir;
    cpuCrashScale = 1.0f;
    gravity = 15.1074f;
}

HavokBike::HavokBike(int descId, int camId, Havok::RigidCollection* _rc, unsigned CPU, unsigned index)
    : HavokVehicleObject(descId), flags(0), lastFlags(0), viewFlags(0), bonusPickupFlag(0),
      distanceToCameraSquaredInMeters(0) {
    zeroPlainMembers(this);
    rc = _rc;
    isCPU = CPU ? 1 : 0;
    bikeIndex = index;
    cameraId = camId;
    forwardDir = rqVector3d(0, 0, 1), upDir = rqVector3d(0, -1, 0), rightDir = rqVector3d(1, 0, 0);
    lastForwardDir = forwardDir, lastUpDir = upDir, lastRightDir = rightDir;
    cpuCrashScale = 1.0f;
    gravity = 15.1074f;
}

HavokBike::~HavokBike() {}

void HavokBike::setCrashBikeCollision(bool) {}
void HavokBike::setBikeCollision(bool) {}
void HavokBike::pinBike() {}
void HavokBike::unpinBike() {}
void HavokBike::setCenterOfMass(rqVector3d) {}
float HavokBike::getFrontWheelSuspensionCompression() { return 0; }
float HavokBike::getBackWheelSuspensionCompression() { return 0; }

float HavokBike::getDistToGround() const {
    if (wheelInfo[0].m_isInContact || wheelInfo[1].m_isInContact) return 0.0f;
    return distToGroundLevel[1];
}
