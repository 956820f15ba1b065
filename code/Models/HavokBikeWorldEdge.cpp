// The world-edge throw: a bike that left the playable area of a desert track (or of the two arenas that
// throw) is lifted, thrown on a ballistic arc toward the middle of the world, and handed to the crash
// state machine once it has landed. World units, y down (up = (0, -1, 0)); kit units inside the kit.
#include "Bases/MODEL/model.h"
#include "Models/GroundSample.h"
#include "Models/HavokBike.h"
#include "Models/HavokBikeCrash.h"
#include "base/x_math.h"
#include "base/x_vector.h"
#include "particle/random.h"
#include "world/WorldModel.h"

namespace {

// The ground's y under (x, z); 0 off the loaded world.
f32 groundAt(f32 x, f32 z) {
    f32 h = 0;
    getGroundSample(x, z, &h, nullptr);
    return h;
}

} // namespace

// At least 1 degree: a flat throw would need an endless speed.
f32 bikecrash::worldEdgeThrowAngle(f32 groundY, f32 highestY) {
    f32 theta = groundY - highestY > 0 ? 40.0f - (highestY - groundY) / 200.0f : 40.0f - highestY / 200.0f;
    if (theta > 30) theta = 30;
    if (theta < 1) theta = 1;
    return theta;
}

void HavokBike::worldEdgeThrow() {
    if (!chassis || !crashBike) return;
    Havok::CollisionDetector* cd = CModel::getModelPtr()->havokToolkit->getDefaultCollisionDetector();
    switch (worldEdgeCrashState) {
    case 0: {
        crashUpDir = upDir, crashForwardDir = forwardDir, crashRightDir = rightDir;
        worldEdgeCrashCounter = 0;
        worldEdgeCrashState = 1;
        bikecrash::suspendRidingInput(this);
        bikecrash::undoCentreOfMassShift(this);
        bikecrash::crashCollisionsOn(this);
        bikecrash::releaseCrashBody(this);

        const f32 half = static_cast<f32>(CWorldModel::worldWidth) / 2.0f;
        rqVector3d centerPos(half, 0, half);
        rqVector3d centerDir = centerPos - bikePos;
        centerDir.y = 0;
        rqMathVectorNormalize(&centerDir);

        // y points down: the highest ground within 10000 toward the middle has the smallest y.
        const f32 lastBikeY = groundAt(bikePos.x, bikePos.z);
        f32 maxHeight = lastBikeY;
        rqVector3d probe = bikePos;
        for (int i = 0; i < 20; ++i) {
            probe = probe + centerDir * 500.0f;
            const f32 h = groundAt(probe.x, probe.z);
            if (h < maxHeight) maxHeight = h;
        }
        bikePos.y = lastBikeY + 0.85f * (maxHeight - lastBikeY);
        position = lastValidPos = bikePos;
        updateHavokFromModelObject();

        const f32 thetaRad = bikecrash::worldEdgeThrowAngle(lastBikeY, maxHeight) * 0.01745329f;
        f32 dist = 0;
        rqMathVectorDistance(&dist, &bikePos, &centerPos);
        const f32 speed = x_sqrt(0.01f * dist * gravity / x_sin(2.0f * thetaRad));

        worldEdgeThrowDir = centerDir;
        crashResetDir = centerDir;
        rqVector3d ahead(0, 0, 1), tilted, thrown;
        V3_RotateX(&tilted, &ahead, thetaRad);
        rqMathVectorNormalize(&tilted);
        V3_RotateY(&thrown, &tilted, x_atan2(centerDir.x, centerDir.z));
        preCrashVelocity = thrown * speed;
        crashBike->m_linearVelocity =
            Havok::Vector3(preCrashVelocity.x, preCrashVelocity.y, preCrashVelocity.z);

        Havok::Vector3 spin;
        spin.z = GetRandomNumber(2, 5) / 2.16f;
        spin.y = GetRandomNumber(2, 5) / 2.16f;
        spin.x = GetRandomNumber(2, 5) / 2.16f;
        if (GetRandomNumber(0, 1) != 0) spin.z = -spin.z;
        if (GetRandomNumber(0, 1) != 0) spin.y = -spin.y;
        if (GetRandomNumber(0, 1) != 0) spin.x = -spin.x;
        crashBike->m_angularVelocity = spin;

        pinBike();
        updateModelObjectFromHavok();
        lastForwardDir = centerDir;
        crashType = 4;
        bikecrash::setRaceCameraMode(this, 2);
        crash();
        worldEdgeCrashCounter += 1;
        break;
    }
    case 1:
        if (worldEdgeCrashCounter == 10)
            cd->enableCollisionGroups(static_cast<int>(bikeCollisionGroup),
                                      static_cast<int>(riderCollisionGroup));
        if (static_cast<u32>(worldEdgeCrashCounter) > 120 && minDistToGround < 100) worldEdgeCrashState = 2;
        worldEdgeCrashCounter += 1;
        break;
    case 2:
        crashState = 3;
        crashResetPos = bikePos;
        lastValidCrashPos = bikePos;
        lastValidCrashRqOrient = qOrientation;
        lastValidCrashHavokOrient = crashBike->getRotation();
        lastValidCrashDir = forwardDir;
        crashCounter = 10;
        riderCrashing = 1;
        crashing = 1;
        worldEdgeCrashCounter += 1;
        break;
    default: break;
    }
}
